#include "engine/infeasibility.h"

#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

struct Case {
    std::string name;
    std::vector<std::vector<long long>> a;
    std::vector<long long> b;
    int proved;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

_4ti2_::VectorArray matrix(const std::vector<std::vector<long long>>& rows) {
    _4ti2_::VectorArray a(static_cast<int>(rows.size()),
                          rows.empty() ? 0 : static_cast<int>(rows[0].size()), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            a[static_cast<int>(i)][static_cast<int>(j)] = rows[i][j];
        }
    }
    return a;
}

class ProvedInfeasible : public testing::TestWithParam<Case> {};

TEST_P(ProvedInfeasible, DecidesOnlyWhatItCanProve) {
    const Case& c = GetParam();
    _4ti2_::Vector b(static_cast<int>(c.b.size()), 0);
    for (std::size_t i = 0; i < c.b.size(); ++i) {
        b[static_cast<int>(i)] = c.b[i];
    }
    EXPECT_EQ(proved_infeasible(matrix(c.a), b), c.proved);
}

const long long kMin = INT64_MIN;

const Case kCases[] = {
    {"GcdDoesNotDivide", {{2, -4, 6}}, {3}, 1},
    {"GcdDivides", {{2, -4, 6}}, {4}, 0},
    {"ZeroRowNonzeroRight", {{0, 0}, {1, 1}}, {1, 1}, 1},
    {"ZeroRowZeroRight", {{0, 0}, {1, 1}}, {0, 1}, 0},
    {"PositiveRowNegativeRight", {{1, 2}}, {-1}, 1},
    {"NegativeRowPositiveRight", {{-1, -2}}, {1}, 1},
    {"NegativeRowNegativeRight", {{-3, -5}}, {-8}, 0},
    // 3 x + 5 y never makes 7, though the gcd divides it.
    {"KnapsackGap", {{3, 5}}, {7}, 1},
    {"KnapsackReached", {{3, 5}}, {8}, 0},
    {"KnapsackCoefficientsAboveRight", {{3, 30, 85}}, {8}, 1},
    // x - y = 1 and x - y = -1 together have no rational solution; each row alone has.
    {"RationallyInfeasible", {{1, -1}, {1, -1}}, {1, -1}, 1},
    {"OppositeSumsInfeasible", {{1, 2147483647, -1}, {2147483647, -65536, 1}}, {-1, -1}, 1},
    {"Feasible", {{2, 3, -1}, {1, 0, 4}}, {7, 8}, 0},
    // Rationally feasible, without any integer solution: x + y = 1 and x = y.
    {"NoIntegerSolution", {{2, 2}, {2, -2}}, {2, 0}, 1},
    {"NoIntegerSolutionAcrossRows",
     {{-50756, 4, 4, 30263}, {15811, -2, -2, -1}},
     {-94357, -72495},
     1},
    // Integer and nonnegative rational solutions, but no nonnegative integer one: the proof
    // does not claim it.
    {"IntegralGapNotClaimed", {{5, 4, 61574, 5}, {5, -47637, -3, -17566}}, {70807, 39638}, 0},
    {"ExtremeEntries", {{kMin, 1}}, {kMin}, 0},
    {"NoEquations", {}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Systems, ProvedInfeasible, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Homogeneous systems: whether every nonnegative solution is 0 (b is not read).
class ProvedOnlyZero : public testing::TestWithParam<Case> {};

TEST_P(ProvedOnlyZero, DecidesOnlyWhatItCanProve) {
    const Case& c = GetParam();
    EXPECT_EQ(proved_only_zero(matrix(c.a)), c.proved);
}

const Case kHomogeneousCases[] = {
    {"PositiveRow", {{1, 1, 1}}, {}, 1},
    {"MixedSigns", {{1, -1}}, {}, 0},
    {"ZeroColumn", {{1, 0}}, {}, 0},
    // x = 2 y and x = y: only 0, though each row has nonzero solutions.
    {"RowsTogether", {{1, -2}, {-1, 1}}, {}, 1},
    {"WideKernel", {{2, 3, -1}, {1, 0, 4}}, {}, 1},
    {"KernelInOrthant", {{2, 3, -5}}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Systems, ProvedOnlyZero, testing::ValuesIn(kHomogeneousCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
