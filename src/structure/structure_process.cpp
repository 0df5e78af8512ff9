#include "structure/structure_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "runtime/helper_program.h"
#include "runtime/progress.h"
#include "runtime/spawn_program.h"
#include "runtime/write_all.h"
#include "structure/structure_algorithm.h"
#include "structure/structure_check.h"

extern char** environ;

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The helper chosen by set_structure_helper; a function's static, so that a test may set it
// during static initialisation.
std::string& helper_override() {
    static std::string path;
    return path;
}

using Clock = std::chrono::steady_clock;

Clock::duration duration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whole milliseconds from now until `when`; negative once it has passed.
long long milliseconds_until(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
}

// How often a waiting run looks whether it was abandoned.
constexpr int kAbandonCheckMs = 20;
// How long a helper may live past its allowance, and past closing its output; how often one
// that closed its output is looked at until it exits.
constexpr auto kExitGrace = std::chrono::seconds(2);
constexpr int kExitPollMs = 2;

static_assert(static_cast<int>(StructureAlgorithm::library) == kStructureAlgorithms,
              "StructureAlgorithm lists the named algorithms after `none`, in their order");

// The helper's name of `algorithm`; Normaliz's own choice for `none`.
const char* helper_algorithm_name(StructureAlgorithm algorithm) {
    const int index = algorithm == StructureAlgorithm::none ? kStructureAlgorithms - 1
                                                            : static_cast<int>(algorithm) - 1;
    return kStructureAlgorithmNames[index];
}

// The algorithm the helper's answer names; Normaliz's own choice for an unknown name.
StructureAlgorithm named_algorithm(const std::string& name) {
    const int index = structure_algorithm_index(name.c_str());
    return index < 0 ? StructureAlgorithm::library : static_cast<StructureAlgorithm>(index + 1);
}

// The helper's input: "flag m n", then each row of A followed by its right-hand side.
std::string system_text(const VectorArray& A, const Vector& b, int flag) {
    std::ostringstream text;
    text << (flag != 0 ? 1 : 0) << ' ' << A.get_number() << ' ' << A.get_size() << '\n';
    for (Index i = 0; i < A.get_number(); ++i) {
        for (Index j = 0; j < A.get_size(); ++j) {
            text << A[i][j] << ' ';
        }
        text << b[i] << '\n';
    }
    return text.str();
}

// The environment of the helper: this process's, with OpenMP's waiting threads sleeping
// instead of spinning unless the user chose otherwise. OpenMP reads it when it is loaded,
// before the helper's main, so it is set here.
std::vector<std::string> helper_environment() {
    std::vector<std::string> env;
    bool chosen = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        chosen = chosen || std::strncmp(*e, "OMP_WAIT_POLICY=", 16) == 0;
        env.emplace_back(*e);
    }
    if (!chosen) {
        env.emplace_back("OMP_WAIT_POLICY=PASSIVE");
    }
    return env;
}

// Starts the helper with `input` as standard input, `output` as standard output and
// /dev/null as standard error; its pid, or -1.
pid_t spawn_helper(const std::string& path, const std::vector<std::string>& args, int input,
                   int output) {
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    return spawn_program(all, helper_environment(), input, output);
}

// One helper: its process (-1 once reaped), the read end of its standard output (-1 once
// closed), what it wrote, and when it is killed if it has not exited: its whole life, from its
// start to its reaping, ends by then.
struct Run {
    pid_t pid = -1;
    int fd = -1;
    std::string bytes;
    bool overlong = false;  // wrote more than the output limit
    Clock::time_point deadline = Clock::time_point::max();
    // Readable once the helper has exited, after its answer is complete (a pidfd); -1: its exit
    // is looked at every kExitPollMs.
    int exit_fd = -1;
};

// A descriptor that becomes readable when `pid` exits; -1 where the kernel has none.
int open_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    static_cast<void>(pid);
    return -1;
#endif
}

void close_exit_fd(Run& run) {
    if (run.exit_fd >= 0) {
        close(run.exit_fd);
        run.exit_fd = -1;
    }
}

std::size_t& output_limit_override() {
    static std::size_t bytes = 0;
    return bytes;
}

// The most bytes a helper may answer: helper_output_limit() unless a test chose.
std::size_t output_limit() {
    if (output_limit_override() != 0) {
        return output_limit_override();
    }
    return helper_output_limit();
}

