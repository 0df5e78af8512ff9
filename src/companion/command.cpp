/*
 * Carries one solve from the command line to the exit status. run_command fills Settings through
 * parse_options, has read_problem build the Problem, gives it to solve_problem and turns the
 * Answer into text for standard output, one file or a project's files; diagnostics and the
 * progress line go to standard error. The flag interrupted links the SIGINT handler to the solver
 * through options.stop. end_as_the_command_where_4ti2_ends stands apart: it is called before the
 * command, and from then on a signal or exit handler may end the process before run_command
 * returns.
 */
#include "companion/command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cli/fourti2_words.h"
#include "companion/problem.h"
#include "companion/read_problem.h"
#include "companion/reduction.h"
#include "fourti2/fourti2_call.h"
#include "parallel/task_scheduler.h"
#include "runtime/write_all.h"

namespace brenvik_solve {

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;
using brenvik_api::Status;

constexpr const char* kName = "brenvik-solve";
// An array and not a pointer, since arithmetic_fault takes its length with sizeof; failure prints
// the same words, so both ways of leaving the 64-bit range read alike.
constexpr char kBeyond64BitsText[] = "the 64-bit arithmetic cannot carry this system";
constexpr const char* kVersion = "0.2.0";

enum class Sort { search, lex };
enum class Output { matrix, count, json };

// The defaults stand for options not given: parse_options accepts only 1 to 1024 threads and a
// time limit above zero, so 0 in either field means that nothing was asked for. -c and --json set
// the same field, so the later one on the command line wins.
struct Settings {
    std::string input = "-";
    std::string output_file;
    InputFormat format = InputFormat::automatic;
    int threads = 0;
    double time_limit = 0;
    Output output = Output::matrix;
    Sort sort = Sort::search;
    bool header = false;
    bool zsolve_files = false;
    bool quiet = false;
};

// Written by the SIGINT handler and handed to the solver by address. It is atomic because the
// handler can break in at any point of the run while other code reads the flag.
std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int /*signal*/) {
    interrupted = true;
}

void print_help() {
    std::cout << "Usage: brenvik-solve [OPTION]... [FILE]\n"
                 "Minimal integer solutions of linear Diophantine systems: equations and\n"
                 "inequalities over nonnegative, nonpositive and free unknowns with bounds.\n"
                 "\n"
                 "FILE is the project's equations (\"2 3 -1 = 7, 1 0 4 = 8.\"), a 4ti2 project\n"
                 "(PROJECT or PROJECT.mat, with PROJECT.rhs, .rel, .sign, .lb, .ub) or a Normaliz\n"
                 "input file (NAME.in). Without FILE, or with -, equations are read from standard\n"
                 "input.\n"
                 "\n"
                 "  -o, --output=FILE     write the answer to FILE instead of standard output\n"
                 "  -t, --threads=N       use N threads (default: one per processor)\n"
                 "      --time-limit=S    give up after S seconds (status 3, nothing written)\n"
                 "  -c, --count           write the number of solutions only\n"
                 "      --json            write the answer as JSON (all of zsolve's three sets)\n"
                 "      --sort=ORDER      search (default: brenvik's order) or lex\n"
                 "      --header          write a line 'ROWS COLS' before the matrix\n"
                 "      --zsolve-files    write PROJECT.zinhom, .zhom and .zfree beside the input\n"
                 "      --format=FORMAT   read FILE as equations, 4ti2 or normaliz\n"
                 "  -q, --quiet           no summary line and no progress on standard error\n"
                 "  -h, --help            display this help and exit\n"
                 "  -V, --version         output version information and exit\n"
                 "\n"
                 "Exit status: 0 solved, 1 no solution, 2 usage or input error, 3 time limit\n"
                 "reached, 4 out of memory, beyond 64-bit arithmetic or output failure,\n"
                 "130 interrupted.\n";
}

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int usage_error(const std::string& message) {
    std::cerr << kName << ": " << message << "\nTry 'brenvik-solve --help' for more information.\n";
    return kInputError;
}

// The whole text must be a number: end has to reach the terminating zero, so "4x" fails. Empty
// text needs its own test, because there end already stands on the zero without a digit read.
// errno is cleared first since strtol and strtod set it on a value out of range but do not reset
// it on success.
bool parse_number(const char* text, double& value, bool integer) {
    char* end = nullptr;
    errno = 0;
    value = integer ? static_cast<double>(std::strtol(text, &end, 10)) : std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && errno == 0;
}

