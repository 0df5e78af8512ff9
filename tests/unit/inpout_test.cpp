/*
 * Pins down how command-line arguments are counted, matched and refused, and how a text of linear
 * equations becomes a matrix, a right-hand side and a flag. Tables of named cases drive the
 * parameterised tests, which fill their outputs beforehand, make the call inside capture and then
 * compare result, outputs and captured text. Filling first shows both an output that should have
 * been replaced and one that should have been left alone. Messages are compared to the letter, so
 * a change of wording in the routines has to be repeated here.
 */
#include "inpout.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "support.h"

namespace {

using support::capture;
using support::entries;
using support::mat;
using support::vec;

// argv for the routines under test, built from strings that outlive it.
class Args {
   public:
    // Takes its own copy of the strings, so the caller's vector may go away. The pointers lead
    // into strings_, which must therefore not change afterwards; a copied Args would still point
    // into the strings of the original.
    explicit Args(std::vector<std::string> args) : strings_(std::move(args)) {
        for (auto& s : strings_) {
            // The loop variable has to be a reference: the address of a copy would dangle after
            // the iteration. &s[0] gives a writable char*, as argv needs, and is valid for an
            // empty string too, where it points at the terminator.
            pointers_.push_back(&s[0]);
        }
        // A real argv ends with a null pointer, which argc() does not count. With no strings at
        // all, argv() still points at this one entry.
        pointers_.push_back(nullptr);
    }
    int argc() const {
        return static_cast<int>(strings_.size());
    }
    char** argv() {
        return pointers_.data();
    }

