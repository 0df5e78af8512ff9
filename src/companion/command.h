#ifndef BRENVIK_COMPANION_COMMAND_H
#define BRENVIK_COMPANION_COMMAND_H

// The command brenvik-solve: options in the GNU form, the three input forms, the answer as a
// matrix, a count, JSON or zsolve's files; returns the exit status.

namespace brenvik_solve {

// Exit statuses.
enum ExitStatus {
    kSolved = 0,
    kNoSolution = 1,
    kInputError = 2,  // an option, an argument or the input is wrong
    kTimeLimit = 3,
    kResources = 4,      // memory, 64-bit arithmetic, output
    kInterrupted = 130,  // SIGINT
};

int run_command(int argc, char** argv);

// For a process that ends with the command (its main, python3 -m brenvik), before any thread
// starts: where 4ti2 ends the process (an arithmetic fault, or exit on some states its 64-bit
// arithmetic wraps into, "Problem is unbounded."), its words on the standard streams are
// dropped and the process ends as where the search finds the system beyond 64 bits: the
// message "brenvik-solve: the 64-bit arithmetic cannot carry this system" and kResources.
// Installs a SIGFPE handler, an exit handler and a filter on std::cout and std::cerr; once.
void end_as_the_command_where_4ti2_ends();

}  // namespace brenvik_solve

#endif
