#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "inpout.h"
#include "structure/structure_check.h"
#include "structure/structure_process.h"
#include "structure_helper.h"

namespace {

using Rows = std::vector<std::vector<long>>;

_4ti2_::VectorArray rows_of(const Rows& rows, int n) {
    _4ti2_::VectorArray a(static_cast<_4ti2_::Size>(rows.size()), n, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows[i].size() && static_cast<int>(j) < n; ++j) {
            a[static_cast<_4ti2_::Index>(i)][static_cast<_4ti2_::Index>(j)] = rows[i][j];
        }
    }
    return a;
}

// A system read from its text.
struct System {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
};

System read(const char* text) {
    std::istringstream in(text);
    System s;
    EXPECT_EQ(read_long_equations(in, s.A, s.b, s.flag), 1) << text;
    return s;
}

// The structure's computation of the system through a helper program that runs the shell
// script `body` (after reading its input), then this build's helper again.
HelperOutcome through_helper(const System& system, const std::string& body,
                             SolutionStructure& answered, double seconds = 30) {
    char dir[] = "/tmp/brenvik_helper_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        ADD_FAILURE() << "mkdtemp";
        return HelperOutcome::failed;
    }
    const std::string path = std::string(dir) + "/helper";
    {
        std::ofstream script(path);
        script << "#!/bin/sh\ncat > /dev/null\n" << body;
    }
    EXPECT_EQ(chmod(path.c_str(), 0700), 0);
    set_structure_helper(path);
    const StructureAbandon kept;
    const HelperOutcome outcome = run_structure_helper(
        system.A, system.b, system.flag, StructureAlgorithm::dual, 1, seconds, kept, answered);
    support::choose_structure_helper();
    std::remove(path.c_str());
    rmdir(dir);
    return outcome;
}

struct Faulty {
    const char* name;
    const char* system;
    Rows hilbert;
    Rows minimal;
    bool sound;
};

std::ostream& operator<<(std::ostream& out, const Faulty& f) {
    return out << f.name;
}

// x + y = z: H = {(1 0 1), (0 1 1)}; x - y = 1: H = {(1 1)}, M = {(1 0)}; x + 2y = 4: H = {},
// M = {(0 2), (2 1), (4 0)}. Each faulty answer is a right one with one fault.
const Faulty kCases[] = {
    {"Right", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}}, {}, true},
    {"RightInhomogeneous", "1 -1 = 1.", {{1, 1}}, {{1, 0}}, true},
    {"RightMinimalOnly", "1 2 = 4.", {}, {{0, 2}, {2, 1}, {4, 0}}, true},
    {"NotASolution", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {}, false},
    {"Negative", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}, {-1, 0, -1}}, {}, false},
    {"Zero", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}, {0, 0, 0}}, {}, false},
    {"Reducible", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}, {1, 1, 2}}, {}, false},
    {"ReducibleByAHeavierOne",
     "1 1 -1 = 0.",
     {{1, 0, 1}, {0, 1, 1}, {2, 0, 2}, {3, 0, 3}},
     {},
     false},
    {"Repeated", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}, {0, 1, 1}}, {}, false},
    {"MinimalInAHomogeneousSystem", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}}, {{1, 0, 1}}, false},
    {"MinimalNotASolution", "1 -1 = 1.", {{1, 1}}, {{1, 0}, {0, 0}}, false},
    {"MinimalNegative", "1 -1 = 1.", {{1, 1}}, {{0, -1}}, false},
    {"MinimalReducibleByHilbert", "1 -1 = 1.", {{1, 1}}, {{1, 0}, {2, 1}}, false},
    {"MinimalReducibleByMinimal", "1 -1 = 1.", {{1, 1}}, {{1, 0}, {3, 2}}, false},
    {"MinimalRepeated", "1 2 = 4.", {}, {{0, 2}, {2, 1}, {2, 1}, {4, 0}}, false},
    // x - z = 0 with y on a zero column: e_2 is in every Hilbert basis.
    {"ZeroColumn", "1 0 -1 = 0.", {{0, 1, 0}, {1, 0, 1}}, {}, true},
    {"ZeroColumnUnitMissing", "1 0 -1 = 0.", {{1, 0, 1}}, {}, false},
    // 2x - 4y = 2: columns negatively proportional, (2 1) in every Hilbert basis.
    {"ProportionalColumns", "2 -4 = 2.", {{2, 1}}, {{1, 0}}, true},
    {"ProportionalColumnsPairMissing", "2 -4 = 2.", {}, {{1, 0}}, false},
    {"ProportionalColumnsEmpty", "2 -3 = 0.", {}, {}, false},
};