// Starts the helper on `text` by `algorithm`; pid -1 when it cannot be started.
Run start_helper(const std::string& path, const std::string& text, StructureAlgorithm algorithm,
                 int threads) {
    Run run;
    const int input = memory_file("brenvik-structure-input", text);
    if (input < 0) {
        return run;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(input);
        return run;
    }
    run.pid = spawn_helper(
        path, {helper_algorithm_name(algorithm), std::to_string(threads), std::to_string(getpid())},
        input, out[1]);
    close(input);
    close(out[1]);
    if (run.pid < 0) {
        close(out[0]);
    } else {
        run.fd = out[0];
    }
    return run;
}

// Reads what the helper wrote; false at the end of its output, or past `limit` bytes
// (`overlong` then set).
bool read_some(Run& run, std::size_t limit) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(run.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 && errno == EAGAIN;
        }
        run.bytes.append(buffer, static_cast<std::size_t>(got));
        if (run.bytes.size() > limit) {
            run.overlong = true;
            return false;
        }
        return true;
    }
}

// Closes the run's output, kills its helper unless reaped, and reaps it.
void kill_run(Run& run) {
    if (run.fd >= 0) {
        close(run.fd);
        run.fd = -1;
    }
    if (run.pid < 0) {
        return;
    }
    kill(run.pid, SIGKILL);
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.pid = -1;
    close_exit_fd(run);
}

