#include "brenvik.h"

#include <cstdlib>
#include <iostream>
#include <list>
#include <numeric>
#include <vector>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/Globals.h"
#include "groebner/GroebnerBasis.h"
#include "groebner/LatticeBasis.h"

#include "costdef.h"
#include "datman.h"
#include "nsolspi_4ti2.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The integer-pivoting tableaus below keep every entry integral; an entry outside the 64-bit
// range makes the routine give up (result -1) instead of wrapping.

// r = (a * b - c * d) / divisor when every step stays in range and the division is exact.
bool pivot_entry(IntegerType a, IntegerType b, IntegerType c, IntegerType d, IntegerType divisor,
                 IntegerType& r) {
    IntegerType ab = 0;
    IntegerType cd = 0;
    IntegerType diff = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(c, d, &cd) ||
        __builtin_sub_overflow(ab, cd, &diff) || diff % divisor != 0) {
        return false;
    }
    r = diff / divisor;
    return true;
}

// Finds x >= 0 with A x = b (b >= 0) exactly, by the first phase of the simplex method with
// Bland's rule (so it ends) on an integer tableau: every row holds the tableau times the last
// pivot, and a pivot divides by the previous one exactly. Returns 1 and x, a positive multiple
// of a solution, 0 when there is none, -1 when an entry leaves the 64-bit range.
int nonnegative_solution(const VectorArray& A, const Vector& b, Vector& x) {
    const Index m = A.get_number();
    const Index n = A.get_size();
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
            if (__builtin_sub_overflow(t[m][j], A[i][j], &t[m][j])) {
                return -1;
            }
        }
        if (__builtin_sub_overflow(t[m][rhs], b[i], &t[m][rhs])) {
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
    Vector y(n, 0);
    for (Index i = 0; i < m; ++i) {
        if (basic[i] < n) {
            y[basic[i]] = t[i][rhs];
        }
    }
    replace_vector(x, y);
    return 1;
}

// Divides v (nonzero) by the gcd of its entries.
void make_primitive(Vector& v) {
    IntegerType g = 0;
    for (Index j = 0; j < v.get_size(); ++j) {
        g = std::gcd(g, v[j]);
    }
    for (Index j = 0; j < v.get_size(); ++j) {
        v[j] = v[j] / g;
    }
}

// Sets u to a primitive integer vector of the kernel of `rows` that is nonnegative except in
// component `free` (-1: none) and positive in every other component where some such kernel
// vector is; u is zero when there is no such component. Components with skip[j] != 0 are known
// to be zero in all those vectors and are not tried. Returns 1, or 0 when an entry leaves the
// 64-bit range.
int widest_nonnegative_kernel_vector(const VectorArray& rows, Index free, const Vector& skip,
                                     Vector& u) {
    const Index m = rows.get_number();
    const Index n = rows.get_size();
    // rows x = 0 with x[j] = 1 and x >= 0, where column n carries the negative part of the free
    // component: solvable exactly when component j can be positive.
    const Index width = free >= 0 ? n + 1 : n;
    VectorArray A(m + 1, width, 0);
    for (Index i = 0; i < m; ++i) {
        for (Index j = 0; j < n; ++j) {
            A[i][j] = rows[i][j];
        }
        if (free >= 0) {
            A[i][n] = -rows[i][free];
        }
    }
    Vector b(m + 1, 0);
    b[m] = 1;
    Vector w(n, 0);
    Vector x;
    for (Index j = 0; j < n; ++j) {
        if (j == free || w[j] != 0 || skip[j] != 0) {
            continue;
        }
        for (Index k = 0; k < width; ++k) {
            A[m][k] = k == j ? 1 : 0;
        }
        const int found = nonnegative_solution(A, b, x);
        if (found < 0) {
            return 0;
        }
        if (found == 0) {
            continue;
        }
        if (free >= 0 && __builtin_sub_overflow(x[free], x[n], &x[free])) {
            return 0;
        }
        for (Index k = 0; k < n; ++k) {
            if (__builtin_add_overflow(w[k], x[k], &w[k])) {
                return 0;
            }
        }
    }
    if (!w.is_zero()) {
        make_primitive(w);
    }
    replace_vector(u, w);
    return 1;
}

