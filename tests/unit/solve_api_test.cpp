// The library call on standard types: the command line's answers, its failures as statuses, and
// nothing on the standard streams.

#include "api/solve_api.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glpk.h>
#include <iostream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "groebner/Globals.h"

#include "random_systems.h"
#include "scratch_directory.h"
#include "structure_helper.h"
#include "support.h"

namespace {

using brenvik_api::Options;
using brenvik_api::Result;
using brenvik_api::Row;
using brenvik_api::Rows;
using brenvik_api::Status;

// Dynamic initialisation of this constant makes the call before main starts the tests. Its value
// is not read again here; what matters is the choice made by the call.
const bool kHelperChosen = support::choose_structure_helper();

// Reads the whole file unchanged, in binary mode. A file that cannot be opened gives an empty
// string rather than an error, so a caller that depends on the contents has to notice that itself.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    // Inserting the buffer of an empty or unopened file sets the fail bit of s, yet str() still
    // returns the empty string, so no separate test is needed.
    s << in.rdbuf();
    return s.str();
}

std::string read_file(const std::string& path) {
    return slurp(path);
}

// The command line's answer on a system's text: its solutions and "Hsize 1" lines, read back
// from its standard output, and its exit status and standard error.
struct CommandAnswer {
    Rows solutions;
    // Counts the output lines that are exactly "Hsize 1"; they are kept out of the solutions.
    std::uint64_t hsize = 0;
    // Stays -1 until the command has run, then holds its exit code, or 128 plus the signal number.
    int status = -1;
    std::string err;
};

