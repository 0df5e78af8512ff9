#include "fourti2/wrap_check.h"

#include <cstdint>
#include <vector>

#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::VectorArray;

#if defined(_4ti2_GMP_)

bool plausible_kernel_basis(const VectorArray& /*M*/, const VectorArray& /*basis*/) {
    return true;
}

bool inside_kernel(const VectorArray& /*M*/, const VectorArray& /*vectors*/) {
    return true;
}

#else

namespace {

// Ranks are taken modulo this prime (2^61 - 1): a rank modulo p is at most the rational rank,
// and equal to it unless p divides every maximal minor of the rank's size.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

__extension__ typedef unsigned __int128 WideUnsigned;

std::uint64_t residue(IntegerType v) {
    const std::int64_t r = v % static_cast<std::int64_t>(kPrime);
    return static_cast<std::uint64_t>(r < 0 ? r + static_cast<std::int64_t>(kPrime) : r);
}

std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint64_t>(static_cast<WideUnsigned>(a) * b % kPrime);
}

std::uint64_t inverse_mod(std::uint64_t a) {
    std::uint64_t result = 1;
    std::uint64_t base = a;
    for (std::uint64_t e = kPrime - 2; e != 0; e >>= 1) {
        if ((e & 1) != 0) {
            result = mul_mod(result, base);
        }
        base = mul_mod(base, base);
    }
    return result;
}

// The rank of the rows modulo kPrime, by Gaussian elimination.
int rank_mod_prime(const VectorArray& rows) {
    const Index m = rows.get_number();
    const Index n = rows.get_size();
    std::vector<std::vector<std::uint64_t> > a(static_cast<std::size_t>(m),
                                               std::vector<std::uint64_t>(n));
    for (Index i = 0; i < m; ++i) {
        for (Index j = 0; j < n; ++j) {
            a[i][j] = residue(rows[i][j]);
        }
    }
    int rank = 0;
    for (Index j = 0; j < n && rank < m; ++j) {
        Index pivot = rank;
        while (pivot < m && a[pivot][j] == 0) {
            ++pivot;
        }
        if (pivot == m) {
            continue;
        }
        std::swap(a[pivot], a[rank]);
        const std::uint64_t inv = inverse_mod(a[rank][j]);
        for (Index i = rank + 1; i < m; ++i) {
            if (a[i][j] == 0) {
                continue;
            }
            const std::uint64_t factor = mul_mod(a[i][j], inv);
            for (Index l = j; l < n; ++l) {
                a[i][l] = (a[i][l] + kPrime - mul_mod(factor, a[rank][l])) % kPrime;
            }
        }
        ++rank;
    }
    return rank;
}

// True when M v = 0 exactly; a sum that leaves 128 bits counts as nonzero.
bool in_kernel(const VectorArray& M, const _4ti2_::Vector& v) {
    for (Index i = 0; i < M.get_number(); ++i) {
        WideInteger sum = 0;
        for (Index j = 0; j < M.get_size(); ++j) {
            if (__builtin_add_overflow(sum, widen(M[i][j]) * widen(v[j]), &sum)) {
                return false;
            }
        }
        if (sum != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool inside_kernel(const VectorArray& M, const VectorArray& vectors) {
    for (Index k = 0; k < vectors.get_number(); ++k) {
        if (vectors[k].get_size() != M.get_size() || !in_kernel(M, vectors[k])) {
            return false;
        }
    }
    return true;
}

bool plausible_kernel_basis(const VectorArray& M, const VectorArray& basis) {
    if (!inside_kernel(M, basis)) {
        return false;
    }
    // Independent kernel vectors number at most n - rank(M) <= n - rank_p(M): as many as the
    // latter bound, independent modulo p, are exactly a basis's count.
    const int count = basis.get_number();
    return count == M.get_size() - rank_mod_prime(M) && rank_mod_prime(basis) == count;
}

#endif

void end_on_wrapped_arithmetic() {
    throw ArithmeticOverflow();
}