class StructureCheck : public ::testing::TestWithParam<Faulty> {};

// The check itself, and the helper's answer through it: a faulty answer is dropped.
TEST_P(StructureCheck, BelievesOnlySoundStructures) {
    const Faulty& f = GetParam();
    const System system = read(f.system);
    const int n = system.A.get_size();
    SolutionStructure s;
    s.hilbert = rows_of(f.hilbert, n);
    s.minimal = rows_of(f.minimal, n);
    const std::string fault = structure_fault(system.A, system.b, system.flag, s);
    EXPECT_EQ(fault.empty(), f.sound) << fault;

    // A helper program that answers these rows whatever it is asked.
    std::ostringstream body;
    body << "printf 'brenvik-structure 1\\nstructure dual\\n" << f.hilbert.size();
    for (const auto& row : f.hilbert) {
        for (const long e : row) {
            body << ' ' << e;
        }
    }
    body << "\\n" << f.minimal.size();
    for (const auto& row : f.minimal) {
        for (const long e : row) {
            body << ' ' << e;
        }
    }
    body << "\\nend\\n'\n";
    SolutionStructure answered;
    const HelperOutcome outcome = through_helper(system, body.str(), answered);
    EXPECT_EQ(outcome, f.sound ? HelperOutcome::done : HelperOutcome::failed);
    EXPECT_EQ(answered.hilbert.get_number(), f.sound ? static_cast<int>(f.hilbert.size()) : 0);
    EXPECT_EQ(answered.minimal.get_number(), f.sound ? static_cast<int>(f.minimal.size()) : 0);
}

// A helper that closes its output after a right answer but does not exit is not waited for
// (without the grace this test would wait an hour): it is killed after a moment, and its
// answer is dropped.
TEST(StructureHelper, OneThatStaysAfterItsAnswerIsNotWaitedFor) {
    SolutionStructure answered;
    EXPECT_EQ(through_helper(
                  read("1 1 -1 = 0."),
                  "printf 'brenvik-structure 1\\nstructure dual\\n2 0 1 1 1 0 1\\n0\\nend\\n'\n"
                  "exec > /dev/null\nexec sleep 3600\n",
                  answered),
              HelperOutcome::failed);
    EXPECT_EQ(answered.hilbert.get_number(), 0);
}

// A helper that answers nothing and never exits is killed at the end of its allowance; one
// that keeps its output open after a right answer too, whose answer is dropped.
TEST(StructureHelper, OneThatNeverEndsIsKilledAtItsDeadline) {
    for (const char* body : {"exec sleep 3600\n",
                             "printf 'brenvik-structure 1\\nstructure dual\\n2 0 1 1 1 0 1\\n0"
                             "\\nend\\n'\nexec sleep 3600\n"}) {
        SolutionStructure answered;
        EXPECT_EQ(through_helper(read("1 1 -1 = 0."), body, answered, 0.2),
                  HelperOutcome::interrupted)
            << body;
        EXPECT_EQ(answered.hilbert.get_number(), 0);
    }
}

// A helper that writes without end is killed once its output passes the limit.
TEST(StructureHelper, OneThatWritesWithoutEndIsStopped) {
    set_structure_output_limit(std::size_t{1} << 20);
    SolutionStructure answered;
    const HelperOutcome outcome =
        through_helper(read("1 1 -1 = 0."),
                       "printf 'brenvik-structure 1\\nstructure dual\\n'\nexec yes 1\n", answered);
    set_structure_output_limit(0);
    EXPECT_EQ(outcome, HelperOutcome::failed);
    EXPECT_EQ(answered.hilbert.get_number(), 0);
}

struct Generation {
    const char* name;
    const char* system;
    Rows hilbert;
    Rows minimal;
    std::vector<long> x;
    long steps;
    Generated expected;
};

std::ostream& operator<<(std::ostream& out, const Generation& g) {
    return out << g.name;
}

