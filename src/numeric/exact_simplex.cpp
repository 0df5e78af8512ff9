#include "numeric/exact_simplex.h"

#include <cassert>

#include "numeric/checked_arithmetic.h"
#include "numeric/integer_tableau.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

// The first phase of the simplex method with Bland's rule (so it ends) on an integer tableau:
// every row holds the tableau times the last pivot, and a pivot divides by the previous one
// exactly.
int nonnegative_solution(const VectorArray& A, const Vector& b, Vector& x) {
    const Index m = A.get_number();
    const Index n = A.get_size();
    assert(x.get_size() == n);
    const Index rhs = n + m;  // columns: n structural, m artificial, the right-hand side
    std::vector<std::vector<IntegerType>> t(m + 1, std::vector<IntegerType>(rhs + 1, 0));
    std::vector<Index> basic(m, 0);
    for (Index i = 0; i < m; ++i) {
        for (Index j = 0; j < n; ++j) {
            t[i][j] = A[i][j];
        }
        t[i][n + i] = 1;
        t[i][rhs] = b[i];
        basic[i] = n + i;
    }
    // Row m: reduced costs of the sum of the artificial variables, and minus that sum.
    for (Index i = 0; i < m; ++i) {
        for (Index j = 0; j < n; ++j) {
            if (sub_overflows(t[m][j], A[i][j], t[m][j])) {
                return -1;
            }
        }
        if (sub_overflows(t[m][rhs], b[i], t[m][rhs])) {
            return -1;
        }
    }
    IntegerType divisor = 1;
    while (true) {
        Index s = 0;
        while (s < rhs && t[m][s] >= 0) {
            ++s;
        }
        if (s == rhs) {
            break;
        }
        Index r = -1;
        for (Index i = 0; i < m; ++i) {
            if (t[i][s] <= 0) {
                continue;
            }
            IntegerType order = 0;
            if (r >= 0 && !pivot_entry(t[i][rhs], t[r][s], t[r][rhs], t[i][s], 1, order)) {
                return -1;
            }
            if (r < 0 || order < 0 || (order == 0 && basic[i] < basic[r])) {
                r = i;
            }
        }
        if (r < 0) {
            return -1;  // the objective is bounded below by 0: not reached
        }
        const IntegerType pivot = t[r][s];
        for (Index i = 0; i <= m; ++i) {
            if (i == r) {
                continue;
            }
            const IntegerType factor = t[i][s];
            for (Index j = 0; j <= rhs; ++j) {
                if (!pivot_entry(t[i][j], pivot, factor, t[r][j], divisor, t[i][j])) {
                    return -1;
                }
            }
        }
        divisor = pivot;
        basic[r] = s;
    }
    if (t[m][rhs] != 0) {
        return 0;
    }
    for (Index j = 0; j < n; ++j) {
        x[j] = 0;
    }
    for (Index i = 0; i < m; ++i) {
        if (basic[i] < n) {
            x[basic[i]] = t[i][rhs];
        }
    }
    return 1;
}
