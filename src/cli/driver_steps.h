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

// Whether A x = b is proved, without a Groebner basis, to have no solution of the kind sought
// (flag 0: no nonzero one); the run then ends as without a particular solution.
bool proved_without_solution(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag);

// The driver's search on A x = b by options: with Normaliz's solution structure (from the
// helper program, on at most options.workers threads and for a bounded time) on the systems it
// speeds up, the output placed from it where it is complete, else fibre_solve. Where 4ti2
// cannot stall on large entries the search without the structure runs beside it, and the
// first complete answer wins. For a system on which proved_without_solution has been tried
// (the driver's run and the Python module's try it first).
SearchStatus driver_search(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                           const SearchOptions& options, std::list<_4ti2_::Vector>& solutions);

#ifndef _4ti2_GMP_
// True when every vector of `solutions` is nonnegative and solves A x = b exactly (32-bit
// coefficients, as the reader takes them).
bool all_solve(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b,
               const std::list<_4ti2_::Vector>& solutions);

#endif

// Keeps the process's address space below three quarters of `machine` bytes, so that
// allocations fail before the system's out-of-memory killer steps in; a lower limit already in
// force stays. Nothing under AddressSanitizer, which reserves far more than it uses.
void keep_memory_ceiling(double machine);

#endif
