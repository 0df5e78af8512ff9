#include "numeric/integer_tableau.h"

#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Vector;

// r = (a * b - c * d) / divisor when every step stays in range and the division is exact.
bool pivot_entry(const IntegerType& a, const IntegerType& b, const IntegerType& c,
                 const IntegerType& d, const IntegerType& divisor, IntegerType& r) {
    IntegerType ab = 0;
    IntegerType cd = 0;
    IntegerType diff = 0;
    if (mul_overflows(a, b, ab) || mul_overflows(c, d, cd) || sub_overflows(ab, cd, diff) ||
        diff % divisor != 0) {
        return false;
    }
    r = diff / divisor;
    return true;
}

// Divides v (nonzero) by the gcd of its entries.
void make_primitive(Vector& v) {
    IntegerType g = 0;
    for (Index j = 0; j < v.get_size(); ++j) {
        g = common_divisor(g, v[j]);
    }
    for (Index j = 0; j < v.get_size(); ++j) {
        v[j] = v[j] / g;
    }
}
