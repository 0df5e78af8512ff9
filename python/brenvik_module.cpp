// The native part of the Python module brenvik: the command line's reader, the 64-bit search
// run in a child process, and the command brenvik-solve.
//
// 4ti2 ends the process on some states of its 64-bit arithmetic (exit, a division fault), and
// the memory ceiling applies to a whole process. A solve therefore forks: the child sets all of
// this up as the command line does and computes, the interpreter waits for its answer on a pipe
// without the GIL, and an interrupt, a time limit or a stop ends the child at once, even inside
// 4ti2 or Normaliz.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <iostream>
#include <list>
#include <new>
#include <poll.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "cli/driver_steps.h"
#include "companion/command.h"
#include "engine/fibre_search.h"
#include "fourti2/fourti2_call.h"
#include "inpout.h"
#include "parallel/task_scheduler.h"
#include "runtime/gmp_memory.h"
#include "runtime/line_counter.h"
#include "runtime/memory_estimate.h"
#include "runtime/standard_descriptors.h"
#include "runtime/write_all.h"
#include "structure/structure_process.h"

namespace py = pybind11;

namespace {

using Int64Array = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// How the child ends; anything else (a signal, another status) is an internal failure.
enum ChildEnd : int {
    kChildAnswered = 0,  // the answer is on the pipe
    kChildOverflow = 3,  // the 64-bit arithmetic cannot carry the run (4ti2 ended it, or wrapped)
    kChildFault = 4,     // 4ti2 stopped on an arithmetic fault
    kChildMemory = 5,    // memory ran out
    kChildFailed = 6,    // the answer could not be written
    kChildTooLarge = 7,  // the system needs more memory than the machine has
};

// How often the waiting interpreter looks at its signals and its caller's check, in
// milliseconds.
constexpr int kCheckMillis = 50;

extern "C" void child_fault(int /*signal*/) {
    _exit(kChildFault);
}

extern "C" void child_exit() {
    _exit(inside_fourti2() ? kChildOverflow : kChildFailed);
}

void child_out_of_memory() {
    _exit(kChildMemory);
}

// The driver's 64-bit search in the child, as far as it gets an answer: the minimal solutions
// appended to `solutions`, the "Hsize 1" lines counted; ends the child when there is none.
SearchStatus search(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int workers,
                    LineCounter& counter, std::list<_4ti2_::Vector>& solutions) {
    const double machine = physical_memory_bytes();
    if (machine > 0 && estimated_memory_bytes(A, flag) > machine) {
        _exit(kChildTooLarge);
    }
    std::ostream hsize(&counter);
    SearchOptions options;
    options.workers = workers;
    options.hsize_output = &hsize;
    options.on_overflow = [] { _exit(kChildOverflow); };
    const SearchStatus status = driver_search(A, b, flag, options, solutions);
    if (status != SearchStatus::Solved && status != SearchStatus::NoSolution) {
        _exit(kChildOverflow);
    }
    if (!all_solve(A, b, solutions)) {
        _exit(kChildOverflow);
    }
    return status;
}

// The child's whole life: the driver's 64-bit run on A x = b, its answer written to `fd` as
// 64-bit words (found, "Hsize 1" lines, rows, then the rows' entries). Never returns.
[[noreturn]] void run_child(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int workers,
                            int fd) {
    // Nothing of the parent's but the answer's pipe: a pipe of another solve held open here
    // would keep that solve from seeing its own child's end.
    if (fd > STDERR_FILENO + 1) {
        close_range(STDERR_FILENO + 1, static_cast<unsigned int>(fd) - 1, 0);
    }
    close_range(static_cast<unsigned int>(fd) + 1, ~0U, 0);
    const int quiet = open("/dev/null", O_RDWR);
    if (quiet < 0 || dup2(quiet, STDIN_FILENO) < 0 || dup2(quiet, STDOUT_FILENO) < 0 ||
        dup2(quiet, STDERR_FILENO) < 0) {
        _exit(kChildFailed);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    struct sigaction fault {};
    fault.sa_handler = child_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    std::atexit(child_exit);
    keep_memory_ceiling(physical_memory_bytes());
    std::set_new_handler(child_out_of_memory);
    route_gmp_memory(child_out_of_memory);

    std::list<_4ti2_::Vector> solutions;
    SearchStatus status = SearchStatus::NoSolution;
    LineCounter counter;
    try {
        if (!proved_without_solution(A, b, flag)) {
            status = search(A, b, flag, workers, counter, solutions);
        }
    } catch (const ArithmeticOverflow&) {
        _exit(kChildOverflow);
    } catch (const std::bad_alloc&) {
        _exit(kChildMemory);
    } catch (const std::system_error&) {
        _exit(kChildMemory);  // a thread that could not start where nothing ran in its place
    }
    std::vector<std::int64_t> words = {status == SearchStatus::Solved ? 1 : 0,
                                       static_cast<std::int64_t>(counter.lines()),
                                       static_cast<std::int64_t>(solutions.size())};
    for (const _4ti2_::Vector& x : solutions) {
        for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
            words.push_back(x[j]);
        }
    }
    const bool written = write_all(fd, words.data(), words.size() * sizeof(std::int64_t));
    _exit(written ? kChildAnswered : kChildFailed);
}

// Takes the GIL back for `state`. An interpreter shutting down ends a thread that asks for it
// by pthread_exit, whose unwinding would run destructors of Python objects without the GIL (and
// end the process in std::terminate): this thread then kills and reaps the child (0 when it is
// reaped already) and sleeps until the process ends.
void take_gil(PyThreadState* state, pid_t child) {
    try {
        PyEval_RestoreThread(state);
    } catch (abi::__forced_unwind&) {
        if (child > 0) {
            kill(child, SIGKILL);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        for (;;) {
            pause();
        }
    }
}

// Reads the child's answer from `fd` until it closes, the GIL released. Every
// kCheckMillis it takes the GIL, runs the interpreter's signal handlers and then `check`; when
// either raises (KeyboardInterrupt, a time limit, a stop), it kills the child, reaps it and
// throws that exception.
std::vector<char> receive(pid_t child, int fd, const py::function& check, int& child_status) {
    std::vector<char> data;
    bool ended = false;
    PyThreadState* state = PyEval_SaveThread();
    char chunk[1 << 16];
    auto next_check = std::chrono::steady_clock::now();
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, kCheckMillis);
        if (n > 0) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got == 0 || (got < 0 && errno != EINTR)) {
                break;
            }
            if (got > 0) {
                data.insert(data.end(), chunk, chunk + got);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (n > 0 && now < next_check) {
            continue;
        }
        next_check = now + std::chrono::milliseconds(kCheckMillis);
        take_gil(state, child);
        if (PyErr_CheckSignals() == 0) {
            try {
                check();
            } catch (py::error_already_set& raised) {
                raised.restore();
            }
        }
        ended = PyErr_Occurred() != nullptr;
        state = PyEval_SaveThread();
        if (ended) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(fd);
    while (waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
    }
    take_gil(state, 0);
    if (ended) {
        throw py::error_already_set();
    }
    return data;
}

// Moves `fd` off the standard descriptors 0, 1 and 2 (where it lands when one is closed), which
// the child points at /dev/null.
bool above_standard(int& fd) {
    if (fd > STDERR_FILENO) {
        return true;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
    return moved >= 0;
}

_4ti2_::VectorArray to_matrix(const Int64Array& A) {
    const auto rows = static_cast<_4ti2_::Size>(A.shape(0));
    const auto columns = static_cast<_4ti2_::Size>(A.shape(1));
    _4ti2_::VectorArray M(rows, columns, 0);
    const auto a = A.unchecked<2>();
    for (_4ti2_::Index i = 0; i < rows; ++i) {
        for (_4ti2_::Index j = 0; j < columns; ++j) {
            M[i][j] = a(i, j);
        }
    }
    return M;
}

// The 64-bit run on A x = b (A 2-D, b one entry per row, 32-bit entries, checked by the
// caller) in a child process on `workers` threads, `check` called while it runs. Returns
// (kind, "Hsize 1" lines, solutions) with kind "solved", "none", "overflow" (redo exactly),
// "fault" (likewise), "memory" (memory ran out) or "too_large" (beyond the machine's memory);
// raises what `check` or a signal handler raises, the child ended.
py::tuple solve64(const Int64Array& A_in, const Int64Array& b_in, int workers,
                  const py::function& check) {
    if (A_in.ndim() != 2 || b_in.ndim() != 1 || b_in.shape(0) != A_in.shape(0) || workers < 1) {
        throw std::invalid_argument("solve64: A 2-D, b one entry per row, workers >= 1");
    }
    _4ti2_::VectorArray A = to_matrix(A_in);
    _4ti2_::Vector b(A.get_number(), 0);
    int flag = 0;
    for (_4ti2_::Index i = 0; i < b.get_size(); ++i) {
        b[i] = b_in.at(i);
        flag = b[i] != 0 ? 1 : flag;
    }
    int pipe_fds[2] = {-1, -1};
    if (pipe2(pipe_fds, O_CLOEXEC) != 0 || !above_standard(pipe_fds[0]) ||
        !above_standard(pipe_fds[1])) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        close(pipe_fds[0]);
        run_child(A, b, flag, workers, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    int status = 0;
    const std::vector<char> data = receive(child, pipe_fds[0], check, status);

    const int end = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const char* kind = end == kChildOverflow   ? "overflow"
                       : end == kChildFault    ? "fault"
                       : end == kChildMemory   ? "memory"
                       : end == kChildTooLarge ? "too_large"
                                               : nullptr;
    if (kind != nullptr) {
        return py::make_tuple(kind, 0, Int64Array(std::vector<py::ssize_t>{0, A_in.shape(1)}));
    }
    std::vector<std::int64_t> words(data.size() / sizeof(std::int64_t));
    std::memcpy(words.data(), data.data(), words.size() * sizeof(std::int64_t));
    const auto n = static_cast<std::size_t>(A_in.shape(1));
    const bool whole = words.size() >= 3 && words[2] >= 0 &&
                       (n == 0 ? words.size() == 3
                               : (words.size() - 3) % n == 0 &&
                                     (words.size() - 3) / n == static_cast<std::size_t>(words[2]));
    if (end != kChildAnswered || !whole) {
        throw std::runtime_error(
            WIFSIGNALED(status) ? "the search ended on signal " + std::to_string(WTERMSIG(status))
                                : "the search ended with status " + std::to_string(end));
    }
    Int64Array solutions(
        std::vector<py::ssize_t>{static_cast<py::ssize_t>(words[2]), A_in.shape(1)});
    std::memcpy(solutions.mutable_data(), words.data() + 3,
                (words.size() - 3) * sizeof(std::int64_t));
    return py::make_tuple(words[0] != 0 ? "solved" : "none", words[1], solutions);
}

// What the reader writes on std::cerr while it runs; the GIL keeps readers apart.
class ErrorCapture {
   public:
    ErrorCapture() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~ErrorCapture() {
        std::cerr.rdbuf(saved_);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // The message without its final line end.
    std::string message() const {
        std::string s = text_.str();
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        return s;
    }

   private:
    std::ostringstream text_;
    std::streambuf* saved_;
};

// The system read from `in` as (A, b), numpy arrays of int64; ValueError with the reader's
// message when it fails.
py::tuple read_from(std::istream& in, bool rest_of_line) {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    int read = 0;
    std::string message;
    {
        const ErrorCapture capture;
        read = read_system(in, rest_of_line, A, b, flag);
        message = capture.message();
    }
    if (read == 0) {
        throw py::value_error(message);
    }
    Int64Array matrix(std::vector<py::ssize_t>{A.get_number(), A.get_size()});
    auto m = matrix.mutable_unchecked<2>();
    for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
        for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
            m(i, j) = A[i][j];
        }
    }
    Int64Array rhs(std::vector<py::ssize_t>{b.get_size()});
    auto r = rhs.mutable_unchecked<1>();
    for (_4ti2_::Index i = 0; i < b.get_size(); ++i) {
        r(i) = b[i];
    }
    return py::make_tuple(matrix, rhs);
}

// The command line's decision on `args` (the program name first): (source, notice, help) with
// source as command_line returns it, its notice, and whether it stopped at a help option.
py::tuple decide_command_line(const std::vector<std::string>& args) {
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& a : args) {
        storage.emplace_back(a.begin(), a.end());
        storage.back().push_back('\0');
    }
    for (std::vector<char>& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    std::ostringstream notice;
    std::streambuf* const saved = std::cout.rdbuf(notice.rdbuf());
    const int source = command_line(argc, argv.data());
    std::cout.rdbuf(saved);
    const bool help = source == 0 && is_help_notice(notice.str());
    return py::make_tuple(source, notice.str(), help);
}

// The command brenvik-solve on `args` (its arguments, without the program name) in this
// process, the GIL released; returns its exit status. It sets SIGINT's handler while it
// solves and leaves SIG_DFL after, and makes 4ti2's end of the process the command's
// (end_as_the_command_where_4ti2_ends): for a process that ends with it (python3 -m brenvik).
int solve_command(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"brenvik-solve"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const py::gil_scoped_release released;
    brenvik_solve::end_as_the_command_where_4ti2_ends();
    const int status = brenvik_solve::run_command(static_cast<int>(all.size()), argv.data());
    std::cout.flush();
    std::fflush(stdout);
    return status;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The native part of brenvik: the reader and the 64-bit search.";
    m.def(
        "read_text",
        [](const py::bytes& text) {
            std::istringstream in(std::string{text});
            return read_from(in, false);
        },
        py::arg("text"), "The system in `text` as (A, b); ValueError with the reader's message.");
    m.def(
        "read_stdin", [](bool rest_of_line) { return read_from(std::cin, rest_of_line); },
        py::arg("rest_of_line"),
        "The system on standard input as (A, b); with rest_of_line, only the rest of the line "
        "after the final '.' is looked at.");
    m.def("command_line", &decide_command_line, py::arg("args"),
          "(source, notice, help) of the command line on args, the program name first.");
    m.def("is_help_option", &is_help_option, py::arg("arg"),
          "Whether arg is one of the command line's help options.");
    m.def("hold_standard_descriptors", &hold_standard_descriptors,
          "Puts a placeholder on each closed standard descriptor, as the command line does.");
    m.def("solve64", &solve64, py::arg("A"), py::arg("b"), py::arg("workers"), py::arg("check"),
          "(kind, hsize, solutions) of the 64-bit run in a child process; check() is called "
          "while it runs, and what it raises ends the run.");
    m.def("solve_command", &solve_command, py::arg("args"),
          "The command brenvik-solve on args (without the program name) in this process; "
          "returns its exit status. It leaves SIGINT at SIG_DFL.");
    m.def("available_processors", &available_processors,
          "The number of processors this process may run on.");
    m.def("set_structure_helper", &set_structure_helper, py::arg("path"),
          "Computes the solution structure by the helper program at path (empty: none found).");
    m.attr("exact_helper_from_package") = BRENVIK_EXACT_HELPER_FROM_PACKAGE;
    m.attr("structure_helper_from_package") = BRENVIK_STRUCTURE_HELPER_FROM_PACKAGE;
    m.attr("version") = BRENVIK_VERSION;
}