// Parses argv into `s`; returns -1 to go on, else the exit status.
int parse_options(int argc, char** argv, Settings& s) {
    // Options without a short letter get codes from 256 up, beyond the character codes, so they
    // cannot collide with a letter or ':' in the switch.
    enum { kTimeLimitOption = 256, kJson, kSort, kHeader, kZsolve, kFormat };
    static const option options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"threads", required_argument, nullptr, 't'},
        {"time-limit", required_argument, nullptr, kTimeLimitOption},
        {"count", no_argument, nullptr, 'c'},
        {"json", no_argument, nullptr, kJson},
        {"sort", required_argument, nullptr, kSort},
        {"header", no_argument, nullptr, kHeader},
        {"zsolve-files", no_argument, nullptr, kZsolve},
        {"format", required_argument, nullptr, kFormat},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages. The leading ':' in the option string below makes a missing
    // argument come back as ':' rather than '?', which gives it a message of its own.
    opterr = 0;
    // getopt keeps its position in a global variable, so another call in the same process has to
    // start again at the first argument.
    optind = 1;
    for (;;) {
        const int previous = optind;
        const int c = getopt_long(argc, argv, ":o:t:cqhV", options, nullptr);
        if (c == -1) {
            break;
        }
        // optarg is null for an option without an argument, and a std::string must not be built
        // from a null pointer.
        const std::string arg = optarg != nullptr ? optarg : "";
        double value = 0;
        switch (c) {
            case 'o':
                s.output_file = arg;
                break;
            case 't':
                if (!parse_number(arg.c_str(), value, true) || value < 1 || value > 1024) {
                    return usage_error("invalid number of threads '" + arg +
                                       "' (expected an integer from 1 to 1024)");
                }
                s.threads = static_cast<int>(value);
                break;
            case kTimeLimitOption:
                // Written as !(value > 0) so that "nan", which strtod accepts and which fails
                // every comparison, is refused too; "inf" is caught by the upper bound.
                if (!parse_number(arg.c_str(), value, false) || !(value > 0) || value > 1e9) {
                    return usage_error("invalid time limit '" + arg +
                                       "' (expected a positive number of seconds)");
                }
                s.time_limit = value;
                break;
            case 'c':
                s.output = Output::count;
                break;
            case kJson:
                s.output = Output::json;
                break;
            case kSort:
                if (arg != "search" && arg != "lex") {
                    return usage_error("invalid sort order '" + arg + "' (expected search or lex)");
                }
                s.sort = arg == "lex" ? Sort::lex : Sort::search;
                break;
            case kHeader:
                s.header = true;
                break;
            case kZsolve:
                s.zsolve_files = true;
                break;
            case kFormat:
                if (arg == "equations") {
                    s.format = InputFormat::equations;
                } else if (arg == "4ti2") {
                    s.format = InputFormat::fourti2;
                } else if (arg == "normaliz") {
                    s.format = InputFormat::normaliz;
                } else {
                    return usage_error("invalid format '" + arg +
                                       "' (expected equations, 4ti2 or normaliz)");
                }
                break;
            case 'q':
                s.quiet = true;
                break;
            case 'h':
                print_help();
                // The flush brings out a write error, such as a full disk, while the exit status
                // can still tell of it.
                return std::cout.flush() ? kSolved : kResources;
            case 'V':
                std::cout << kName << " (brenvik) " << kVersion << "\n";
                return std::cout.flush() ? kSolved : kResources;
            case ':':
                return usage_error(std::string("option '") + argv[previous] +
                                   "' requires an argument");
            default:
                if (optopt != 0) {
                    return usage_error(std::string("invalid option -- '") +
                                       static_cast<char>(optopt) + "'");
                }
                return usage_error(std::string("unrecognized option '") + argv[previous] + "'");
        }
    }
    // GNU getopt_long moves the operands behind the options, so "FILE -c" works as "-c FILE" does
    // and only operands are left from optind on. With two of them the message names the second.
    if (argc - optind > 1) {
        return usage_error("more than one input file ('" + std::string(argv[optind + 1]) + "')");
    }
    if (optind < argc) {
        s.input = argv[optind];
    }
    return -1;
}

