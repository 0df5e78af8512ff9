#include "brenvik.h"

#include <list>
#include <string>
#include <vector>

#include "groebner/Globals.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::capture;
using support::entries;
using support::mat;
using support::vec;
using Rows = std::vector<std::vector<long long>>;
using Entries = std::vector<long long>;

class SolXIdeal : public testing::Test {
   protected:
    void SetUp() override {
        support::silence_4ti2();
        _4ti2_::Globals::minimal = true;
    }
};

TEST_F(SolXIdeal, InhomogeneousSolutionHasOneEntryPerUnknown) {
    _4ti2_::VectorArray A = mat({{1, 1}});
    _4ti2_::Vector b = vec({1});
    _4ti2_::Vector x;
    EXPECT_EQ(solXIdeal(A, b, 1, x), 1);
    EXPECT_EQ(entries(x), (Entries{0, 1}));
    EXPECT_FALSE(_4ti2_::Globals::minimal);
}

TEST_F(SolXIdeal, SolvesLargerSystem) {
    _4ti2_::VectorArray A = mat({{2, 3, -1}, {1, 0, 4}});
    _4ti2_::Vector b = vec({7, 8});
    _4ti2_::Vector x = vec({5, 5, 5, 5, 5});
    ASSERT_EQ(solXIdeal(A, b, 1, x), 1);
    ASSERT_EQ(x.get_size(), 3);
    EXPECT_EQ(2 * x[0] + 3 * x[1] - x[2], 7);
    EXPECT_EQ(x[0] + 4 * x[2], 8);
    EXPECT_GE(x[0], 0);
    EXPECT_GE(x[1], 0);
    EXPECT_GE(x[2], 0);
}

TEST_F(SolXIdeal, NoIntegerSolution) {
    _4ti2_::VectorArray A = mat({{2}});
    _4ti2_::Vector b = vec({1});
    _4ti2_::Vector x = vec({4, 4, 4});
    EXPECT_EQ(solXIdeal(A, b, 1, x), 0);
    EXPECT_EQ(x.get_size(), 1);
}

TEST_F(SolXIdeal, NoNonnegativeSolution) {
    _4ti2_::VectorArray A = mat({{1, 1}});
    _4ti2_::Vector b = vec({-1});
    _4ti2_::Vector x;
    EXPECT_EQ(solXIdeal(A, b, 1, x), 0);
}

TEST_F(SolXIdeal, TrivialKernelLeavesEverythingAlone) {
    _4ti2_::VectorArray A = mat({{1}});
    _4ti2_::Vector b = vec({0});
    _4ti2_::Vector x = vec({7, 7});
    EXPECT_EQ(solXIdeal(A, b, 0, x), 0);
    EXPECT_EQ(entries(x), (Entries{7, 7}));
    EXPECT_TRUE(_4ti2_::Globals::minimal);
}

TEST_F(SolXIdeal, HomogeneousNonzeroSolution) {
    _4ti2_::VectorArray A = mat({{1, -1}});
    _4ti2_::Vector b = vec({0});
    _4ti2_::Vector x;
    EXPECT_EQ(solXIdeal(A, b, 0, x), 1);
    EXPECT_EQ(entries(x), (Entries{1, 1}));
}

TEST_F(SolXIdeal, HomogeneousWithoutNonnegativeSolution) {
    _4ti2_::VectorArray A = mat({{1, 1}});
    _4ti2_::Vector b = vec({0});
    _4ti2_::Vector x;
    EXPECT_EQ(solXIdeal(A, b, 0, x), 0);
}

TEST_F(SolXIdeal, HomogeneousSolutionIsNonnegative) {
    // Every basis vector of this lattice has its first nonzero entry negative or mixed signs
    // in some order; whichever qualifies, the result must be a nonnegative kernel vector.
    _4ti2_::VectorArray A = mat({{-2, 1, 1}});
    _4ti2_::Vector b = vec({0});
    _4ti2_::Vector x;
    ASSERT_EQ(solXIdeal(A, b, 0, x), 1);
    EXPECT_EQ(-2 * x[0] + x[1] + x[2], 0);
    EXPECT_TRUE(x[0] >= 0 && x[1] >= 0 && x[2] >= 0);
    EXPECT_TRUE(x[0] != 0 || x[1] != 0 || x[2] != 0);
}

TEST_F(SolXIdeal, FlagDecidesTheMode) {
    // With flag 0 the right-hand side is not read.
    _4ti2_::VectorArray A = mat({{1, -1}});
    _4ti2_::Vector b = vec({5});
    _4ti2_::Vector x;
    EXPECT_EQ(solXIdeal(A, b, 0, x), 1);
    EXPECT_EQ(entries(x), (Entries{1, 1}));
}

// brenvik with its standard output captured.
struct SearchRun {
    int result;
    std::list<_4ti2_::Vector> out;
    _4ti2_::Vector bounds;
    std::string printed;
};

SearchRun search(_4ti2_::VectorArray A, _4ti2_::Vector b, _4ti2_::Vector x0, _4ti2_::Vector bounds,
                 std::list<_4ti2_::Vector> out = {}) {
    support::silence_4ti2();
    SearchRun run{0, std::move(out), bounds, ""};
    run.printed = capture([&] { run.result = brenvik(A, b, x0, run.bounds, run.out); }).out;
    return run;
}

