#include "fourti2/kernel_lattice.h"

#include <cassert>

#include "groebner/LatticeBasis.h"
#include "groebner/Vector.h"

#include "fourti2/wrap_check.h"
#include "numeric/checked_arithmetic.h"
#include "numeric/exact_simplex.h"
#include "numeric/integer_tableau.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Sets u, of one entry per column of `rows`, to a primitive integer vector of the kernel of `rows`
// that is nonnegative except in component `free` (-1: none) and positive in every other component
// where some such kernel vector is; u is zero when there is no such component. Components with
// skip[j] != 0 are known to be zero in all those vectors and are not tried. Returns 1, or 0 when an
// entry leaves the 64-bit range.
int widest_nonnegative_kernel_vector(const VectorArray& rows, Index free, const Vector& skip,
                                     Vector& u) {
    assert(u.get_size() == rows.get_size());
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
    Vector x(width, 0);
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
        if (free >= 0 && sub_overflows(x[free], x[n], x[free])) {
            return 0;
        }
        for (Index k = 0; k < n; ++k) {
            if (add_overflows(w[k], x[k], w[k])) {
                return 0;
            }
        }
    }
    if (!w.is_zero()) {
        make_primitive(w);
    }
    u = w;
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
            if (l[i] != 0 && (p < 0 || absolute(l[i]) < absolute(l[p]))) {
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
                if (mul_overflows(q, basis[i][j], step) ||
                    add_overflows(basis[p][j], step, basis[p][j])) {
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

// True when exactly one of u[j] and c[j] is nonzero for every j other than `skip`.
bool complementary(const Vector& u, const Vector& c, Index skip) {
    for (Index j = 0; j < u.get_size(); ++j) {
        if (j != skip && (u[j] == 0) == (c[j] == 0)) {
            return false;
        }
    }
    return true;
}

// 4ti2 sorts the components of a lattice into bounded ones (positive in some nonnegative vector
// c of the row space) and unbounded ones (positive in some nonnegative lattice vector u), for the
// lattice itself and, when it checks that the term order is bounded, for the lattice extended by
// the value of the first cost row (`first`: the component that row ranks first alone, -1 when it
// is not a unit row). Whatever single matrix rows and basis vectors do not settle
// it settles by a linear program, and from a degenerate optimum it can rebuild a vector u with a
// negative entry on a bounded component, on which it then divides by zero (SIGFPE). This adds
// to the matrix, and puts first in the basis, vectors that settle every component of both
// problems; they are computed exactly. Throws ArithmeticOverflow when those vectors leave the
// 64-bit range; leaves both unchanged when the new basis would.
void certify_bounded_components(VectorArray& matrix, VectorArray& basis, Index first) {
    const Index n = matrix.get_size();
    const Vector none(n, 0);
    Vector u(n, 0);
    Vector c(n, 0);
    // Where these vectors leave the 64-bit range, so would 4ti2's own from its linear program,
    // which then divides by zero: the computation is given up as wrapped.
    if (widest_nonnegative_kernel_vector(matrix, -1, none, u) == 0 ||
        widest_nonnegative_kernel_vector(basis, -1, u, c) == 0) {
        end_on_wrapped_arithmetic();
    }
    if (!complementary(u, c, -1)) {
        return;
    }
    std::vector<Vector> rays;
    std::vector<Vector> gradings;
    if (first >= 0 && u[first] != 0) {
        // An order that ranks one component first: the extended problem is that of the lattice
        // vectors with that component zero, where the component itself is bounded.
        VectorArray face(matrix);
        face.insert(Vector(n, 0));
        face[face.get_number() - 1][first] = 1;
        Vector u0(n, 0);
        Vector c0(n, 0);
        if (widest_nonnegative_kernel_vector(face, -1, none, u0) == 0 ||
            widest_nonnegative_kernel_vector(basis, first, u0, c0) == 0) {
            end_on_wrapped_arithmetic();
        }
        if (!complementary(u0, c0, first)) {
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

}  // namespace

// Its basis and matrix carry the vectors that settle which components are bounded, so that 4ti2
// never has to find them by its linear program (see certify_bounded_components).
_4ti2_::Feasible kernel_lattice(const VectorArray& M, Index first) {
    _4ti2_::Feasible plain(nullptr, &M);
    VectorArray basis(plain.get_basis());
    if (!plausible_kernel_basis(M, basis)) {
        end_on_wrapped_arithmetic();
    }
    if (basis.get_number() == 0) {
        return _4ti2_::Feasible(&basis, &M);
    }
    VectorArray matrix(M);
    certify_bounded_components(matrix, basis, first);
    return _4ti2_::Feasible(&basis, &matrix);
}

Index ranked_first(const VectorArray& cost) {
    if (cost.get_number() == 0) {
        return -1;
    }
    Index first = -1;
    for (Index j = 0; j < cost.get_size(); ++j) {
        if (cost[0][j] != 0) {
            if (first >= 0 || cost[0][j] != 1) {
                return -1;
            }
            first = j;
        }
    }
    return first;
}