// Each column right-aligned to its widest entry, one blank between columns.
std::string matrix_text(const Rows& rows, std::size_t cols, bool header) {
    std::ostringstream out;
    if (header) {
        out << rows.size() << ' ' << cols << '\n';
    }
    // The first pass finds the widths and the second pads to them, so width[k] - v.size() cannot
    // drop below zero. The rows (1, 10) and (12, 3) give widths 2 and 2 and the lines " 1 10" and
    // "12  3". A row must have at least cols entries, as row[k] is not checked.
    std::vector<std::size_t> width(cols, 1);
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < cols; ++k) {
            width[k] = std::max(width[k], std::to_string(row[k]).size());
        }
    }
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < cols; ++k) {
            const std::string v = std::to_string(row[k]);
            out << (k == 0 ? "" : " ") << std::string(width[k] - v.size(), ' ') << v;
        }
        out << '\n';
    }
    return out.str();
}

// zsolve's file form: "ROWS COLS", then the rows, entries separated by one blank.
std::string zsolve_text(const Rows& rows, std::size_t cols) {
    std::ostringstream out;
    // The column count comes from the caller and not from a row, so an empty set still gets a full
    // header, such as "0 3".
    out << rows.size() << ' ' << cols << '\n';
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            out << (k == 0 ? "" : " ") << row[k];
        }
        out << '\n';
    }
    return out.str();
}

// The rows (1, 0) and (2, 3) become [[1,0],[2,3]], and no rows become [], which is still a valid
// JSON array.
std::string json_rows(const Rows& rows) {
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += i == 0 ? "[" : ",[";
        for (std::size_t k = 0; k < rows[i].size(); ++k) {
            text += (k == 0 ? "" : ",") + std::to_string(rows[i][k]);
        }
        text += "]";
    }
    return text + "]";
}

// Only numbers, true, false and fixed keys go in, so nothing needs escaping.
std::string json_text(const Answer& a, std::size_t unknowns) {
    return "{\"unknowns\":" + std::to_string(unknowns) +
           ",\"homogeneous\":" + (a.is_homogeneous ? "true" : "false") +
           ",\"inhomogeneous\":" + json_rows(a.inhomogeneous) +
           ",\"hilbert_basis\":" + json_rows(a.homogeneous) + ",\"free\":" + json_rows(a.free) +
           "}\n";
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing writes out what is still buffered, so the state of the stream is tested only after
    // it.
    out.close();
    return static_cast<bool>(out);
}

