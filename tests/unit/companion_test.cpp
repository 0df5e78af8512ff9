// brenvik-solve's parts: what its readers make of a text, the free lattice, and its reduction
// against an enumeration of every point of a box.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/free_lattice.h"
#include "companion/problem.h"
#include "companion/read_problem.h"
#include "companion/reduction.h"
#include "structure_helper.h"

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;
using brenvik_api::Status;
using brenvik_solve::Problem;
using brenvik_solve::Relation;
using brenvik_solve::Sign;

// Initializing this constant makes the call during static initialization, so the choice is in
// place before a test body runs; the value itself is not read in the tests below.
const bool kHelperChosen = support::choose_structure_helper();

// --- readers ---------------------------------------------------------------------------

struct ReaderCase {
    std::string name;
    // Selects the reader under test: true sends the text to read_normaliz_text, false to
    // read_equation_text.
    bool normaliz;
    std::string text;
    Rows A;
    Row b;
    // Holds one entry per row of A, while sign holds one per column, so comparing the whole
    // vectors also checks the shape of the problem.
    std::vector<Relation> rel;
    std::vector<Sign> sign;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ReadsTheProblem) {
    const ReaderCase& c = GetParam();
    Problem p;
    brenvik_solve::InputError error;
    const bool ok = c.normaliz ? brenvik_solve::read_normaliz_text(c.text, "t", p, error)
                               : brenvik_solve::read_equation_text(c.text, "t", p, error);
    // Stops here on a failed read, so that the comparisons below do not pile up on a half-filled
    // problem, and prints the reader's own description of the error.
    ASSERT_TRUE(ok) << brenvik_solve::describe(error);
    EXPECT_EQ(p.A, c.A);
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.rel, c.rel);
    EXPECT_EQ(p.sign, c.sign);
}

// Short names keep the expected rows of the table readable; the first two are relations of rows,
// the other three are signs of unknowns.
const auto E = Relation::equal;
const auto G = Relation::greater_equal;
const auto N = Sign::nonnegative;
const auto F = Sign::free;
const auto P = Sign::nonpositive;

