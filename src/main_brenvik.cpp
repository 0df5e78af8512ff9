#include "main_brenvik.h"

#include <csignal>
#include <fstream>
#include <glpk.h>
#include <iostream>
#include <list>
#include <new>
#include <ostream>
#include <streambuf>
#include <sys/resource.h>
#include <unistd.h>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "inpout.h"
#include "nsolspi_4ti2.h"

namespace {

// A stream buffer that accepts and drops everything.
class NullBuffer : public std::streambuf {
   protected:
    int overflow(int c) override {
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* /*s*/, std::streamsize count) override {
        return count;
    }
};

// 4ti2 can stop on an arithmetic fault inside its computations (a division by zero, or one
// after its 64-bit arithmetic has wrapped). End as on its other fatal errors, with a message
// and status 1, not by the signal. Only async-signal-safe calls.
extern "C" void arithmetic_fault(int /*signal*/) {
    static const char message[] = "Error: excepcion aritmetica en el calculo de 4ti2.\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

// An allocation that fails even after the ceiling below ends the run with a message and
// status 1, as 4ti2's own fatal errors do, before the machine runs short.
void out_of_memory() {
    static const char message[] = "Error: memoria agotada en el calculo.\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * page_size : 0.0;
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
    const double machine = physical_memory_bytes();
    keep_memory_ceiling(machine);
    std::set_new_handler(out_of_memory);

    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    _4ti2_::Vector x;
    std::list<_4ti2_::Vector> solutions;
    int flag = 0;

    const int source = command_line(argc, argv);
    if (source == 0) {
        return 0;
    }
    if (source < 0) {
        if (read_long_equations(A, b, flag) == 0) {
            return -1;
        }
    } else {
        std::ifstream in(argv[1]);
        if (read_long_equations(in, A, b, flag) == 0) {
            return -1;
        }
        in.close();
    }

    // Standard output carries only the program's own lines: 4ti2's progress report and
    // GLPK's terminal output are dropped.
    static NullBuffer null_buffer;
    static std::ostream null_stream(&null_buffer);
    _4ti2_::out = &null_stream;
    glp_term_out(GLP_OFF);
    struct sigaction fault {};
    fault.sa_handler = arithmetic_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);

    if (machine > 0 && estimated_memory_bytes(A, flag) > machine) {
        std::cerr << "Error: el sistema necesita mas memoria de la que tiene la maquina.\n";
        return 1;
    }

    _4ti2_::Vector bounds(A.get_size(), -1);
    if (solXIdeal(A, b, flag, x) == 0) {
        return 0;
    }
#ifdef BRENVIK_REFERENCE_SEARCH
    brenvik(A, b, x, bounds, solutions);
#else
    brenvik(A, b, x, bounds, solutions);
#endif
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << std::endl;
    }
    return 0;
}
