#ifndef BRENVIK_FIBRE_SEARCH_H
#define BRENVIK_FIBRE_SEARCH_H

#include <atomic>
#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// As solXIdeal, result and x alike, but an inhomogeneous system that is proved exactly to have
// no nonnegative solution returns 0 at once, x left unchanged, without a Groebner basis.
int fibre_particular_solution(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                              _4ti2_::Vector& x);

// As brenvik in every respect (output list, bounds updates, "Hsize 1" lines, result), with
// the reduced systems answered by normal forms in one cached Groebner basis per column set and
// fixed unknown instead of a new basis per value.
int fibre_brenvik(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0,
                  _4ti2_::Vector& bounds, std::list<_4ti2_::Vector>& out);

// The driver's whole run without its output: the particular solution, then the search, its
// "Hsize 1" lines included; appends the minimal solutions to out and returns 1, or returns 0
// when there is no particular solution. `hilbert` (the minimal nonzero solutions of A x = 0)
// and `minimal` (for flag != 0, the minimal solutions of A x = b), when given, answer the
// root and the reduced systems with small fixed values; null: fibre_particular_solution and
// fibre_brenvik alone. With workers > 1 the sub-searches near the root run on that many
// threads (the caller's included), started only once the search has run a moment; the output
// is the same, its "Hsize 1" lines written once the search is over.
int fibre_solve(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                const _4ti2_::VectorArray* hilbert, const _4ti2_::VectorArray* minimal,
                std::list<_4ti2_::Vector>& out, int workers = 1);

// Audit mode (off by default): every answer the two routines above derive, every value they
// skip and their final filter are also computed by the reference routines, and a difference
// writes one line on standard error and aborts the process.
void set_fibre_audit(bool on);

// How long fibre_solve's search runs on the caller's thread alone before the other workers
// start (default 0.01 s, so that short runs start none); tests set 0.
void set_worker_start_delay(double seconds);

// Makes the searches of fibre_solve and fibre_brenvik give up soon after *stop reads true
// (null: never); their results and output lists are then incomplete and to be dropped. For a
// caller that races the search against another way to its answer.
void set_fibre_stop(const std::atomic<bool>* stop);

#endif
