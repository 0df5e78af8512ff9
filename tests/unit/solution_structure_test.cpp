#include "structure/solution_structure.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <list>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "engine/fibre_search.h"
#include "inpout.h"
#include "solve/structure_race.h"
#include "structure/structure_process.h"
#include "structure_helper.h"
#include "support.h"

namespace {

// The structure's helper program of this build, chosen before any test runs.
const bool kHelperChosen = support::choose_structure_helper();

using Rows = std::vector<std::vector<long long>>;

struct Result {
    int status = -1;
    Rows hilbert;
    Rows minimal;
    StructureAlgorithm algorithm = StructureAlgorithm::none;
    support::Captured output;
};

// solution_structure, or solution_structure_by when `algorithm` is not `none`, as a value,
// with what was written on standard output and standard error while it ran.
Result structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                 StructureAlgorithm algorithm = StructureAlgorithm::none, double seconds = 0,
                 int threads = 1) {
    Result r;
    SolutionStructure s;
    r.output = support::capture([&] {
        r.status = algorithm == StructureAlgorithm::none
                       ? solution_structure(A, b, flag, threads, seconds, s)
                       : solution_structure_by(A, b, flag, algorithm, threads, seconds, s);
    });
    r.hilbert = support::entries(s.hilbert);
    r.minimal = support::entries(s.minimal);
    r.algorithm = s.algorithm;
    EXPECT_EQ(s.hilbert.get_size(), A.get_size());
    EXPECT_EQ(s.minimal.get_size(), A.get_size());
    return r;
}

struct Case {
    std::string name;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    int flag;
    Rows hilbert;
    Rows minimal;
    // A triangulation could hold simplices large enough for Normaliz's lost-simplex defect:
    // the dual algorithm answers for the primal one and for Normaliz's choice.
    bool large_simplices = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HandChecked : public testing::TestWithParam<Case> {};

// Every algorithm, and the automatic choice, on one thread and on four, gives the same sorted
// sets, silently; the primal algorithm only where it can be believed.
TEST_P(HandChecked, EveryAlgorithmGivesTheStructure) {
    const Case& c = GetParam();
    for (const int threads : {1, 4}) {
        for (const StructureAlgorithm algorithm :
             {StructureAlgorithm::none, StructureAlgorithm::dual, StructureAlgorithm::primal,
              StructureAlgorithm::library}) {
            const Result r = structure(c.a, c.b, c.flag, algorithm, 0, threads);
            SCOPED_TRACE(static_cast<int>(algorithm));
            SCOPED_TRACE(threads);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.hilbert, c.hilbert);
            EXPECT_EQ(r.minimal, c.minimal);
            EXPECT_NE(r.algorithm, StructureAlgorithm::none);
            if (algorithm != StructureAlgorithm::none) {
                EXPECT_EQ(r.algorithm, c.large_simplices ? StructureAlgorithm::dual : algorithm);
            }
            EXPECT_EQ(r.output.out, "");
            EXPECT_EQ(r.output.err, "");
        }
    }
}

using support::mat;
using support::vec;

