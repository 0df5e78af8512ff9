#ifndef BRENVIK_STRUCTURE_RACE_H
#define BRENVIK_STRUCTURE_RACE_H

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// fibre_solve with the solution structure, as the driver runs it: the structure is computed
// (on `threads` threads, within `seconds`) while the search without it runs on one worker,
// and the first complete answer wins. A search that ends first (no solution at all, or a
// small search) ends the structure's computation; a structure that arrives first stops that
// search, and the search with the structure (or, without one, the search alone) runs on
// `workers`. Appends the minimal solutions to out and returns 1, or returns 0 when there is
// no particular solution; the "Hsize 1" lines of the winning search on standard output.
int solve_racing_structure(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int threads,
                           double seconds, int workers, std::list<_4ti2_::Vector>& out);

#endif
