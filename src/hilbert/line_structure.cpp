#include "hilbert/line_structure.h"

#include <vector>

#include "numeric/integer_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// v (of big's size) = big; false when an entry leaves the build's integers.
bool to_vector(const BigVector& big, Vector& v) {
    for (std::size_t j = 0; j < big.size(); ++j) {
        if (!from_big(big[j].get(), v[static_cast<Index>(j)])) {
            return false;
        }
    }
    return true;
}

// The sign shared by the nonzero entries of v: 1, -1, or 0 when both occur.
int one_sign(const BigVector& v) {
    bool positive = false;
    bool negative = false;
    for (const BigInteger& e : v) {
        positive = positive || mpz_sgn(e.get()) > 0;
        negative = negative || mpz_sgn(e.get()) < 0;
    }
    return positive && negative ? 0 : (positive ? 1 : -1);
}

// The range [lo, hi] of t with z + t v >= 0 (v nonzero); `bounded_above` false when hi is
// infinite. False when no t exists because of an entry where v is zero.
bool nonnegative_range(const BigVector& z, const BigVector& v, BigInteger& lo, BigInteger& hi,
                       bool& bounded_below, bool& bounded_above) {
    bounded_below = false;
    bounded_above = false;
    BigInteger q;
    for (std::size_t j = 0; j < z.size(); ++j) {
        const int sign = mpz_sgn(v[j].get());
        if (sign == 0) {
            if (mpz_sgn(z[j].get()) < 0) {
                return false;
            }
            continue;
        }
        // z_j + t v_j >= 0: t >= ceil(-z_j / v_j) for v_j > 0, t <= floor(-z_j / v_j) else.
        mpz_neg(q.get(), z[j].get());
        if (sign > 0) {
            mpz_cdiv_q(q.get(), q.get(), v[j].get());
            if (!bounded_below || mpz_cmp(q.get(), lo.get()) > 0) {
                lo = q;
            }
            bounded_below = true;
        } else {
            mpz_fdiv_q(q.get(), q.get(), v[j].get());
            if (!bounded_above || mpz_cmp(q.get(), hi.get()) < 0) {
                hi = q;
            }
            bounded_above = true;
        }
    }
    return true;
}

// z + t v.
BigVector on_line(const BigVector& z, const BigVector& v, mpz_srcptr t) {
    BigVector x(z);
    for (std::size_t j = 0; j < x.size(); ++j) {
        mpz_addmul(x[j].get(), t, v[j].get());
    }
    return x;
}

}  // namespace

int line_structure(const VectorArray& A, const Vector& b, int flag, SolutionStructure& s) {
    const Size n = A.get_size();
    BigVector z;
    std::vector<BigVector> kernel;
    const bool solvable =
        integer_solutions(A, flag != 0 ? b : Vector(A.get_number(), 0), z, kernel);
    if (kernel.size() > 1 || n == 0) {
        return 0;
    }
    VectorArray hilbert(0, n, 0);
    VectorArray minimal(0, n, 0);
    int sign = 0;
    if (kernel.size() == 1) {
        sign = one_sign(kernel[0]);
        if (sign != 0) {
            // The one-signed generator, oriented nonnegative, is the Hilbert basis.
            if (sign < 0) {
                for (BigInteger& e : kernel[0]) {
                    mpz_neg(e.get(), e.get());
                }
            }
            Vector v(n, 0);
            if (!to_vector(kernel[0], v)) {
                return 0;
            }
            hilbert.insert(v);
        }
    }
    if (flag != 0 && solvable) {
        if (kernel.empty()) {
            // The one integer solution.
            bool nonnegative = true;
            for (const BigInteger& e : z) {
                nonnegative = nonnegative && mpz_sgn(e.get()) >= 0;
            }
            Vector x(n, 0);
            if (nonnegative) {
                if (!to_vector(z, x)) {
                    return 0;
                }
                minimal.insert(x);
            }
        } else {
            BigInteger lo;
            BigInteger hi;
            bool below = false;
            bool above = false;
            if (nonnegative_range(z, kernel[0], lo, hi, below, above) &&
                (!below || !above || mpz_cmp(lo.get(), hi.get()) <= 0)) {
                // A one-signed v, now nonnegative, bounds t below only: its least point is the
                // one minimal solution. A mixed v bounds both ends: every point is minimal.
                BigInteger count;
                mpz_sub(count.get(), hi.get(), lo.get());
                if (sign == 0 && (mpz_cmp_si(count.get(), kLinePoints) >= 0)) {
                    return 0;
                }
                const long points = sign != 0 ? 1 : mpz_get_si(count.get()) + 1;
                BigInteger t(lo);
                for (long p = 0; p < points; ++p) {
                    Vector x(n, 0);
                    if (!to_vector(on_line(z, kernel[0], t.get()), x)) {
                        return 0;
                    }
                    minimal.insert(x);
                    mpz_add_ui(t.get(), t.get(), 1);
                }
            }
        }
    }
    s.hilbert = hilbert;
    s.minimal = minimal;
    s.algorithm = StructureAlgorithm::engine;
    return 1;
}