   private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Runs each test in a fresh directory holding the readable files a.eq, b.eq and c.eq.
class CommandLineTest : public testing::Test {
   protected:
    // When an assertion here fails, GoogleTest skips the test body but still calls TearDown.
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        for (const char* name : {"a.eq", "b.eq", "c.eq"}) {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before a test opens it.
            std::ofstream(dir_.path() / name) << "1 = 1.\n";
        }
        // The cases name their files relatively, so the working directory of the whole process has
        // to move.
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        // The working directory outlives the fixture, so the process leaves the scratch directory
        // before dir_ is destroyed.
        ASSERT_EQ(chdir("/"), 0);
    }
    const support::ScratchDirectory dir_{"brenvik-cl"};
};

struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    std::string name;
    std::vector<std::string> args;  // after the program name
    int result;
    std::string out;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping the bytes of the structure.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

// CommandLineTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CommandLineCases : public CommandLineTest,
                         public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineCases, ResultAndMessage) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> all{"brenvik"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    Args args(all);
    // No case expects 99, so a call that did not happen cannot pass for a result.
    int result = 99;
    const auto io = capture([&] { result = command_line(args.argc(), args.argv()); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(io.out, c.out);
    EXPECT_EQ(io.err, "");
}

const char* const kHelp = "No documentada.\n";
const char* const kBad = "El parametro indicado es incorrecto.\n";

// The result is the number of files when all can be read, -1 without arguments, and 0 for help and
// for a bad argument alike, which only the message tells apart. Help after a good file still gives
// 0, not 1. Help options must match whole: -help and -hx are taken as names of files, which do not
// exist here.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    testing::Values(CommandLineCase{"NoArguments", {}, -1, ""},
                    CommandLineCase{"OneFile", {"a.eq"}, 1, ""},
                    CommandLineCase{"ThreeFiles", {"a.eq", "b.eq", "c.eq"}, 3, ""},
                    CommandLineCase{"ShortHelp", {"-h"}, 0, kHelp},
                    CommandLineCase{"LongHelp", {"--help"}, 0, kHelp},
                    CommandLineCase{"SpanishHelp", {"--ayuda"}, 0, kHelp},
                    CommandLineCase{"HelpBeforeFiles", {"--help", "a.eq", "b.eq"}, 0, kHelp},
                    CommandLineCase{"FileThenHelp", {"a.eq", "-h"}, 0, kHelp},
                    CommandLineCase{"HelpVariantIsAFileName", {"-help"}, 0, kBad},
                    CommandLineCase{"HelpPrefixIsAFileName", {"-hx"}, 0, kBad},
                    CommandLineCase{"FileThenMissing", {"a.eq", "missing.eq"}, 0, kBad},
                    CommandLineCase{
                        "StopsAtFirstBadArgument", {"missing.eq", "-h", "nothere"}, 0, kBad}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

struct WithArgsCase {
    std::string name;
    std::vector<std::string> args;   // after the program name
    std::vector<std::string> names;  // option names
    int result;
    std::list<std::string> found;  // appended after the list's prior entry "prior"
};

void PrintTo(const WithArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class WithArgsCases : public testing::TestWithParam<WithArgsCase> {};

TEST_P(WithArgsCases, MatchesInOrderOfNames) {
    const WithArgsCase& c = GetParam();
    std::vector<std::string> all{"brenvik"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    Args args(all);
    // The option names start at index 0, with no program name before them, unlike the arguments.
    Args names(c.names);
    // The prior entry shows that matches are appended and the list is not cleared.
    std::list<std::string> found{"prior"};
    int result = 99;
    const auto io = capture([&] {
        result =
            command_line_with_args(args.argc(), args.argv(), names.argc(), names.argv(), found);
    });
    EXPECT_EQ(result, c.result);
    std::list<std::string> expected{"prior"};
    expected.insert(expected.end(), c.found.begin(), c.found.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(io.out + io.err, "");
}

// The result counts the names matched, or the arguments when nothing matched, so a 1 is ambiguous
// without the list. Only the first ten characters count: --verbose-all and --verbose-mode share
// "--verbose-" and match, while --verboseX differs at the tenth. What is stored is the argument,
// not the name, so --output=abcdef appears twice, once for each name beginning with "--output=a".
INSTANTIATE_TEST_SUITE_P(
    All, WithArgsCases,
    testing::Values(
        WithArgsCase{"NoArguments", {}, {"-p"}, -1, {}},
        WithArgsCase{"NoArgumentsEvenWhenNothingToMatch", {}, {}, -1, {}},
        WithArgsCase{"OrderOfNamesNotOfArguments", {"-q", "-p"}, {"-p", "-q"}, 2, {"-p", "-q"}},
        WithArgsCase{"NoMatchGivesArgumentCount", {"x", "y"}, {"-p", "-q"}, 2, {}},
        WithArgsCase{"FirstMatchingArgumentOnly", {"-p", "-p"}, {"-p"}, 1, {"-p"}},
        WithArgsCase{"ProperPrefixDoesNotMatch", {"-p"}, {"-pq"}, 1, {}},
        WithArgsCase{"LongerArgumentDoesNotMatchShortName", {"-pq"}, {"-p"}, 1, {}},
        WithArgsCase{
            "TenCharactersDecide", {"--verbose-all"}, {"--verbose-mode"}, 1, {"--verbose-all"}},
        WithArgsCase{"NineCharactersDoNot", {"--verboseX"}, {"--verbose-"}, 1, {}},
        WithArgsCase{"OneArgumentForSeveralNames",
                     {"--output=abcdef"},
                     {"--output=abc", "--output=abx"},
                     2,
                     {"--output=abcdef", "--output=abcdef"}}),
    [](const testing::TestParamInfo<WithArgsCase>& info) { return info.param.name; });

struct ReadCase {
    std::string name;
    std::string text;
    std::vector<std::vector<long long>> A;
    int cols;  // columns of A, for matrices without rows
    std::vector<long long> b;
    int flag;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadAccepted : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAccepted, ReplacesSystem) {
    const ReadCase& c = GetParam();
    std::istringstream in(c.text);
    // The old contents differ in shape from every expected system, so leftover rows, columns or
    // entries would show.
    _4ti2_::VectorArray A = mat({{9, 9, 9}});
    _4ti2_::Vector b = vec({9, 9, 9, 9});
    int flag = 7;
    int result = 99;
    const auto io = capture([&] { result = read_long_equations(in, A, b, flag); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(io.out + io.err, "");
    EXPECT_EQ(entries(A), c.A);
    EXPECT_EQ(A.get_number(), static_cast<int>(c.A.size()));
    EXPECT_EQ(A.get_size(), c.cols);
    EXPECT_EQ(entries(b), c.b);
    EXPECT_EQ(flag, c.flag);
}

// Coefficients and right-hand sides may be grouped or alternate: "1 2, 3 4 = 5 6." and "1 2 = 5, 3
// 4 = 6." give the same system. The flag is 1 as soon as one right-hand side is nonzero, wherever
// it stands, as in 0, -3. A lone point gives no rows, whereas "= 5." gives one row without
// columns.
INSTANTIATE_TEST_SUITE_P(
    All, ReadAccepted,
    testing::Values(
        ReadCase{"RowsThenRightHandSides", "1 2, 3 4 = 5 6.", {{1, 2}, {3, 4}}, 2, {5, 6}, 1},
        ReadCase{"OneEquationPerSegment", "1 2 = 5, 3 4 = 6.", {{1, 2}, {3, 4}}, 2, {5, 6}, 1},
        ReadCase{"Homogeneous", "1 -1 = 0.", {{1, -1}}, 2, {0}, 0},
        ReadCase{"OneEquation", "1 1 = 2.", {{1, 1}}, 2, {2}, 1},
        ReadCase{"TwoLines", "2 3 -1 = 7,\n1 0 4 = 0.", {{2, 3, -1}, {1, 0, 4}}, 3, {7, 0}, 1},
        ReadCase{"PointAlone", ".", {}, 0, {}, 0},
        ReadCase{"NoCoefficients", "= 5.", {{}}, 0, {5}, 1},
        ReadCase{"NoBlanksNeeded", "3=5.", {{3}}, 1, {5}, 1},
        ReadCase{"BlanksEverywhere", " \t3\n=\n5 \n.", {{3}}, 1, {5}, 1},
        ReadCase{"PlusSign", "+4 = 4.", {{4}}, 1, {4}, 1},
        ReadCase{"TextAfterPointIgnored", "1 = 1. x y z", {{1}}, 1, {1}, 1},
        ReadCase{"AllZeroHomogeneous", "0 0 = 0, 0 0 = 0.", {{0, 0}, {0, 0}}, 2, {0, 0}, 0},
        ReadCase{"LaterNonzeroRightHandSide", "1 = 0, 1 = -3.", {{1}, {1}}, 1, {0, -3}, 1},
        ReadCase{"ThirtyTwoBitExtremes",
                 "-2147483648 2147483647 = -2147483648.",
                 {{-2147483648LL, 2147483647LL}},
                 2,
                 {-2147483648LL},
                 1}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ReadLongEquations, StopsReadingAtThePoint) {
    std::istringstream in("1 = 1.rest");
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    ASSERT_EQ(read_long_equations(in, A, b, flag), 1);
    std::string rest;
    in >> rest;
    // Had the reader taken one character beyond the point, this would be "est".
    EXPECT_EQ(rest, "rest");
}

TEST(ReadLongEquations, LeavesWhiteSpaceSkippingOn) {
    std::istringstream in("1 = 1.");
    in >> std::noskipws;
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    ASSERT_EQ(read_long_equations(in, A, b, flag), 1);
    // The caller's noskipws is not restored: the stream comes back with skipping switched on.
    EXPECT_TRUE(in.flags() & std::ios_base::skipws);
}

struct FailCase {
    std::string name;
    std::string text;
    std::string err;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadRejected : public testing::TestWithParam<FailCase> {};

TEST_P(ReadRejected, ReportsAndLeavesSystem) {
    const FailCase& c = GetParam();
    std::istringstream in(c.text);
    // A valid system is in place beforehand, and a failed read must leave matrix, vector and flag
    // exactly as they were.
    _4ti2_::VectorArray A = mat({{9, 8}, {7, 6}});
    _4ti2_::Vector b = vec({5, 4});
    int flag = 7;
    int result = 99;
    const auto io = capture([&] { result = read_long_equations(in, A, b, flag); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(io.err, c.err);
    EXPECT_EQ(entries(A), (std::vector<std::vector<long long>>{{9, 8}, {7, 6}}));
    EXPECT_EQ(entries(b), (std::vector<long long>{5, 4}));
    EXPECT_EQ(flag, 7);
}

const char* const kEof = "read_long_equations: fin de fichero inesperado.\n";
const char* const kUnknown = "read_long_equations: fallo de lectura indeterminado.\n";
const char* const kRange = "read_long_equations: numero fuera del rango de enteros de 32 bits.\n";
const char* const kRagged =
    "read_long_equations: las ecuaciones tienen distinto numero de coeficientes.\n";

// Input ending right after a number gives kEof; ending after a blank, a line end or a separator,
// or being empty, gives kUnknown. Rows of unequal width are refused even when the total would fit:
// widths 3, 1 and 2 make 6 coefficients, which could be cut into two rows of 3. With equal widths
// the counts must agree: "1 2 = 3 = 4." has two right-hand sides and two unknowns, so it needs 4
// coefficients but has 2.
INSTANTIATE_TEST_SUITE_P(
    All, ReadRejected,
    testing::Values(
        FailCase{"EndRightAfterDigit", "1 = 1", kEof}, FailCase{"EndAfterCoefficient", "1 2", kEof},
        FailCase{"EndAfterLineEnd", "1 = 1\n", kUnknown},
        FailCase{"EndAfterSeparator", "1 = 1,", kUnknown}, FailCase{"EmptyInput", "", kUnknown},
        FailCase{"BlanksOnly", "  \n\t", kUnknown},
        FailCase{"UnknownCharacter", "1 2 x = 3.", "read_long_equations: caracter leido x\n"},
        FailCase{"LoneSignTakesNextCharacter", "1 - 2 = 3.",
                 "read_long_equations: caracter leido 2\n"},
        FailCase{"Semicolon", "1 = 1; 2 = 2.", "read_long_equations: caracter leido ;\n"},
        FailCase{"RightHandSideTooLarge", "1 2 = 99999999999.", kRange},
        FailCase{"CoefficientTooLarge", "2147483648 = 1.", kRange},
        FailCase{"CoefficientTooSmall", "-2147483649 = 1.", kRange},
        FailCase{"TooLargeBeforeComma", "1 99999999999, 2 3 = 4 5.", kRange},
        FailCase{"CoefficientLeftOver", "1 2 3 = 4, 5 6 = 7.", kRagged},
        FailCase{"RowsCutAcrossEquations", "1 2 3 = 4, 5 = 6, 7 8 = 9.", kRagged},
        FailCase{"ShorterFirstEquation", "1 = 2, 3 4 = 5.", kRagged},
        FailCase{"TrailingComma", "1 2 = 3, .", kRagged},
        FailCase{"TooFewCoefficients", "1 = 2 3.",
                 "read_long_equations: hay 1 coeficientes para 2 ecuaciones de 1 incognitas.\n"},
        FailCase{"TooManyCoefficients", "1 2, 3 4 = 5.",
                 "read_long_equations: hay 4 coeficientes para 1 ecuaciones de 2 incognitas.\n"},
        FailCase{"SecondEqualsAddsRow", "1 2 = 3 = 4.",
                 "read_long_equations: hay 2 coeficientes para 2 ecuaciones de 2 incognitas.\n"}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.name; });

}  // namespace
