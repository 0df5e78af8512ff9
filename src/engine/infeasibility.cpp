#include "engine/infeasibility.h"

#include <algorithm>
#include <cstdint>
#include <gmp.h>
#include <numeric>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "numeric/exact_simplex.h"
#include "numeric/integer_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Right-hand sides up to this value are decided by dynamic programming (time: the value times
// the number of distinct coefficients, up to kKnapsackWork steps).
constexpr std::uint64_t kKnapsackLimit = 4000000;
constexpr std::uint64_t kKnapsackWork = 40000000;

// |v| as an unsigned value, defined for the most negative 64-bit one too; false when it has
// more than 64 bits.
bool magnitude(const IntegerType& v, std::uint64_t& m) {
    if constexpr (kExactIntegers) {
        const IntegerType a = absolute(v);
        if (!fits_64_bits(a)) {
            return false;
        }
        m = to_count(a);
    } else {
        m = v < 0 ? to_count(-(v + 1)) + 1 : to_count(v);
    }
    return true;
}

// True when no nonnegative integer combination of the positive `coefficients` is `target`
// (target > 0, every coefficient at most target), found by dynamic programming.
bool knapsack_unreachable(const std::vector<std::uint64_t>& coefficients, std::uint64_t target) {
    std::vector<char> reachable(static_cast<std::size_t>(target) + 1, 0);
    reachable[0] = 1;
    for (std::uint64_t v = 1; v <= target; ++v) {
        for (const std::uint64_t c : coefficients) {
            if (c <= v && reachable[static_cast<std::size_t>(v - c)] != 0) {
                reachable[static_cast<std::size_t>(v)] = 1;
                break;
            }
        }
    }
    return reachable[static_cast<std::size_t>(target)] == 0;
}

// True when row r of A x = b alone has no nonnegative integer solution.
bool row_infeasible(const VectorArray& A, const Vector& b, Index r) {
    const Size n = A.get_size();
    std::uint64_t g = 0;
    bool positive = false;
    bool negative = false;
    std::vector<std::uint64_t> magnitudes(static_cast<std::size_t>(n), 0);
    std::uint64_t rhs = 0;
    for (Index j = 0; j < n; ++j) {
        if (!magnitude(A[r][j], magnitudes[static_cast<std::size_t>(j)])) {
            return false;
        }
        g = std::gcd(g, magnitudes[static_cast<std::size_t>(j)]);
        positive = positive || A[r][j] > 0;
        negative = negative || A[r][j] < 0;
    }
    if (g == 0) {
        return b[r] != 0;
    }
    if (!magnitude(b[r], rhs)) {
        return false;
    }
    if (rhs % g != 0) {
        return true;
    }
    if (positive && negative) {
        return false;
    }
    // One sign: read the row with positive coefficients, divided by their gcd.
    const bool flip = negative;
    if (b[r] == 0) {
        return false;
    }
    if ((b[r] < 0) != flip) {
        return true;
    }
    const std::uint64_t target = rhs / g;
    if (target > kKnapsackLimit) {
        return false;
    }
    std::vector<std::uint64_t> coefficients;
    for (const std::uint64_t m : magnitudes) {
        const std::uint64_t c = m / g;
        if (c != 0 && c <= target) {
            coefficients.push_back(c);
        }
    }
    std::sort(coefficients.begin(), coefficients.end());
    coefficients.erase(std::unique(coefficients.begin(), coefficients.end()), coefficients.end());
    if (coefficients.empty()) {
        return true;
    }
    if (coefficients.front() == 1) {
        return false;
    }
    if (target * coefficients.size() > kKnapsackWork) {
        return false;
    }
    return knapsack_unreachable(coefficients, target);
}

// True when A x = b has no nonnegative rational solution, decided by the exact simplex method.
bool rationally_infeasible(const VectorArray& A, const Vector& b) {
    VectorArray rows(A);
    Vector rhs(b);
    for (Index i = 0; i < rows.get_number(); ++i) {
        if (rhs[i] < 0) {
            if (negation_overflows(rhs[i])) {
                return false;
            }
            for (Index j = 0; j < rows.get_size(); ++j) {
                if (negation_overflows(rows[i][j])) {
                    return false;
                }
                rows[i][j] = -rows[i][j];
            }
            rhs[i] = -rhs[i];
        }
    }
    Vector x(rows.get_size(), 0);
    return nonnegative_solution(rows, rhs, x) == 0;
}

