#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "companion/command.h"
#include "fourti2/fourti2_call.h"
#include "runtime/fourti2_words.h"
#include "runtime/gmp_memory.h"
#include "runtime/write_all.h"

namespace {

// GMP's integers that cannot get their memory end the command as the rest does.
void out_of_memory() {
    static const char message[] = "brenvik-solve: out of memory\n";
    static_cast<void>(write_all(STDERR_FILENO, message, sizeof message - 1));
    _exit(brenvik_solve::kResources);
}

constexpr char kBeyond64Bits[] = "brenvik-solve: the 64-bit arithmetic cannot carry this system\n";

// 4ti2 ends the process on an arithmetic fault, or by exit on some states its 64-bit arithmetic
// wraps into ("Problem is unbounded."), its words dropped (drop_fourti2_words): the command
// ends as where the search finds the system beyond 64 bits. Only async-signal-safe calls.
extern "C" void arithmetic_fault(int /*signal*/) {
    static_cast<void>(write_all(STDERR_FILENO, kBeyond64Bits, sizeof kBeyond64Bits - 1));
    _exit(brenvik_solve::kResources);
}

extern "C" void exit_inside_4ti2() {
    if (inside_fourti2()) {
        arithmetic_fault(SIGFPE);
    }
}

}  // namespace

int main(int argc, char** argv) {
    route_gmp_memory(out_of_memory);
    drop_fourti2_words();
    struct sigaction fault {};
    fault.sa_handler = arithmetic_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    std::atexit(exit_inside_4ti2);
    return brenvik_solve::run_command(argc, argv);
}