// Changes the lattice basis `basis` unimodularly, keeping vectors 0 ... first-1, so that vector
// `first` becomes (v - sum of l[i] basis[i] for i < first) / g, where v = sum of l[i] basis[i]
// is a lattice vector and g > 0 the gcd of l[first ...]. Returns 1, or 0 when v lies in the span
// of the kept vectors or an entry leaves the 64-bit range.
int make_basis_vector(VectorArray& basis, Index first, const Vector& v) {
    const Index k = basis.get_number();
    const Index n = basis.get_size();
    // (l, 1) spans the kernel of [basis^T | -v].
    VectorArray columns(n, k + 1, 0);
    for (Index j = 0; j < n; ++j) {
        for (Index i = 0; i < k; ++i) {
            columns[j][i] = basis[i][j];
        }
        columns[j][k] = -v[j];
    }
    VectorArray kernel(0, k + 1, 0);
    _4ti2_::lattice_basis(columns, kernel);
    if (kernel.get_number() != 1 || (kernel[0][k] != 1 && kernel[0][k] != -1)) {
        return 0;
    }
    std::vector<IntegerType> l(k, 0);
    for (Index i = first; i < k; ++i) {
        l[i] = kernel[0][i] * kernel[0][k];
    }
    // Euclid on l[first ...], with the basis change that keeps sum l[i] basis[i]:
    // l[i] -= q l[p] goes with basis[p] += q basis[i].
    Index p = -1;
    bool single = false;
    while (!single) {
        p = -1;
        for (Index i = first; i < k; ++i) {
            if (l[i] != 0 && (p < 0 || std::abs(l[i]) < std::abs(l[p]))) {
                p = i;
            }
        }
        if (p < 0) {
            return 0;
        }
        single = true;
        for (Index i = first; i < k; ++i) {
            if (i == p || l[i] == 0) {
                continue;
            }
            const IntegerType q = l[i] / l[p];
            l[i] -= q * l[p];
            for (Index j = 0; j < n; ++j) {
                IntegerType step = 0;
                if (__builtin_mul_overflow(q, basis[i][j], &step) ||
                    __builtin_add_overflow(basis[p][j], step, &basis[p][j])) {
                    return 0;
                }
            }
            single = single && l[i] == 0;
        }
    }
    if (l[p] < 0) {
        basis[p].mul(-1);
    }
    basis.swap_vectors(first, p);
    return 1;
}

// True when exactly one of u[j] and c[j] is nonzero for every j >= from.
bool complementary(const Vector& u, const Vector& c, Index from) {
    for (Index j = from; j < u.get_size(); ++j) {
        if ((u[j] == 0) == (c[j] == 0)) {
            return false;
        }
    }
    return true;
}

// 4ti2 sorts the components of a lattice into bounded ones (positive in some nonnegative vector
// c of the row space) and unbounded ones (positive in some nonnegative lattice vector u), for the
// lattice itself and, when it checks that the term order is bounded, for the lattice extended by
// the value of the first cost row. Whatever single matrix rows and basis vectors do not settle
// it settles by a linear program, and from a degenerate optimum it can rebuild a vector u with a
// negative entry on a bounded component, on which it then divides by zero (SIGFPE). This adds
// to the matrix, and puts first in the basis, vectors that settle every component of both
// problems; they are computed exactly. Leaves both unchanged when an entry would leave the
// 64-bit range.
void certify_bounded_components(VectorArray& matrix, VectorArray& basis, int flag) {
    const Index n = matrix.get_size();
    const Vector none(n, 0);
    Vector u;
    Vector c;
    if (widest_nonnegative_kernel_vector(matrix, -1, none, u) == 0 ||
        widest_nonnegative_kernel_vector(basis, -1, u, c) == 0 || !complementary(u, c, 0)) {
        return;
    }
    std::vector<Vector> rays;
    std::vector<Vector> gradings;
    if (flag != 0 && u[0] != 0) {
        // The inhomogeneous order ranks component 0 first: the extended problem is that of the
        // lattice vectors with component 0 zero, where component 0 itself is bounded.
        VectorArray face(matrix);
        face.insert(Vector(n, 0));
        face[face.get_number() - 1][0] = 1;
        Vector u0;
        Vector c0;
        if (widest_nonnegative_kernel_vector(face, -1, none, u0) == 0 ||
            widest_nonnegative_kernel_vector(basis, 0, u0, c0) == 0 || !complementary(u0, c0, 1)) {
            return;
        }
        if (!u0.is_zero()) {
            rays.push_back(u0);
        }
        if (!c0.is_zero()) {
            gradings.push_back(c0);
        }
    }
    if (!u.is_zero()) {
        rays.push_back(u);
    }
    if (!c.is_zero()) {
        gradings.push_back(c);
    }
    VectorArray new_basis(basis);
    for (Index i = 0; i < static_cast<Index>(rays.size()); ++i) {
        if (make_basis_vector(new_basis, i, rays[i]) == 0) {
            return;
        }
    }
    basis = new_basis;
    for (const Vector& g : gradings) {
        matrix.insert(g);
    }
}

// The reduced Groebner basis of the lattice ideal of ker(M) for the order of `cost`, or an
// empty array when ker(M) = {0} (4ti2 cannot compute a generating set of that lattice).
// `minimal` is switched off only when a generating set is computed.
VectorArray reduced_basis(VectorArray& M, int flag) {
    _4ti2_::Feasible lattice(nullptr, &M);
    if (lattice.get_basis().get_number() == 0) {
        return VectorArray(0, M.get_size(), 0);
    }
    VectorArray matrix(M);
    VectorArray basis(lattice.get_basis());
    certify_bounded_components(matrix, basis, flag);
    _4ti2_::Globals::minimal = false;
    _4ti2_::Feasible feasible(&basis, &matrix);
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
