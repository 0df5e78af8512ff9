#include "brenvik.h"

#include <iostream>
#include <list>

#include "costdef.h"
#include "datman.h"
#include "nsolspi_4ti2.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The reduced Groebner basis of the lattice ideal of ker(M) for the elimination order of the
// right-hand side column (flag != 0) or the degree order (flag == 0); empty when ker(M) = {0}.
VectorArray reduced_basis(VectorArray& M, int flag) {
    VectorArray G(0, M.get_size(), 0);
    if (flag != 0 && M.get_size() < 2) {
        // A nonzero right-hand side without unknowns: ker(M) = {0}, and the elimination order
        // needs a second column.
        return G;
    }
    VectorArray cost(M.get_size(), M.get_size(), 0);
    if (flag != 0) {
        cost_definition_gmdp(cost);
    } else {
        cost_definition_dp(cost);
    }
    groebner_reduced_basis(M, cost, G);
    return G;
}

using Search = int (*)(VectorArray&, Vector&, Vector&, Vector&, std::list<Vector>&);

// The search and its variants differ in the message of the one-unknown case (announce), the
// bounds entry of a skipped unknown (reset_skipped) and the routine that solves the reduced
// systems (recurse).
template <bool announce, bool reset_skipped, Search recurse>
int search(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out) {
    const Size m = A.get_number();
    const Size n = A.get_size();
    if (n == 0) {
        // No unknown, as in brenvikcompl: the empty vector solves 0 = b when b = 0, and
        // nothing solves it otherwise.
        for (Index j = 0; j < m; ++j) {
            if (b[j] != 0) {
                return 0;
            }
        }
        out.emplace_back(0, 0);
        return 1;
    }
    std::list<Vector> candidates;
    candidates.push_back(x0);

    if (n == 1) {
        if constexpr (announce) {
            std::cout << "Hsize 1\n";
        }
        IntegerType k = 0;
        if (simple_case_solution(A, b, k) == 0) {
            return 0;
        }
        candidates.emplace_back(1, k);
    } else {
        VectorArray reduced_A(m, n - 1, 0);
        Vector reduced_b(m, 0);
        Vector reduced_x;
        Vector reduced_bounds(n - 1, 0);
        Vector z(n, 0);
        for (Index i = 0; i < n; ++i) {
            const IntegerType lo = bounds[i] >= 0 ? IntegerType(bounds[i] + 1) : IntegerType(0);
            if (lo >= x0[i]) {
                if constexpr (reset_skipped) {
                    bounds[i] = lo - 1;
                }
                continue;
            }
            copy_columns(A, i, reduced_A);
            for (IntegerType k = lo; k < x0[i]; ++k) {
                copy_elements(bounds, i, reduced_bounds);
                int flag = 0;
                for (Index j = 0; j < m; ++j) {
                    reduced_b[j] = b[j] - k * A[j][i];
                    if (reduced_b[j] != 0) {
                        flag = 1;
                    }
                }
                if (solXIdeal(reduced_A, reduced_b, flag, reduced_x) == 0) {
                    continue;
                }
                std::list<Vector> sub;
                recurse(reduced_A, reduced_b, reduced_x, reduced_bounds, sub);
                for (const Vector& y : sub) {
                    for (Index j = 0; j < n; ++j) {
                        z[j] = j < i ? y[j] : (j == i ? k : y[j - 1]);
                    }
                    candidates.push_back(z);
                }
            }
            bounds[i] = x0[i] - 1;
        }
    }

    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        if (minimal(it, candidates) != 0) {
            out.push_back(*it);
        }
    }
    return 1;
}

}  // namespace

int solXIdeal(VectorArray& A, Vector& b, int flag, Vector& x) {
    if (flag != 0) {
        VectorArray M(A.get_number(), A.get_size() + 1, 0);
        insert_1st_column(b, A, M);
        return binomial_find_solution(reduced_basis(M, flag), 1, x);
    }
    return binomial_find_solution(reduced_basis(A, flag), 0, x);
}

int brenvik(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out) {
    return search<true, false, brenvik>(A, b, x0, bounds, out);
}

int brenvikno(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out) {
    return search<false, true, brenvikno>(A, b, x0, bounds, out);
}

int brenvikord(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out) {
    return search<true, false, brenvikord>(A, b, x0, bounds, out);
}