// Writes the text to in.eq, runs the program through the shell with its three standard streams on
// files in dir, and parses those files afterwards. The file names are fixed, so successive calls
// may share a directory, each overwriting the files of the last, but simultaneous calls may not.
CommandAnswer run_command(const std::filesystem::path& dir, const std::string& text) {
    const std::filesystem::path in = dir / "in.eq";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. A named stream would still be open, perhaps with unwritten text, when the command
    // below reads it.
    std::ofstream(in) << text;
    const std::string command = std::string("'") + BRENVIK_BINARY + "' < '" + in.string() +
                                "' > '" + (dir / "out").string() + "' 2> '" +
                                (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    CommandAnswer a;
    // Follows the shell's convention for a death by signal: signal 11 becomes 139. A crash
    // therefore cannot pass for exit status 0, the value that expect_command_answer demands.
    a.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    a.err = slurp(dir / "err");
    std::istringstream out(slurp(dir / "out"));
    std::string line;
    while (std::getline(out, line)) {
        // The match is on the entire line. Whatever else the program prints goes on to be parsed
        // as a solution row, so unexpected output shows up as a difference in the solutions.
        if (line == "Hsize 1") {
            ++a.hsize;
            continue;
        }
        std::istringstream entries(line);
        Row row;
        std::int64_t v = 0;
        // Extraction stops at the end of the line or at the first thing that is not an integer: "0
        // 3 2" gives {0, 3, 2}, and a line without a leading integer gives an empty row, which is
        // still recorded.
        while (entries >> v) {
            row.push_back(v);
        }
        a.solutions.push_back(row);
    }
    return a;
}

// Copies row by row through iterators, because vectors of different element types do not convert
// into one another, even where long long and std::int64_t have the same width.
Rows to_rows(const std::vector<std::vector<long long>>& a) {
    Rows rows;
    for (const std::vector<long long>& r : a) {
        rows.emplace_back(r.begin(), r.end());
    }
    return rows;
}

Row to_row(const std::vector<long long>& b) {
    return Row(b.begin(), b.end());
}

// A system read by the command line's reader, as rows.
struct RowSystem {
    Rows A;
    // One entry per row of A when it comes from from_text, so a homogeneous system has zeros here
    // and not an empty row.
    Row b;
};

// Parses with the same reader as the command line and copies the matrix and right-hand side out of
// 4ti2's types, so a test can give one text to both the library call and the program.
RowSystem from_text(const std::string& text) {
    const support::ReadSystem r = support::read_system(text);
    RowSystem s;
    for (_4ti2_::Index i = 0; i < r.A.get_number(); ++i) {
        Row row;
        for (_4ti2_::Index j = 0; j < r.A.get_size(); ++j) {
            row.push_back(r.A[i][j]);
        }
        s.A.push_back(row);
        s.b.push_back(r.b[i]);
    }
    return s;
}

Options with_hsize(int threads) {
    Options o;
    o.threads = threads;
    o.with_hsize = true;
    return o;
}

// The call's answer against the command line's on `text`: the same rows in the same order, the
// same count of "Hsize 1" lines, solved exactly when the command line prints a solution.
void expect_command_answer(const std::filesystem::path& dir, const std::string& text,
                           const Result& r) {
    // The program runs on the text while r was computed from rows, so the caller must make sure
    // that both describe the same system.
    const CommandAnswer expected = run_command(dir, text);
    // A failed ASSERT here leaves this helper but not the test that called it, so a loop over
    // seeds goes on to its next system. The text is part of the message so that the failing system
    // can be run again by hand.
    ASSERT_EQ(expected.status, 0) << text << expected.err;
    ASSERT_TRUE(r.status == Status::solved || r.status == Status::no_solution)
        << text << brenvik_api::status_name(r.status) << ": " << r.message;
    // Neither side is sorted first: the order of the rows is part of what has to agree.
    EXPECT_EQ(r.solutions, expected.solutions) << text;
    EXPECT_EQ(r.hsize, expected.hsize) << text;
    if (r.status == Status::no_solution) {
        EXPECT_TRUE(expected.solutions.empty() && expected.hsize == 0) << text;
        EXPECT_TRUE(r.message.empty());
    }
}

TEST(SolveApi, BundledExampleAsTheCommandLine) {
    const support::ScratchDirectory scratch("brenvik-api");
    ASSERT_FALSE(scratch.path().empty());
    const std::string text = read_file(BRENVIK_EXAMPLE);
    const RowSystem s = from_text(text);
    const Result r = brenvik_api::solve(s.A, s.b, with_hsize(0));
    ASSERT_EQ(r.status, Status::solved) << r.message;
    // The expected rows are written out, so this check does not depend on the program. An error
    // shared by the library and the command line would pass the comparison below but not this one.
    EXPECT_EQ(r.solutions, (Rows{{0, 3, 2}, {4, 0, 1}}));
    expect_command_answer(scratch.path(), text, r);
}

// Seeded systems of each profile, homogeneous and inhomogeneous.
class CommandLineAnswers : public testing::TestWithParam<support::ProfileCase> {};

TEST_P(CommandLineAnswers, AreTheCallsAnswers) {
    const support::ScratchDirectory scratch("brenvik-api");
    ASSERT_FALSE(scratch.path().empty());
    const support::ProfileCase& c = GetParam();
    const auto count = static_cast<unsigned>(support::profile_count(c, "BRENVIK_AUDIT_SYSTEMS"));
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const support::System s = support::profile_system(c.profile, seed);
        // A homogeneous system goes without its right-hand side every other seed.
        const Row b = support::homogeneous(s) && seed % 2 == 0 ? Row{} : to_row(s.b);
        // The thread count runs through 1, 2 and 3 with the seed, and the right-hand side above
        // depends on its parity, so six consecutive seeds pair each thread count with both
        // parities. Seed 910000 leaves remainder 1 and runs on two threads.
        const Result r = brenvik_api::solve(to_rows(s.a), b, with_hsize(1 + seed % 3));
        expect_command_answer(scratch.path(), support::equation_text(s), r);
    }
}

std::string profile_name(const testing::TestParamInfo<support::ProfileCase>& info) {
    return info.param.name;
}

// The first seeds are 10,000 apart, so the ranges of two profiles stay disjoint as long as no
// profile runs more than 10,000 systems.
INSTANTIATE_TEST_SUITE_P(
    Profiles, CommandLineAnswers,
    testing::Values(
        support::ProfileCase{"Small", support::Profile::Small, 910000, 40},
        support::ProfileCase{"Sparse", support::Profile::Sparse, 920000, 20},
        support::ProfileCase{"Wide", support::Profile::Wide, 930000, 15},
        support::ProfileCase{"Homogeneous", support::Profile::Homogeneous, 940000, 30},
        support::ProfileCase{"NegativeRight", support::Profile::NegativeRight, 950000, 20},
        support::ProfileCase{"ColumnMultiple", support::Profile::ColumnMultiple, 960000, 20},
        support::ProfileCase{"Broad", support::Profile::Broad, 970000, 6}),
    profile_name);

