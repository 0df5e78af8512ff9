#ifndef BRENVIK_DRIVER_STEPS_H
#define BRENVIK_DRIVER_STEPS_H

// The steps of the driver's run that the command line and the Python module share.

#include <istream>
#include <list>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "runtime/memory_estimate.h"
#include "solve/system_search.h"

// Whether `arg` is one of the help options.
bool is_help_option(const std::string& arg);

// Whether `notice`, written by command_line when it returned 0, is the help rather than the
// message on an argument that cannot be opened.
bool is_help_notice(const std::string& notice);

// The text that follows the system's final '.': from its first non-blank character to the end
// of that line, at most 40 characters, then "..." if the line goes on; empty when only white
// space follows. With `rest_of_line` only the rest of the current line is looked at, so that
// a system typed at a terminal is solved without waiting for the end of the input.
std::string trailing_text(std::istream& in, bool rest_of_line);

// Reads the system from `in` into A, b and flag and rejects text after its final '.'; 1 on
// success, else 0 with a message on standard error.
int read_system(std::istream& in, bool rest_of_line, _4ti2_::VectorArray& A, _4ti2_::Vector& b,
                int& flag);

// Keeps the process's address space below three quarters of `machine` bytes, so that
// allocations fail before the system's out-of-memory killer steps in; a lower limit already in
// force stays. Nothing under AddressSanitizer, which reserves far more than it uses.
void keep_memory_ceiling(double machine);

#endif
