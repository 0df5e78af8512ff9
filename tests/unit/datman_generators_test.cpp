/*
 * Exercises the generators of integer test systems: random matrices, a random block stacked over
 * two identities, sign splitting, and right-hand sides derived from generating sets or from given
 * solutions. Many tests are table-driven: a case struct carries inputs and expected values, and
 * its name becomes the test's suffix. The fixtures share a base class whose set-up changes
 * process-wide 4ti2 and GLPK state, so a captured output holds just what the generators print and
 * can be compared as a whole string. The last suite chains the steps: it builds A and S,
 * recomputes the generating set from A, matches it row by row with S and hands each system to the
 * solver.
 */
#include <cstdlib>
#include <ctime>
#include <glpk.h>
#include <list>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorArrayStream.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "datman.h"
#include "fourti2/kernel_lattice.h"
#include "nsolspi_4ti2.h"
#include "support.h"

namespace {

using _4ti2_::Vector;
using _4ti2_::VectorArray;
using support::capture;
using support::entries;
using support::mat;
using support::vec;

using Rows = std::vector<std::vector<long long>>;

// The nonnegative filler prints this same heading, so one constant serves both fillers and the
// functions that call them.
const char* const kHeading = "random_int_matrix...\n";

// 4ti2's progress report and GLPK's terminal output stay off standard output, so that what the
// generators print can be compared whole; the generating sets are computed as the solver does.
class Generators : public testing::Test {
   protected:
    // Runs before each test of the derived fixtures as well. The settings are globals of the
    // process, so setting them here makes a test independent of what ran before it.
    void SetUp() override {
        // A stream without a buffer drops everything written to it.
        static std::ostream discard(nullptr);
        // 4ti2 keeps this pointer after SetUp has returned, which is why the stream behind it is
        // static and not a local object.
        _4ti2_::out = &discard;
        glp_term_out(GLP_OFF);
        // The tests that compare row counts and row order need the generating sets built inside
        // the tested functions and those built here to come from the same setting.
        _4ti2_::Globals::minimal = false;
    }
};

// The 4ti2 text form of a matrix.
std::string text(const VectorArray& M) {
    // Taking the text from 4ti2's own operator spares the tests from rebuilding its padding, in
    // which a one-digit entry gets a leading blank, as in " 6  8 " above "16  8 ". A matrix
    // without rows gives an empty string.
    std::ostringstream os;
    os << M;
    return os.str();
}

// The top-left rows x cols block of M.
VectorArray block(const VectorArray& M, int rows, int cols) {
    // rows and cols must not exceed the size of M, as nothing here checks them. With rows = 0 the
    // result is a matrix without rows, which the cases with no random block rely on.
    VectorArray B(rows, cols, 0);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            B[i][j] = M[i][j];
        }
    }
    return B;
}

// The width is passed separately because an empty list of rows cannot tell it: {} with cols = 3
// must become a 0 x 3 matrix. Each row needs at least cols entries, since rows[i][j] is read
// without a bounds check.
VectorArray from_rows(const Rows& rows, int cols) {
    VectorArray M(static_cast<int>(rows.size()), cols, 0);
    for (int i = 0; i < M.get_number(); ++i) {
        for (int j = 0; j < cols; ++j) {
            M[i][j] = rows[i][j];
        }
    }
    return M;
}

using Filler = void (*)(VectorArray&, int);

// --- random matrices --------------------------------------------------------------------------

struct FillCase {
    std::string name;
    Filler fill;
    int rows;
    int cols;
    // The modulus. The signed filler draws from -(q - 1) to q - 1, the nonnegative one from 0 to q
    // - 1.
    int q;
    // The complete standard output, heading included. Each row of the matrix ends with a blank and
    // a newline.
    std::string out;
};

// GoogleTest finds this overload through the namespace of the argument and uses it when it prints
// a parameter. Without it, a failure message would show the struct as raw bytes. The other case
// structs have one for the same reason.
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomMatrixExact : public Generators, public testing::WithParamInterface<FillCase> {};