// One thread and three give the same rows and lines, on systems long enough for the workers
// to start.
struct ThreadCase {
    const char* name;
    std::string text;
};

// googletest finds this overload by argument-dependent lookup and shows the short name in its
// messages, in place of a dump of the object.
void PrintTo(const ThreadCase& c, std::ostream* os) {
    *os << c.name;
}

class Threads : public testing::TestWithParam<ThreadCase> {};

// The one-thread answer is the reference and no expected rows are written down, so this proves
// agreement between thread counts, not correctness.
TEST_P(Threads, OneAndThreeGiveTheSameAnswer) {
    const RowSystem s = from_text(GetParam().text);
    const Result one = brenvik_api::solve(s.A, s.b, with_hsize(1));
    const Result three = brenvik_api::solve(s.A, s.b, with_hsize(3));
    ASSERT_EQ(one.status, Status::solved) << one.message;
    EXPECT_EQ(three.status, Status::solved) << three.message;
    // Two empty answers would compare equal, so the reference has to contain something for the
    // comparison below to mean anything.
    EXPECT_FALSE(one.solutions.empty());
    EXPECT_EQ(one.solutions, three.solutions);
    EXPECT_EQ(one.hsize, three.hsize);
}

// These texts are built while googletest registers the cases, before a test body runs, so the
// files are read even if a filter leaves these tests out.
INSTANTIATE_TEST_SUITE_P(
    Systems, Threads,
    testing::Values(
        ThreadCase{"TwoEquations",
                   read_file(BRENVIK_BENCHMARKS_DIR "/h06_nmz_2equations/system.eq")},
        ThreadCase{"Magic33", read_file(BRENVIK_BENCHMARKS_DIR "/h03_4ti2_magic33/system.eq")},
        ThreadCase{"InhomogeneousEquations",
                   read_file(BRENVIK_BENCHMARKS_DIR "/i05_nmz_inhom_eq/system.eq")},
        ThreadCase{"Broad", support::equation_text(support::profile_system(support::Profile::Broad,
                                                                           980001))}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

// Arguments the command line could not have read, each with the message naming its fault.
struct InvalidCase {
    const char* name;
    Rows A;
    Row b;
    Options options;
    std::string message;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}

Options threads(int n) {
    Options o;
    o.threads = n;
    return o;
}

Options time_limit(double seconds) {
    Options o;
    o.time_limit_seconds = seconds;
    return o;
}

// The callback does nothing; it is there so that the interval belongs to a call that really asks
// for progress.
Options progress_every(double seconds) {
    Options o;
    o.on_progress = [](const brenvik_api::Progress&) {};
    o.progress_interval_seconds = seconds;
    return o;
}

class InvalidInput : public testing::TestWithParam<InvalidCase> {};

// The message is compared in full, including the row and coefficient numbers, which count from 1:
// the entry A[1][0] is reported as coefficient 1 of row 2.
TEST_P(InvalidInput, IsRejectedWithItsMessage) {
    const InvalidCase& c = GetParam();
    const Result r = brenvik_api::solve(c.A, c.b, c.options);
    EXPECT_EQ(r.status, Status::invalid_input);
    EXPECT_EQ(r.message, c.message);
    EXPECT_TRUE(r.solutions.empty());
}

// The coefficients lie one step outside the 32-bit range: 2147483648 is 2^31 and -2147483649 is
// -2^31 - 1. The right-hand side 4294967296 is 2^32, which would become 0 if it were narrowed
// before being checked. An empty right-hand side is itself valid, so in the cases that have one
// the message is about the other fault. NaN has a case of its own because it compares false with
// everything, so a test for "less than 0" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Faults, InvalidInput,
    testing::Values(
        InvalidCase{"RaggedRows",
                    {{1, 2, 3}, {1, 2}},
                    {1, 1},
                    {},
                    "Error: la fila 2 tiene 2 coeficientes y la fila 1 3."},
        InvalidCase{"CoefficientAbove32Bits",
                    {{1, 2}, {2147483648LL, 1}},
                    {},
                    {},
                    "Error: el coeficiente 1 de la fila 2 (2147483648) no es un entero de 32 "
                    "bits."},
        InvalidCase{"CoefficientBelow32Bits",
                    {{1, -2147483649LL}},
                    {3},
                    {},
                    "Error: el coeficiente 2 de la fila 1 (-2147483649) no es un entero de 32 "
                    "bits."},
        InvalidCase{"RightSideAbove32Bits",
                    {{1, 2}},
                    {4294967296LL},
                    {},
                    "Error: el termino independiente 1 (4294967296) no es un entero de 32 bits."},
        InvalidCase{"RightSideOfOtherLength",
                    {{1, 2}, {3, 4}},
                    {1},
                    {},
                    "Error: 1 terminos independientes para 2 filas."},
        InvalidCase{"NegativeThreads",
                    {{1, -1}},
                    {},
                    threads(-1),
                    "Error: el numero de hilos debe ser >= 0."},
        InvalidCase{"NegativeTimeLimit",
                    {{1, -1}},
                    {},
                    time_limit(-1),
                    "Error: el limite de tiempo debe ser >= 0."},
        InvalidCase{"TimeLimitNotANumber",
                    {{1, -1}},
                    {},
                    time_limit(std::numeric_limits<double>::quiet_NaN()),
                    "Error: el limite de tiempo debe ser >= 0."},
        InvalidCase{"ProgressIntervalZero",
                    {{1, -1}},
                    {},
                    progress_every(0),
                    "Error: el intervalo del progreso debe ser > 0."}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// Times beyond the clock's range are no limit: the call answers.
TEST(SolveApi, EndlessTimesAreNoLimit) {
    Options o;
    o.time_limit_seconds = std::numeric_limits<double>::infinity();
    // A clock counting 64-bit nanoseconds ends near 9.2e9 seconds. Converting 1e300 or infinity to
    // such a count directly is undefined behaviour, so both values have to be handled before the
    // conversion.
    o.progress_interval_seconds = 1e300;
    o.on_progress = [](const brenvik_api::Progress&) {};
    // The second row, x + 4z = 8, leaves z = 0, 1 or 2. With z = 2, x = 0 and 3y = 9 gives (0, 3,
    // 2); with z = 1, x = 4 and 3y = 0 gives (4, 0, 1); with z = 0, x = 8 and 3y = -9 has no
    // solution.
    const Result r = brenvik_api::solve({{2, 3, -1}, {1, 0, 4}}, {7, 8}, o);
    EXPECT_EQ(r.status, Status::solved) << r.message;
    EXPECT_EQ(r.solutions, (Rows{{0, 3, 2}, {4, 0, 1}}));
}

// The edges the command line reads too: the same answers.
struct EdgeCase {
    const char* name;
    Rows A;
    Row b;
    std::string text;
    Status status;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class Edges : public testing::TestWithParam<EdgeCase> {};

// The rows and the text of a case are written separately and must describe the same system. The
// status is fixed by the case as well, since the helper accepts both solved and no_solution.
TEST_P(Edges, AnswerAsTheCommandLine) {
    const support::ScratchDirectory scratch("brenvik-api");
    ASSERT_FALSE(scratch.path().empty());
    const EdgeCase& c = GetParam();
    const Result r = brenvik_api::solve(c.A, c.b, with_hsize(0));
    EXPECT_EQ(r.status, c.status) << r.message;
    expect_command_answer(scratch.path(), c.text, r);
}

// OnlyZero has the zero vector as its one solution, and for a homogeneous system that counts as
// no_solution. Infeasible has an even left side and the right side 3. In Int32Extremes the two
// coefficients are consecutive in absolute value, hence coprime, so the smallest nonzero solution
// is (2147483648, 2147483647): the coefficients fit 32 bits but the solution does not.
INSTANTIATE_TEST_SUITE_P(
    Systems, Edges,
    testing::Values(EdgeCase{"NoUnknowns", {{}}, {1}, "= 1.", Status::no_solution},
                    EdgeCase{"ZeroRowHomogeneous", {{0, 0}}, {}, "0 0 = 0.", Status::solved},
                    EdgeCase{"OnlyZero", {{1, 1}}, {0}, "1 1 = 0.", Status::no_solution},
                    EdgeCase{"Infeasible", {{2, 4}}, {3}, "2 4 = 3.", Status::no_solution},
                    EdgeCase{"Int32Extremes",
                             {{2147483647, -2147483647LL - 1}},
                             {0},
                             "2147483647 -2147483648 = 0.",
                             Status::solved}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// A system whose search takes a while (most of a second), one whose structure does (seconds),
// and one whose structure is awaited (minutes): each ended by the stop flag, before the call
// and while it runs, by the time limit and by its progress callback.
const char* const kLongSearch = BRENVIK_BENCHMARKS_DIR "/h06_nmz_2equations/system.eq";
const char* const kLongStructure = BRENVIK_TESTS_DIR "/progress/semi_magic_7x7.eq";
const char* const kAwaitedStructure = BRENVIK_BENCHMARKS_DIR "/h09_nmz_magic66/system.eq";

// Selects which option the test sets to end the call; the expected status and message come from
// the case.
enum class Ending { stop_before, stop_from_progress, short_time_limit, throwing_progress };

struct EndingCase {
    const char* name;
    const char* file;
    Ending ending;
    Status status;
    std::string message;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class Ended : public testing::TestWithParam<EndingCase> {};

TEST_P(Ended, ReturnsItsStatusAndNoSolutions) {
    const EndingCase& c = GetParam();
    const RowSystem s = from_text(read_file(c.file));
    // The flag and the counter are declared before the options and outlive the call, because the
    // options keep a pointer to one and the callback refers to both. They are atomic so that a
    // change made while the call runs is seen by it, whichever thread makes it.
    std::atomic<bool> stop{false};
    std::atomic<int> reports{0};
    Options o;
    o.threads = 2;
    o.stop = &stop;
    switch (c.ending) {
        case Ending::stop_before:
            stop.store(true);
            break;
        case Ending::stop_from_progress:
            // The interval must be much shorter than the quickest of these systems takes, or the
            // call could finish before its first report and never be stopped.
            o.progress_interval_seconds = 0.01;
            // Raises the flag from inside a report and returns normally, so the call has to notice
            // the flag itself. More reports may arrive before it does.
            o.on_progress = [&](const brenvik_api::Progress&) {
                ++reports;
                stop.store(true);
            };
            break;
        case Ending::short_time_limit:
            // Has to stay well below the time that the quickest of these systems needs, or the
            // call would answer before its limit.
            o.time_limit_seconds = 0.05;
            break;
        case Ending::throwing_progress:
            o.progress_interval_seconds = 0.01;
            // The exception must not leave solve: the call is expected to return the status
            // stopped with the exception's text as its message.
            o.on_progress = [](const brenvik_api::Progress&) {
                throw std::runtime_error("parado por el progreso");
            };
            break;
    }
    const support::Captured printed = support::capture([&] {
        const Result r = brenvik_api::solve(s.A, s.b, o);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(r.message, c.message);
        // An ended call hands back nothing partial, neither rows nor a count, even if it had
        // already found some.
        EXPECT_TRUE(r.solutions.empty());
        EXPECT_EQ(r.hsize, 0U);
    });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");
    // At least one report and not exactly one, since the callback may run again between raising
    // the flag and the end of the call.
    if (c.ending == Ending::stop_from_progress) {
        EXPECT_GE(reports.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Ended,
    testing::Values(
        EndingCase{"SearchStoppedBefore", kLongSearch, Ending::stop_before, Status::stopped,
                   "Error: calculo detenido."},
        EndingCase{"SearchStoppedWhileRunning", kLongSearch, Ending::stop_from_progress,
                   Status::stopped, "Error: calculo detenido."},
        EndingCase{"SearchPastItsTime", kLongSearch, Ending::short_time_limit, Status::time_limit,
                   "Error: se alcanzo el limite de tiempo."},
        EndingCase{"StructureStoppedBefore", kLongStructure, Ending::stop_before, Status::stopped,
                   "Error: calculo detenido."},
        EndingCase{"StructureStoppedWhileRunning", kLongStructure, Ending::stop_from_progress,
                   Status::stopped, "Error: calculo detenido."},
        EndingCase{"StructurePastItsTime", kLongStructure, Ending::short_time_limit,
                   Status::time_limit, "Error: se alcanzo el limite de tiempo."},
        EndingCase{"AwaitedStructureStoppedWhileRunning", kAwaitedStructure,
                   Ending::stop_from_progress, Status::stopped, "Error: calculo detenido."},
        EndingCase{"AwaitedStructurePastItsTime", kAwaitedStructure, Ending::short_time_limit,
                   Status::time_limit, "Error: se alcanzo el limite de tiempo."},
        EndingCase{"ProgressThrows", kLongStructure, Ending::throwing_progress, Status::stopped,
                   "parado por el progreso"}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Failures of the run itself, in the command line's words.
TEST(SolveApi, WideNormalFormsNeedExactArithmetic) {
    // All these coefficients fit 32 bits, so the input is accepted. The overflow arises later, in
    // the 64-bit computation, and has to come back as a status of its own, not as invalid_input or
    // as wrong rows.
    const Result r = brenvik_api::solve(
        {{45841, 6455063, -97132, -14295177, 0}, {0, 0, 2, -9530780, 138746}}, {}, {});
    EXPECT_EQ(r.status, Status::needs_exact);
    EXPECT_EQ(r.message,
              "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2 "
              "(brenvik-exact resuelve el sistema en aritmetica exacta).");
    EXPECT_TRUE(r.solutions.empty());
}

// Row(10000, 1) needs its parentheses: they make 10,000 entries equal to 1, while braces would
// make a row of the two entries 10000 and 1.
TEST(SolveApi, TenThousandUnknownsNeedMoreMemoryThanTheMachine) {
    // 1 1 ... 1 = 1 on 10,000 unknowns: its Groebner bases alone need terabytes.
    const Result r = brenvik_api::solve({Row(10000, 1)}, {1}, {});
    // The shortage has to be reported as a status: neither an exception nor the death of the
    // process would let the test reach this line.
    EXPECT_EQ(r.status, Status::out_of_memory);
    EXPECT_EQ(r.message, "Error: el sistema necesita mas memoria de la que tiene la maquina.");
    EXPECT_TRUE(r.solutions.empty());
}

// Nothing on the standard streams, and nothing on 4ti2's report stream though 4ti2 reports
// there; the caller's settings of that stream and of GLPK's terminal output (on by default)
// are back afterwards.
TEST(SolveApi, WritesNothingAndRestoresTheOutputSettings) {
    // Both settings belong to the process or thread, not to this test, so their earlier values are
    // kept to be put back at the end.
    std::ostream* const before = _4ti2_::out;
    std::ostringstream report;
    // Points 4ti2's report stream at a local buffer, so that a stray report is caught by the check
    // below and the pointer has a recognisable value to be restored to.
    _4ti2_::out = &report;
    // glp_term_out returns the setting it replaces. Output is switched on explicitly, so that
    // silence during the call is the work of solve and not of an earlier setting.
    const int glpk_before = glp_term_out(GLP_ON);
    const RowSystem s =
        from_text(read_file(BRENVIK_BENCHMARKS_DIR "/h06_nmz_2equations/system.eq"));
    const support::Captured printed = support::capture([&] {
        const Result r = brenvik_api::solve(s.A, s.b, with_hsize(3));
        EXPECT_EQ(r.status, Status::solved);
        EXPECT_EQ(r.solutions.size(), 10322U);
        // A second call within the same capture, with default options, checks that silence also
        // holds for a call that follows another.
        const Result example = brenvik_api::solve({{2, 3, -1}, {1, 0, 4}}, {7, 8}, {});
        EXPECT_EQ(example.status, Status::solved);
    });
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(report.str(), "");
    EXPECT_EQ(_4ti2_::out, &report);
    // One call does two things: its return value shows that solve left the output switched on, and
    // its argument puts back the setting from before the test.
    EXPECT_EQ(glp_term_out(glpk_before), GLP_ON);
    // The buffer dies with this test, so the global pointer must not keep its address. The checks
    // above are EXPECT and not ASSERT, because an early return would skip this line.
    _4ti2_::out = before;
}

// EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
TEST(SolveApi, StatusNames) {
    EXPECT_STREQ(brenvik_api::status_name(Status::solved), "solved");
    EXPECT_STREQ(brenvik_api::status_name(Status::no_solution), "no_solution");
    EXPECT_STREQ(brenvik_api::status_name(Status::time_limit), "time_limit");
    EXPECT_STREQ(brenvik_api::status_name(Status::stopped), "stopped");
    EXPECT_STREQ(brenvik_api::status_name(Status::invalid_input), "invalid_input");
    EXPECT_STREQ(brenvik_api::status_name(Status::needs_exact), "needs_exact");
    EXPECT_STREQ(brenvik_api::status_name(Status::out_of_memory), "out_of_memory");
}

// How the answer was found, where the system decides it: two equal columns are searched without
// a structure; a large coefficient awaits the structure, whose source BRENVIK_STRUCTURE chooses;
// a system proved to have no solution, or a stopped call, runs no search.
struct AlgorithmCase {
    const char* name;
    const char* structure;  // BRENVIK_STRUCTURE, or nullptr for none
    Rows A;
    Row b;
    // The value of the stop flag before the call starts; it does not change afterwards.
    bool stopped;
    Status status;
    const char* algorithm;  // a regular expression
};

void PrintTo(const AlgorithmCase& c, std::ostream* os) {
    *os << c.name;
}

class Algorithm : public testing::TestWithParam<AlgorithmCase> {};

// The variable is set before the call and removed straight after it, ahead of the expectations, so
// the choice does not carry over to later tests. A null structure sets nothing and leaves the
// environment as it is.
TEST_P(Algorithm, NamesHowTheAnswerWasFound) {
    const AlgorithmCase& c = GetParam();
    if (c.structure != nullptr) {
        setenv("BRENVIK_STRUCTURE", c.structure, 1);
    }
    // The flag is a const atomic, which works because the options take a pointer through which the
    // call can read the flag but not change it.
    const std::atomic<bool> stop{c.stopped};
    Options o;
    o.threads = 1;
    o.stop = &stop;
    const Result r = brenvik_api::solve(c.A, c.b, o);
    unsetenv("BRENVIK_STRUCTURE");
    EXPECT_EQ(r.status, c.status) << r.message;
    // regex_match has to cover the entire string, so "search" does not accept a longer name, and
    // an empty pattern accepts only an empty algorithm. The plus sign is escaped in the patterns
    // because it would otherwise mean repetition.
    EXPECT_TRUE(std::regex_match(r.algorithm, std::regex(c.algorithm))) << r.algorithm;
}

// Search and Stopped use the same system, so the empty algorithm of the second is due to the flag
// alone. Engine and Normaliz also share one, 4096x + y - 3z = 8193, solved for example by (2, 1,
// 0), so the different names come from the variable. ProvedWithoutSolution has an even left side
// and the right side 1.
INSTANTIATE_TEST_SUITE_P(
    Algorithms, Algorithm,
    testing::Values(
        AlgorithmCase{"Search", nullptr, {{1, 1, -2}}, {}, false, Status::solved, "search"},
        AlgorithmCase{
            "Engine", "engine", {{4096, 1, -3}}, {8193}, false, Status::solved, "engine\\+placing"},
        AlgorithmCase{"Normaliz",
                      "normaliz",
                      {{4096, 1, -3}},
                      {8193},
                      false,
                      Status::solved,
                      "normaliz-(dual|primal|library)\\+placing"},
        AlgorithmCase{
            "ProvedWithoutSolution", nullptr, {{2, 4}}, {1}, false, Status::no_solution, ""},
        AlgorithmCase{"Stopped", nullptr, {{1, 1, -2}}, {}, true, Status::stopped, ""}),
    [](const testing::TestParamInfo<AlgorithmCase>& info) { return std::string(info.param.name); });

}  // namespace