const Case kCases[] = {
    {"Diagonal", mat({{1, -1}}), vec({0}), 0, {{1, 1}}, {}},
    {"TwoThree", mat({{2, -3}}), vec({0}), 0, {{3, 2}}, {}},
    {"SumOfTwo", mat({{1, 1, -1}}), vec({0}), 0, {{0, 1, 1}, {1, 0, 1}}, {}},
    // 2x + y = 3z: z = 1 gives (0,3,1) and (1,1,1); y = 0 needs z even, giving (3,0,2).
    {"ThreeElements", mat({{2, 1, -3}}), vec({0}), 0, {{0, 3, 1}, {1, 1, 1}, {3, 0, 2}}, {}},
    {"ZeroColumn", mat({{1, -1, 0}}), vec({0}), 0, {{0, 0, 1}, {1, 1, 0}}, {}},
    {"ZeroRow", mat({{1, -1}, {0, 0}}), vec({0, 0}), 0, {{1, 1}}, {}},
    {"OnlyZero", mat({{1, 1}}), vec({0}), 0, {}, {}},
    {"NoEquations", mat({}, 2), vec({}), 0, {{0, 1}, {1, 0}}, {}},
    // Entries up to 2^62: x = 2^31 y, y = 2^31 z; one simplex, of volume 1 in its lattice, so
    // that every algorithm answers.
    {"LargeEntries",
     mat({{1, -2147483648LL, 0}, {0, 1, -2147483648LL}}),
     vec({0, 0}),
     0,
     {{4611686018427387904LL, 2147483648LL, 1}},
     {}},
    {"Bounded", mat({{1, 1}}), vec({2}), 1, {}, {{0, 2}, {1, 1}, {2, 0}}},
    {"OneMinimal", mat({{1, -1}}), vec({1}), 1, {{1, 1}}, {{1, 0}}},
    {"TwoMinimal", mat({{1, 1, -1}}), vec({1}), 1, {{0, 1, 1}, {1, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}},
    {"NegativeRight", mat({{1, -2}}), vec({-1}), 1, {{2, 1}}, {{1, 1}}},
    {"NoIntegralSolution", mat({{2, 2}}), vec({3}), 1, {}, {}},
    // No solution at all, yet the homogeneous system has its Hilbert basis.
    {"ZeroRowNonzeroRight", mat({{0, 0}}), vec({1}), 1, {{0, 1}, {1, 0}}, {}},
    {"OddRight", mat({{2, -2}}), vec({1}), 1, {{1, 1}}, {}},
    {"InhomogeneousZeroColumn", mat({{1, 0}}), vec({2}), 1, {{0, 1}}, {{2, 0}}},
    {"InhomogeneousZeroRow", mat({{1, 1}, {0, 0}}), vec({2, 0}), 1, {}, {{0, 2}, {1, 1}, {2, 0}}},
    {"RightSideZero", mat({{1, -1}}), vec({0}), 1, {{1, 1}}, {{0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Systems, HandChecked, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// x = 2^32 y, y = 2^32 z: the Hilbert basis element (2^64, 2^32, 1) does not fit.
TEST(SolutionStructure, EntryBeyondSixtyFourBitsFails) {
    const _4ti2_::VectorArray A = mat({{1, -4294967296LL, 0}, {0, 1, -4294967296LL}});
    const Result r = structure(A, vec({0, 0}), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.hilbert, Rows{});
    EXPECT_EQ(r.minimal, Rows{});
    EXPECT_EQ(r.algorithm, StructureAlgorithm::none);
    EXPECT_EQ(r.output.out, "");
    EXPECT_EQ(r.output.err, "");
}

// Normaliz drops its goals on this system's numbers and reports no module generators, though
// (2, 2, 2, 2, 1, 2) solves it: that is a failure, not a structure without solutions.
TEST(SolutionStructure, DroppedGoalsFail) {
    const _4ti2_::VectorArray A = mat({{0, -20886764, 10576, 623792857, 3706936, 0},
                                       {0, 0, -3363866, 4, 0, 0},
                                       {-42493337, 0, 0, -2, 6, -294614},
                                       {3027, 0, 0, 136974824, -28202, 0}});
    const Result r = structure(A, vec({1209540274, -6727724, -85575900, 273927500}), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.minimal, Rows{});
    EXPECT_EQ(r.algorithm, StructureAlgorithm::none);
}

// Without unknowns there is nothing to compute: no Hilbert basis, and the empty vector as the
// one minimal solution exactly when every right-hand side is 0.
TEST(SolutionStructure, NoUnknowns) {
    const Result homogeneous = structure(mat({{}}, 0), vec({0}), 0);
    EXPECT_EQ(homogeneous.status, 1);
    EXPECT_EQ(homogeneous.hilbert, Rows{});
    EXPECT_EQ(homogeneous.minimal, Rows{});
    const Result zero = structure(mat({{}}, 0), vec({0}), 1);
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.hilbert, Rows{});
    EXPECT_EQ(zero.minimal, Rows{{}});
    const Result none = structure(mat({{}}, 0), vec({2}), 1, StructureAlgorithm::dual);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.hilbert, Rows{});
    EXPECT_EQ(none.minimal, Rows{});
}

// The minimal solutions of A x = b (flag != 0) or the minimal nonzero ones of A x = 0, as the
// search finds them without a structure, sorted.
Rows searched(_4ti2_::VectorArray A, _4ti2_::Vector b, int flag) {
    std::list<_4ti2_::Vector> out;
    support::capture([&] { fibre_solve(A, b, flag, nullptr, nullptr, out); });
    Rows rows = support::entries(out);
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Text {
    std::string name;
    std::string system;
};

void PrintTo(const Text& c, std::ostream* os) {
    *os << c.name;
}

class Complete : public testing::TestWithParam<Text> {};

// No element of the structure is missing, whichever algorithm computed it: every minimal
// solution that the search meets without a structure is in M, and every one of the
// homogeneous system in H (so that a structure short of one element cannot reach the output,
// whose exact check of each solution cannot see a missing one).
TEST_P(Complete, EverySolutionTheSearchFindsIsInTheStructure) {
    std::istringstream in(GetParam().system);
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    ASSERT_EQ(read_long_equations(in, A, b, flag), 1);
    const Rows minimal = flag != 0 ? searched(A, b, flag) : Rows{};
    const Rows hilbert = searched(A, _4ti2_::Vector(A.get_number(), 0), 0);
    for (const StructureAlgorithm algorithm :
         {StructureAlgorithm::none, StructureAlgorithm::dual, StructureAlgorithm::primal,
          StructureAlgorithm::library}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        const Result r = structure(A, b, flag, algorithm);
        ASSERT_EQ(r.status, 1);
        EXPECT_EQ(r.hilbert, hilbert);
        EXPECT_EQ(r.minimal, minimal);
    }
}

const Text kTexts[] = {
    {"OneEquation", "3 5 -7 -2 = 0."},
    {"TwoEquations", "1 2 -1 -1 = 0, 2 -1 1 -3 = 0."},
    {"Inhomogeneous", "2 3 -4 1 = 7."},
    {"InhomogeneousTwoRows", "1 1 -1 0 2 = 3, 0 2 1 -1 -1 = 1."},
    {"Bounded", "2 3 5 1 = 17, 1 1 1 1 = 6."},
    {"LargerCoefficients", "41 -37 3 -5 = 11."},
    {"NoSolution", "2 4 -6 = 3."},
};

INSTANTIATE_TEST_SUITE_P(Systems, Complete, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<Text>& info) { return info.param.name; });

bool read_instance(const std::string& name, _4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag) {
    std::ifstream in(std::string(BRENVIK_BENCHMARKS_DIR) + "/" + name + "/system.eq");
    return in && read_long_equations(in, A, b, flag) == 1;
}

struct Instance {
    std::string name;
    std::string folder;
    int hilbert;
    int minimal;
};

void PrintTo(const Instance& c, std::ostream* os) {
    *os << c.name;
}

class Benchmark : public testing::TestWithParam<Instance> {};

TEST_P(Benchmark, CountsAgreeWithTheKnownOnes) {
    const Instance& c = GetParam();
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    if (!read_instance(c.folder, A, b, flag)) {
        GTEST_SKIP() << "no instance " << c.folder << " in " << BRENVIK_BENCHMARKS_DIR;
    }
    const Result r = structure(A, b, flag);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.hilbert.size(), static_cast<std::size_t>(c.hilbert));
    EXPECT_EQ(r.minimal.size(), static_cast<std::size_t>(c.minimal));
    EXPECT_TRUE(std::is_sorted(r.hilbert.begin(), r.hilbert.end()));
    EXPECT_TRUE(std::is_sorted(r.minimal.begin(), r.minimal.end()));
    EXPECT_EQ(r.output.out, "");
    EXPECT_EQ(r.output.err, "");
}

const Instance kInstances[] = {
    {"MagicFour", "h04_4ti2_magic44", 20, 0},
    {"ThreeGenerators", "h10_z3_issue3160", 3, 0},
    {"InhomogeneousEquations", "i05_nmz_inhom_eq", 4, 10},
    {"Overflow", "i07_nmz_overflow", 0, 0},
    {"Pet", "i08_nmz_pet", 0, 5499},
};

INSTANTIATE_TEST_SUITE_P(Instances, Benchmark, testing::ValuesIn(kInstances),
                         [](const testing::TestParamInfo<Instance>& info) {
                             return info.param.name;
                         });

// A budget far below what the instance needs ends the computation with 0, and the next call
// computes normally: the interruption does not stick.
TEST(SolutionStructure, TimeLimitFailsAndLeavesLaterCallsWorking) {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    if (!read_instance("h06_nmz_2equations", A, b, flag)) {
        GTEST_SKIP() << "no instance h06_nmz_2equations in " << BRENVIK_BENCHMARKS_DIR;
    }
    for (const StructureAlgorithm algorithm :
         {StructureAlgorithm::none, StructureAlgorithm::dual}) {
        const Result late = structure(A, b, flag, algorithm, 0.05);
        EXPECT_EQ(late.status, 0);
        EXPECT_EQ(late.hilbert, Rows{});
        EXPECT_EQ(late.algorithm, StructureAlgorithm::none);
        EXPECT_EQ(late.output.out, "");
        EXPECT_EQ(late.output.err, "");
        const Result next = structure(mat({{2, -3}}), vec({0}), 0, algorithm, 10);
        EXPECT_EQ(next.status, 1);
        EXPECT_EQ(next.hilbert, (Rows{{3, 2}}));
    }
}

// A token abandoned before the call ends it at once with 0; a call given another token
// computes: abandonment belongs to the caller that holds the token.
TEST(SolutionStructure, AbandonedTokenEndsOnlyItsOwnCalls) {
    StructureAbandon abandoned;
    abandoned.abandon();
    SolutionStructure s;
    EXPECT_EQ(solution_structure(mat({{2, -3}}), vec({0}), 0, 1, 10, abandoned, s), 0);
    EXPECT_EQ(support::entries(s.hilbert), Rows{});
    EXPECT_EQ(s.algorithm, StructureAlgorithm::none);
    const StructureAbandon kept;
    EXPECT_EQ(solution_structure(mat({{2, -3}}), vec({0}), 0, 1, 10, kept, s), 1);
    EXPECT_EQ(support::entries(s.hilbert), (Rows{{3, 2}}));
}

// Two solves at once, as a library caller may run them: abandoning the one whose structure
// takes hours (6x6 magic squares, without a time limit) ends it with 0, while the other gets
// its structure, both during that solve and after its abandonment.
TEST(SolutionStructure, AbandoningOneOfTwoSolvesLeavesTheOther) {
    _4ti2_::VectorArray slow_a;
    _4ti2_::Vector slow_b;
    int slow_flag = 0;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    int flag = 0;
    if (!read_instance("h09_nmz_magic66", slow_a, slow_b, slow_flag) ||
        !read_instance("h04_4ti2_magic44", a, b, flag)) {
        GTEST_SKIP() << "no instances h09_nmz_magic66, h04_4ti2_magic44 in "
                     << BRENVIK_BENCHMARKS_DIR;
    }
    StructureAbandon slow_token;
    SolutionStructure slow_s;
    int slow_status = -1;
    std::thread slow([&] {
        slow_status = solution_structure(slow_a, slow_b, slow_flag, 1, 0, slow_token, slow_s);
    });
    const StructureAbandon token;
    SolutionStructure s;
    EXPECT_EQ(solution_structure(a, b, flag, 1, 0, token, s), 1);
    EXPECT_EQ(s.hilbert.get_number(), 20);
    slow_token.abandon();
    slow.join();
    EXPECT_EQ(slow_status, 0);
    EXPECT_EQ(slow_s.hilbert.get_number(), 0);
    EXPECT_EQ(slow_s.algorithm, StructureAlgorithm::none);
    EXPECT_EQ(solution_structure(a, b, flag, 1, 0, token, s), 1);
    EXPECT_EQ(s.hilbert.get_number(), 20);
}

// On one worker the race's search runs in a thread of its own; GLPK, which 4ti2 calls there,
// keeps its terminal setting per thread, and its messages must not reach standard output.
TEST(StructureRace, OneWorkerWritesNothingOnStandardOutput) {
    support::silence_4ti2();
    std::istringstream text(
        "0 -1 1 2 3 1 2 2 0 2 = 21, 2 -3 0 0 2 2 2 3 1 0 = 16, 0 2 -3 0 3 -2 -2 0 -3 2 = 4.");
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    ASSERT_EQ(read_long_equations(text, A, b, flag), 1);
    SearchOptions options;
    options.workers = 1;
    std::list<_4ti2_::Vector> solutions;
    SearchStatus status = SearchStatus::Stopped;
    const support::Captured c = support::capture([&] {
        status =
            race_with_structure(A, b, flag, 1, StructureSeconds{2, 2}, true, options, solutions);
        std::fflush(stdout);
    });
    EXPECT_EQ(status, SearchStatus::Solved);
    EXPECT_FALSE(solutions.empty());
    EXPECT_EQ(c.out, "");
}

}  // namespace

namespace {

struct BoundCase {
    std::string name;
    _4ti2_::VectorArray a;
    bool bounded;
};

void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class RowsBound : public testing::TestWithParam<BoundCase> {};

// A row of one sign, either sign, bounds the unknowns of its nonzero coefficients.
TEST_P(RowsBound, EveryUnknown) {
    EXPECT_EQ(rows_bound_every_unknown(GetParam().a), GetParam().bounded);
}

const BoundCase kBounds[] = {
    {"Nonnegative", mat({{1, 2, 0}, {0, 0, 3}}), true},
    {"Nonpositive", mat({{-191774790, 0, -743829, 0}, {0, -179502174, 0, -2}}), true},
    {"MixedSigns", mat({{1, -1}}), false},
    {"ZeroColumn", mat({{2, 2, 3, 0}}), false},
    {"OneSignMissesAColumn", mat({{-1, -1, 0}, {1, -1, 1}}), false},
};

INSTANTIATE_TEST_SUITE_P(Systems, RowsBound, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return info.param.name;
                         });

}  // namespace
