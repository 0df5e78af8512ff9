/*
 * Compares the matrices written by the cost_definition functions with matrices spelled out entry
 * by entry, and checks that a wrong shape or column stops the program with the expected message.
 * Two tables of cases feed two parameterized tests; both store the function under test as a
 * callable that takes only the matrix, and with_col binds the column for the functions that need
 * one. Each test makes its own matrix, so the cases do not depend on each other. A last test looks
 * at the other parts of the message.
 */
#include "costdef.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::entries;
using support::literal;
using Matrix = std::vector<std::vector<long long>>;

struct CostCase {
    std::string name;
    std::function<int(_4ti2_::VectorArray&)> fill;
    int n;
    // One inner vector per row. For n = 4 the DegRevLex matrix has ones throughout row 0, then a
    // -1 at columns 3, 2 and 1 in turn; the Elimination matrix has a single 1 in row 0, ones at
    // columns 1 to 3 in row 1, then a -1 at columns 3 and 2.
    Matrix expected;
};

void PrintTo(const CostCase& c, std::ostream* os) {
    *os << c.name;
}

class CostMatrices : public testing::TestWithParam<CostCase> {};

// The matrix starts full of another value, so every entry must be written.
TEST_P(CostMatrices, WritesEveryEntry) {
    const CostCase& c = GetParam();
    _4ti2_::VectorArray cost(c.n, c.n, 7);
    EXPECT_EQ(c.fill(cost), 1);
    EXPECT_EQ(entries(cost), c.expected);
}

// The function pointer and the column are captured by value, so the callable stays valid in the
// tables after with_col has returned.
auto with_col(int (*f)(_4ti2_::Size, _4ti2_::VectorArray&), int col) {
    return [f, col](_4ti2_::VectorArray& m) { return f(col, m); };
}

