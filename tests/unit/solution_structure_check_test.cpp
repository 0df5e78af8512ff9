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
                             SolutionStructure& answered) {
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
        system.A, system.b, system.flag, StructureAlgorithm::dual, 1, 30, kept, answered);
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

INSTANTIATE_TEST_SUITE_P(Answers, StructureCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Faulty>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
