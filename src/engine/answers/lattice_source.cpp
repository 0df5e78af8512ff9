#include "engine/answers/lattice_source.h"

#include <gmp.h>
#include <vector>

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Nodes of more unknowns pass: the transform has their square of entries.
constexpr Size kLatticeColumns = 64;
// A question asked about this many values first: most questions end within a few, and the
// transform would cost more than their answers.
constexpr int kValuesBeforeLattice = 4;

// An integer in GMP's integers, freed with it.
class Big {
   public:
    Big() {
        mpz_init(z_);
    }
    ~Big() {
        mpz_clear(z_);
    }
    Big(const Big& other) {
        mpz_init_set(z_, other.z_);
    }
    Big& operator=(const Big& other) {
        mpz_set(z_, other.z_);
        return *this;
    }
    mpz_ptr get() {
        return z_;
    }
    mpz_srcptr get() const {
        return z_;
    }

   private:
    mpz_t z_;
};

void set_big(mpz_ptr z, const IntegerType& v) {
#if defined(_4ti2_GMP_)
    mpz_set(z, v.get_mpz_t());
#else
    mpz_set_si(z, static_cast<long>(v));
#endif
}

// v = z; false when z leaves the build's integers.
bool from_big(mpz_srcptr z, IntegerType& v) {
#if defined(_4ti2_GMP_)
    v = mpz_class(z);
    return true;
#else
    if (mpz_fits_slong_p(z) == 0) {
        return false;
    }
    v = static_cast<IntegerType>(mpz_get_si(z));
    return true;
#endif
}

using BigColumn = std::vector<Big>;

}  // namespace

bool lattice_values(const VectorArray& A, const Vector& b, Index i, LatticeValues& values) {
    const Size m = A.get_number();
    const Size c = A.get_size();
    // Columns of M and of the unimodular U with M U kept equal to the column operations' result.
    std::vector<BigColumn> M(static_cast<std::size_t>(c), BigColumn(static_cast<std::size_t>(m)));
    std::vector<BigColumn> U(static_cast<std::size_t>(c), BigColumn(static_cast<std::size_t>(c)));
    BigColumn r(static_cast<std::size_t>(m));
    for (Index j = 0; j < c; ++j) {
        for (Index row = 0; row < m; ++row) {
            set_big(M[j][row].get(), A[row][j]);
        }
        mpz_set_ui(U[j][j].get(), 1);
    }
    for (Index row = 0; row < m; ++row) {
        set_big(r[row].get(), b[row]);
    }
    Big q;
    // Column d minus q times column e, in M and in U.
    const auto subtract = [&](Index d, Index e) {
        for (Index row = 0; row < m; ++row) {
            mpz_submul(M[d][row].get(), q.get(), M[e][row].get());
        }
        for (Index row = 0; row < c; ++row) {
            mpz_submul(U[d][row].get(), q.get(), U[e][row].get());
        }
    };
    // The solution z = U w of M z = b, w taken on the pivot columns.
    BigColumn z(static_cast<std::size_t>(c));
    Index pivot = 0;
    for (Index row = 0; row < m; ++row) {
        for (Index j = pivot + 1; j < c; ++j) {
            while (mpz_sgn(M[j][row].get()) != 0) {
                mpz_fdiv_q(q.get(), M[pivot][row].get(), M[j][row].get());
                subtract(pivot, j);
                M[pivot].swap(M[j]);
                U[pivot].swap(U[j]);
            }
        }
        if (pivot >= c || mpz_sgn(M[pivot][row].get()) == 0) {
            if (mpz_sgn(r[row].get()) != 0) {
                values.none = true;
                return true;
            }
            continue;
        }
        if (mpz_divisible_p(r[row].get(), M[pivot][row].get()) == 0) {
            values.none = true;
            return true;
        }
        mpz_divexact(q.get(), r[row].get(), M[pivot][row].get());
        for (Index k = row; k < m; ++k) {
            mpz_submul(r[k].get(), q.get(), M[pivot][k].get());
        }
        for (Index k = 0; k < c; ++k) {
            mpz_addmul(z[k].get(), q.get(), U[pivot][k].get());
        }
        ++pivot;
    }
    // The columns of U from the pivot on span the kernel; their entries i make g.
    Big g;
    for (Index j = pivot; j < c; ++j) {
        mpz_gcd(g.get(), g.get(), U[j][i].get());
    }
    Big k0(z[i]);
    if (mpz_sgn(g.get()) != 0) {
        mpz_fdiv_r(k0.get(), k0.get(), g.get());
    }
    values.none = false;
    // Below 2^61, so that the steps to the next value stay within 64 bits.
    if (mpz_sizeinbase(g.get(), 2) > 61 || mpz_sizeinbase(k0.get(), 2) > 61) {
        return false;
    }
    return from_big(k0.get(), values.k0) && from_big(g.get(), values.g);
}

Reply LatticeSource::answer(IntegerType& k, IntegerType end, Vector& /*x*/) {
    if (!computed_) {
        if (q_.A.columns() > kLatticeColumns || q_.A.rows() == 0 ||
            ++asked_ < kValuesBeforeLattice) {
            computed_ = q_.A.columns() > kLatticeColumns || q_.A.rows() == 0;
            return Reply::Pass;
        }
        computed_ = true;
        known_ = lattice_values(q_.A.matrix(), q_.b, q_.i, values_);
    }
    if (!known_) {
        return Reply::Pass;
    }
    IntegerType next = end;
    if (!values_.none) {
        if (values_.g == 0) {
            next = values_.k0 >= k ? values_.k0 : end;
        } else {
            // k0 lies in [0, g): the least k' >= k with k' = k0 mod g, without leaving range.
            IntegerType step = (values_.k0 - k % values_.g) % values_.g;
            if (step < 0) {
                step += values_.g;
            }
            next = end - k <= step ? end : k + step;
        }
    }
    if (next > end) {
        next = end;
    }
    if (next == k) {
        return Reply::Pass;
    }
    audit_skipped(k, next);
    k = next;
    return Reply::Moved;
}

// In audit mode: the finder must reject every value from `from` to before `to`.
void LatticeSource::audit_skipped(IntegerType from, IntegerType to) {
    if (!q_.run.options->audit) {
        return;
    }
    for (IntegerType k = from; k < to; ++k) {
        Vector x_ref;
        if (q_.reference(k, x_ref)) {
            audit_failure(q_.run, "valor saltado con solucion");
        }
    }
}