// q = 1 leaves only remainder 0, so the whole output is known.
TEST_P(RandomMatrixExact, FillsAndPrints) {
    const FillCase& c = GetParam();
    // Starting from 7 rather than 0 makes an entry that the filler skipped show up in the loop
    // below.
    VectorArray M(c.rows, c.cols, 7);
    const auto printed = capture([&] { c.fill(M, c.q); });
    EXPECT_EQ(printed.out, c.out);
    EXPECT_EQ(printed.err, "");
    // The filler writes into the matrix it is given, so the shape has to survive the call, also
    // when there are no rows.
    EXPECT_EQ(M.get_number(), c.rows);
    EXPECT_EQ(M.get_size(), c.cols);
    for (int i = 0; i < c.rows; ++i) {
        for (int j = 0; j < c.cols; ++j) {
            EXPECT_EQ(M[i][j], 0);
        }
    }
}

// The two cases without rows can use q = 5 and still have a known output: with no entry to draw,
// the heading is all that is printed.
INSTANTIATE_TEST_SUITE_P(
    Generators, RandomMatrixExact,
    testing::Values(FillCase{"SignedModulusOne", random_int_matrix, 3, 2, 1,
                             "random_int_matrix...\n 0  0 \n 0  0 \n 0  0 \n"},
                    FillCase{"NonnegativeModulusOne", random_pint_matrix, 2, 3, 1,
                             "random_int_matrix...\n 0  0  0 \n 0  0  0 \n"},
                    FillCase{"SignedNoRows", random_int_matrix, 0, 3, 5, "random_int_matrix...\n"},
                    FillCase{"NonnegativeNoRows", random_pint_matrix, 0, 3, 5,
                             "random_int_matrix...\n"}),
    [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

// A modulus below 1 would divide by zero.
TEST_F(Generators, RandomMatrixNeedsPositiveModulusDeathTest) {
    VectorArray M(1, 1, 0);
    // The second argument is a regular expression searched for in what the dying child process
    // writes to standard error, so the message has to name the condition. The matrix has an entry,
    // so a draw would really take place.
    EXPECT_DEATH(random_int_matrix(M, 0), "q >= 1");
    EXPECT_DEATH(random_pint_matrix(M, 0), "q >= 1");
}

struct RangeCase {
    std::string name;
    Filler fill;
    int q;
    // Both bounds belong to the range. For the signed filler with q = 5 they are -4 and 4, which
    // makes nine values.
    long long lo;
    long long hi;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomMatrixRange : public Generators, public testing::WithParamInterface<RangeCase> {};

// Over 400 draws every value of the range shows up (a miss has odds below 1e-18), none outside
// it, and the matrix printed is the one filled.
TEST_P(RandomMatrixRange, CoversTheRangeAndPrintsTheMatrix) {
    const RangeCase& c = GetParam();
    VectorArray M(20, 20, 0);
    const auto printed = capture([&] { c.fill(M, c.q); });
    EXPECT_EQ(printed.out, kHeading + text(M));
    // A set keeps one copy of each value drawn, so its size is the number of different values.
    std::set<long long> seen;
    for (int i = 0; i < M.get_number(); ++i) {
        for (int j = 0; j < M.get_size(); ++j) {
            EXPECT_GE(M[i][j], c.lo);
            EXPECT_LE(M[i][j], c.hi);
            seen.insert(M[i][j]);
        }
    }
    // The loop has already confined the values to lo..hi, so this count can match only if none is
    // missing: for SignedFive it is 4 - (-4) + 1 = 9, for NonnegativeTwo it is 1 - 0 + 1 = 2.
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1));
}

INSTANTIATE_TEST_SUITE_P(Generators, RandomMatrixRange,
                         testing::Values(RangeCase{"SignedFive", random_int_matrix, 5, -4, 4},
                                         RangeCase{"SignedTwo", random_int_matrix, 2, -1, 1},
                                         RangeCase{"NonnegativeFive", random_pint_matrix, 5, 0, 4},
                                         RangeCase{"NonnegativeTwo", random_pint_matrix, 2, 0, 1}),
                         [](const testing::TestParamInfo<RangeCase>& info) {
                             return info.param.name;
                         });

struct SeedCase {
    std::string name;
    Filler fill;
};

void PrintTo(const SeedCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomMatrixSeed : public Generators, public testing::WithParamInterface<SeedCase> {};

// Each call seeds with the clock in seconds: two calls within one second fill the same values,
// whatever was drawn or seeded in between.
TEST_P(RandomMatrixSeed, SameSecondSameMatrix) {
    const SeedCase& c = GetParam();
    bool compared = false;
    // The clock may tick between the two fills, which would give them different seeds. Such an
    // attempt proves nothing and is repeated, at most ten times in all.
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
        // With 42 entries drawn modulo 1000, two different seeds are very unlikely to give equal
        // matrices by chance.
        VectorArray first(6, 7, 0);
        VectorArray second(6, 7, 0);
        const std::time_t before = std::time(nullptr);
        const auto out1 = capture([&] { c.fill(first, 1000); });
        // Puts rand() into a state that has nothing to do with the clock. The second fill can then
        // repeat the first only by seeding again itself.
        std::srand(12345);
        std::rand();
        const auto out2 = capture([&] { c.fill(second, 1000); });
        // The time is read again after the second fill, so an unchanged value means that both
        // seeds were taken in the same second.
        if (std::time(nullptr) != before) {
            continue;
        }
        compared = true;
        EXPECT_EQ(entries(first), entries(second));
        EXPECT_EQ(out1.out, out2.out);
    }
    // Without this check the test would pass without having compared anything if each attempt was
    // dropped.
    ASSERT_TRUE(compared) << "the clock moved on during every attempt";
}

INSTANTIATE_TEST_SUITE_P(Generators, RandomMatrixSeed,
                         testing::Values(SeedCase{"Signed", random_int_matrix},
                                         SeedCase{"Nonnegative", random_pint_matrix}),
                         [](const testing::TestParamInfo<SeedCase>& info) {
                             return info.param.name;
                         });

// --- test matrix ------------------------------------------------------------------------------

struct ShapeCase {
    std::string name;
    // m random rows stand over n identity rows, and the width is 2n. With m = 2 and n = 3 the
    // matrix is 5 x 6.
    int m;
    int n;
    int q;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class TestMatrixShape : public Generators, public testing::WithParamInterface<ShapeCase> {};

// M = [R 0; I I] with R the random block that was printed.
TEST_P(TestMatrixShape, RandomBlockOverTwoIdentities) {
    const ShapeCase& c = GetParam();
    // A filled 1 x 1 matrix to start with: the function has to give M its new shape and leave no
    // trace of the 9.
    VectorArray M = mat({{9}});
    // Success is reported as 0, so -1 tells a result that was never assigned from a real one.
    int result = -1;
    const auto printed = capture([&] { result = build_test_matrix(c.m, c.n, c.q, M); });
    EXPECT_EQ(result, 0);
    // The loops below index M by these sizes, so a wrong shape must end the test here.
    ASSERT_EQ(M.get_number(), c.m + c.n);
    ASSERT_EQ(M.get_size(), 2 * c.n);
    // For m = 0 the block has no rows and its text is empty, which leaves the heading alone.
    EXPECT_EQ(printed.out, kHeading + text(block(M, c.m, c.n)));
    for (int i = 0; i < c.m; ++i) {
        for (int j = 0; j < c.n; ++j) {
            // Both bounds are strict: the entries are remainders modulo q with a sign, so for q =
            // 5 they reach from -4 to 4.
            EXPECT_GT(M[i][j], -c.q);
            EXPECT_LT(M[i][j], c.q);
            EXPECT_EQ(M[i][c.n + j], 0) << "top right, row " << i;
        }
    }
    // Read as homogeneous equations, row i of this part says x[i] + x[n + i] = 0. The second half
    // of a kernel vector is therefore the negative of the first, and the rows above demand that R
    // maps the first half to zero.
    for (int i = 0; i < c.n; ++i) {
        for (int j = 0; j < c.n; ++j) {
            const long long identity = i == j ? 1 : 0;
            EXPECT_EQ(M[c.m + i][j], identity) << "bottom left, row " << i;
            EXPECT_EQ(M[c.m + i][c.n + j], identity) << "bottom right, row " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generators, TestMatrixShape,
                         testing::Values(ShapeCase{"NoRandomRows", 0, 3, 5},
                                         ShapeCase{"OneColumn", 2, 1, 4},
                                         ShapeCase{"Wide", 2, 3, 5}, ShapeCase{"Tall", 4, 2, 7}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return info.param.name;
                         });

TEST_F(Generators, TestMatrixWithZeroBlock) {
    VectorArray M;
    // m = 2, n = 1 and q = 1: modulus 1 makes the random block zero, so the 3 x 2 result is known
    // in advance. M starts without any size.
    const auto printed = capture([&] { build_test_matrix(2, 1, 1, M); });
    EXPECT_EQ(printed.out, "random_int_matrix...\n 0 \n 0 \n");
    EXPECT_EQ(entries(M), (Rows{{0, 0}, {0, 0}, {1, 1}}));
}

TEST_F(Generators, TestMatrixWithoutRandomRowsIsTwoIdentities) {
    VectorArray M;
    // With m = 0 nothing is drawn, so the result is fixed although q is 3.
    const auto printed = capture([&] { build_test_matrix(0, 2, 3, M); });
    EXPECT_EQ(printed.out, "random_int_matrix...\n");
    EXPECT_EQ(entries(M), (Rows{{1, 0, 1, 0}, {0, 1, 0, 1}}));
}

// --- sign split -------------------------------------------------------------------------------

struct SplitCase {
    std::string name;
    std::vector<long long> g;
    // Length of pos and neg. It may be larger than the length of g, and in these cases it is never
    // smaller.
    int out_size;
    std::vector<long long> pos;
    // The negative part keeps its sign: g = (3, -2, 0) gives neg = (0, -2, 0). So g is pos + neg,
    // not pos - neg.
    std::vector<long long> neg;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SignSplit : public Generators, public testing::WithParamInterface<SplitCase> {};

// pos and neg start filled with 7: entries beyond g's size stay as they were.
TEST_P(SignSplit, PositiveAndSignedNegativeParts) {
    const SplitCase& c = GetParam();
    Vector g(static_cast<int>(c.g.size()), 0);
    for (int i = 0; i < g.get_size(); ++i) {
        g[i] = c.g[i];
    }
    Vector pos(c.out_size, 7);
    Vector neg(c.out_size, 7);
    // The return value is the length of g and not that of the outputs: (-1, 4) split into vectors
    // of length 3 returns 2.
    EXPECT_EQ(mon_sign_split(g, pos, neg), static_cast<int>(c.g.size()));
    EXPECT_EQ(entries(pos), c.pos);
    EXPECT_EQ(entries(neg), c.neg);
}

INSTANTIATE_TEST_SUITE_P(
    Generators, SignSplit,
    testing::Values(SplitCase{"MixedSigns", {3, -2, 0}, 3, {3, 0, 0}, {0, -2, 0}},
                    SplitCase{"LongerOutputs", {-1, 4}, 3, {0, 4, 7}, {-1, 0, 7}},
                    SplitCase{"EmptyVector", {}, 2, {7, 7}, {7, 7}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// --- right-hand sides from generators ---------------------------------------------------------

struct SystemsCase {
    std::string name;
    Rows A;
    // Common width of A and G, given separately because G has no rows in some cases.
    int cols;
    Rows G;
    Rows S;
    // Width of S at the start. With 0 rows and 0 columns S has no shape yet and takes its width
    // from the results, one column for each equation in A.
    int s_cols;
    Rows expected;
    int expected_cols;
};

void PrintTo(const SystemsCase& c, std::ostream* os) {
    *os << c.name;
}

class RightHandSides : public Generators, public testing::WithParamInterface<SystemsCase> {};

// Each generator has its negative entries set to zero and is then multiplied by A; the image
// becomes a new last row of S. For (3, -3, -1) and A = (1 2 -3) the positive part is (3, 0, 0),
// and the row is (3).
TEST_P(RightHandSides, AppendsTheImageOfEachPositivePart) {
    const SystemsCase& c = GetParam();
    const VectorArray A = from_rows(c.A, c.cols);
    const VectorArray G = from_rows(c.G, c.cols);
    VectorArray S = from_rows(c.S, c.s_cols);
    int result = -1;
    const auto printed = capture([&] { result = get_systems(A, G, S); });
    // The result counts the rows appended, not the rows S ends up with: PriorRowsStayInFront
    // returns 3 while S then has 4.
    EXPECT_EQ(result, static_cast<int>(c.G.size()));
    EXPECT_EQ(entries(S), c.expected);
    // Checked separately because the entries of a matrix without rows say nothing about its width.
    EXPECT_EQ(S.get_size(), c.expected_cols);
    EXPECT_EQ(printed.out, "");
}

// A = (1 2 -3): (3, -3, -1) gives 3, (-2, 1, 0) gives 2, (1, 1, 1) gives 0. With two equations,
// (2, -1, 3) gives (2 - 6, 2) and the all-negative (0, 0, -5) gives zeros.
INSTANTIATE_TEST_SUITE_P(
    Generators, RightHandSides,
    testing::Values(SystemsCase{"NoGenerators", {{1, 2, -3}}, 3, {}, {{7}}, 1, {{7}}, 1},
                    SystemsCase{"NoGeneratorsNoRows", {{1, 2, -3}}, 3, {}, {}, 0, {}, 0},
                    SystemsCase{"PriorRowsStayInFront",
                                {{1, 2, -3}},
                                3,
                                {{3, -3, -1}, {-2, 1, 0}, {1, 1, 1}},
                                {{7}},
                                1,
                                {{7}, {3}, {2}, {0}},
                                1},
                    SystemsCase{"EmptyTargetTakesTheLength",
                                {{1, 1, -2}, {1, -1, 0}},
                                3,
                                {{2, -1, 3}, {0, 0, -5}},
                                {},
                                0,
                                {{-4, 2}, {0, 0}},
                                2},
                    // 4 * 2^62 wraps to 0 as 64-bit arithmetic does.
                    SystemsCase{
                        "ImageWraps", {{4611686018427387904LL, 3}}, 2, {{4, -1}}, {}, 0, {{0}}, 1}),
    [](const testing::TestParamInfo<SystemsCase>& info) { return info.param.name; });

// --- right-hand sides from given solutions ----------------------------------------------------

struct SumCase {
    std::string name;
    // The two solutions stand in column 0 and are read downwards: in the first case P gives x =
    // (1, 2) and Q gives y = (3, -1). The third row of Q has no counterpart among the two columns
    // of A and is ignored.
    Rows P;
    Rows Q;
    // 1 when the right-hand side was computed. The cases with 0 give P or Q fewer than the two
    // rows that the two columns of A call for; D then keeps its 8s and nothing is printed.
    int result;
    Rows D;
    // On success the whole of D is printed, including the column of 8s that was not computed.
    std::string out;
};

void PrintTo(const SumCase& c, std::ostream* os) {
    *os << c.name;
}

class RightHandSideOfSum : public Generators, public testing::WithParamInterface<SumCase> {};

// A = ((1, 2), (3, 4), (0, -1)); D starts 3 x 2, all 8. With x + y = (4, 1) column 0 of D
// becomes (6, 16, -1); column 1 and any further column of P and Q are not used.
TEST_P(RightHandSideOfSum, FirstColumnOfD) {
    const SumCase& c = GetParam();
    const VectorArray A = mat({{1, 2}, {3, 4}, {0, -1}});
    const VectorArray P = from_rows(c.P, 2);
    const VectorArray Q = from_rows(c.Q, 2);
    // The 8s mark what the call leaves alone, both in column 1 and in the cases that return 0.
    VectorArray D(3, 2, 8);
    int result = -1;
    const auto printed = capture([&] { result = build_test_system_it(A, P, Q, D); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(entries(D), c.D);
    EXPECT_EQ(printed.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Generators, RightHandSideOfSum,
    testing::Values(
        SumCase{"Summed",
                {{1, 9}, {2, 9}},
                {{3, 0}, {-1, 5}, {100, 100}},
                1,
                {{6, 8}, {16, 8}, {-1, 8}},
                " 6  8 \n16  8 \n-1  8 \n"},
        SumCase{"OneRowInP", {{1, 9}}, {{3, 0}, {-1, 5}}, 0, {{8, 8}, {8, 8}, {8, 8}}, ""},
        SumCase{"OneRowInQ", {{1, 9}, {2, 9}}, {{3, 0}}, 0, {{8, 8}, {8, 8}, {8, 8}}, ""},
        SumCase{"NoRowsInP", {}, {{3, 0}, {-1, 5}}, 0, {{8, 8}, {8, 8}, {8, 8}}, ""}),
    [](const testing::TestParamInfo<SumCase>& info) { return info.param.name; });

// The overload for single vectors overwrites b with A u = (1 - 2, 3 - 4) = (-1, -1). Unlike the
// matrix overload it prints nothing.
TEST_F(Generators, RightHandSideOfVector) {
    const VectorArray A = mat({{1, 2}, {3, 4}});
    const Vector u = vec({1, -1});
    Vector b = vec({9, 9});
    int result = -1;
    const auto printed = capture([&] { result = build_test_system_it(A, u, b); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entries(b), (std::vector<long long>{-1, -1}));
    EXPECT_EQ(printed.out, "");
}

TEST_F(Generators, RightHandSideOfVectorNeedsEqualSizesDeathTest) {
    const VectorArray A = mat({{1, 2}, {3, 4}, {5, 6}});
    const Vector u = vec({1, -1});
    Vector b = vec({0, 0, 0});
    // This overload insists on equal lengths for u and b, so it stops here even though b has one
    // entry for each of the three rows of A. The dots and parentheses are escaped because the text
    // is a regular expression.
    EXPECT_DEATH(build_test_system_it(A, u, b), "u\\.get_size\\(\\) == b\\.get_size\\(\\)");
}

// --- whole test systems -----------------------------------------------------------------------

// ker(A) = {(x1, x2, -x1, -x2)}; its lattice ideal needs x1 - x3 and x2 - x4 and nothing else,
// standardised (0, 1, 0, -1) before (1, 0, -1, 0).
TEST_F(Generators, TestSystemWithZeroBlock) {
    VectorArray A;
    VectorArray S;
    int result = -1;
    const auto printed = capture([&] { result = build_test_system(1, 2, 1, A, S); });
    EXPECT_EQ(printed.out, "random_int_matrix...\n 0  0 \n");
    EXPECT_EQ(entries(A), (Rows{{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}}));
    EXPECT_EQ(result, 2);
    // The positive parts are (0, 1, 0, 0) and (1, 0, 0, 0), so the rows of S are columns 1 and 0
    // of A, in the order of the generators.
    EXPECT_EQ(entries(S), (Rows{{0, 0, 1}, {0, 1, 0}}));
    EXPECT_EQ(S.get_size(), 3);
}

// A lattice {0} has an empty generating set: nothing is appended (4ti2 is not asked for it).
TEST_F(Generators, TestSystemOfTrivialLattice) {
    // A and S are treated differently: A is an output whose old content is replaced, while S is
    // appended to and keeps its row (5, 5), even though that row does not have the width of the
    // new system.
    VectorArray A = mat({{4}});
    VectorArray S = mat({{5, 5}});
    const auto printed = capture([&] {
        EXPECT_EQ(build_test_system(mat({{1, 0}, {0, 1}}), A, S), 0);
    });
    EXPECT_EQ(entries(A), (Rows{{1, 0}, {0, 1}}));
    EXPECT_EQ(entries(S), (Rows{{5, 5}}));
    EXPECT_EQ(printed.out, "");
}

TEST_F(Generators, TestSystemWithoutUnknowns) {
    VectorArray A;
    VectorArray S = mat({{5, 5}});
    int result = -1;
    const auto printed = capture([&] { result = build_test_system(2, 0, 3, A, S); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(A.get_number(), 2);
    EXPECT_EQ(A.get_size(), 0);
    EXPECT_EQ(entries(S), (Rows{{5, 5}}));
    // The heading is followed by one newline for each of the two rows, which have no entries to
    // print.
    EXPECT_EQ(printed.out, "random_int_matrix...\n\n\n");
}

TEST_F(Generators, TestSystemFromItsOwnMatrix) {
    const VectorArray given = mat({{2, 3, 1, 1}});
    VectorArray A1;
    VectorArray S1;
    // This run with separate objects supplies the reference for the one below.
    const int n1 = build_test_system(given, A1, S1);
    VectorArray A2 = given;
    VectorArray S2;
    // The same object serves as the given matrix and as the output A, so the function must not
    // clear or reshape the output before it has finished reading the input.
    const int n2 = build_test_system(A2, A2, S2);
    // Rules out that the two runs agree merely because both found no generators.
    EXPECT_GT(n1, 0);
    EXPECT_EQ(n2, n1);
    EXPECT_EQ(entries(A2), entries(given));
    EXPECT_EQ(entries(S2), entries(S1));
}

// --- the generated systems serve the solver ---------------------------------------------------

struct ServeCase {
    std::string name;
    int m;
    int n;
    int q;
    Rows given;  // empty: a random test matrix of m, n and q
};

void PrintTo(const ServeCase& c, std::ostream* os) {
    *os << c.name;
}

class GeneratedSystems : public Generators, public testing::WithParamInterface<ServeCase> {};

// A plain matrix-vector product that gives the test a value for S which does not come from the
// functions under test. x needs at least as many entries as A has columns.
Vector times(const VectorArray& A, const Vector& x) {
    Vector r(A.get_number(), 0);
    for (int i = 0; i < A.get_number(); ++i) {
        for (int j = 0; j < A.get_size(); ++j) {
            r[i] += A[i][j] * x[j];
        }
    }
    return r;
}

// Compares entry by entry, and equal vectors count as above. (1, 2) is above (1, 0), but neither
// of (1, 0) and (0, 5) is above the other. z must be at least as long as y.
bool at_or_above(const Vector& y, const Vector& z) {
    for (int i = 0; i < y.get_size(); ++i) {
        if (y[i] < z[i]) {
            return false;
        }
    }
    return true;
}

// An empty list gives false, so a solver that found nothing cannot satisfy the checks built on
// this.
bool at_or_above_one_of(const Vector& y, const std::list<Vector>& l) {
    for (const Vector& z : l) {
        if (at_or_above(y, z)) {
            return true;
        }
    }
    return false;
}

// Row i of S is the image of the positive part of generator i of the lattice, so g+ and -neg
// both solve A x = S[i]; the solver's minimal solutions solve it too and lie below both.
TEST_P(GeneratedSystems, EachRightHandSideHasTwoKnownSolutions) {
    const ServeCase& c = GetParam();
    VectorArray A;
    VectorArray S;
    int count = 0;
    // The random block is drawn and printed in this branch alone, so only here is there an output
    // to compare.
    if (c.given.empty()) {
        const auto printed = capture([&] { count = build_test_system(c.m, c.n, c.q, A, S); });
        ASSERT_EQ(A.get_number(), c.m + c.n);
        EXPECT_EQ(printed.out, kHeading + text(block(A, c.m, c.n)));
    } else {
        // The width can be read from the first row because this branch is reached only when there
        // is one.
        const VectorArray given = from_rows(c.given, static_cast<int>(c.given[0].size()));
        count = build_test_system(given, A, S);
        EXPECT_EQ(entries(A), c.given);
    }
    const int cols = A.get_size();

    // Computes the lattice of A and its generating set a second time, outside build_test_system,
    // to have the generators that belong to the rows of S.
    _4ti2_::Feasible feasible = kernel_lattice(A, -1);
    // A generating set is requested only for a lattice with a nonempty basis; a trivial one would
    // leave nothing to test.
    ASSERT_GT(feasible.get_basis().get_number(), 0);
    _4ti2_::GeneratingSet gs(feasible, nullptr);
    // The loop below pairs row r of G with row r of S, so the generators must be brought into the
    // same standard order that the rows of S follow.
    gs.standardise();
    const VectorArray& G = gs.get_generating_set();
    ASSERT_GT(G.get_number(), 0);
    ASSERT_EQ(count, G.get_number());
    ASSERT_EQ(S.get_number(), G.get_number());

    for (int r = 0; r < G.get_number(); ++r) {
        // The trace shows the first r + 1 generators; the last of them is the one being tested.
        SCOPED_TRACE("generator " + std::to_string(r) + ": " + text(block(G, r + 1, cols)));
        Vector plus(cols, 0);
        Vector minus(cols, 0);
        for (int j = 0; j < cols; ++j) {
            // Here both parts are nonnegative, unlike those of mon_sign_split: g = (2, -1, 0)
            // gives plus = (2, 0, 0) and minus = (0, 1, 0). Since A g = 0 and g = plus - minus, A
            // maps both to the same vector.
            plus[j] = G[r][j] > 0 ? G[r][j] : 0;
            minus[j] = G[r][j] < 0 ? -G[r][j] : 0;
        }
        // No position is positive in both parts, so they could be equal only for g = 0, and then
        // there would not be two solutions.
        ASSERT_NE(entries(plus), entries(minus));
        Vector b(S[r]);
        ASSERT_EQ(entries(b), entries(times(A, plus)));

        VectorArray augmented(A.get_number(), cols + 1, 0);
        // Puts b into column 0 and A behind it, hence the cols + 1 columns above. This is the form
        // in which probe_solution receives the system.
        insert_1st_column(b, A, augmented);
        EXPECT_EQ(probe_solution(augmented, 1, plus), 1);
        EXPECT_EQ(probe_solution(augmented, 1, minus), 1);

        // Becomes 1 at the first nonzero entry of b and stays 1, so 0 stands for a homogeneous
        // system. The solver is told which kind it gets.
        int flag = 0;
        for (int i = 0; i < b.get_size(); ++i) {
            flag = b[i] != 0 ? 1 : flag;
        }
        // A generator of one sign gives b = 0: a homogeneous system, minus is 0 then.
        ASSERT_EQ(flag == 0, entries(minus) == std::vector<long long>(cols, 0));
        // solXIdeal has to come first: it supplies the solution x0 that brenvik is then given, and
        // a result other than 1 ends the test before x0 is used.
        Vector x0;
        ASSERT_EQ(solXIdeal(A, b, flag, x0), 1);
        Vector bounds(cols, -1);
        std::list<Vector> minimal_solutions;
        brenvik(A, b, x0, bounds, minimal_solutions);
        // The loop below would pass without checking anything if the list were empty.
        ASSERT_FALSE(minimal_solutions.empty());
        for (Vector& s : minimal_solutions) {
            EXPECT_EQ(probe_solution(augmented, 1, s), 1);
        }
        // plus is a nonnegative solution of this system, so a complete list of minimal solutions
        // must contain one that is nowhere larger.
        EXPECT_TRUE(at_or_above_one_of(plus, minimal_solutions));
        // For b = 0 minus is the zero vector, and a solution with a positive entry cannot lie at
        // or below it. The check therefore applies to inhomogeneous systems alone.
        EXPECT_TRUE(flag == 0 || at_or_above_one_of(minus, minimal_solutions));
    }
}

// The random cases lead to systems of m + n equations in 2n unknowns, so OneByFour has 5 equations
// and 8 unknowns. The cases with a given matrix leave m, n and q at 0 because they are not read
// then.
INSTANTIATE_TEST_SUITE_P(
    Generators, GeneratedSystems,
    testing::Values(ServeCase{"OneByThree", 1, 3, 3, {}}, ServeCase{"TwoByThree", 2, 3, 3, {}},
                    ServeCase{"OneByFour", 1, 4, 2, {}}, ServeCase{"NoRandomRows", 0, 2, 3, {}},
                    ServeCase{"GivenOneEquation", 0, 0, 0, {{2, 3, 1, 1}}},
                    ServeCase{"GivenTwoEquations", 0, 0, 0, {{1, -1, 2, 0}, {1, 1, 0, 1}}},
                    // Bounded and unbounded components together: 4ti2's own classification
                    // of them died by SIGFPE on these lattices.
                    ServeCase{"GivenMixedLattice", 0, 0, 0, {{13, 3, 2, 0, 0}, {6, 1, 1, 1, -2}}},
                    ServeCase{
                        "GivenSecondMixedLattice", 0, 0, 0, {{7, 1, 4, 0, 0}, {1, 0, 1, 2, -3}}}),
    [](const testing::TestParamInfo<ServeCase>& info) { return info.param.name; });

}  // namespace
