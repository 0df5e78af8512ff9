#include "nsolspi_4ti2.h"

#include <iostream>

#include "groebner/VectorStream.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Solves coef[i] * k = rhs[i] for i = 0 ... m-1, where coef(i) and rhs(i) read row i.
// k comes from the first row with a nonzero coefficient (truncating division) and every
// other row is checked. When every coefficient is zero, every value solves a system whose
// right-hand sides are all zero: k is then 1, its smallest nonzero solution.
template <class Coef, class Rhs>
int one_unknown(Size m, Coef coef, Rhs rhs, IntegerType& k) {
    if (m == 0) {
        // No equation: reading row 0 stops on 4ti2's index check.
        k = coef(0);
        return 0;
    }
    Index pivot = 0;
    while (pivot < m && coef(pivot) == 0) {
        ++pivot;
    }
    if (pivot == m) {
        k = 1;
        for (Index i = 0; i < m; ++i) {
            if (rhs(i) != 0) {
                return 0;
            }
        }
        return 1;
    }
    k = rhs(pivot) / coef(pivot);
    for (Index i = 0; i < m; ++i) {
        if (i != pivot && k * coef(i) != rhs(i)) {
            return 0;
        }
    }
    // Row 0 is checked only when it did not give k: the quotient is used as it comes.
    return 1;
}

}  // namespace

int simple_case_solution(VectorArray& A, Vector& b, IntegerType& k) {
    return one_unknown(
        A.get_number(), [&A](Index i) { return A[i][0]; }, [&b](Index i) { return b[i]; }, k);
}

int simple_case_solution(VectorArray& A, IntegerType& k) {
    return one_unknown(
        A.get_number(), [&A](Index i) { return A[i][1]; }, [&A](Index i) { return A[i][0]; }, k);
}

int probe_solution(VectorArray& A, int flag, Vector& x) {
    const Size n = A.get_size();
    Vector r(A.get_number(), 0);
    if (flag != 0) {
        Vector y(n, 0);
        y[0] = -1;
        for (Index j = 1; j < n; ++j) {
            y[j] = x[j - 1];
        }
        VectorArray::dot(A, y, r);
    } else {
        VectorArray::dot(A, x, r);
    }
    for (Index i = 0; i < r.get_size(); ++i) {
        if (r[i] != 0) {
            std::cout << "No es solucion: " << x << std::endl;
            return 0;
        }
    }
    return 1;
}

int probe_solutions(VectorArray& A, int flag, std::list<Vector> L) {
    for (Vector& x : L) {
        probe_solution(A, flag, x);
    }
    return 1;
}
