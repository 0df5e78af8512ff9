#ifndef BRENVIK_INTEGER_TABLEAU_H
#define BRENVIK_INTEGER_TABLEAU_H

// Steps of integer-pivoting tableaus that keep every entry integral and give up, instead of
// wrapping, when an entry leaves the range of IntegerType.

#include "groebner/Vector.h"

// r = (a * b - c * d) / divisor when every step stays in range and the division is exact;
// false otherwise (r unchanged).
bool pivot_entry(const IntegerType& a, const IntegerType& b, const IntegerType& c,
                 const IntegerType& d, const IntegerType& divisor, IntegerType& r);

// Divides v (nonzero) by the gcd of its entries.
void make_primitive(_4ti2_::Vector& v);

#endif