TEST(Brenvik, StartFromFirstUnknown) {
    const SearchRun run = search(mat({{1, 1}}), vec({1}), vec({1, 0}), vec({-1, -1}));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(entries(run.out), (Rows{{1, 0}, {0, 1}}));
    EXPECT_EQ(run.printed, "Hsize 1\n");
    EXPECT_EQ(entries(run.bounds), (Entries{0, -1}));
}

TEST(Brenvik, StartFromSecondUnknown) {
    const SearchRun run = search(mat({{1, 1}}), vec({1}), vec({0, 1}), vec({-1, -1}));
    EXPECT_EQ(entries(run.out), (Rows{{0, 1}, {1, 0}}));
    EXPECT_EQ(run.printed, "Hsize 1\n");
    EXPECT_EQ(entries(run.bounds), (Entries{-1, 0}));
}

TEST(Brenvik, BoundsAtOrAboveStartSkipUnknown) {
    const SearchRun run = search(mat({{1, 1}}), vec({1}), vec({1, 0}), vec({0, -5}));
    EXPECT_EQ(entries(run.out), (Rows{{1, 0}}));
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(entries(run.bounds), (Entries{0, -5}));
}

TEST(Brenvik, OneUnknown) {
    const SearchRun run = search(mat({{2}}), vec({4}), vec({2}), vec({-1}));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(entries(run.out), (Rows{{2}}));
    EXPECT_EQ(run.printed, "Hsize 1\n");
}

TEST(Brenvik, OneUnknownRejectedLeavesOutput) {
    const SearchRun run = search(mat({{2}, {3}}), vec({4, 5}), vec({2}), vec({-1}), {vec({9})});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(entries(run.out), (Rows{{9}}));
    EXPECT_EQ(run.printed, "Hsize 1\n");
}

TEST(Brenvik, OneUnknownWithZeroCoefficientsKeepsStart) {
    const SearchRun run = search(mat({{0}, {0}}), vec({0, 0}), vec({1}), vec({-1}));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(entries(run.out), (Rows{{1}}));
}

// Without unknowns 0 = b has the empty solution when b = 0 and none otherwise, as for the
// completion solvers.
TEST(Brenvik, NoUnknownZeroRightHandSide) {
    const SearchRun run = search(mat({{}}, 0), vec({0}), vec({}), vec({}), {vec({7})});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(entries(run.out), (Rows{{7}, {}}));
    EXPECT_EQ(run.printed, "");
}

TEST(Brenvik, NoUnknownNonzeroRightHandSide) {
    const SearchRun run = search(mat({{}, {}}, 0), vec({0, 3}), vec({}), vec({}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(entries(run.out), Rows{});
    EXPECT_EQ(run.printed, "");
}

TEST(Brenvik, HomogeneousReducedSystemsWithTrivialKernel) {
    const SearchRun run = search(mat({{1, -1}}), vec({0}), vec({1, 1}), vec({-1, -1}));
    EXPECT_EQ(entries(run.out), (Rows{{1, 1}}));
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(entries(run.bounds), (Entries{0, 0}));
}

TEST(Brenvik, PriorOutputStaysInFront) {
    const SearchRun run =
        search(mat({{1, 1}}), vec({1}), vec({1, 0}), vec({-1, -1}), {vec({7, 7})});
    EXPECT_EQ(entries(run.out), (Rows{{7, 7}, {1, 0}, {0, 1}}));
}

TEST(Brenvik, AllMinimalSolutionsOfSmallSystems) {
    // x + 2y + 3z = 6, started from (0, 0, 2). For z = 0 the reduced system x + 2y = 6 starts
    // from its degree-smallest solution (0, 3) and yields (0, 3), (6, 0), (4, 1), (2, 2); for
    // z = 1, x + 2y = 3 starts from (1, 1) and adds (3, 0).
    const SearchRun run = search(mat({{1, 2, 3}}), vec({6}), vec({0, 0, 2}), vec({-1, -1, -1}));
    EXPECT_EQ(entries(run.out),
              (Rows{{0, 0, 2}, {0, 3, 0}, {6, 0, 0}, {4, 1, 0}, {2, 2, 0}, {1, 1, 1}, {3, 0, 1}}));
    // One line per one-unknown system reached: y = 0, 1, 2 for z = 0 and y = 0 for z = 1
    // (x = 0 there leaves 2y = 3, which has no solution).
    EXPECT_EQ(run.printed, "Hsize 1\nHsize 1\nHsize 1\nHsize 1\n");
}

TEST(Brenvik, HomogeneousMinimalSolutions) {
    // x + y = 2z: the Hilbert basis is (2,0,1), (1,1,1), (0,2,1).
    _4ti2_::VectorArray A = mat({{1, 1, -2}});
    _4ti2_::Vector b = vec({0});
    _4ti2_::Vector x;
    support::silence_4ti2();
    ASSERT_EQ(solXIdeal(A, b, 0, x), 1);
    const SearchRun run = search(A, b, x, vec({-1, -1, -1}));
    std::vector<std::vector<long long>> got = entries(run.out);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Rows{{0, 2, 1}, {1, 1, 1}, {2, 0, 1}}));
}

}  // namespace
