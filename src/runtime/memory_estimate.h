#ifndef BRENVIK_MEMORY_ESTIMATE_H
#define BRENVIK_MEMORY_ESTIMATE_H

// How much memory a system takes, estimated before any lattice is built.

#include "groebner/VectorArray.h"

// A low estimate, in bytes, of the memory that solving the system A x = b (flag 1) or A x = 0
// (flag 0) takes, computed in time linear in the size of A before any lattice is built. For
// the c nonzero columns (with b's for flag 1; zero columns are free unknowns, left out of
// every lattice) it counts 4ti2's lattice basis (c - m vectors of c entries) and, for the
// Groebner bases of the degree orders, an eighth of the c^2 / 2 binomials that they give
// (c^2 / 2 for a single row of ones); a system above the machine's memory by this estimate
// cannot be solved on it.
double estimated_memory_bytes(const _4ti2_::VectorArray& A, int flag);

// The machine's physical memory in bytes; 0 when unknown.
double physical_memory_bytes();

#endif
