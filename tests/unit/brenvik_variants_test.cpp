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

#include "brenvik.h"
#include "support.h"

namespace {

using _4ti2_::Vector;
using _4ti2_::VectorArray;
using support::entries;
using support::mat;
using support::Rows;
using support::vec;
using Search = int (*)(VectorArray&, Vector&, Vector&, Vector&, std::list<Vector>&);

struct Outcome {
    int result;
    Rows out;
    std::vector<long long> bounds;
    std::string stdout_text;
};

// out starts with the sentinel (9), which must stay in front.
Outcome run(Search search, VectorArray A, Vector b, Vector x0, Vector bounds) {
    support::silence_4ti2();
    std::list<Vector> out;
    out.push_back(vec({9}));
    Outcome r{};
    r.stdout_text = support::capture([&] { r.result = search(A, b, x0, bounds, out); }).out;
    r.out = entries(out);
    r.bounds = entries(bounds);
    return r;
}

struct Case {
    std::string name;
    VectorArray A;
    Vector b;
    Vector x0;
    Vector bounds;
    int result;
    Rows out;  // after the sentinel
    std::vector<long long> bounds_after;
    std::vector<long long> no_bounds_after;  // brenvikno's
    std::string announced;                   // standard output of brenvik and brenvikord
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Variants : public testing::TestWithParam<Case> {};

TEST_P(Variants, DifferOnlyInMessagesAndSkippedBounds) {
    const Case& c = GetParam();
    Rows expected{{9}};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    const struct {
        const char* name;
        Search search;
        std::vector<long long> bounds;
        std::string text;
    } variants[] = {{"brenvik", brenvik, c.bounds_after, c.announced},
                    {"brenvikord", brenvikord, c.bounds_after, c.announced},
                    {"brenvikno", brenvikno, c.no_bounds_after, ""}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        const Outcome r = run(variant.search, c.A, c.b, c.x0, c.bounds);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.bounds, variant.bounds);
        EXPECT_EQ(r.stdout_text, variant.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Variants,
    testing::Values(
        // x1 + x2 = 1 from (1, 0): the one-unknown sub-search for x1 = 0 yields (0, 1).
        Case{"FromFirstSolution",
             mat({{1, 1}}),
             vec({1}),
             vec({1, 0}),
             vec({-1, -1}),
             1,
             {{1, 0}, {0, 1}},
             {0, -1},
             {0, -1},
             "Hsize 1\n"},
        // From (0, 1) unknown x1 is skipped: brenvikno resets its negative entry to -1.
        Case{"SkippedNegativeEntry",
             mat({{1, 1}}),
             vec({1}),
             vec({0, 1}),
             vec({-5, -1}),
             1,
             {{0, 1}, {1, 0}},
             {-5, 0},
             {-1, 0},
             "Hsize 1\n"},
        // An entry at x0[i] - 1 skips the unknown; brenvikno keeps a nonnegative entry.
        Case{"EntryAtBound",
             mat({{1, 1}}),
             vec({1}),
             vec({1, 0}),
             vec({0, -3}),
             1,
             {{1, 0}},
             {0, -3},
             {0, -1},
             ""},
        // x1 + x2 + x3 = 1 from (1, 0, 0): the reduced system x2 + x3 = 1 starts from (0, 1).
        Case{"ThreeUnknowns",
             mat({{1, 1, 1}}),
             vec({1}),
             vec({1, 0, 0}),
             vec({-3, -7, -2}),
             1,
             {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
             {0, -7, -2},
             {0, -1, -1},
             "Hsize 1\n"},
        Case{"OneUnknown",
             mat({{2}}),
             vec({4}),
             vec({2}),
             vec({-1}),
             1,
             {{2}},
             {-1},
             {-1},
             "Hsize 1\n"},
        // 2 x = 6 and 3 x = 10: the value 3 fails the second row; out is left alone.
        Case{"OneUnknownRejected",
             mat({{2}, {3}}),
             vec({6, 10}),
             vec({3}),
             vec({-1}),
             0,
             {},
             {-1},
             {-1},
             "Hsize 1\n"},
        // 0 x = 0 twice: the one-unknown system keeps the start.
        Case{"OneUnknownZeroCoefficients",
             mat({{0}, {0}}),
             vec({0, 0}),
             vec({1}),
             vec({-1}),
             1,
             {{1}},
             {-1},
             {-1},
             "Hsize 1\n"},
        // Without unknowns 0 = b has the empty solution when b = 0 and none otherwise, as for
        // the completion solvers.
        Case{"NoUnknownZeroRightHandSide",
             mat({{}}, 0),
             vec({0}),
             vec({}),
             vec({}),
             1,
             {{}},
             {},
             {},
             ""},
        Case{"NoUnknownNonzeroRightHandSide",
             mat({{}, {}}, 0),
             vec({0, 3}),
             vec({}),
             vec({}),
             0,
             {},
             {},
             {},
             ""},
        // x1 = x2 from (1, 1): each reduced system at 0 is -x = 0 or x = 0, whose kernel is
        // {0}; the finder rejects both and no sub-search runs.
        Case{"HomogeneousReducedSystemsWithTrivialKernel",
             mat({{1, -1}}),
             vec({0}),
             vec({1, 1}),
             vec({-1, -1}),
             1,
             {{1, 1}},
             {0, 0},
             {0, 0},
             ""},
        // x + 2y + 3z = 6 from (0, 0, 2); x and y are skipped. For z = 0 the reduced system
        // x + 2y = 6 starts from its degree-smallest solution (0, 3) and yields (0, 3), (6, 0),
        // (4, 1), (2, 2); for z = 1, x + 2y = 3 starts from (1, 1) and adds (3, 0). One line per
        // one-unknown system reached: y = 0, 1, 2 for z = 0 and y = 0 for z = 1 (x = 0 there
        // leaves 2y = 3, which has no solution).
        Case{"AllMinimalSolutions",
             mat({{1, 2, 3}}),
             vec({6}),
             vec({0, 0, 2}),
             vec({-1, -1, -1}),
             1,
             {{0, 0, 2}, {0, 3, 0}, {6, 0, 0}, {4, 1, 0}, {2, 2, 0}, {1, 1, 1}, {3, 0, 1}},
             {-1, -1, 1},
             {-1, -1, 1},
             "Hsize 1\nHsize 1\nHsize 1\nHsize 1\n"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