// Reaps the run's helper if it has exited (pid then -1); true when it exited with status 0.
bool reap_if_exited(Run& run) {
    int status = 0;
    pid_t got = 0;
    do {
        got = waitpid(run.pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        return false;
    }
    run.pid = -1;
    close_exit_fd(run);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A row count and that many rows of n entries, sorted lexicographically ascending.
bool parse_rows(std::istream& in, Size n, VectorArray& a, bool& too_large) {
    long long rows = -1;
    if (!(in >> rows) || rows < 0) {
        return false;
    }
    std::vector<Vector> read;
    std::string token;
    for (long long i = 0; i < rows; ++i) {
        Vector v(n, 0);
        for (Index j = 0; j < n; ++j) {
            if (!(in >> token) || !parse_decimal(token, v[j], too_large)) {
                return false;
            }
        }
        read.push_back(v);
    }
    std::sort(read.begin(), read.end(), [n](const Vector& x, const Vector& y) {
        for (Index j = 0; j < n; ++j) {
            if (x[j] != y[j]) {
                return x[j] < y[j];
            }
        }
        return false;
    });
    a = VectorArray(static_cast<Size>(rows), n, 0);
    for (std::size_t i = 0; i < read.size(); ++i) {
        a[static_cast<Index>(i)] = read[i];
    }
    return true;
}

// The helper's answer (see brenvik-structure) read into s.
HelperOutcome parse_answer(const std::string& bytes, Size n, SolutionStructure& s) {
    std::istringstream in(bytes);
    std::string word;
    std::string name;
    // A helper of another protocol, or a program that is none, is not read further.
    if (!std::getline(in, word) || word != kStructureProtocolLine || !(in >> word)) {
        return HelperOutcome::failed;
    }
    // Normaliz dropped a goal on numbers too large for it: no algorithm gets a structure.
    if (word == "dropped") {
        return HelperOutcome::too_large;
    }
    if (word != "structure" || !(in >> name)) {
        return HelperOutcome::failed;
    }
    bool too_large = false;
    VectorArray hilbert;
    VectorArray minimal;
    if (!parse_rows(in, n, hilbert, too_large) || !parse_rows(in, n, minimal, too_large)) {
        return too_large ? HelperOutcome::too_large : HelperOutcome::failed;
    }
    if (!(in >> word) || word != "end") {
        return HelperOutcome::failed;
    }
    s.hilbert = hilbert;
    s.minimal = minimal;
    s.algorithm = named_algorithm(name);
    return HelperOutcome::done;
}

}  // namespace

void set_structure_helper(const std::string& path) {
    helper_override() = path;
}

void set_structure_output_limit(std::size_t bytes) {
    output_limit_override() = bytes;
}

HelperOutcome run_structure_helper(const VectorArray& A, const Vector& b, int flag,
                                   StructureAlgorithm algorithm, int threads, double seconds,
                                   const StructureAbandon& abandon, SolutionStructure& s) {
    return run_structure_helpers(A, b, flag, {{algorithm, threads, 0}}, seconds, abandon, s);
}

HelperOutcome run_structure_helpers(const VectorArray& A, const Vector& b, int flag,
                                    const std::vector<StagedRun>& staged, double seconds,
                                    const StructureAbandon& abandon, SolutionStructure& s) {
    const std::string path =
        helper_override().empty() ? helper_program(kStructureHelperName) : helper_override();
    // After abandonment no run starts: `failed`, so that no caller tries again.
    if (path.empty() || abandon.abandoned()) {
        return HelperOutcome::failed;
    }
    const std::string text = system_text(A, b, flag);
    const std::size_t limit = output_limit();
    const auto start = Clock::now();
    const auto deadline = seconds > 0 ? start + duration(seconds) : Clock::time_point::max();
    std::vector<Run> runs;
    std::size_t next = 0;
    HelperOutcome outcome = HelperOutcome::failed;
    bool interrupted = false;
    // A helper that has exited: its answer, believed only once it is checked.
    const auto answered = [&](Run& run, bool exited_well) {
        HelperOutcome ended = exited_well && !run.overlong
                                  ? parse_answer(run.bytes, A.get_size(), s)
                                  : HelperOutcome::failed;
        run.bytes.clear();
        run.bytes.shrink_to_fit();
        if (ended == HelperOutcome::done && !structure_fault(A, b, flag, s).empty()) {
            s.hilbert = VectorArray(0, A.get_size(), 0);
            s.minimal = VectorArray(0, A.get_size(), 0);
            ended = HelperOutcome::failed;
            progress_structure_rejected();
        }
        if (outcome != HelperOutcome::done) {
            outcome = ended;
        }
    };
    while (outcome != HelperOutcome::done && outcome != HelperOutcome::too_large) {
        const auto live = [&runs] {
            return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.pid >= 0; });
        };
        // A run starts at its time, or at once when none is live (the earlier ones failed).
        while (!interrupted && next < staged.size() &&
               (!live() || Clock::now() >= start + duration(staged[next].start_after))) {
            Run run = start_helper(path, text, staged[next].algorithm, staged[next].threads);
            ++next;
            if (run.pid >= 0) {
                run.deadline = seconds > 0 ? deadline + kExitGrace : Clock::time_point::max();
                runs.push_back(std::move(run));
            }
        }
        if (!live()) {
            break;
        }
        if (abandon.abandoned()) {
            interrupted = true;
            break;
        }
        // At the time limit the runs still computing end; one that has answered may exit.
        if (!interrupted && Clock::now() >= deadline) {
            interrupted = true;
            for (Run& r : runs) {
                if (r.fd >= 0) {
                    kill_run(r);
                }
            }
            continue;
        }
        long long wait_ms = kAbandonCheckMs;
        for (Run& r : runs) {
            if (r.pid >= 0 && Clock::now() >= r.deadline) {
                kill_run(r);
                answered(r, false);
            } else if (r.pid >= 0 && r.fd < 0) {
                const bool exited_well = reap_if_exited(r);
                if (r.pid < 0) {
                    answered(r, exited_well);
                } else if (r.exit_fd < 0) {
                    wait_ms = std::min<long long>(wait_ms, kExitPollMs);
                }
            }
            if (r.pid >= 0 && r.deadline != Clock::time_point::max()) {
                wait_ms = std::min(wait_ms, milliseconds_until(r.deadline));
            }
        }
        if (outcome == HelperOutcome::done || outcome == HelperOutcome::too_large) {
            break;
        }
        if (!interrupted && deadline != Clock::time_point::max()) {
            wait_ms = std::min(wait_ms, milliseconds_until(deadline));
        }
        if (!interrupted && next < staged.size()) {
            wait_ms =
                std::min(wait_ms, milliseconds_until(start + duration(staged[next].start_after)));
        }
        std::vector<pollfd> ready;
        for (const Run& r : runs) {
            // While it computes, its answer; once that is complete, its exit.
            const int fd = r.fd >= 0 ? r.fd : (r.pid >= 0 ? r.exit_fd : -1);
            ready.push_back(pollfd{fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
        }
        if (poll(ready.data(), ready.size(), static_cast<int>(std::max(wait_ms, 0LL))) <= 0) {
            continue;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Run& r = runs[i];
            if (r.fd < 0 || ready[i].revents == 0 || read_some(r, limit)) {
                continue;
            }
            close(r.fd);
            r.fd = -1;
            if (r.overlong) {
                kill_run(r);
                answered(r, false);
            } else {
                // Its answer is complete: it has a moment to exit, looked at from the next turn.
                r.deadline = std::min(r.deadline, Clock::now() + kExitGrace);
                r.exit_fd = open_exit_fd(r.pid);
            }
        }
    }
    for (Run& r : runs) {
        kill_run(r);
    }
    if (interrupted && outcome != HelperOutcome::done && outcome != HelperOutcome::too_large) {
        return HelperOutcome::interrupted;
    }
    return outcome;
}
