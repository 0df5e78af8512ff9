#ifndef BRENVIK_FATAL_EXIT_H
#define BRENVIK_FATAL_EXIT_H

// The end of a run on a fatal error, from a signal or exit handler as from anywhere else.

#include <cstddef>

// Erases the progress line, writes the `length` characters of `message` on standard error and
// ends the process with status 1. Only async-signal-safe calls.
[[noreturn]] void fatal_exit(const char* message, std::size_t length);

// As above for a string literal.
template <std::size_t N>
[[noreturn]] void fatal_exit(const char (&message)[N]) {
    fatal_exit(message, N - 1);
}

#endif
