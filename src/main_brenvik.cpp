#include "main_brenvik.h"

#include <csignal>
#include <fstream>
#include <glpk.h>
#include <iostream>
#include <list>
#include <ostream>
#include <streambuf>
#include <unistd.h>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "fibre_search.h"
#include "inpout.h"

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

}  // namespace

int main(int argc, char** argv) {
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

    _4ti2_::Vector bounds(A.get_size(), -1);
#ifdef BRENVIK_REFERENCE_SEARCH
    if (solXIdeal(A, b, flag, x) == 0) {
        return 0;
    }
    brenvik(A, b, x, bounds, solutions);
#else
    if (fibre_particular_solution(A, b, flag, x) == 0) {
        return 0;
    }
    fibre_brenvik(A, b, x, bounds, solutions);
#endif
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << std::endl;
    }
    return 0;
}
