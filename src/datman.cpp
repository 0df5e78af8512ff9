#include "datman.h"

#include <cassert>
#include <new>

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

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
        b[i][0] = b[i][0] - x * A[i][j];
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
