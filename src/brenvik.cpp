#include "brenvik.h"

#include <iostream>
#include <list>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/Globals.h"
#include "groebner/GroebnerBasis.h"

#include "costdef.h"
#include "datman.h"
#include "nsolspi_4ti2.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The reduced Groebner basis of the lattice ideal of ker(M) for the order of `cost`, or an
// empty array when ker(M) = {0} (4ti2 cannot compute a generating set of that lattice).
// `minimal` is switched off only when a generating set is computed.
VectorArray reduced_basis(VectorArray& M, int flag) {
    _4ti2_::Feasible feasible(nullptr, &M);
    if (feasible.get_basis().get_number() == 0) {
        return VectorArray(0, M.get_size(), 0);
    }
    _4ti2_::Globals::minimal = false;
    _4ti2_::GeneratingSet gs(feasible, nullptr);
    VectorArray cost(M.get_size(), M.get_size(), 0);
    if (flag != 0) {
        cost_definition_gmdp(cost);
    } else {
        cost_definition_dp(cost);
    }
    _4ti2_::GroebnerBasis gb(gs, &cost);
    return gb.get_groebner_basis();
}

}  // namespace

int solXIdeal(VectorArray& A, Vector& b, int flag, Vector& x) {
    const Size n = A.get_size();
    VectorArray G;
    if (flag != 0) {
        VectorArray M(A.get_number(), n + 1, 0);
        insert_1st_column(b, A, M);
        G = reduced_basis(M, flag);
    } else {
        G = reduced_basis(A, flag);
    }
    if (G.get_number() == 0) {
        return 0;
    }
    const Size len = G.get_size();
    Vector y(n, 0);
    int found = 0;
    for (Index r = 0; r < G.get_number() && found == 0; ++r) {
        const Vector& v = G[r];
        if (flag != 0) {
            if (v[0] != 1 && v[0] != -1) {
                continue;
            }
            bool opposite = true;
            for (Index j = 1; j < len && opposite; ++j) {
                opposite = v[0] * v[j] <= 0;
            }
            if (opposite) {
                for (Index j = 1; j < len; ++j) {
                    y[j - 1] = -v[0] * v[j];
                }
                found = 1;
            }
        } else {
            Index p = 0;
            while (p < len && v[p] == 0) {
                ++p;
            }
            if (p == len) {
                continue;
            }
            bool same = true;
            for (Index j = p + 1; j < len && same; ++j) {
                same = (v[p] > 0) ? v[j] >= 0 : v[j] <= 0;
            }
            if (same) {
                const IntegerType s = v[p] > 0 ? 1 : -1;
                for (Index j = 0; j < n; ++j) {
                    y[j] = s * v[j];
                }
                found = 1;
            }
        }
    }
    replace_vector(x, y);
    return found;
}

int brenvik(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out) {
    const Size m = A.get_number();
    const Size n = A.get_size();
    std::list<Vector> candidates;
    candidates.push_back(x0);

    if (n == 1) {
        std::cout << "Hsize 1\n";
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
            const IntegerType lo = bounds[i] >= 0 ? bounds[i] + 1 : 0;
            if (lo >= x0[i]) {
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
                brenvik(reduced_A, reduced_b, reduced_x, reduced_bounds, sub);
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