// x + y = z: H = {(1 0 1), (0 1 1)}; x - y = 1: H = {(1 1)}, M = {(1 0)}.
const Generation kGenerations[] = {
    {"Sum", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}}, {}, {2, 3, 5}, 1000, Generated::yes},
    {"Element", "1 1 -1 = 0.", {{1, 0, 1}, {0, 1, 1}}, {}, {0, 1, 1}, 1000, Generated::yes},
    {"ElementMissing", "1 1 -1 = 0.", {{1, 0, 1}}, {}, {2, 3, 5}, 1000, Generated::no},
    {"EmptyBasis", "1 1 -1 = 0.", {}, {}, {1, 0, 1}, 1000, Generated::no},
    {"NotASolution",
     "1 1 -1 = 0.",
     {{1, 0, 1}, {0, 1, 1}},
     {},
     {1, 1, 1},
     1000,
     Generated::not_a_solution},
    {"ZeroIsNoneInAHomogeneousSystem",
     "1 1 -1 = 0.",
     {{1, 0, 1}},
     {},
     {0, 0, 0},
     1000,
     Generated::not_a_solution},
    {"BudgetSpent", "1 1 -1 = 0.", {{1, 0, 1}}, {}, {60, 40, 100}, 5, Generated::unknown},
    {"MinimalPlusSum", "1 -1 = 1.", {{1, 1}}, {{1, 0}}, {4, 3}, 1000, Generated::yes},
    {"Minimal", "1 -1 = 1.", {{1, 1}}, {{1, 0}}, {1, 0}, 1000, Generated::yes},
    {"MinimalMissing", "1 -1 = 1.", {{1, 1}}, {}, {4, 3}, 1000, Generated::no},
    {"HilbertMissing", "1 -1 = 1.", {}, {{1, 0}}, {4, 3}, 1000, Generated::no},
    // 2x + 3y - z = 7: (3 2 5) = (2 1 0) + (1 0 2) + (0 1 3), after three other minimal ones;
    // (2 1 0) is a sum of none but itself.
    {"SeveralMinimal",
     "2 3 -1 = 7.",
     {{0, 1, 3}, {1, 0, 2}},
     {{0, 3, 2}, {1, 2, 1}, {4, 0, 1}, {2, 1, 0}},
     {3, 2, 5},
     1000,
     Generated::yes},
    {"SeveralMinimalOneMissing",
     "2 3 -1 = 7.",
     {{0, 1, 3}, {1, 0, 2}},
     {{0, 3, 2}, {1, 2, 1}, {4, 0, 1}},
     {2, 1, 0},
     1000,
     Generated::no},
};

class StructureGeneration : public ::testing::TestWithParam<Generation> {};

TEST_P(StructureGeneration, FindsTheSumOrShowsThereIsNone) {
    const Generation& g = GetParam();
    const System system = read(g.system);
    const int n = system.A.get_size();
    SolutionStructure s;
    s.hilbert = rows_of(g.hilbert, n);
    s.minimal = rows_of(g.minimal, n);
    _4ti2_::Vector x(n, 0);
    for (int j = 0; j < n; ++j) {
        x[j] = g.x[static_cast<std::size_t>(j)];
    }
    EXPECT_EQ(generated_by(system.A, system.b, system.flag, s, x, g.steps), g.expected);
    const std::string fault = structure_misses(system.A, system.b, system.flag, s, {x}, g.steps);
    EXPECT_EQ(fault.empty(), g.expected != Generated::no) << fault;
}

INSTANTIATE_TEST_SUITE_P(Solutions, StructureGeneration, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) {
                             return std::string(info.param.name);
                         });

struct Protocol {
    const char* name;
    const char* first_line;
    bool taken;
};

std::ostream& operator<<(std::ostream& out, const Protocol& p) {
    return out << p.name;
}

const Protocol kProtocols[] = {
    {"ThisOne", "brenvik-structure 1", true},
    {"AnotherVersion", "brenvik-structure 2", false},
    {"TrailingBlank", "brenvik-structure 1 ", false},
    {"AnotherProgram", "normaliz 1", false},
    {"None", "", false},
};

class StructureProtocol : public ::testing::TestWithParam<Protocol> {};

// A right answer is taken only after this protocol's version line.
TEST_P(StructureProtocol, TakesOnlyItsOwnVersion) {
    const Protocol& p = GetParam();
    std::string body = "printf '";
    if (*p.first_line != '\0') {
        body += std::string(p.first_line) + "\\n";
    }
    body += "structure dual\\n2 0 1 1 1 0 1\\n0\\nend\\n'\n";
    SolutionStructure answered;
    EXPECT_EQ(through_helper(read("1 1 -1 = 0."), body, answered),
              p.taken ? HelperOutcome::done : HelperOutcome::failed);
    EXPECT_EQ(answered.hilbert.get_number(), p.taken ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(VersionLines, StructureProtocol, ::testing::ValuesIn(kProtocols),
                         [](const ::testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Answers, StructureCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Faulty>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
