#include "brenvik.h"

#include <algorithm>
#include <list>
#include <ostream>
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

// The finder on one system: its result, x afterwards and whether a basis was computed (4ti2's
// Globals::minimal, true before, is cleared by every basis computation).
struct FinderCase {
    std::string name;
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag;
    _4ti2_::Vector x_before;
    int result;
    Entries x_after;
    bool minimal_after;
};

void PrintTo(const FinderCase& c, std::ostream* os) {
    *os << c.name;
}

class SolXIdealCases : public SolXIdeal, public testing::WithParamInterface<FinderCase> {};

TEST_P(SolXIdealCases, ResultSolutionAndBasis) {
    const FinderCase& c = GetParam();
    _4ti2_::VectorArray A(c.A);
    _4ti2_::Vector b(c.b);
    _4ti2_::Vector x(c.x_before);
    EXPECT_EQ(solXIdeal(A, b, c.flag, x), c.result);
    EXPECT_EQ(entries(x), c.x_after);
    EXPECT_EQ(_4ti2_::Globals::minimal, c.minimal_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolXIdealCases,
    testing::Values(
        FinderCase{"InhomogeneousOneEntryPerUnknown", mat({{1, 1}}), vec({1}), 1, vec({}), 1,
                   Entries{0, 1}, false},
        // 2x + 3y - z = 7, x + 4z = 8: the solutions (4, 0, 1) and (0, 3, 2) have equal sums;
        // the finder's order takes the larger last entry first. x had another length.
        FinderCase{"LeastOfTwoSolutions", mat({{2, 3, -1}, {1, 0, 4}}), vec({7, 8}), 1,
                   vec({5, 5, 5, 5, 5}), 1, Entries{0, 3, 2}, false},
        // Failures leave x zero, one entry per unknown, once a basis was computed.
        FinderCase{"NoIntegerSolution", mat({{2}}), vec({1}), 1, vec({4, 4, 4}), 0, Entries{0},
                   false},
        FinderCase{"NoNonnegativeSolution", mat({{1, 1}}), vec({-1}), 1, vec({}), 0, Entries{0, 0},
                   false},
        // ker A = {0}: no basis, x and Globals::minimal left alone.
        FinderCase{"TrivialKernelLeavesEverythingAlone", mat({{1}}), vec({0}), 0, vec({7, 7}), 0,
                   Entries{7, 7}, true},
        FinderCase{"HomogeneousNonzeroSolution", mat({{1, -1}}), vec({0}), 0, vec({}), 1,
                   Entries{1, 1}, false},
        FinderCase{"HomogeneousWithoutNonnegativeSolution", mat({{1, 1}}), vec({0}), 0, vec({}), 0,
                   Entries{0, 0}, false},
        // With flag 0 the right-hand side is not read.
        FinderCase{"FlagDecidesTheMode", mat({{1, -1}}), vec({5}), 0, vec({}), 1, Entries{1, 1},
                   false}),
    [](const testing::TestParamInfo<FinderCase>& info) { return info.param.name; });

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

// The search's edge cases, which its variants share, are rows of brenvik_variants_test.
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
