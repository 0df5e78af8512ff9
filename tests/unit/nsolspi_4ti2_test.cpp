/*
 * Tests the solver for systems with one unknown, the check of candidate solutions and the memory
 * estimate. The one-unknown table runs twice, once with a separate right-hand side and once with
 * it stored as column 0 of the matrix. The candidate checks report failures on standard output, so
 * those tests capture it and compare the text as well as the result. The memory tests only bound
 * the estimate, first on generated rows and then on benchmark systems read from disk.
 */
#include "nsolspi_4ti2.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inpout.h"
#include "runtime/memory_estimate.h"
#include "support.h"

namespace {

using support::capture;
using support::literal;
using support::mat;
using support::vec;

// The coefficients and right-hand sides run in parallel, one entry per equation, and must have
// equal length because both layouts index them together.
struct OneUnknownCase {
    std::string name;
    std::vector<long long> coefficients;
    std::vector<long long> rhs;
    int result;
    // Checked even when the result is 0, since k is written before the remaining rows can reject
    // it.
    long long k;
};

void PrintTo(const OneUnknownCase& c, std::ostream* os) {
    *os << c.name;
}

class SimpleCase : public testing::TestWithParam<OneUnknownCase> {};

_4ti2_::VectorArray column(const std::vector<long long>& values) {
    _4ti2_::VectorArray a(static_cast<int>(values.size()), 1, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        a[static_cast<int>(i)][0] = values[i];
    }
    return a;
}

TEST_P(SimpleCase, PlainLayout) {
    const OneUnknownCase& c = GetParam();
    _4ti2_::VectorArray A = column(c.coefficients);
    _4ti2_::Vector b(static_cast<int>(c.rhs.size()), 0);
    for (size_t i = 0; i < c.rhs.size(); ++i) {
        b[static_cast<int>(i)] = c.rhs[i];
    }
    // No case expects -99, so a call that failed to write k would be noticed.
    IntegerType k = -99;
    EXPECT_EQ(simple_case_solution(A, b, k), c.result);
    EXPECT_EQ(k, c.k);
}

TEST_P(SimpleCase, AugmentedLayout) {
    const OneUnknownCase& c = GetParam();
    _4ti2_::VectorArray A(static_cast<int>(c.rhs.size()), 2, 0);
    for (size_t i = 0; i < c.rhs.size(); ++i) {
        A[static_cast<int>(i)][0] = c.rhs[i];
        A[static_cast<int>(i)][1] = c.coefficients[i];
    }
    IntegerType k = -99;
    EXPECT_EQ(simple_case_solution(A, k), c.result);
    EXPECT_EQ(k, c.k);
}

// The first row with a nonzero coefficient supplies k by truncated division, and the other rows
// are checked against it. For SecondRowDisagrees, 6 / 2 gives k = 3, but 3 * 3 = 9 is not 10, so
// the result is 0 with k still 3. A single equation accepts the truncated quotient: 7 / 2 gives 3
// and result 1. When all coefficients are zero, k is 1.
INSTANTIATE_TEST_SUITE_P(
    All, SimpleCase,
    testing::Values(OneUnknownCase{"OneEquationTruncates", {2}, {7}, 1, 3},
                    OneUnknownCase{"TwoRowsAgree", {2, 3}, {6, 9}, 1, 3},
                    OneUnknownCase{"SecondRowDisagrees", {2, 3}, {6, 10}, 0, 3},
                    OneUnknownCase{"NegativeQuotient", {2, 3}, {-4, -6}, 1, -2},
                    OneUnknownCase{"TruncatesTowardZero", {2}, {-7}, 1, -3},
                    OneUnknownCase{"ZeroRightHandSides", {5, -3, 2}, {0, 0, 0}, 1, 0},
                    OneUnknownCase{"LaterRightHandSideNonzero", {5, 3}, {0, 4}, 0, 0},
                    OneUnknownCase{"ZeroCoefficientInRowZero", {0, 2, 3}, {0, 4, 6}, 1, 2},
                    OneUnknownCase{"ZeroCoefficientRowChecked", {0, 2}, {1, 4}, 0, 2},
                    OneUnknownCase{"AllZeroSolvedByEveryValue", {0, 0}, {0, 0}, 1, 1},
                    OneUnknownCase{"AllZeroUnsolvable", {0, 0}, {0, 5}, 0, 1},
                    // 4 * 2^62 is 2^64, beyond 64 bits: not the right-hand side 0 it wraps to.
                    OneUnknownCase{"ProductBeyond64Bits", {1, 4}, {1LL << 62, 0}, 0, 1LL << 62},
                    // -2^63 / -1 = 2^63 has no 64-bit value.
                    OneUnknownCase{"QuotientBeyond64Bits", {-1}, {INT64_MIN}, 0, INT64_MIN}),
    [](const testing::TestParamInfo<OneUnknownCase>& info) { return info.param.name; });

// The table-driven tests are registered under All/SimpleCase, so this plain suite name does not
// clash with theirs.
TEST(SimpleCase, NeedsRowsAndColumns) {
    _4ti2_::VectorArray none(0, 1, 0);
    _4ti2_::Vector b = vec({1});
    IntegerType k = 0;
    // The first death comes from the row bound, as there is no row 0. The second comes from the
    // column bound, as the augmented layout needs a column 1 for the coefficient.
    EXPECT_DEATH(simple_case_solution(none, b, k), literal("index >= 0 && index < number"));
    _4ti2_::VectorArray one_column = mat({{6}});
    EXPECT_DEATH(simple_case_solution(one_column, k), literal("index >= 0 && index < size"));
}

TEST(ProbeSolution, AugmentedLayout) {
    _4ti2_::VectorArray A = mat({{5, 1, 2}});
    _4ti2_::Vector good = vec({1, 2});
    _4ti2_::Vector bad = vec({1, 1});
    int result = -1;
    // With 1 as the second argument, column 0 is the right-hand side: 1 * 1 + 2 * 2 = 5 holds,
    // while (1, 1) gives only 3.
    auto io = capture([&] { result = probe_solution(A, 1, good); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(io.out, "");
    io = capture([&] { result = probe_solution(A, 1, bad); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(io.out, "No es solucion:  1  1 \n");
    EXPECT_EQ(io.err, "");
}

TEST(ProbeSolution, PlainLayoutOneMessagePerCandidate) {
    _4ti2_::VectorArray A = mat({{1, -1}, {2, -2}, {1, 0}});
    // Violates all three rows, with values -9, -18 and 3, yet only one message may appear.
    _4ti2_::Vector bad = vec({3, 12});
    _4ti2_::Vector zero = vec({0, 0});
    int result = -1;
    auto io = capture([&] { result = probe_solution(A, 0, bad); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(io.out, "No es solucion:  3 12 \n");
    io = capture([&] { result = probe_solution(A, 0, zero); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(io.out, "");
}

// 4 * 2^62 + 1 * 0 is 2^64, not 0, although 64-bit arithmetic wraps it to 0.
TEST(ProbeSolution, ExactBeyond64Bits) {
    _4ti2_::VectorArray A = mat({{4, 1}});
    _4ti2_::Vector x = vec({1LL << 62, 0});
    int result = -1;
    const auto io = capture([&] { result = probe_solution(A, 0, x); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(io.out, "No es solucion: 4611686018427387904  0 \n");
}

TEST(ProbeSolutions, ReportsEachNonSolutionInOrder) {
    _4ti2_::VectorArray A = mat({{4, 1, 2}});
    std::list<_4ti2_::Vector> L{vec({5, 0}), vec({2, 1}), vec({0, 3})};
    int result = -1;
    auto io = capture([&] { result = probe_solutions(A, 1, L); });
    // The result is 1 although (5, 0) gives 5 and (0, 3) gives 6 instead of 4. Only the printed
    // lines tell which candidates failed, and the list keeps all of them.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(io.out, "No es solucion:  5  0 \nNo es solucion:  0  3 \n");
    EXPECT_EQ(L.size(), 3U);
    io = capture([&] { result = probe_solutions(A, 1, {}); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(io.out, "");
}

}  // namespace

namespace {

// A double, so that 100 * gib, about 1.07 * 10^11, is not computed in int.
constexpr double gib = 1024.0 * 1024.0 * 1024.0;

// One row of n ones, with `zero` further zero columns.
_4ti2_::VectorArray ones(int n, int zero = 0) {
    _4ti2_::VectorArray A(1, n + zero, 0);
    for (int j = 0; j < n; ++j) {
        A[0][j] = 1;
    }
    return A;
}

// 1 1 ... 1 = 1 with 10,000 unknowns has 50 million Groebner basis elements of 10,001 entries.
TEST(EstimatedMemory, TenThousandOnesNeedHundredsOfGigabytes) {
    // 50 million elements of 10,001 entries are about 5 * 10^11 entries, so even one byte for each
    // would pass the bound.
    EXPECT_GT(estimated_memory_bytes(ones(10000), 1), 100 * gib);
    EXPECT_GT(estimated_memory_bytes(ones(10000), 0), 100 * gib);
}

// Zero columns add unit vectors to the kernel, not binomials between them.
TEST(EstimatedMemory, ZeroColumnsCountOnlyInTheBasis) {
    // Pairing all 10,002 columns would again give about 50 million binomials. The 10,000 unit
    // vectors alone hold about 10^8 entries, or 0.8 GB at eight bytes each, which stays below the
    // limit.
    EXPECT_LT(estimated_memory_bytes(ones(2, 10000), 1), gib);
}

// Every benchmark system of the project is well within a machine of 24 GiB.
TEST(EstimatedMemory, BenchmarksFit) {
    // The path is a macro that the build has to define; a missing directory skips the test instead
    // of failing it.
    const std::filesystem::path dir = BRENVIK_BENCHMARKS_DIR;
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << "no benchmarks at " << dir;
    }
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Anything in the directory without a readable system.eq is passed over, so stray files do
        // no harm.
        std::ifstream in(entry.path() / "system.eq");
        if (!in) {
            continue;
        }
        _4ti2_::VectorArray A;
        _4ti2_::Vector b;
        int flag = 0;
        ASSERT_EQ(read_long_equations(in, A, b, flag), 1) << entry.path();
        EXPECT_LT(estimated_memory_bytes(A, flag), gib) << entry.path();
        ++read;
    }
    // Without this the test would pass on a directory in which no system was found.
    EXPECT_GT(read, 0);
}

}  // namespace
