/*
 * Checks line_structure on small systems listed in one table: the answer code first, then, where
 * that is nonzero, the Hilbert rows and the minimal rows. Each table entry becomes one
 * parameterised test named after it. The function's rows are sorted before the comparison while
 * the table's are taken as written, so an entry must list its rows in ascending order.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "hilbert/line_structure.h"
#include "support.h"

namespace {

using support::entries;
using support::mat;
using support::vec;

using Rows = std::vector<std::vector<long long>>;

struct LineCase {
    std::string name;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    int flag;
    int answered;
    Rows hilbert;
    Rows minimal;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

class LineStructure : public testing::TestWithParam<LineCase> {};

// Systems whose integer kernel is a line at most, their structure worked out by hand.
TEST_P(LineStructure, ReadOffTheLine) {
    const LineCase& c = GetParam();
    SolutionStructure s;
    ASSERT_EQ(line_structure(c.a, c.b, c.flag, s), c.answered);
    // With answer 0 the contents of s go unchecked, so the empty rows in those entries claim
    // nothing.
    if (c.answered != 0) {
        EXPECT_EQ(sorted(entries(s.hilbert)), c.hilbert);
        EXPECT_EQ(sorted(entries(s.minimal)), c.minimal);
    }
}

// Ray is x - y = 1: (1, 0) is its least solution and adding multiples of (1, 1) gives the rest.
// LongSegment has 1000001 points and expects answer 0, where Segment's three are listed.
const LineCase kLines[] = {
    {"OnePoint", mat({{1, 0}, {0, 1}}), vec({2, 3}), 1, 1, {}, {{2, 3}}},
    {"OneNegativePoint", mat({{1, 0}, {0, 1}}), vec({-1, 3}), 1, 1, {}, {}},
    {"Segment", mat({{1, 1}}), vec({2}), 1, 1, {}, {{0, 2}, {1, 1}, {2, 0}}},
    {"Ray", mat({{1, -1}}), vec({1}), 1, 1, {{1, 1}}, {{1, 0}}},
    {"HomogeneousRay", mat({{2, -3}}), vec({0}), 0, 1, {{3, 2}}, {}},
    {"NoIntegerPoint", mat({{2, 4}}), vec({3}), 1, 1, {}, {}},
    {"ThreeRows",
     mat({{0, 2147483647, 452006, 737060929},
          {786914631, 5, -113551, -2147483647},
          {-3, -4, 0, 349314}}),
     vec({452006, 1573715711, -6}),
     1,
     1,
     {},
     {{2, 0, 1, 0}}},
    {"PlaneKernel", mat({{1, 1, 1}}), vec({1}), 1, 0, {}, {}},
    {"LongSegment", mat({{1, 1}}), vec({1000000}), 1, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Systems, LineStructure, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return info.param.name;
                         });

}  // namespace
