#include "datman.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/VectorArrayStream.h"

#include "fourti2/fourti2_call.h"
#include "fourti2/kernel_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

#if defined(_4ti2_GMP_)
// The exact build's integers do not wrap.
IntegerType wrapping_add(const IntegerType& a, const IntegerType& b) {
    return a + b;
}

IntegerType wrapping_sub(const IntegerType& a, const IntegerType& b) {
    return a - b;
}

IntegerType wrapping_mul(const IntegerType& a, const IntegerType& b) {
    return a * b;
}
#else
// The generators' arithmetic wraps around as 64-bit arithmetic does; it is done on unsigned
// integers, where wrapping is defined, and converted back.
IntegerType wrapping_add(IntegerType a, IntegerType b) {
    return static_cast<IntegerType>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

IntegerType wrapping_sub(IntegerType a, IntegerType b) {
    return static_cast<IntegerType>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

IntegerType wrapping_mul(IntegerType a, IntegerType b) {
    return static_cast<IntegerType>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
#endif

// r[i] = A[i] . x for every row i, wrapping as above; r has one entry per row of A.
void wrapping_dot(const VectorArray& A, const Vector& x, Vector& r) {
    for (Index i = 0; i < A.get_number(); ++i) {
        IntegerType sum = 0;
        for (Index j = 0; j < A.get_size(); ++j) {
            sum = wrapping_add(sum, wrapping_mul(A[i][j], x[j]));
        }
        r[i] = sum;
    }
}

}  // namespace

void replace_vector(Vector& target, const Vector& source) {
    if (&target == &source) {
        return;
    }
    if (target.get_size() == source.get_size()) {
        target = source;
        return;
    }
    // 4ti2's assignment requires equal lengths: rebuild the target as a copy instead.
    Vector copy(source);
    target.~Vector();
    new (&target) Vector(copy);
}

void copy_columns(VectorArray& source, Index col, VectorArray& vd) {
    const Size vosize = source.get_size();
    // The condition text is part of the failure report.
    // clang-format off
    assert(vd.get_size()==(vosize-1));
    // clang-format on
    for (Index i = 0; i < source.get_number(); ++i) {
        Index k = 0;
        for (Index j = 0; j < vosize; ++j) {
            if (j != col) {
                vd[i][k] = source[i][j];
                ++k;
            }
        }
    }
}

void copy_elements(Vector& source, Index col, Vector& vd) {
    const Size vosize = source.get_size();
    // The condition text is part of the failure report.
    // clang-format off
    assert(vd.get_size()==(vosize-1));
    // clang-format on
    Index k = 0;
    for (Index j = 0; j < vosize; ++j) {
        if (j != col) {
            vd[k] = source[j];
            ++k;
        }
    }
}

void insert_1st_column(const Vector& vs1, const VectorArray& vs2, VectorArray& vs) {
    assert(vs1.get_size() == vs2.get_number());
    // The condition text is part of the failure report.
    // clang-format off
    assert(vs.get_size() == vs2.get_size()+1);
    // clang-format on
    for (Index i = 0; i < vs2.get_number(); ++i) {
        vs[i][0] = vs1[i];
    }
    VectorArray::lift(vs2, 1, vs2.get_size() + 1, vs);
}

int mA_jxipb(VectorArray& A, int j, IntegerType& x, VectorArray& b) {
    const Size fA = A.get_number();
    assert(fA == b.get_number());
    int nonzero = 0;
    for (Index i = 0; i < fA; ++i) {
        b[i][0] = wrapping_sub(b[i][0], wrapping_mul(x, A[i][j]));
        if (b[i][0] != 0) {
            nonzero = 1;
        }
    }
    return nonzero;
}

void grobnerBase_2_generatingSet(VectorArray& source, int col, VectorArray& target) {
    assert(col >= 0 && col < source.get_size());
    target = source;
    for (Index i = 0; i < target.get_number(); ++i) {
        target[i][col] = -source[i][col];
    }
}

int minimal(std::list<Vector>::iterator it, std::list<Vector>& l) {
    const Vector& v = *it;
    const Size n = v.get_size();
    auto w = l.begin();
    while (w != l.end()) {
        // Node identity, not value: the tested element itself is never compared or erased.
        if (&*w == &v) {
            ++w;
            continue;
        }
        Index k = 0;
        Size equal = 0;
        for (; k < n; ++k) {
            if ((*w)[k] > v[k]) {
                break;
            }
            if ((*w)[k] == v[k]) {
                ++equal;
            }
        }
        if (k < n) {
            ++w;
        } else if (equal == n) {
            w = l.erase(w);
        } else {
            return 0;
        }
    }
    return 1;
}

void expand_solutions(std::list<Vector>& solutions, IntegerType& x, int j,
                      std::list<Vector>& result) {
    if (solutions.empty()) {
        return;
    }
    const Size s = solutions.front().get_size();
    Vector w(s + 1, 0);
    for (const Vector& v : solutions) {
        for (Index i = 0; i < j; ++i) {
            w[i] = v[i];
        }
        w[j] = x;
        for (Index i = j + 1; i <= s; ++i) {
            w[i] = v[i - 1];
        }
        result.push_back(w);
    }
}

void expand_solutions0(std::list<Vector>& solutions, IntegerType& x, int j,
                       std::list<Vector>& result) {
    if (solutions.empty()) {
        return;
    }
    const Size s = solutions.front().get_size();
    Vector w(s, 0);
    for (const Vector& v : solutions) {
        // Entries 1 ... j-1 move one place to the left, x takes position j-1 and the
        // entries from j on keep their positions.
        for (Index i = 0; i + 1 < j; ++i) {
            w[i] = v[i + 1];
        }
        w[j - 1] = x;
        for (Index i = j; i < s; ++i) {
            w[i] = v[i];
        }
        result.push_back(w);
    }
}

namespace {

// A generating set of the lattice ideal of ker(M), all unknowns nonnegative, standardised.
// Empty when ker(M) = {0}: 4ti2 is not asked then, as it may abort on such a lattice.
VectorArray lattice_generating_set(const VectorArray& M) {
    const Fourti2Call call;
    _4ti2_::Feasible feasible = kernel_lattice(M, -1);
    if (feasible.get_basis().get_number() == 0) {
        return VectorArray(0, M.get_size(), 0);
    }
    _4ti2_::GeneratingSet gs(feasible, nullptr);
    gs.standardise();
    return gs.get_generating_set();
}

}  // namespace

void random_int_matrix(VectorArray& M, int q) {
    assert(q >= 1);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (Index i = 0; i < M.get_number(); ++i) {
        for (Index j = 0; j < M.get_size(); ++j) {
            // The sign is drawn before the magnitude.
            const int sign = std::rand() % 2147483647 <= 1073741823 ? 1 : -1;
            const int entry = (std::rand() % q) * sign;
            M[i][j] = entry;
        }
    }
    std::cout << "random_int_matrix...\n" << M;
}

void random_pint_matrix(VectorArray& M, int q) {
    assert(q >= 1);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (Index i = 0; i < M.get_number(); ++i) {
        for (Index j = 0; j < M.get_size(); ++j) {
            M[i][j] = std::rand() % q;
        }
    }
    std::cout << "random_int_matrix...\n" << M;
}

int build_test_matrix(int m, int n, int q, VectorArray& M) {
    VectorArray R(m, n, 0);
    random_int_matrix(R, q);
    VectorArray T(m + n, 2 * n, 0);
    for (Index i = 0; i < m; ++i) {
        for (Index j = 0; j < n; ++j) {
            T[i][j] = R[i][j];
        }
    }
    for (Index j = 0; j < n; ++j) {
        T[m + j][j] = 1;
        T[m + j][n + j] = 1;
    }
    M = T;
    return 0;
}

int mon_sign_split(const Vector& g, Vector& pos, Vector& neg) {
    const Size n = g.get_size();
    for (Index i = 0; i < n; ++i) {
        pos[i] = g[i] > 0 ? g[i] : 0;
        neg[i] = g[i] < 0 ? g[i] : 0;
    }
    return n;
}

int get_systems(const VectorArray& A, const VectorArray& G, VectorArray& S) {
    Vector pos(A.get_size(), 0);
    Vector neg(A.get_size(), 0);
    Vector b(A.get_number(), 0);
    // 4ti2's insert keeps the column count: an S without rows takes that of the new rows.
    if (G.get_number() > 0 && S.get_number() == 0 && S.get_size() != A.get_number()) {
        S = VectorArray(0, A.get_number(), 0);
    }
    for (Index i = 0; i < G.get_number(); ++i) {
        mon_sign_split(G[i], pos, neg);
        wrapping_dot(A, pos, b);
        S.insert(b);
    }
    return G.get_number();
}

int build_test_system(int m, int n, int q, VectorArray& A, VectorArray& S) {
    VectorArray M;
    build_test_matrix(m, n, q, M);
    const VectorArray G = lattice_generating_set(M);
    A = M;
    return get_systems(M, G, S);
}

int build_test_system(const VectorArray& given, VectorArray& A, VectorArray& S) {
    // A copy first: `given` and A may be the same array.
    const VectorArray M(given);
    const VectorArray G = lattice_generating_set(M);
    A = M;
    return get_systems(M, G, S);
}

int build_test_system_it(const VectorArray& A, const VectorArray& P, const VectorArray& Q,
                         VectorArray& D) {
    if (P.get_number() <= 1 || Q.get_number() <= 1) {
        return 0;
    }
    VectorArray t(1, P.get_number(), 0);
    for (Index i = 0; i < P.get_number(); ++i) {
        t[0][i] = wrapping_add(P[i][0], Q[i][0]);
    }
    VectorArray r(1, D.get_number(), 0);
    wrapping_dot(A, t[0], r[0]);
    VectorArray::transpose(r, D);
    std::cout << D;
    return 1;
}

int build_test_system_it(const VectorArray& A, const Vector& u, Vector& b) {
    // The condition text is part of the failure report.
    // clang-format off
    assert(u.get_size() == b.get_size());
    // clang-format on
    wrapping_dot(A, u, b);
    return 1;
}
