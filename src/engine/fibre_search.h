#ifndef BRENVIK_FIBRE_SEARCH_H
#define BRENVIK_FIBRE_SEARCH_H

// The driver's search for the minimal solutions: its entry points and how a run is set up.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <list>
#include <ostream>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fourti2/arithmetic_overflow.h"

// How a search runs. Each call takes its own options; nothing of them outlives the call.
struct SearchOptions {
    // Threads in all, the caller's included.
    int workers = 1;
    // How long the search runs on the caller's thread alone before the other workers start,
    // in seconds, so that short runs start none.
    double start_delay = 0.01;
    // Audit: every answer the search derives, every value it skips and its final filter are
    // also computed by the reference routines. A difference is passed to on_difference as a
    // short text, after which the search goes on; without on_difference it is written as one
    // line "auditoria: <text>" on standard error and the process aborts.
    bool audit = false;
    std::function<void(const char* what)> on_difference;
    // Called when the 64-bit arithmetic of the search cannot carry the run; the driver passes
    // the exact redo, which replaces the process. Where a normal form or a reduced right-hand
    // side left 64 bits and it returns, the search goes on with the particular-solution
    // finder's answers, as the reference search would; where 4ti2's own arithmetic wrapped
    // (ArithmeticOverflow) fibre_solve returns SearchStatus::NeedsExact once it returns.
    // Without it the search stops and fibre_solve returns SearchStatus::NeedsExact.
    std::function<void()> on_overflow;
    // Where the "Hsize 1" lines go; null drops them.
    std::ostream* hsize_output = &std::cout;
    // Polled by the search at every node and every value it tries, and by the workers: once
    // it is true the entry point returns SearchStatus::Stopped. A computation of 4ti2 or
    // Normaliz under way is not interrupted.
    const std::atomic<bool>* stop = nullptr;
    // When given, counts the tasks that a worker took from another one's node.
    std::atomic<std::uint64_t>* shared_tasks = nullptr;
    // When given, called at every node (from whichever worker runs it) with the node's starting
    // solution, the unknowns fixed on the way to it put back: a nonnegative solution of the
    // whole system, unless 64-bit arithmetic wrapped on the way.
    std::function<void(const _4ti2_::Vector& x)> on_node;
    // When given, the workers beyond the caller's thread start only once it is false (and
    // start_delay has passed).
    const std::atomic<bool>* hold_workers = nullptr;
};

// The result of fibre_solve. A run that ends Stopped or NeedsExact leaves `out` unchanged, may
// have written some of its "Hsize 1" lines, and leaves no thread running. The search never
// ends the process or writes on standard output by itself: what its options send there, its
// "Hsize 1" lines by default, and an audit's difference without on_difference aside.
enum class SearchStatus : int {
    NoSolution = 0,  // the system has no particular solution: nothing found
    Solved = 1,      // the minimal solutions were appended
    Stopped = 2,     // options.stop was set
    NeedsExact = 3,  // 64-bit arithmetic cannot carry the run and there is no on_overflow
};

// The two routines below are as the reference routines in what they throw too
// (ArithmeticOverflow where 4ti2's arithmetic wraps, std::bad_alloc); fibre_solve passes on
// only std::bad_alloc.

// As solXIdeal, result and x alike, but an inhomogeneous system that is proved exactly to have
// no nonnegative solution returns 0 at once, x left unchanged, without a Groebner basis.
int fibre_particular_solution(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                              _4ti2_::Vector& x, const SearchOptions& options = {});

// As brenvik in every respect (output list, bounds updates, "Hsize 1" lines, result), with
// the reduced systems answered by normal forms in one cached Groebner basis per column set and
// fixed unknown instead of a new basis per value. On one thread; a stopped run returns 0.
int fibre_brenvik(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0,
                  _4ti2_::Vector& bounds, std::list<_4ti2_::Vector>& out,
                  const SearchOptions& options = {});

// The driver's whole run without its output: the particular solution, then the search, its
// "Hsize 1" lines included; appends the minimal solutions to out. `hilbert` (the minimal
// nonzero solutions of A x = 0) and `minimal` (for flag != 0, the minimal solutions of
// A x = b), when given, answer the root and the reduced systems with small fixed values; null:
// fibre_particular_solution and fibre_brenvik alone. With options.workers > 1 the sub-searches
// near the root run on that many threads, started after options.start_delay; the output is
// the same, its "Hsize 1" lines written once the search is over.
SearchStatus fibre_solve(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                         const _4ti2_::VectorArray* hilbert, const _4ti2_::VectorArray* minimal,
                         std::list<_4ti2_::Vector>& out, const SearchOptions& options = {});

#endif
