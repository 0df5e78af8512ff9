#include "main_brenvik.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <glpk.h>
#include <iostream>
#include <list>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "checked_arithmetic.h"
#include "exact_redo.h"
#include "fibre_search.h"
#include "inpout.h"
#include "nsolspi_4ti2.h"
#include "progress.h"
#include "runtime/standard_descriptors.h"
#include "structure/structure_race.h"
#include "task_scheduler.h"

namespace {

#ifndef BRENVIK_REFERENCE_SEARCH
// Wall time granted to Normaliz for the solution structure before the search goes on without.
constexpr double kStructureSeconds = 60;
// Systems with fewer unknowns have few column sets: the normal forms in their cached bases
// answer them faster than the whole structure is computed.
constexpr int kStructureUnknowns = 12;
// Coefficients from this size on (right-hand sides from the second) can make 4ti2's 64-bit
// arithmetic wrap inside its bases, or its bases of the augmented system grow very large,
// where Normaliz computes exactly and the structure answers the root without such a basis.
constexpr long kLargeCoefficient = 1L << 12;
constexpr long kLargeRightSide = 1L << 16;
// Normaliz's threads beyond this many made its structure slower, not faster, on the
// benchmark systems.
constexpr int kStructureThreads = 8;

// True when a coefficient or right-hand side is large enough for 4ti2's bases to wrap or grow.
bool has_large_entries(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
        if (b[i] >= kLargeRightSide || b[i] <= -kLargeRightSide) {
            return true;
        }
        for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
            if (A[i][j] >= kLargeCoefficient || A[i][j] <= -kLargeCoefficient) {
                return true;
            }
        }
    }
    return false;
}

bool wants_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    return A.get_size() >= kStructureUnknowns || has_large_entries(A, b);
}
#endif

// 4ti2 can stop on an arithmetic fault inside its computations (a division by zero, or one
// after its 64-bit arithmetic has wrapped). The run is redone exactly; without the exact
// helper it ends as on 4ti2's other fatal errors, with a message and status 1, not by the
// signal. Only async-signal-safe calls.
extern "C" void arithmetic_fault(int /*signal*/) {
    redo_exactly();
    progress_abandon();
    static const char message[] = "Error: excepcion aritmetica en el calculo de 4ti2.\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

// 4ti2 ends the process itself on some of the states its 64-bit arithmetic can wrap into
// ("Problem is unbounded."). Its words on the standard streams are dropped while it runs (see
// Fourti2Call): the run is redone exactly, or ends with the program's own line and status 1.
extern "C" void exit_inside_4ti2() {
    if (!inside_fourti2()) {
        return;
    }
    redo_exactly();
    progress_abandon();
#ifdef BRENVIK_EXACT
    static const char message[] = "Error: 4ti2 termino el calculo exacto.\n";
#else
    static const char message[] =
        "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2.\n";
#endif
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

#ifdef BRENVIK_EXACT
// True when every entry of every vector of `solutions` has a 64-bit value.
bool all_fit_64_bits(const std::list<_4ti2_::Vector>& solutions) {
    for (const _4ti2_::Vector& x : solutions) {
        for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
            if (!fits_64_bits(x[j])) {
                return false;
            }
        }
    }
    return true;
}
#elif !defined(BRENVIK_REFERENCE_SEARCH)
// True when every vector of `solutions` is nonnegative and solves A x = b exactly. The reader
// takes 32-bit coefficients, so that the 128-bit sums cannot leave their range.
bool all_solve(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b,
               const std::list<_4ti2_::Vector>& solutions) {
    for (const _4ti2_::Vector& x : solutions) {
        if (x.get_size() != A.get_size()) {
            return false;
        }
        for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
            if (x[j] < 0) {
                return false;
            }
        }
        for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
            WideInteger sum = 0;
            for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
                sum += widen(A[i][j]) * widen(x[j]);
            }
            if (sum != widen(b[i])) {
                return false;
            }
        }
    }
    return true;
}
#endif

bool is_help_option(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "--ayuda";
}

// The text that follows the system's final '.': from its first non-blank character to the end
// of that line, at most 40 characters; empty when only white space follows. With
// `rest_of_line` only the rest of the current line is looked at, so that a system typed at a
// terminal is solved without waiting for the end of the input.
std::string trailing_text(std::istream& in, bool rest_of_line) {
    constexpr std::size_t limit = 40;
    std::string text;
    char c = 0;
    while (text.empty() && in.get(c)) {
        if (c == '\n' && rest_of_line) {
            return text;
        }
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            text += c;
        }
    }
    while (text.size() < limit && in.get(c) && c != '\n') {
        text += c;
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.pop_back();
    }
    if (text.size() == limit && in.get(c) && c != '\n') {
        text += "...";
    }
    return text;
}

// Reads the system from `in` into A, b and flag and rejects text after its final '.'; 1 on
// success, else 0 with a message on standard error.
int read_system(std::istream& in, bool rest_of_line, _4ti2_::VectorArray& A, _4ti2_::Vector& b,
                int& flag) {
    if (read_long_equations(in, A, b, flag) == 0) {
        return 0;
    }
    const std::string rest = trailing_text(in, rest_of_line);
    if (!rest.empty()) {
        std::cerr << "Error: texto tras el punto final del sistema: \"" << rest << "\"\n";
        return 0;
    }
    return 1;
}

// An allocation that fails even after the ceiling below ends the run with a message and
// status 1, as 4ti2's own fatal errors do, before the machine runs short.
void out_of_memory() {
    // Workers can run out at once: one message; the others wait for the end.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;) {
            pause();
        }
    }
    progress_abandon();
    static const char message[] = "Error: memoria agotada en el calculo.\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