// Writes straight to the descriptor and keeps count of what has gone out, because write may take
// only part of the text. A call broken off by a signal before it wrote anything is repeated; any
// other error, or a return of 0, ends the loop as a failure instead of spinning.
bool write_stdout(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The progress line on a terminal: redrawn in place, erased before the answer.
class ProgressLine {
   public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    // Clears the line on every way out of the scope, an exception included. Copying is disabled so
    // that a second object cannot believe it owns the same drawn line.
    ~ProgressLine() {
        erase();
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const brenvik_api::Progress& p) {
        // Runs shorter than a second draw nothing, which spares them a flicker.
        if (!shown_ || p.elapsed_seconds < 1) {
            return;
        }
        char line[160];
        if (p.phase == brenvik_api::Phase::structure) {
            std::snprintf(line, sizeof line,
                          "computing the Hilbert basis: cut %llu of %llu, %llu elements (%.0f s)",
                          static_cast<unsigned long long>(p.structure_cut),
                          static_cast<unsigned long long>(p.structure_cuts),
                          static_cast<unsigned long long>(p.structure_elements), p.elapsed_seconds);
        } else if (p.phase == brenvik_api::Phase::placing) {
            std::snprintf(line, sizeof line, "ordering the solutions: %llu of %llu (%.0f s)",
                          static_cast<unsigned long long>(p.solutions),
                          static_cast<unsigned long long>(p.placed_total), p.elapsed_seconds);
        } else {
            std::snprintf(line, sizeof line, "searching: %llu nodes, %llu solutions (%.0f s)",
                          static_cast<unsigned long long>(p.nodes),
                          static_cast<unsigned long long>(p.solutions), p.elapsed_seconds);
        }
        // The carriage return goes back to the first column and the escape sequence clears to the
        // end of the line, so a shorter text leaves no remains of a longer one. No newline is
        // written, so the cursor stays on the line for the next redraw.
        std::cerr << "\r\033[K" << line << std::flush;
        drawn_ = true;
    }
    void erase() {
        // drawn_ makes a repeated call harmless: run_command erases once by hand and the
        // destructor then finds nothing to do. It also keeps escape sequences out of standard
        // error where no line was shown.
        if (drawn_) {
            std::cerr << "\r\033[K" << std::flush;
            drawn_ = false;
        }
    }

   private:
    bool shown_;
    bool drawn_ = false;
};

void sort_lex(Rows& rows) {
    std::sort(rows.begin(), rows.end());
}

// Expects a status other than solved and no_solution, which run_command handles itself; either
// would land in the default branch and be reported as an input error.
int failure(const Answer& a, const Settings& s) {
    switch (a.status) {
        case Status::time_limit:
            std::cerr << kName << ": time limit of " << s.time_limit
                      << " s reached; no solutions written\n";
            return kTimeLimit;
        case Status::stopped:
            std::cerr << kName << ": interrupted; no solutions written\n";
            return kInterrupted;
        case Status::out_of_memory:
            std::cerr << kName << ": out of memory\n";
            return kResources;
        case Status::needs_exact:
            // A message that begins with "Error" is replaced by the fixed text; others are passed
            // on as they are.
            std::cerr << kName << ": "
                      << (a.message.rfind("Error", 0) == 0 ? std::string(kBeyond64BitsText)
                                                           : a.message)
                      << "\n";
            return kResources;
        default:
            // Statuses without a case of their own count as faults of the input, so the message
            // names the input file.
            std::cerr << kName << ": " << s.input << ": " << a.message << "\n";
            return kInputError;
    }
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int run_command(int argc, char** argv) {
    Settings s;
    const int parsed = parse_options(argc, argv, s);
    // parse_options returns -1 to go on. The test is for zero and above because help and version
    // end the run with kSolved, which is 0.
    if (parsed >= 0) {
        return parsed;
    }
    // Taken before the input is read, so the time in the summary includes reading, sorting and
    // writing.
    const auto start = std::chrono::steady_clock::now();
    Problem problem;
    std::string project;
    InputError error;
    if (!read_problem(s.input, s.format, problem, project, error)) {
        std::cerr << kName << ": " << describe(error) << "\n";
        return kInputError;
    }
    if (s.zsolve_files && s.input == "-") {
        return usage_error("--zsolve-files needs an input file, whose name gives the project");
    }
    // The handler is in place only around the solve, where the flag is looked at. It turns Ctrl-C
    // into a request to stop, so that the run ends through failure with its message and status
    // 130.
    std::signal(SIGINT, on_interrupt);
    ProgressLine progress(!s.quiet && isatty(2) != 0);
    brenvik_api::Options options;
    options.threads = s.threads;
    options.time_limit_seconds = s.time_limit;
    options.stop = &interrupted;
    // The callback holds a reference to progress, which must therefore outlive the solve; both
    // live in this function.
    options.on_progress = [&progress](const brenvik_api::Progress& p) { progress.show(p); };
    // The last argument is true for JSON and zsolve's files, the two outputs that carry all three
    // sets; the matrix and the count use only the one set chosen as shown.
    Answer answer = solve_problem(problem, options, s.output == Output::json || s.zsolve_files);
    // Has to come before any message below, which would otherwise be appended to the progress text
    // on the same line.
    progress.erase();
    // With the default action back, Ctrl-C while the answer is being written ends the process at
    // once instead of setting a flag that nobody reads any more.
    std::signal(SIGINT, SIG_DFL);
    if (answer.status != Status::solved && answer.status != Status::no_solution) {
        return failure(answer, s);
    }
    if (s.sort == Sort::lex) {
        // Rows compare entry by entry as numbers, so (0, 5) comes before (1, 0) and (2, 0) before
        // (10, 0). The free rows keep the order they came in.
        sort_lex(answer.inhomogeneous);
        sort_lex(answer.homogeneous);
    }
    // A homogeneous system is answered by its homogeneous set, any other by the inhomogeneous one.
    // The count, the matrix and the summary all use this choice.
    const Rows& shown = answer.is_homogeneous ? answer.homogeneous : answer.inhomogeneous;
    const std::size_t n = problem.unknowns;
    if (s.zsolve_files) {
        for (const auto& [suffix, rows] :
             {std::pair<const char*, const Rows*>{".zinhom", &answer.inhomogeneous},
              {".zhom", &answer.homogeneous},
              {".zfree", &answer.free}}) {
            const std::string path = project + suffix;
            // An empty free set has no file. One left by an earlier run is removed, since it would
            // otherwise seem to belong to this answer; remove's result is ignored because the file
            // usually does not exist. The other two files are written even when empty, with a
            // header such as "0 3".
            if (rows->empty() && std::string(suffix) == ".zfree") {
                std::remove(path.c_str());
                continue;
            }
            if (!write_file(path, zsolve_text(*rows, n))) {
                std::cerr << kName << ": " << path << ": cannot be written\n";
                return kResources;
            }
        }
    } else {
        // The whole text is built before anything is opened or written, so running out of memory
        // here leaves an existing output file untouched.
        const std::string text = s.output == Output::count  ? std::to_string(shown.size()) + "\n"
                                 : s.output == Output::json ? json_text(answer, n)
                                                            : matrix_text(shown, n, s.header);
        if (!s.output_file.empty() ? !write_file(s.output_file, text) : !write_stdout(text)) {
            std::cerr << kName << ": "
                      << (s.output_file.empty() ? "standard output" : s.output_file)
                      << ": cannot be written\n";
            return kResources;
        }
    }
    // Comes after the output on purpose of the formats: without solutions the count is still
    // written as 0 and the JSON with its empty arrays. The message appears even with --quiet,
    // which only drops the progress line and the summary.
    if (answer.status == Status::no_solution) {
        std::cerr << kName << ": "
                  << (answer.is_homogeneous ? "no nonzero solution" : "no solution") << "\n";
        return kNoSolution;
    }
    if (!s.quiet) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With no -t the setting is 0, so the summary shows the processor count instead.
        const int threads = s.threads > 0 ? s.threads : available_processors();
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", seconds);
        std::cerr << kName << ": "
                  << plural(
                         shown.size(),
                         answer.is_homogeneous ? "minimal nonzero solution" : "minimal solution",
                         answer.is_homogeneous ? "minimal nonzero solutions" : "minimal solutions");
        if (!answer.free.empty()) {
            // The number of rows in answer.free is given as the rank, so those rows are taken to
            // be a basis.
            std::cerr << " modulo a free lattice of rank " << answer.free.size();
        }
        std::cerr << " in " << time << " s on "
                  << plural(static_cast<std::size_t>(threads), "thread", "threads")
                  << " (algorithm: " << (answer.algorithm.empty() ? "none" : answer.algorithm)
                  << ")\n";
    }
    return kSolved;
}

namespace {

// Only async-signal-safe calls.
extern "C" void arithmetic_fault(int /*signal*/) {
    // Fixed arrays and plain writes are used because a signal may arrive while the heap or a
    // stream is in the middle of a change. The sizes leave out the terminating zero.
    static const char prefix[] = "brenvik-solve: ";
    static_cast<void>(write_all(STDERR_FILENO, prefix, sizeof prefix - 1));
    static_cast<void>(write_all(STDERR_FILENO, kBeyond64BitsText, sizeof kBeyond64BitsText - 1));
    static_cast<void>(write_all(STDERR_FILENO, "\n", 1));
    // _exit and not exit: this also runs inside an exit handler, where a second call of exit is
    // undefined.
    _exit(kResources);
}

// Runs at every normal exit and does nothing unless exit was called from within a 4ti2 call. In
// that case it replaces the status 4ti2 chose by kResources; the signal number passed is ignored.
extern "C" void exit_inside_4ti2() {
    if (inside_fourti2()) {
        arithmetic_fault(SIGFPE);
    }
}

}  // namespace

void end_as_the_command_where_4ti2_ends() {
    static bool installed = false;
    // A second pass would lay another filter over the streams and register the exit handler again.
    if (installed) {
        return;
    }
    installed = true;
    drop_fourti2_words();
    struct sigaction fault {};
    // The handler does not return, which matters for SIGFPE: going back to the faulting
    // instruction after an arithmetic fault is undefined.
    fault.sa_handler = arithmetic_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    std::atexit(exit_inside_4ti2);
}

}  // namespace brenvik_solve