// An integer matrix in GMP's integers, freed with it.
class BigMatrix {
   public:
    BigMatrix(Size rows, Size columns)
        : columns_(columns),
          entries_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)) {
        for (__mpz_struct& e : entries_) {
            mpz_init(&e);
        }
    }
    ~BigMatrix() {
        for (__mpz_struct& e : entries_) {
            mpz_clear(&e);
        }
    }
    BigMatrix(const BigMatrix&) = delete;
    BigMatrix& operator=(const BigMatrix&) = delete;
    mpz_ptr at(Index r, Index c) {
        return &entries_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                         static_cast<std::size_t>(c)];
    }

   private:
    Size columns_;
    std::vector<__mpz_struct> entries_;
};

// True when A x = b has no integer solution at all, signs aside: column operations that keep
// the column lattice bring A to echelon form, and b is then solved for row by row, exactly.
bool lattice_infeasible(const VectorArray& A, const Vector& b) {
    const Size m = A.get_number();
    const Size n = A.get_size();
    BigMatrix M(m, n);
    BigMatrix r(m, 1);
    for (Index i = 0; i < m; ++i) {
        set_big(r.at(i, 0), b[i]);
        for (Index j = 0; j < n; ++j) {
            set_big(M.at(i, j), A[i][j]);
        }
    }
    mpz_t q;
    mpz_init(q);
    // Column c of M minus q times column d, over the rows from `from` on.
    const auto subtract = [&](Index c, Index d, Index from) {
        for (Index k = from; k < m; ++k) {
            mpz_submul(M.at(k, c), q, M.at(k, d));
        }
    };
    const auto swap_columns = [&](Index c, Index d, Index from) {
        for (Index k = from; k < m; ++k) {
            mpz_swap(M.at(k, c), M.at(k, d));
        }
    };
    bool infeasible = false;
    Index pivot = 0;
    for (Index i = 0; i < m && !infeasible; ++i) {
        // Euclid's algorithm on the columns leaves row i's gcd in the pivot column and zeros
        // to its right; rows above are zero in these columns already.
        for (Index j = pivot + 1; j < n; ++j) {
            while (mpz_sgn(M.at(i, j)) != 0) {
                mpz_fdiv_q(q, M.at(i, pivot), M.at(i, j));
                subtract(pivot, j, i);
                swap_columns(pivot, j, i);
            }
        }
        if (pivot >= n || mpz_sgn(M.at(i, pivot)) == 0) {
            infeasible = mpz_sgn(r.at(i, 0)) != 0;
            continue;
        }
        if (!mpz_divisible_p(r.at(i, 0), M.at(i, pivot))) {
            infeasible = true;
            continue;
        }
        mpz_divexact(q, r.at(i, 0), M.at(i, pivot));
        for (Index k = i; k < m; ++k) {
            mpz_submul(r.at(k, 0), q, M.at(k, pivot));
        }
        ++pivot;
    }
    mpz_clear(q);
    return infeasible;
}

}  // namespace

int proved_infeasible(const VectorArray& A, const Vector& b) {
    for (Index r = 0; r < A.get_number(); ++r) {
        if (row_infeasible(A, b, r)) {
            return 1;
        }
    }
    if (A.get_number() == 0 || A.get_size() == 0) {
        return 0;
    }
    return lattice_infeasible(A, b) || rationally_infeasible(A, b) ? 1 : 0;
}

int proved_only_zero(const VectorArray& A) {
    const Size n = A.get_size();
    if (n == 0) {
        return 1;
    }
    // A nonzero solution scales to a rational one whose entries sum to 1.
    VectorArray rows(A);
    rows.insert(Vector(n, 1));
    Vector rhs(rows.get_number(), 0);
    rhs[rows.get_number() - 1] = 1;
    return rationally_infeasible(rows, rhs) ? 1 : 0;
}
