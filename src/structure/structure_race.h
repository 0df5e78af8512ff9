#ifndef BRENVIK_STRUCTURE_RACE_H
#define BRENVIK_STRUCTURE_RACE_H

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// fibre_solve with the solution structure, as the driver runs it: the structure is computed
// (on `threads` threads, within `seconds`); with `race`, the search without it runs on one
// worker meanwhile, and the first complete answer wins. An inhomogeneous system proved
// infeasible exactly answers before either starts. A search that ends first (no solution at
// all, or a small search) ends the structure's computation; a structure that arrives first stops
// that search, and the search with the structure (or, without one, the search alone) runs on
// `workers`. Appends the minimal solutions to out and returns 1, or returns 0 when there is
// no particular solution; the "Hsize 1" lines of the winning search on standard output.
// A call into 4ti2 cannot be stopped: the race suits only systems on which none stalls.
int solve_with_structure(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int threads,
                         double seconds, int workers, bool race, std::list<_4ti2_::Vector>& out);

#endif