// The first two texts differ only in where the right-hand sides stand and must give the same
// problem. An inhomogeneous row carries its constant last on the left: 1 1 -3 is x + y - 3 = 0 and
// becomes x + y = 3, and 1 0 2 is x + 2 >= 0 and becomes x >= -2. Equations alone leave the
// unknowns nonnegative, whereas the cases with inequalities expect them free.
INSTANTIATE_TEST_SUITE_P(
    Companion, ReaderTest,
    testing::Values(ReaderCase{"EquationsOneByOne",
                               false,
                               "2 3 -1 = 7, 1 0 4 = 8.",
                               {{2, 3, -1}, {1, 0, 4}},
                               {7, 8},
                               {E, E},
                               {N, N, N}},
                    ReaderCase{"EquationsRightHandSidesLast",
                               false,
                               "2 3 -1,\n1 0 4 = 7 8.\n",
                               {{2, 3, -1}, {1, 0, 4}},
                               {7, 8},
                               {E, E},
                               {N, N, N}},
                    ReaderCase{"EquationsExtremes",
                               false,
                               "-2147483648 2147483647 = 0.",
                               {{-2147483648LL, 2147483647}},
                               {0},
                               {E},
                               {N, N}},
                    ReaderCase{"NormalizEquationsInTheOrthant",
                               true,
                               "amb_space 2 equations 1 1 -1",
                               {{1, -1}},
                               {0},
                               {E},
                               {N, N}},
                    ReaderCase{
                        "NormalizInhomogeneousConstantMovesRight",
                        true,
                        "amb_space 2\ninhom_equations 1\n1 1 -3\ninhom_inequalities 1\n1 0 2\n",
                        {{1, 1}, {1, 0}},
                        {3, -2},
                        {E, G},
                        {F, F}},
                    ReaderCase{"NormalizSignsLeaveZeroFree",
                               true,
                               "amb_space 3 /* x, y, z */ equations 1 1 1 1 signs 1 0 -1",
                               {{1, 1, 1}},
                               {0},
                               {E},
                               {N, F, P}},
                    ReaderCase{"NormalizFormattedWithCommas",
                               true,
                               "amb_space auto\ninequalities\n[[1, 2], [3, 4]]\n",
                               {{1, 2}, {3, 4}},
                               {0, 0},
                               {G, G},
                               {F, F}}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// --- the free lattice -----------------------------------------------------------------

struct LatticeCase {
    std::string name;
    Rows M;
    // Given apart from M because a matrix without rows cannot tell its width; in NoRows the two
    // columns make the kernel all pairs of integers.
    std::size_t cols;
    Rows basis;
};

void PrintTo(const LatticeCase& c, std::ostream* os) {
    *os << c.name;
}

class FreeLatticeTest : public testing::TestWithParam<LatticeCase> {};

// A lattice has many bases, but its Hermite form is unique under a fixed convention, so the test
// can compare vectors exactly instead of checking that two bases span the same lattice.
TEST_P(FreeLatticeTest, HermiteBasisOfTheKernel) {
    const LatticeCase& c = GetParam();
    Rows basis;
    ASSERT_TRUE(brenvik_solve::kernel_hermite_basis(c.M, c.cols, basis));
    EXPECT_EQ(basis, c.basis);
}

// For 2x + 4y + 6z = 0, a kernel vector with x = 0 needs 2y = -3z, so its y is a multiple of 3.
// That gives the pivot 3 of (0, 3, -2), and the 1 above it in (1, 1, -1) is already reduced, lying
// between 0 and 2.
INSTANTIATE_TEST_SUITE_P(
    Companion, FreeLatticeTest,
    testing::Values(LatticeCase{"FullRank", {{1, 2}, {3, 4}}, 2, {}},
                    LatticeCase{"OneRelation", {{1, -1}}, 2, {{1, 1}}},
                    LatticeCase{"CoefficientsNotCoprime", {{2, 4, 6}}, 3, {{1, 1, -1}, {0, 3, -2}}},
                    LatticeCase{"NoRows", {}, 2, {{1, 0}, {0, 1}}},
                    LatticeCase{"NoColumns", {{}}, 0, {}}),
    [](const testing::TestParamInfo<LatticeCase>& info) { return info.param.name; });

// Two points that differ by a lattice vector must reduce to the same representative. Each of the
// 200 rounds builds such a pair, and the fixed seed lets a failure be repeated with the same
// standard library.
TEST(FreeLatticeReduction, SameRepresentativeAcrossTheLattice) {
    Rows basis;
    ASSERT_TRUE(brenvik_solve::kernel_hermite_basis({{2, 3, -5}}, 3, basis));
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> draw(-20, 20);
    for (int k = 0; k < 200; ++k) {
        Row z{draw(rng), draw(rng), draw(rng)};
        Row moved = z;
        for (const Row& v : basis) {
            // One multiplier for the whole vector keeps the shift inside the lattice; drawing anew
            // for each entry would move the point off it.
            const int times = draw(rng);
            for (std::size_t i = 0; i < 3; ++i) {
                moved[i] += times * v[i];
            }
        }
        // The reduction rewrites its argument in place and reports success through its return
        // value, so both points are reduced before they are compared.
        ASSERT_TRUE(brenvik_solve::reduce_modulo(basis, z));
        ASSERT_TRUE(brenvik_solve::reduce_modulo(basis, moved));
        EXPECT_EQ(z, moved);
    }
}

// --- the reduction on bounded problems against every point of the box -----------------

Problem random_bounded_problem(std::mt19937& rng) {
    std::uniform_int_distribution<int> coefficient(-3, 3);
    std::uniform_int_distribution<int> count(1, 3);
    const std::size_t n = static_cast<std::size_t>(count(rng));
    // Draws of 1, 2 and 3 give 2, 1 and 2 rows, so two rows come up about twice as often as one.
    const std::size_t m = static_cast<std::size_t>(count(rng)) % 2 + 1;
    Problem p;
    p.unknowns = n;
    for (std::size_t i = 0; i < m; ++i) {
        Row row;
        for (std::size_t j = 0; j < n; ++j) {
            row.push_back(coefficient(rng));
        }
        p.A.push_back(row);
        p.b.push_back(coefficient(rng));
        // The cast relies on the relations being numbered from 0 to 2.
        p.rel.push_back(static_cast<Relation>(rng() % 3));
    }
    for (std::size_t j = 0; j < n; ++j) {
        // Lower bounds run from -3 to 3, and the upper bound lies 0 to 4 above, so a box has at
        // most 5 * 5 * 5 = 125 points and can be enumerated. The cast comes before the subtraction
        // because the generator's values are unsigned.
        const std::int64_t low = static_cast<std::int64_t>(rng() % 7) - 3;
        p.sign.push_back(static_cast<Sign>(rng() % 4));
        p.lower.emplace_back(low);
        p.upper.emplace_back(low + static_cast<std::int64_t>(rng() % 5));
    }
    return p;
}

// The minimal points of the box that solve p, in the order of the reduction: each unknown by
// its distance from its lower bound and from its upper bound, each inequality by its slack.
Rows minimal_points(const Problem& p) {
    std::vector<std::int64_t> lower(p.unknowns);
    std::vector<std::int64_t> upper(p.unknowns);
    for (std::size_t j = 0; j < p.unknowns; ++j) {
        // Both bounds must be set, as random_bounded_problem ensures; the dereference has no
        // fallback for an unbounded unknown.
        lower[j] = *p.lower[j];
        upper[j] = *p.upper[j];
        // The sign narrows the box before distances are measured: bounds -2 and 1 with a
        // nonnegative sign become 0 and 1.
        if (p.sign[j] == Sign::nonnegative) {
            lower[j] = std::max<std::int64_t>(lower[j], 0);
        } else if (p.sign[j] == Sign::nonpositive) {
            upper[j] = std::min<std::int64_t>(upper[j], 0);
        }
        // Bounds 1 and 3 with a nonpositive sign leave 1 to 0, which is empty. The return is also
        // needed for the walk below, which starts at the lower corner and recognizes the end of a
        // range by equality with upper.
        if (upper[j] < lower[j]) {
            return {};
        }
    }
    std::vector<std::pair<Row, Row>> found;  // (x, key)
    Row x = lower;
    for (;;) {
        Row key;
        bool solves = true;
        for (std::size_t j = 0; j < p.unknowns; ++j) {
            // Moving closer to one bound moves away from the other, so the two distances make
            // different points incomparable. Every solving point of the box therefore passes the
            // filter further down.
            key.push_back(x[j] - lower[j]);
            key.push_back(upper[j] - x[j]);
        }
        // Stopping at the first failed row leaves the key short, which does no harm because keys
        // are stored for solving points alone. Stored keys thus have equal length, as the
        // comparison below requires.
        for (std::size_t i = 0; i < p.A.size() && solves; ++i) {
            std::int64_t ax = 0;
            for (std::size_t j = 0; j < p.unknowns; ++j) {
                ax += p.A[i][j] * x[j];
            }
            // Slack is measured so that a satisfied inequality gives zero or more: 2x <= 5 at x =
            // 1 gives 3. An equation always gets 0 here, so its truth is tested separately in the
            // next statement.
            const std::int64_t slack = p.rel[i] == Relation::equal        ? 0
                                       : p.rel[i] == Relation::less_equal ? p.b[i] - ax
                                                                          : ax - p.b[i];
            solves = slack >= 0 && (p.rel[i] != Relation::equal || ax == p.b[i]);
            key.push_back(slack);
        }
        if (solves) {
            found.emplace_back(x, key);
        }
        // Advances like an odometer, with the first unknown fastest. For two unknowns from 0 to 1
        // the order is (0, 0), (1, 0), (0, 1), (1, 1); then both are at their upper bound, j
        // reaches 2 and the walk ends.
        std::size_t j = 0;
        while (j < p.unknowns && x[j] == upper[j]) {
            x[j] = lower[j];
            ++j;
        }
        if (j == p.unknowns) {
            break;
        }
        ++x[j];
    }
    Rows minimal;
    for (const auto& [point, key] : found) {
        const bool below = std::any_of(found.begin(), found.end(), [&](const auto& other) {
            // A key is componentwise at most itself, so without this test each point would rule
            // itself out.
            return other.second != key &&
                   std::equal(other.second.begin(), other.second.end(), key.begin(),
                              [](std::int64_t a, std::int64_t b) { return a <= b; });
        });
        if (!below) {
            minimal.push_back(point);
        }
    }
    // Sorted because the enumeration order means nothing to the caller, which sorts the solver's
    // answer the same way.
    std::sort(minimal.begin(), minimal.end());
    return minimal;
}

TEST(CompanionReduction, BoundedProblemsGiveTheMinimalPointsOfTheirBox) {
    std::mt19937 rng(2026);
    brenvik_api::Options options;
    options.threads = 2;
    for (int k = 0; k < 150; ++k) {
        const Problem p = random_bounded_problem(rng);
        brenvik_solve::Answer a = brenvik_solve::solve_problem(p, options, true);
        const Rows expected = minimal_points(p);
        // Any other status would mean that the solver gave up, and its answer could not be
        // compared.
        ASSERT_TRUE(a.status == Status::solved || a.status == Status::no_solution) << k;
        std::sort(a.inhomogeneous.begin(), a.inhomogeneous.end());
        EXPECT_EQ(a.inhomogeneous, expected) << "problem " << k;
        // A homogeneous problem whose only solution is 0 has no nonzero solution.
        EXPECT_EQ(a.status == Status::solved, !expected.empty() && !a.is_homogeneous)
            << "problem " << k;
        // An unknown with both bounds takes no part in the homogeneous problem.
        EXPECT_TRUE(a.homogeneous.empty()) << "problem " << k;
        // A free direction could be followed without end both ways, which a box with finite bounds
        // does not permit.
        EXPECT_TRUE(a.free.empty()) << "problem " << k;
    }
}

}  // namespace
