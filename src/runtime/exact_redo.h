#ifndef BRENVIK_EXACT_REDO_H
#define BRENVIK_EXACT_REDO_H

// The redo of a run in exact arithmetic by the helper program brenvik-exact.

#include <sys/types.h>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// The redo of a run in exact arithmetic. The driver is also built on 4ti2's arbitrary-precision
// integers, as the program `brenvik-exact`; when 4ti2's 64-bit arithmetic wraps or faults
// during a run, the process replaces itself by that program, which reads the same system from
// its standard input, solves it exactly and writes what the run would have written. It is
// looked up next to the running program, then in ../libexec/brenvik/ from it.

// The helper's file name.
constexpr const char kExactHelperName[] = "brenvik-exact";

// Keeps A x = b, as equation text, where the helper will read it, and finds the helper. False,
// with nothing kept, when there is no helper or the system cannot be kept.
bool prepare_exact_redo(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b);

// A child process that redo_exactly kills before it replaces this one (0: none; the last one
// set counts).
void kill_at_exact_redo(pid_t pid);

// Replaces the process by the helper on the kept system; returns only when nothing is kept or
// the helper cannot be started. Only async-signal-safe calls: callable from a signal handler
// or an exit handler, from any thread. The standard output written so far by this process
// is kept; what sits in its buffers is lost.
void redo_exactly();

#endif
