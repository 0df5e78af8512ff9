// solXIdeal on lattices with both bounded and unbounded components, where 4ti2's own
// classification of the components used to die by SIGFPE inside the generating-set computation.

#include <glpk.h>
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

using support::entries;
using support::mat;
using support::vec;

struct MixedCase {
    std::string name;
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag;
    std::vector<long long> x;
};

void PrintTo(const MixedCase& c, std::ostream* os) {
    *os << c.name;
}

class MixedLatticeTest : public testing::TestWithParam<MixedCase> {
   protected:
    void SetUp() override {
        support::silence_4ti2();
    }
};

TEST_P(MixedLatticeTest, FindsTheSmallestSolution) {
    MixedCase c = GetParam();
    _4ti2_::Vector x;
    ASSERT_EQ(solXIdeal(c.A, c.b, c.flag, x), 1);
    EXPECT_EQ(entries(x), c.x);
}

INSTANTIATE_TEST_SUITE_P(
    MixedLattices, MixedLatticeTest,
    testing::Values(
        // 3x1 + 2x2 = 13 bounds x1 and x2, x3 - 2x4 = 0 leaves x3 and x4 unbounded. The
        // solutions with the fewest units, 6, are (1, 5, 0, 0) and (3, 2, 1, 0); the
        // inhomogeneous order breaks the tie by -x4, then -x3, and takes (3, 2, 1, 0).
        MixedCase{
            "IssueExample", mat({{3, 2, 0, 0}, {1, 1, 1, -2}}), vec({13, 6}), 1, {3, 2, 1, 0}},
        // The first row bounds x1, x2 and x3; the nonzero nonnegative solutions are the
        // multiples of (0, 0, 0, 2, 1).
        MixedCase{"HomogeneousExample",
                  mat({{13, 3, 2, 0, 0}, {6, 1, 1, 1, -2}}),
                  vec({0, 0}),
                  0,
                  {0, 0, 0, 2, 1}},
        // Likewise, with the multiples of (0, 0, 0, 3, 2).
        MixedCase{"SecondHomogeneous",
                  mat({{7, 1, 4, 0, 0}, {1, 0, 1, 2, -3}}),
                  vec({0, 0}),
                  0,
                  {0, 0, 0, 3, 2}}),
    [](const testing::TestParamInfo<MixedCase>& info) { return info.param.name; });

}  // namespace
