#include "engine/infeasibility.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "numeric/exact_simplex.h"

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
    Vector x;
    return nonnegative_solution(rows, rhs, x) == 0;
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
    return rationally_infeasible(A, b) ? 1 : 0;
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
