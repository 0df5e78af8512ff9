#ifndef BRENVIK_SPAWN_PROGRAM_H
#define BRENVIK_SPAWN_PROGRAM_H

// Starting a helper program with its standard streams set.

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// The most bytes a helper program may answer: an eighth of the machine's memory, 64 MiB at least.
std::size_t helper_output_limit();

// A memory file named `name` holding `text`, positioned at its start, closed on exec; -1 when it
// cannot be made.
int memory_file(const char* name, const std::string& text);

// Starts the program at args[0] with the arguments `args` and the environment `env`, `input` as
// standard input, `output` as standard output and /dev/null as standard error, no signal
// blocked and SIGPIPE and SIGFPE at their default action; its pid, or -1.
pid_t spawn_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    int input, int output);

#endif
