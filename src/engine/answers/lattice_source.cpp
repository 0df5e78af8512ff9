#include "engine/answers/lattice_source.h"

#include <vector>

#include "numeric/integer_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

bool lattice_values(const VectorArray& A, const Vector& b, Index i, LatticeValues& values) {
    BigVector z;
    std::vector<BigVector> kernel;
    if (!integer_solutions(A, b, z, kernel)) {
        values.none = true;
        return true;
    }
    // The values of entry i: z's plus the multiples of the kernel's gcd there.
    BigInteger g;
    for (const BigVector& v : kernel) {
        mpz_gcd(g.get(), g.get(), v[static_cast<std::size_t>(i)].get());
    }
    BigInteger k0(z[static_cast<std::size_t>(i)]);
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

namespace {

// Nodes of more unknowns pass: the transform has their square of entries.
constexpr Size kLatticeColumns = 64;
// A question asked about this many values first: most questions end within a few, and the
// transform would cost more than their answers.
constexpr int kValuesBeforeLattice = 4;

}  // namespace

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
    q_.audit_skipped(k, next);
    k = next;
    return Reply::Moved;
}
