#include "nsolspi_4ti2.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <list>
#include <mutex>
#include <numeric>
#include <streambuf>
#include <vector>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/Globals.h"
#include "groebner/GroebnerBasis.h"
#include "groebner/LatticeBasis.h"
#include "groebner/Minimize.h"
#include "groebner/VectorStream.h"

#include "costdef.h"
#include "datman.h"
#include "fourti2/fourti2_call.h"
#include "fourti2/kernel_lattice.h"
#include "fourti2/wrap_check.h"
#include "numeric/checked_arithmetic.h"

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
    if (negation_overflows(rhs(pivot)) && coef(pivot) == -1) {
        // The quotient 2^63 has no 64-bit value: no 64-bit k solves the row.
        k = rhs(pivot);
        return 0;
    }
    k = rhs(pivot) / coef(pivot);
    for (Index i = 0; i < m; ++i) {
        IntegerType product = 0;
        // A product beyond 64 bits cannot equal a 64-bit right-hand side.
        if (i != pivot && (mul_overflows(k, coef(i), product) || product != rhs(i))) {
            return 0;
        }
    }
    // Row 0 is checked only when it did not give k: the quotient is used as it comes.
    return 1;
}

}  // namespace

namespace {

// True when the lattice has a nonzero vector. 4ti2's generating-set computation ends the
// process (inside GLPK) on a lattice without basis vectors.
bool has_basis(_4ti2_::Feasible& lattice) {
    return lattice.get_basis().get_number() > 0;
}

void negate_column(VectorArray& M, Index col) {
    for (Index r = 0; r < M.get_number(); ++r) {
        M[r][col] = -M[r][col];
    }
}

// Whether u encodes a solution: (+-1, w) with w of the opposite sign (no_hom 1), or a nonzero
// vector of one sign (no_hom 0); then y receives the solution.
bool encoded_solution(const Vector& u, int no_hom, Vector& y) {
    const Size len = u.get_size();
    if (no_hom == 1) {
        if (u[0] != 1 && u[0] != -1) {
            return false;
        }
        for (Index j = 1; j < len; ++j) {
            if (u[j] != 0 && (u[j] > 0) == (u[0] > 0)) {
                return false;
            }
        }
        // -u[0] * u[j] >= 0 has no 64-bit value only for u[j] = -2^63.
        for (Index j = 1; j < len; ++j) {
            if (mul_overflows(-u[0], u[j], y[j - 1])) {
                return false;
            }
        }
        return true;
    }
    Index p = 0;
    while (p < len && u[p] == 0) {
        ++p;
    }
    if (p == len) {
        return false;
    }
    for (Index j = p + 1; j < len; ++j) {
        if (u[p] > 0 ? u[j] < 0 : u[j] > 0) {
            return false;
        }
    }
    const IntegerType sign = u[p] > 0 ? 1 : -1;
    for (Index j = 0; j < len; ++j) {
        if (mul_overflows(sign, u[j], y[j])) {
            return false;
        }
    }
    return true;
}

// True when A y = 0 exactly: each row's sum is taken in 128 bits, which its 64-bit products
// cannot leave for any row of fewer than 2^62 entries.
bool in_kernel(const VectorArray& A, const Vector& y) {
    for (Index i = 0; i < A.get_number(); ++i) {
        WideInteger sum = 0;
        for (Index j = 0; j < A.get_size(); ++j) {
            sum += widen(A[i][j]) * widen(y[j]);
        }
        if (sum != 0) {
            return false;
        }
    }
    return true;
}

// Moves the candidates that no other remaining candidate undercuts or equals to the end of
// out, in candidate order; of equal ones the last survives.
void keep_minimal(std::list<Vector>& candidates, std::list<Vector>& out) {
    auto it = candidates.begin();
    while (it != candidates.end()) {
        const Vector y = *it;
        it = candidates.erase(it);
        if (minimal(y, candidates) != 0) {
            candidates.insert(it, y);
            out.push_back(y);
        }
    }
}

// Solves the system A (augmented layout when `augmented`) with the unknown in column col
// fixed at val, with bounds a (left as it was), and appends the solutions found, val put
// back in place, to the candidates.
void solve_fixed(VectorArray& A, bool augmented, Index col, IntegerType val, Vector& a,
                 std::list<Vector>& candidates) {
    const Size m = A.get_number();
    const Index first = augmented ? 1 : 0;
    VectorArray without_col(m, A.get_size() - 1, 0);
    copy_columns(A, col, without_col);
    VectorArray coefficients(m, without_col.get_size() - first, 0);
    if (augmented) {
        copy_columns(without_col, 0, coefficients);
    } else {
        coefficients = without_col;
    }
    Vector rhs(m, 0);
    bool inhomogeneous = false;
    for (Index j = 0; j < m; ++j) {
        rhs[j] = (augmented ? A[j][0] : 0) - val * A[j][col];
        inhomogeneous = inhomogeneous || rhs[j] != 0;
    }
    const Vector saved = a;
    std::list<Vector> sub;
    if (inhomogeneous) {
        VectorArray reduced(m, coefficients.get_size() + 1, 0);
        insert_1st_column(rhs, coefficients, reduced);
        brenvikcompl(reduced, a, sub);
    } else {
        hom_brenvikcompl(coefficients, a, sub);
    }
    a = saved;
    expand_solutions(sub, val, col - first, candidates);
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
    Vector y(n, 0);
    if (flag != 0) {
        y[0] = -1;
        for (Index j = 1; j < n; ++j) {
            y[j] = x[j - 1];
        }
    } else {
        replace_vector(y, x);
    }
    if (!in_kernel(A, y)) {
        std::cout << "No es solucion: " << x << std::endl;
        return 0;
    }
    return 1;
}

int probe_solutions(VectorArray& A, int flag, std::list<Vector> L) {
    for (Vector& x : L) {
        probe_solution(A, flag, x);
    }
    return 1;
}

int groebner_reduced_basis(VectorArray& A, VectorArray& cost, VectorArray& gb) {
    const Fourti2Call call;
    _4ti2_::Feasible lattice = kernel_lattice(A, ranked_first(cost));
    if (!has_basis(lattice)) {
        gb = VectorArray(0, A.get_size(), 0);
        return 0;
    }
    _4ti2_::Globals::minimal = false;
    _4ti2_::GeneratingSet gs(lattice, nullptr);
    const int found = groebner_reduced_basis(A, cost, gs, gb);
    if (!inside_kernel(A, gb)) {
        end_on_wrapped_arithmetic();
    }
    return found;
}

int groebner_reduced_basis(VectorArray& /*A*/, VectorArray& cost, _4ti2_::GeneratingSet& gs,
                           VectorArray& gb) {
    const Fourti2Call call;
    _4ti2_::Globals::minimal = false;
    _4ti2_::GroebnerBasis basis(gs, &cost);
    gb = basis.get_groebner_basis();
    return gb.get_number() > 0 ? 1 : 0;
}

int groebner_reduced_basis(VectorArray& A, Vector& b, VectorArray& cost, VectorArray& gb) {
    VectorArray M(A.get_number(), A.get_size() + 1, 0);
    insert_1st_column(b, A, M);
    groebner_reduced_basis(M, cost, gb);
    return 1;
}

int groebner_reduced_basis(VectorArray& A, Vector& /*b*/, VectorArray& cost,
                           _4ti2_::GeneratingSet& gs, VectorArray& gb) {
    groebner_reduced_basis(A, cost, gs, gb);
    return 1;
}

int binomial_find_solution(const VectorArray& gb, int no_hom, Vector& x) {
    if (gb.get_number() == 0) {
        return 0;
    }
    // The condition text is part of the failure report.
    // clang-format off
    assert(no_hom==0 || no_hom==1);
    // clang-format on
    Vector y(gb[0].get_size() - no_hom, 0);
    int found = 0;
    for (Index k = 0; k < gb.get_number() && found == 0; ++k) {
        found = encoded_solution(gb[k], no_hom, y) ? 1 : 0;
    }
    replace_vector(x, y);
    return found;
}

int solution_by_ideal(VectorArray& A, Vector& b, int no_hom, Vector& x) {
    VectorArray M(A);
    if (no_hom != 0) {
        M = VectorArray(A.get_number(), A.get_size() + 1, 0);
        insert_1st_column(b, A, M);
    }
    VectorArray cost(M.get_size(), M.get_size(), 0);
    cost_definition_right(0, cost);
    VectorArray gb(0, M.get_size(), 0);
    groebner_reduced_basis(M, cost, gb);
    return binomial_find_solution(gb, no_hom, x);
}

int minimal(const Vector& v, const std::list<Vector>& L) {
    const Size n = v.get_size();
    for (const Vector& w : L) {
        Index j = 0;
        while (j < n && w[j] <= v[j]) {
            ++j;
        }
        if (j == n) {
            return 0;
        }
    }
    return 1;
}

int brenvikcompl(VectorArray& A, Vector& v, std::list<Vector>& out) {
    const Fourti2Call call;
    const Size m = A.get_number();
    const Size n = A.get_size();
    if (n == 1) {
        // No unknown: the system 0 = b has the empty solution when b = 0 and none otherwise.
        for (Index j = 0; j < m; ++j) {
            if (A[j][0] != 0) {
                return 0;
            }
        }
        out.emplace_back(0, 0);
        return 1;
    }
    // Its first order, that of cost_definition0, ranks column 0 first.
    _4ti2_::Feasible lattice = kernel_lattice(A, 0);
    if (!has_basis(lattice)) {
        // (-1, x) lies in ker(A) for every solution x.
        return 0;
    }
    _4ti2_::Globals::minimal = false;
    _4ti2_::GeneratingSet G(lattice, nullptr);

    VectorArray K0(n, n, 0);
    cost_definition0(1, K0);
    VectorArray basis(0, n, 0);
    groebner_reduced_basis(A, K0, G, basis);
    Vector s(n - 1, 0);
    if (binomial_find_solution(basis, 1, s) == 0) {
        return 0;
    }

    VectorArray W(A);
    std::list<Vector> candidates;
    candidates.push_back(s);
    VectorArray K(n, n, 0);
    // s is the lexicographically least solution, so no solution has a smaller first unknown.
    for (Index i = 2; i < n; ++i) {
        IntegerType val = v[i - 1] >= 0 ? v[i - 1] : 0;
        if (val >= s[i - 1]) {
            continue;
        }
        cost_definition(i, K);
        VectorArray Bi(0, n, 0);
        groebner_reduced_basis(A, K, G, Bi);
        // Owned, and released, by the generating set of the pass.
        auto* seeds = new VectorArray(Bi);
        negate_column(*seeds, i);
        negate_column(W, i);
        // The seeds lie in ker(W): the pass works on that lattice.
        _4ti2_::Feasible pass_lattice = kernel_lattice(W, 0);
        _4ti2_::GeneratingSet pass_gs(pass_lattice, seeds);
        cost_definition0(i, K0);
        VectorArray B2(0, n, 0);
        groebner_reduced_basis(W, K0, pass_gs, B2);
        Vector a(n - 2, 0);
        copy_elements(v, i - 1, a);
        Vector t(n, 0);
        t[0] = 1;
        _4ti2_::Minimize reduction;
        for (; val < s[i - 1]; ++val) {
            t[i] = val;
            reduction.minimize(pass_lattice, K0, B2, t);
            // In the fibre of e_0 + val e_i, a point with both coordinates zero is a solution
            // with the unknown at val; the order makes those coordinates as small as it can.
            if (t[0] + t[i] == 0) {
                Vector u(n - 1, 0);
                for (Index j = 1; j < n; ++j) {
                    u[j - 1] = t[j];
                }
                u[i - 1] = val;
                candidates.push_back(u);
                solve_fixed(A, true, i, val, a, candidates);
            }
            t = Vector(n, 0);
            t[0] = 1;
        }
        v[i - 1] = val - 1;
        negate_column(W, i);
    }
    keep_minimal(candidates, out);
    return 1;
}

int hom_brenvikcompl(VectorArray& A, Vector& v, std::list<Vector>& out) {
    const Fourti2Call call;
    const Size n = A.get_size();
    if (n == 1) {
        // A zero column has the one minimal nonzero solution (1); any other only 0.
        for (Index j = 0; j < A.get_number(); ++j) {
            if (A[j][0] != 0) {
                return 1;
            }
        }
        out.emplace_back(1, 1);
        return 1;
    }
    // Its first order, that of cost_definition_left(0), ranks column 0 first.
    _4ti2_::Feasible lattice = kernel_lattice(A, 0);
    if (!has_basis(lattice)) {
        return 0;
    }
    _4ti2_::Globals::minimal = false;
    _4ti2_::GeneratingSet G(lattice, nullptr);

    VectorArray K(n, n, 0);
    cost_definition_left(0, K);
    VectorArray basis(0, n, 0);
    groebner_reduced_basis(A, K, G, basis);
    Vector s(n, 0);
    if (binomial_find_solution(basis, 0, s) == 0) {
        return 0;
    }

    VectorArray W(A);
    std::list<Vector> candidates;
    candidates.push_back(s);
    for (Index i = 1; i < n; ++i) {
        cost_definition(i, K);
        VectorArray Bi(0, n, 0);
        groebner_reduced_basis(A, K, G, Bi);
        Vector d(n, 0);
        if (binomial_find_solution(Bi, 0, d) == 0) {
            continue;
        }
        candidates.push_back(d);
        // d[i] bounds nothing: d is the first one-sign vector in the basis order, which
        // minimises entry 0, and smaller values of unknown i may still solve the system.
        IntegerType val = v[i] >= 0 ? IntegerType(v[i] + 1) : IntegerType(0);
        if (val >= s[i]) {
            continue;
        }
        Vector a(n - 1, 0);
        copy_elements(v, i, a);
        solve_fixed(A, false, i, val, a, candidates);
        ++val;
        if (val >= s[i]) {
            continue;
        }
        auto* seeds = new VectorArray(Bi);
        negate_column(*seeds, i);
        negate_column(W, i);
        // The seeds lie in ker(W): the pass works on that lattice.
        _4ti2_::Feasible pass_lattice = kernel_lattice(W, i);
        _4ti2_::GeneratingSet pass_gs(pass_lattice, seeds);
        VectorArray B2(0, n, 0);
        groebner_reduced_basis(W, K, pass_gs, B2);
        Vector t(n, 0);
        t[i] = val;
        _4ti2_::Minimize reduction;
        for (; val < s[i]; ++val) {
            reduction.minimize(pass_lattice, K, B2, t);
            if (t[i] == 0) {
                t[i] = val;
                candidates.push_back(t);
                t[i] = 0;
                solve_fixed(A, false, i, val, a, candidates);
            }
            t = Vector(n, 0);
            t[i] = val + 1;
        }
        v[i] = val - 1;
        negate_column(W, i);
    }
    keep_minimal(candidates, out);
    return 1;
}
