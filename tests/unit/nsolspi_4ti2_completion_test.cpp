#include <algorithm>
#include <glpk.h>
#include <list>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "nsolspi_4ti2.h"
#include "support.h"

namespace {

using _4ti2_::Vector;
using _4ti2_::VectorArray;
using support::entries;
using support::mat;
using support::Rows;
using support::vec;

std::list<Vector> list_of(const Rows& rows) {
    std::list<Vector> l;
    for (const auto& r : rows) {
        Vector v(static_cast<int>(r.size()), 0);
        for (size_t j = 0; j < r.size(); ++j) {
            v[static_cast<int>(j)] = r[j];
        }
        l.push_back(v);
    }
    return l;
}

// --- minimal, vector form ---------------------------------------------------------------------

struct MinimalCase {
    std::string name;
    Vector v;
    Rows list;
    int result;
};

void PrintTo(const MinimalCase& c, std::ostream* os) {
    *os << c.name;
}

class MinimalVector : public testing::TestWithParam<MinimalCase> {};

TEST_P(MinimalVector, NoVectorAtMost) {
    const MinimalCase& c = GetParam();
    EXPECT_EQ(minimal(c.v, list_of(c.list)), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinimalVector,
    testing::Values(MinimalCase{"EmptyList", vec({2, 3}), {}, 1},
                    MinimalCase{"Incomparable", vec({2, 3}), {{1, 5}, {3, 0}}, 1},
                    MinimalCase{"EqualCounts", vec({2, 3}), {{2, 3}}, 0},
                    MinimalCase{"SecondBelow", vec({2, 3}), {{1, 5}, {2, 2}}, 0},
                    MinimalCase{"OnlyLeadingEntriesCompared", vec({2, 3}), {{2, 3, 9}}, 0},
                    MinimalCase{"SignedComparison", vec({0, 5}), {{-1, 5}}, 0}),
    [](const testing::TestParamInfo<MinimalCase>& info) { return info.param.name; });

// --- the completion solvers -------------------------------------------------------------------

struct SolverCase {
    std::string name;
    bool homogeneous;  // hom_brenvikcompl on A, else brenvikcompl on A = [b | A']
    VectorArray A;
    Vector bounds;
    int result;
    Rows out;  // appended after the sentinel (9)
    std::vector<long long> bounds_after;
};

void PrintTo(const SolverCase& c, std::ostream* os) {
    *os << c.name;
}

class Completion : public testing::TestWithParam<SolverCase> {};

TEST_P(Completion, AppendsTheMinimalSolutions) {
    support::silence_4ti2();
    const SolverCase& c = GetParam();
    VectorArray A(c.A);
    Vector v(c.bounds);
    std::list<Vector> out = list_of({{9}});
    const int result = c.homogeneous ? hom_brenvikcompl(A, v, out) : brenvikcompl(A, v, out);
    EXPECT_EQ(result, c.result);
    Rows expected{{9}};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(entries(out), expected);
    EXPECT_EQ(entries(v), c.bounds_after);
    EXPECT_EQ(entries(A), entries(c.A));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Completion,
    testing::Values(
        // 2 x = 6, 3 x = 9: the first solution is the only candidate.
        SolverCase{"OneUnknown", false, mat({{6, 2}, {9, 3}}), vec({-1}), 1, {{3}}, {-1}},
        SolverCase{"OneUnknownNoSolution", false, mat({{3, 2}}), vec({-1}), 0, {}, {-1}},
        // 0 x = 1, x = 0: the kernel of [b | A] is {0}.
        SolverCase{"TrivialKernel", false, mat({{1, 0}, {0, 1}}), vec({-1}), 0, {}, {-1}},
        // x1 + x2 = 1: candidates (0, 1) (first), (1, 0) (probe for x2 = 0), (1, 0) (its
        // sub-search); the duplicate reaches out once, after (0, 1). v[1] = 0 was explored.
        SolverCase{
            "TwoUnknowns", false, mat({{1, 1, 1}}), vec({-1, -1}), 1, {{0, 1}, {1, 0}}, {-1, 0}},
        // The pass starts at the stored entry itself: 0 is explored again.
        SolverCase{"StartsAtStoredEntry",
                   false,
                   mat({{1, 1, 1}}),
                   vec({-1, 0}),
                   1,
                   {{0, 1}, {1, 0}},
                   {-1, 0}},
        // x2 = 0 counts as covered: the pass is skipped and v is left alone.
        SolverCase{"SkippedPass", false, mat({{1, 1, 1}}), vec({-4, 1}), 1, {{0, 1}}, {-4, 1}},
        // No unknown: 0 = 5 has no solution, 0 = 0 the empty one.
        SolverCase{"RightHandSideOnly", false, mat({{5}, {0}}), Vector(0, 0), 0, {}, {}},
        SolverCase{"ZeroRightHandSideOnly", false, mat({{0}, {0}}), Vector(0, 0), 1, {{}}, {}},
        SolverCase{"HomSingleColumn", true, mat({{2}, {-1}}), vec({-1}), 1, {}, {-1}},
        SolverCase{"HomSingleZeroColumn", true, mat({{0}, {0}}), vec({-1}), 1, {{1}}, {-1}},
        SolverCase{"HomTrivialKernel", true, mat({{1, 0}, {0, 1}}), vec({-1, -1}), 0, {}, {-1, -1}},
        // x1 = x2: s = d = (1, 1); the pass ends after its first value 0, v is left alone.
        SolverCase{"HomDuplicates", true, mat({{1, -1}}), vec({-1, -1}), 1, {{1, 1}}, {-1, -1}},
        // 2 x1 = x2: s = (1, 2); the probe rejects x2 = 1 and the pass stores 1.
        SolverCase{"HomProbeRejects", true, mat({{2, -1}}), vec({-1, -1}), 1, {{1, 2}}, {-1, 1}},
        // Starting one above the stored 0, the pass ends after its first value 1.
        SolverCase{
            "HomStartsAboveStoredEntry", true, mat({{2, -1}}), vec({-1, 0}), 1, {{1, 2}}, {-1, 0}},
        // 0 x1 + 0 x2 = 0: fixing x2 = 0 leaves a single zero column, whose solution (1)
        // gives (1, 0).
        SolverCase{
            "HomZeroColumns", true, mat({{0, 0}}), vec({-1, -1}), 1, {{0, 1}, {1, 0}}, {-1, -1}},
        // -2 x2 + 2 x3 = 0: s = d = (0, 1, 1), the least entries of x2 and x3 are 0, reached
        // through the sub-searches, which find (1, 0, 0).
        SolverCase{"HomValueBelowFirstSolution",
                   true,
                   mat({{0, -2, 2}}),
                   vec({-1, -1, -1}),
                   1,
                   {{0, 1, 1}, {1, 0, 0}},
                   {-1, -1, -1}}),
    [](const testing::TestParamInfo<SolverCase>& info) { return info.param.name; });

// -4 x1 + 6 x2 + 5 x3 + 4 x4 + 4 x5 = 7, -x1 + 5 x2 - 2 x3 + 5 x4 - 3 x5 = 3: a pass whose
// probe reads a normal form in the lattice of the wrong matrix misses (15, 7, 1, 0, 5).
TEST(CompletionWide, FindsEveryMinimalSolution) {
    support::silence_4ti2();
    VectorArray A = mat({{7, -4, 6, 5, 4, 4}, {3, -1, 5, -2, 5, -3}});
    Vector v(5, -1);
    std::list<Vector> out;
    EXPECT_EQ(brenvikcompl(A, v, out), 1);
    Rows found = entries(out);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Rows{{6, 2, 3, 1, 0}, {12, 5, 5, 0, 0}, {13, 0, 7, 6, 0}, {15, 7, 1, 0, 5}}));
    // The first solution is the lexicographically least, (6, 2, 3, 1, 0): x1 gets no pass,
    // the passes of x2 ... x4 store their last value, x5 = 0 has none.
    EXPECT_EQ(entries(v), (std::vector<long long>{-1, 1, 2, 0, -1}));
}

}  // namespace