// The functions with a column write one 1 per row. For column 2 of 4, cost_definition puts them at
// columns 2, 0, 1, 3: the chosen one first, the rest in order. cost_definition0 keeps column 0 in
// front: 0, 2, 1, 3. From column 1, the left variant steps down and wraps round, 1, 0, 3, 2, and
// the right one steps up, 1, 2, 3, 0.
INSTANTIATE_TEST_SUITE_P(
    All, CostMatrices,
    testing::Values(CostCase{"LexCol2",
                             with_col(cost_definition, 2),
                             4,
                             {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
                    CostCase{"LexCol0IsIdentity",
                             with_col(cost_definition, 0),
                             4,
                             {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                    CostCase{"LexLastCol",
                             with_col(cost_definition, 3),
                             4,
                             {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                    CostCase{"ZeroFirstCol2",
                             with_col(cost_definition0, 2),
                             4,
                             {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
                    CostCase{"ZeroFirstCol1IsIdentity",
                             with_col(cost_definition0, 1),
                             4,
                             {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                    CostCase{"ZeroFirstCol3",
                             with_col(cost_definition0, 3),
                             4,
                             {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                    CostCase{"ZeroFirstCol0IsSingular",
                             with_col(cost_definition0, 0),
                             4,
                             {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                    CostCase{"LeftCol1",
                             with_col(cost_definition_left, 1),
                             4,
                             {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}},
                    CostCase{"LeftCol0",
                             with_col(cost_definition_left, 0),
                             4,
                             {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}}},
                    CostCase{"LeftOneByOne", with_col(cost_definition_left, 0), 1, {{1}}},
                    CostCase{"RightCol1",
                             with_col(cost_definition_right, 1),
                             4,
                             {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}},
                    CostCase{"RightCol0IsIdentity",
                             with_col(cost_definition_right, 0),
                             4,
                             {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                    CostCase{"RightOneByOne", with_col(cost_definition_right, 0), 1, {{1}}},
                    CostCase{"DegRevLex",
                             cost_definition_dp,
                             4,
                             {{1, 1, 1, 1}, {0, 0, 0, -1}, {0, 0, -1, 0}, {0, -1, 0, 0}}},
                    CostCase{"DegRevLexTwo", cost_definition_dp, 2, {{1, 1}, {0, -1}}},
                    CostCase{"DegRevLexOne", cost_definition_dp, 1, {{1}}},
                    CostCase{"DegRevLexEmpty", cost_definition_dp, 0, {}},
                    CostCase{"Elimination",
                             cost_definition_gmdp,
                             4,
                             {{1, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 0, -1}, {0, 0, -1, 0}}},
                    CostCase{
                        "EliminationTwoIsIdentity", cost_definition_gmdp, 2, {{1, 0}, {0, 1}}}),
    [](const testing::TestParamInfo<CostCase>& info) { return info.param.name; });

struct DeathCase {
    std::string name;
    std::function<int(_4ti2_::VectorArray&)> fill;
    int rows;
    int cols;
    std::string message;
};

void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

class CostAssertions : public testing::TestWithParam<DeathCase> {};

// EXPECT_DEATH makes the call in a child process and searches its standard error for a regular
// expression, hence literal() around the plain message.
TEST_P(CostAssertions, StopTheProgram) {
    const DeathCase& c = GetParam();
    _4ti2_::VectorArray cost(c.rows, c.cols, 0);
    EXPECT_DEATH(c.fill(cost), literal(c.message));
}

const std::string kSquare = "src/costdef.cpp";
// The condition texts must match the program's message character by character, spacing included.
const std::string kSquareCond = "ncol == nfil";
const std::string kCol = "col>=0 && col<ncol";

// The cases with a wrong shape use a column that is in range, so the column cannot be what stops
// them. Column 4 of 4 is the first one too large, and a 0 x 0 matrix is square but has no valid
// column. The 1 x 1 cases get past both conditions and stop at the row index check, since row 0 is
// the only row there.
INSTANTIATE_TEST_SUITE_P(
    All, CostAssertions,
    testing::Values(
        DeathCase{"LexNotSquare", with_col(cost_definition, 0), 3, 4, kSquareCond},
        DeathCase{"ZeroFirstNotSquare", with_col(cost_definition0, 1), 4, 3, kSquareCond},
        DeathCase{"LeftNotSquare", with_col(cost_definition_left, 0), 2, 3, kSquareCond},
        DeathCase{"RightNotSquare", with_col(cost_definition_right, 0), 2, 3, kSquareCond},
        DeathCase{"DegRevLexNotSquare", cost_definition_dp, 2, 3, kSquareCond},
        DeathCase{"EliminationNotSquare", cost_definition_gmdp, 3, 2, kSquareCond},
        DeathCase{"LexColumnTooLarge", with_col(cost_definition, 4), 4, 4, kCol},
        DeathCase{"ZeroFirstNegativeColumn", with_col(cost_definition0, -1), 4, 4, kCol},
        DeathCase{"LeftEmptyMatrix", with_col(cost_definition_left, 0), 0, 0, kCol},
        DeathCase{"RightColumnTooLarge", with_col(cost_definition_right, 2), 2, 2, kCol},
        DeathCase{"ZeroFirstOneByOne", with_col(cost_definition0, 0), 1, 1,
                  "index >= 0 && index < number"},
        DeathCase{"EliminationOneByOne", cost_definition_gmdp, 1, 1,
                  "index >= 0 && index < number"}),
    [](const testing::TestParamInfo<DeathCase>& info) { return info.param.name; });

TEST(CostAssertions, ReportSourceAndSignature) {
    _4ti2_::VectorArray cost(2, 3, 0);
    // Source path, function name and condition must appear in this order. The .* pieces stand
    // outside literal() and so remain patterns that allow any text in between, while the dot in
    // costdef.cpp matches only a dot.
    EXPECT_DEATH(cost_definition(0, cost),
                 literal(kSquare) + ".*cost_definition.*" + literal(kSquareCond));
}

}  // namespace
