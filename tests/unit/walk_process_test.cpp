/*
 * Checks both ends of handing a system to an outside program: whether the text that comes back is
 * believed, and how the program itself is started, read and ended. Equation text goes through read
 * into a System, which then feeds either walk_answer_fault, beside literal answer bytes, or a
 * WalkProcess that runs a small shell script. Tests that look at exited_well or bytes first poll
 * wait through ended_within until it reports the end.
 */
#include "solve/walk_process.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "inpout.h"

namespace {

struct System {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
};

// Equations are separated by commas and the last ends in a period. A parse failure is recorded
// with EXPECT, since ASSERT needs a function returning void, so the caller still gets s and
// carries on.
System read(const std::string& text) {
    std::istringstream in(text);
    System s;
    EXPECT_EQ(read_long_equations(in, s.A, s.b, s.flag), 1) << text;
    return s;
}

// An answer as the walk's process may write it, and whether it is believed.
struct AnswerCase {
    const char* name;
    const char* system;
    const char* bytes;
    const char* fault;  // "" where believed
    // This and solutions are compared only where fault is ""; the zeros in the other rows are
    // fillers.
    std::uint64_t hsize;
    std::size_t solutions;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

class WalkAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(WalkAnswer, BelievedOnlyWhenItHolds) {
    const AnswerCase& c = GetParam();
    const System s = read(c.system);
    // Starts at a value no case expects, so a believed answer passes only if the call really
    // writes hsize.
    std::uint64_t hsize = 99;
    std::list<_4ti2_::Vector> solutions;
    bool too_large = false;
    const std::string fault =
        walk_answer_fault(s.A, s.b, s.flag, c.bytes, hsize, solutions, too_large, 1000);
    EXPECT_EQ(fault, c.fault);
    if (fault.empty()) {
        EXPECT_EQ(hsize, c.hsize);
        EXPECT_EQ(solutions.size(), c.solutions);
    } else {
        // A fault must leave no partial result: in Repeated the first line is good by itself, yet
        // the list has to come back empty.
        EXPECT_TRUE(solutions.empty());
    }
}

// For example 2*2 + 3*1 - 0 = 7 and 2*0 + 3*3 - 2 = 7.
constexpr const char kMixed[] = "2 3 -1 = 7.";  // minimal: 2 1 0, 0 3 2, 5 0 3, ...

// Each rejected answer breaks one rule. In AboveAnother, 4 0 2 does solve the system (4 + 0 - 4 =
// 0) but is twice 2 0 1, so it is not minimal. NotASolution gives 1 + 0 - 2 = -1. NoSolution is
// believed with no bytes at all, because 2x + 2y is even and cannot be 3. The two Hsize lines in
// HsizeLinesFirst give an hsize of 2.
INSTANTIATE_TEST_SUITE_P(
    Answers, WalkAnswer,
    testing::Values(
        AnswerCase{"Minimal", "1 1 -2 = 0.", " 2  0  1 \n 1  1  1 \n 0  2  1 \n", "", 0, 3},
        AnswerCase{"HsizeLinesFirst", kMixed, "Hsize 1\nHsize 1\n 2  1  0 \n 0  3  2 \n", "", 2, 2},
        AnswerCase{"NoSolution", "2 2 = 3.", "", "", 0, 0},
        AnswerCase{"Negative", "1 1 -2 = 0.", " 3 -1  1 \n",
                   "una solucion con una entrada negativa", 0, 0},
        AnswerCase{"NotASolution", "1 1 -2 = 0.", " 1  0  1 \n",
                   "un vector que no resuelve el sistema", 0, 0},
        AnswerCase{"Zero", "1 1 -2 = 0.", " 0  0  0 \n", "la solucion nula", 0, 0},
        AnswerCase{"Repeated", "1 1 -2 = 0.", " 1  1  1 \n 1  1  1 \n", "una solucion repetida", 0,
                   0},
        AnswerCase{"AboveAnother", "1 1 -2 = 0.", " 2  0  1 \n 4  0  2 \n",
                   "una solucion que no es minima", 0, 0},
        AnswerCase{"ShortLine", "1 1 -2 = 0.", " 2  0 \n",
                   "una linea que no es una solucion de 3 entradas", 0, 0},
        AnswerCase{"LongLine", "1 1 -2 = 0.", " 2  0  1  0 \n", "una linea de mas de 3 entradas", 0,
                   0},
        AnswerCase{"NotANumber", "1 1 -2 = 0.", " 2  x  1 \n",
                   "una linea que no es una solucion de 3 entradas", 0, 0},
        AnswerCase{"Unterminated", "1 1 -2 = 0.", " 2  0  1 \n 1  1  1 ", "una linea sin terminar",
                   0, 0},
        AnswerCase{"HsizeAfterSolutions", kMixed, " 2  1  0 \nHsize 1\n",
                   "una linea Hsize tras las soluciones", 0, 0}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

#if !defined(_4ti2_GMP_)
// Both entries are 2 to the 64th, one more than an unsigned 64-bit integer holds. Being equal they
// satisfy 1 -1 = 0, so the range is the one thing to complain of. GMP builds have unbounded
// integers and leave this test out.
TEST(WalkAnswer, EntryBeyondTheBuildsIntegers) {
    const System s = read("1 -1 = 0.");
    std::uint64_t hsize = 0;
    std::list<_4ti2_::Vector> solutions;
    bool too_large = false;
    EXPECT_EQ(walk_answer_fault(s.A, s.b, s.flag, "18446744073709551616 18446744073709551616\n",
                                hsize, solutions, too_large, 1000),
              "una entrada fuera del rango de los enteros");
    EXPECT_TRUE(too_large);
}
#endif

// The pairs of solutions are compared within the budget only: the fault past it is not seen.
TEST(WalkAnswer, PairsComparedWithinTheBudget) {
    const System s = read("1 1 -2 = 0.");
    // All four vectors solve the system, and the one comparable pair is 2 0 1 with 4 0 2. Four
    // vectors make six pairs, so a budget of 100 reaches it while 3 runs out first.
    const std::string bytes = " 1  1  1 \n 2  0  1 \n 0  2  1 \n 4  0  2 \n";
    std::uint64_t hsize = 0;
    std::list<_4ti2_::Vector> solutions;
    bool too_large = false;
    EXPECT_EQ(walk_answer_fault(s.A, s.b, s.flag, bytes, hsize, solutions, too_large, 100),
              "una solucion que no es minima");
    solutions.clear();
    EXPECT_EQ(walk_answer_fault(s.A, s.b, s.flag, bytes, hsize, solutions, too_large, 3), "");
}

// The walk's program: a shell script of `body` in a fresh folder.
std::string script(const std::string& body) {
    char dir[] = "/tmp/brenvik_walk_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        ADD_FAILURE() << "mkdtemp";
        return "";
    }
    const std::string path = std::string(dir) + "/walk";
    {
        // The inner block closes the stream before the path is returned: the text is then flushed,
        // and the system does not refuse to execute a file still open for writing.
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body;
    }
    chmod(path.c_str(), 0700);
    return path;
}

// Waits for the program's end within `seconds`; false if it has not ended by then.
bool ended_within(WalkProcess& walk, double seconds, std::size_t limit = 1 << 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (walk.wait(10, limit)) {
            return true;
        }
    }
    return false;
}

struct ProgramCase {
    const char* name;
    const char* body;
    bool well;
    const char* bytes;
};

std::ostream& operator<<(std::ostream& out, const ProgramCase& c) {
    return out << c.name;
}

class WalkProgram : public testing::TestWithParam<ProgramCase> {};

// The system reaches the program as equation text; its output, its status and how it ends.
TEST_P(WalkProgram, EndsAsItBehaves) {
    const ProgramCase& c = GetParam();
    const System s = read("2 3 -1 = 7, 1 0 4 = 0.");
    const std::string path = script(c.body);
    WalkProcess walk(path, s.A, s.b);
    ASSERT_TRUE(walk.started());
    ASSERT_TRUE(ended_within(walk, 20));
    EXPECT_EQ(walk.exited_well(), c.well);
    EXPECT_EQ(walk.bytes(), c.bytes);
}

// EchoesTheSystem shows the text sent to the program: one equation per line, commas between, a
// period at the end. FailingStatus keeps its output although status 3 makes it a bad end.
// LivesOnAfterClosing closes its output and sleeps for 60 seconds, so it passes the 20-second wait
// only if closed output without an exit is cut short and counted as a bad end.
INSTANTIATE_TEST_SUITE_P(
    Programs, WalkProgram,
    testing::Values(
        ProgramCase{"EchoesTheSystem", "cat\n", true, "2 3 -1 = 7,\n1 0 4 = 0.\n"},
        ProgramCase{"FailingStatus", "cat > /dev/null\necho ' 1  0 '\nexit 3\n", false, " 1  0 \n"},
        ProgramCase{"LivesOnAfterClosing", "cat > /dev/null\necho ' 1  0 '\nexec >&-\nsleep 60\n",
                    false, " 1  0 \n"},
        ProgramCase{"KilledBySignal", "kill -9 $$\n", false, ""}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// The program is told whose walk it is, and to walk without the structure.
TEST(WalkProgram, NamesThisProcessAsItsParent) {
    const System s = read("1 1 = 1.");
    WalkProcess walk(script("cat > /dev/null\necho \"$BRENVIK_WALK_PARENT $BRENVIK_STRUCTURE\"\n"),
                     s.A, s.b);
    ASSERT_TRUE(ended_within(walk, 20));
    EXPECT_EQ(walk.bytes(), std::to_string(getpid()) + " none\n");
}

TEST(WalkProgram, EndlessOutputIsCutAtTheLimit) {
    const System s = read("1 1 = 1.");
    WalkProcess walk(script("yes 1\n"), s.A, s.b);
    ASSERT_TRUE(ended_within(walk, 20, 1 << 16));
    EXPECT_FALSE(walk.exited_well());
    // The size is greater than the limit, not equal to it: what was read past 65536 bytes is kept,
    // so callers must not take the limit as a cap on bytes.
    EXPECT_GT(walk.bytes().size(), std::size_t{1} << 16);
}

// Its owner's end kills it: this test would wait for the minute otherwise.
TEST(WalkProgram, AHangingOneEndsWithItsOwner) {
    const System s = read("1 1 = 1.");
    WalkProcess walk(script("sleep 60\n"), s.A, s.b);
    ASSERT_TRUE(walk.started());
    // False means still running, so the child is alive when walk goes out of scope and its
    // destructor has to deal with it.
    EXPECT_FALSE(walk.wait(10, 1 << 16));
}

TEST(WalkProgram, AMissingOneDoesNotStart) {
    const System s = read("1 1 = 1.");
    WalkProcess walk("/nonexistent/brenvik", s.A, s.b);
    if (walk.started()) {
        // posix_spawn may report the failed exec as the child's exit status 127.
        ASSERT_TRUE(ended_within(walk, 20));
        EXPECT_FALSE(walk.exited_well());
    }
}

}  // namespace