#ifdef BRENVIK_EXACT
// GMP's integers take their memory through these, so that running out of it ends the exact run
// as it ends the 64-bit one, not by GMP's abort.
void* gmp_allocate(std::size_t size) {
    void* const p = std::malloc(size);
    if (p == nullptr) {
        out_of_memory();
    }
    return p;
}

void* gmp_reallocate(void* old, std::size_t /*old_size*/, std::size_t size) {
    void* const p = std::realloc(old, size);
    if (p == nullptr) {
        out_of_memory();
    }
    return p;
}

void gmp_free(void* p, std::size_t /*size*/) {
    std::free(p);
}
#endif

double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size)
                                      : 0.0;
}

#if defined(__SANITIZE_ADDRESS__)
#define BRENVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENVIK_ADDRESS_SANITIZER 1
#endif
#endif

// Keeps the process's address space below three quarters of the machine's memory, so that
// allocations fail (and end the run through out_of_memory) before the system's out-of-memory
// killer steps in. AddressSanitizer reserves far more address space than it uses: no ceiling
// there. A lower limit already in force stays.
void keep_memory_ceiling(double machine) {
#ifndef BRENVIK_ADDRESS_SANITIZER
    rlimit limit{};
    const double ceiling = machine * 3 / 4;
    if (ceiling > 0 && getrlimit(RLIMIT_AS, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || static_cast<double>(limit.rlim_cur) > ceiling)) {
        limit.rlim_cur = static_cast<rlim_t>(ceiling);
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    static_cast<void>(machine);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    hold_standard_descriptors();
    const double machine = physical_memory_bytes();
    keep_memory_ceiling(machine);
    std::set_new_handler(out_of_memory);
#ifdef BRENVIK_EXACT
    mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free);
#endif

    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    std::list<_4ti2_::Vector> solutions;
    int flag = 0;

    // The system's file is opened once, here, and read from this stream: a FIFO or another
    // file that gives its text only once keeps it. command_line probes the other arguments;
    // in place of the first, once open, it probes a file that always opens.
    std::ifstream in;
    std::vector<char*> probed(argv, argv + argc);
    if (argc > 1 && !is_help_option(argv[1])) {
        in.open(argv[1]);
        static char always_opens[] = "/dev/null";
        if (in.is_open()) {
            probed[1] = always_opens;
        }
    }
    // command_line writes its notice on standard output; only the help belongs there.
    std::ostringstream notice;
    std::streambuf* const standard_output = std::cout.rdbuf(notice.rdbuf());
    const int source = command_line(argc, probed.data());
    std::cout.rdbuf(standard_output);
    if (source == 0) {
        if (notice.str() == "No documentada.\n") {
            std::cout << notice.str();
            return 0;
        }
        std::cerr << notice.str();
        return -1;
    }
    if (source < 0) {
        if (read_system(std::cin, isatty(STDIN_FILENO) != 0, A, b, flag) == 0) {
            return -1;
        }
    } else {
        if (read_system(in, false, A, b, flag) == 0) {
            return -1;
        }
        in.close();
    }

    // Standard output carries only the program's own lines: 4ti2's progress report and
    // GLPK's terminal output are dropped.
    _4ti2_::out = &discarding_stream();
    glp_term_out(GLP_OFF);
    struct sigaction fault {};
    fault.sa_handler = arithmetic_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    std::atexit(exit_inside_4ti2);

    if (machine > 0 && estimated_memory_bytes(A, flag) > machine) {
        std::cerr << "Error: el sistema necesita mas memoria de la que tiene la maquina.\n";
        return 1;
    }

    progress_start();
#ifdef BRENVIK_REFERENCE_SEARCH
    _4ti2_::Vector x;
    _4ti2_::Vector bounds(A.get_size(), -1);
    if (solXIdeal(A, b, flag, x) == 0) {
        progress_stop();
        return 0;
    }
    brenvik(A, b, x, bounds, solutions);
#else
    // Every processor the process may run on for the search; Normaliz's threads before it.
    const int workers = available_processors();
#ifndef BRENVIK_EXACT
    // A run that 4ti2's 64-bit arithmetic cannot carry through is redone exactly.
    prepare_exact_redo(A, b);
#endif
    // The search's own lines wait until every solution is checked.
    std::ostringstream lines;
    std::streambuf* const solution_output = std::cout.rdbuf(lines.rdbuf());
    // The solution structure answers most of the search's questions; without it (Normaliz
    // failed, ran out of time, or found entries beyond 64 bits) the normal forms answer all.
    // It is computed beside the search without it, whose answer wins when it comes first,
    // except where 4ti2 can stall on large entries: no call into it can be stopped.
    const int solved =
        !wants_structure(A, b)
            ? fibre_solve(A, b, flag, nullptr, nullptr, solutions, workers)
            : solve_with_structure(A, b, flag, std::min(workers, kStructureThreads),
                                   kStructureSeconds, workers, !has_large_entries(A, b), solutions);
    std::cout.rdbuf(solution_output);
    if (solved == 0) {
        progress_stop();
        return 0;
    }
#ifdef BRENVIK_EXACT
    if (!all_fit_64_bits(solutions)) {
        progress_stop();
        std::cerr << "Error: una solucion minima tiene entradas de mas de 64 bits.\n";
        return 1;
    }
#else
    // A solution that does not solve the system exactly can only come from arithmetic that
    // wrapped unnoticed: the run is redone exactly, or ends as on 4ti2's overflow.
    if (!all_solve(A, b, solutions)) {
        redo_exactly();
        progress_stop();
        std::cerr << "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2.\n";
        return 1;
    }
#endif
    std::cout << lines.str();
#endif
    progress_stop();
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << std::endl;
    }
    if (!std::cout.flush()) {
        std::cerr << "Error: no se pudo escribir la salida.\n";
        return 1;
    }
    return 0;
}
