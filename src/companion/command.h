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

}  // namespace brenvik_solve

#endif
