/*
 * Checks the exact text printed by the four display functions, and that printed systems survive a
 * round trip through read_long_equations. Each table case carries a closure that runs only inside
 * the test, under support::capture, so its output can be compared character by character. In the
 * round-trip tests expect_reads_back hands the printed text to read_back, which collects what the
 * reader returned, and compares that with the system that was printed. The random test also
 * requires the augmented form, with the right-hand side as first column, to print the same text as
 * the separate matrix and vector.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "datman.h"
#include "inpout.h"
#include "support.h"

namespace {

using support::mat;
using support::vec;

// Stores the call itself rather than its result, because the printing has to happen while the
// capture is active.
struct DisplayCase {
    std::string name;
    std::function<void()> display;
    std::string out;
};

// googletest finds this overload by argument-dependent lookup and shows the name for a parameter
// instead of its raw bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

// The result becomes part of the test's name, so the names within one table must be unique and
// free of blanks and punctuation.
std::string case_name(const testing::TestParamInfo<DisplayCase>& info) {
    return info.param.name;
}

class DisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, PrintsExactly) {
    // The closure is called here, inside the capture; the arguments of the display call are built
    // at this moment too.
    const support::Captured c = support::capture(GetParam().display);
    EXPECT_EQ(c.out, GetParam().out);
    EXPECT_EQ(c.err, "");
}

// The table's lambdas use these constants without capturing them, which works because they have
// static storage.
const _4ti2_::VectorArray example_A = mat({{2, 3, -1}, {1, 0, 4}});
const _4ti2_::Vector example_b = vec({7, 0});
constexpr long long int64_min = std::numeric_limits<std::int64_t>::min();
constexpr long long int64_max = std::numeric_limits<std::int64_t>::max();

// The last argument of every display call is the indentation; -3 gives the same text as 0 would. A
// comma ends each equation but the last, which ends in a point. Without rows nothing is printed,
// not even an empty line.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayTest,
    testing::Values(
        DisplayCase{"EqsystemExample", [] { display_eqsystem(example_A, example_b, 2); },
                    "  2 3 -1 = 7,\n"
                    "  1 0 4 = 0.\n"},
        DisplayCase{"IeqsystemExample",
                    [] {
                        // Column 0 is the right-hand side: the row 7, 2, 3, -1 prints as 2 3 -1 =
                        // 7, the same text as in EqsystemExample.
                        display_ieqsystem(mat({{7, 2, 3, -1}, {0, 1, 0, 4}}), 2);
                    },
                    "  2 3 -1 = 7,\n"
                    "  1 0 4 = 0.\n"},
        DisplayCase{"ArrayExample", [] { display_array(example_A, 2); },
                    "  | 2 3 -1 |\n"
                    "  | 1 0 4 |\n"},
        DisplayCase{"VectorExample", [] { display_vector(example_b, 2); },
                    "  | 7 |\n"
                    "  | 0 |\n"},
        DisplayCase{"EqsystemWithoutRows", [] { display_eqsystem(mat({}, 3), vec({}), 2); }, ""},
        DisplayCase{"IeqsystemWithoutRows", [] { display_ieqsystem(mat({}, 4), 2); }, ""},
        DisplayCase{"ArrayWithoutRows", [] { display_array(mat({}, 0), 2); }, ""},
        DisplayCase{"VectorWithoutEntries", [] { display_vector(vec({}), 2); }, ""},
        DisplayCase{"EqsystemWithoutColumns",
                    [] {
                        // The blank before the equals sign is the indentation of 1; the missing
                        // coefficients add none of their own.
                        display_eqsystem(mat({{}, {}}), vec({5, -6}), 1);
                    },
                    " = 5,\n"
                    " = -6.\n"},
        DisplayCase{"ArrayWithoutColumns",
                    [] {
                        // Rows without columns still print one line each, with a single blank
                        // between the bars.
                        display_array(mat({{}, {}}), 0);
                    },
                    "| |\n"
                    "| |\n"},
        DisplayCase{"IeqsystemOneColumn",
                    [] {
                        display_ieqsystem(mat({{5}, {-6}}), 0);
                    },
                    "= 5,\n"
                    "= -6.\n"},
        DisplayCase{"EqsystemOneEquation",
                    [] {
                        display_eqsystem(mat({{1, -1}}), vec({0}), 0);
                    },
                    "1 -1 = 0.\n"},
        DisplayCase{"IeqsystemOneEquation",
                    [] {
                        // The first entry, 3, moves behind the equals sign and leaves 1 as the
                        // only coefficient.
                        display_ieqsystem(mat({{3, 1}}), 0);
                    },
                    "1 = 3.\n"},
        DisplayCase{"NegativeIndentation", [] { display_eqsystem(example_A, example_b, -3); },
                    "2 3 -1 = 7,\n"
                    "1 0 4 = 0.\n"},
        DisplayCase{"ArrayWideNumbers",
                    [] {
                        display_array(mat({{int64_min, 0, int64_max}}), 1);
                    },
                    " | -9223372036854775808 0 9223372036854775807 |\n"},
        DisplayCase{"VectorWideNumbers",
                    [] {
                        display_vector(vec({int64_min, int64_max}), 0);
                    },
                    "| -9223372036854775808 |\n"
                    "| 9223372036854775807 |\n"},
        DisplayCase{"EqsystemWideNumbers",
                    [] {
                        display_eqsystem(mat({{int64_max, -10}}), vec({int64_min}), 0);
                    },
                    "9223372036854775807 -10 = -9223372036854775808.\n"}),
    case_name);

// The pattern is the text of the condition that stops the program, with its parentheses escaped
// for the regular expression. Rewording that condition in display_eqsystem means changing it here
// as well.
TEST(DisplayDeathTest, EqsystemNeedsOneRightHandSidePerRow) {
    EXPECT_DEATH(display_eqsystem(example_A, vec({7, 0, 1}), 0), "nfil == b.get_size\\(\\)");
    EXPECT_DEATH(display_eqsystem(example_A, vec({7}), 0), "nfil == b.get_size\\(\\)");
}

// What read_long_equations makes of `text`.
struct ReadBack {
    // The -1 defaults differ from every expected value, so a result or flag that was never set
    // shows up as a mismatch.
    int result = -1;
    std::vector<std::vector<long long>> A;
    // Kept apart from A because a matrix without rows has no entries to show its number of
    // columns.
    int cols = -1;
    std::vector<long long> b;
    int flag = -1;
    std::string err;
};

ReadBack read_back(const std::string& text) {
    std::istringstream in(text);
    _4ti2_::VectorArray A(0, 0, 0);
    _4ti2_::Vector b(0, 0);
    int flag = -1;
    ReadBack r;
    // Only the error text is kept; whatever the reader prints on standard output is dropped.
    r.err = support::capture([&] { r.result = read_long_equations(in, A, b, flag); }).err;
    r.A = support::entries(A);
    r.cols = A.get_size();
    r.b = support::entries(b);
    r.flag = flag;
    return r;
}

void expect_reads_back(const std::string& text, const _4ti2_::VectorArray& A,
                       const _4ti2_::Vector& b) {
    SCOPED_TRACE(text);
    const ReadBack r = read_back(text);
    // The expected flag is 1 as soon as one right-hand side is nonzero: 0, 0, 3 gives 1, and a
    // single 0 gives 0.
    int flag = 0;
    for (int i = 0; i < b.get_size(); ++i) {
        if (b[i] != 0) {
            flag = 1;
        }
    }
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.A, support::entries(A));
    EXPECT_EQ(r.cols, A.get_size());
    EXPECT_EQ(r.b, support::entries(b));
    EXPECT_EQ(r.flag, flag);
}

// The augmented layout [b | A].
_4ti2_::VectorArray augmented(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    // One column more than A, to make room for b in front.
    _4ti2_::VectorArray Ab(A.get_number(), A.get_size() + 1, 0);
    insert_1st_column(b, A, Ab);
    return Ab;
}

// A coefficient of either sign, now and then one at the ends of the reader's 32-bit range.
long long draw_entry(std::mt19937& gen) {
    static constexpr long long extremes[] = {std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()};
    // One draw in twenty, on average, takes an extreme value; the others lie between -30 and 30.
    if (std::uniform_int_distribution<int>(0, 19)(gen) == 0) {
        return extremes[std::uniform_int_distribution<int>(0, 1)(gen)];
    }
    return std::uniform_int_distribution<long long>(-30, 30)(gen);
}

TEST(DisplayRoundTripTest, RandomSystemsReadBackUnchanged) {
    // The fixed seed repeats the same systems on every run, so a failing trial can be reproduced.
    std::mt19937 gen(20240605);
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = std::uniform_int_distribution<int>(1, 4)(gen);
        const int cols = std::uniform_int_distribution<int>(1, 5)(gen);
        // About a third of the systems get an all-zero right-hand side, because independent draws
        // would seldom produce the flag value 0.
        const bool homogeneous = std::uniform_int_distribution<int>(0, 2)(gen) == 0;
        const int indent = std::uniform_int_distribution<int>(0, 3)(gen);
        _4ti2_::VectorArray A(rows, cols, 0);
        _4ti2_::Vector b(rows, 0);
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                A[i][j] = draw_entry(gen);
            }
            b[i] = homogeneous ? 0 : draw_entry(gen);
        }
        const std::string eq_text = support::capture([&] { display_eqsystem(A, b, indent); }).out;
        expect_reads_back(eq_text, A, b);
        const _4ti2_::VectorArray Ab = augmented(A, b);
        const std::string ieq_text = support::capture([&] { display_ieqsystem(Ab, indent); }).out;
        EXPECT_EQ(ieq_text, eq_text);
        expect_reads_back(ieq_text, A, b);
    }
}

// Equations without coefficients, "= 5." lines, read back as rows of no columns.
TEST(DisplayRoundTripTest, SystemsWithoutColumnsReadBackUnchanged) {
    for (const _4ti2_::Vector& b : {vec({5}), vec({0}), vec({5, -6}), vec({0, 0, 3})}) {
        // The matrix has no columns but still one row for each entry of b, which is what
        // display_eqsystem demands.
        const _4ti2_::VectorArray A(b.get_size(), 0, 0);
        const std::string eq_text = support::capture([&] { display_eqsystem(A, b, 1); }).out;
        expect_reads_back(eq_text, A, b);
        const std::string ieq_text =
            support::capture([&] { display_ieqsystem(augmented(A, b), 1); }).out;
        expect_reads_back(ieq_text, A, b);
    }
}

}  // namespace
