#ifndef BRENVIK_LINE_STRUCTURE_H
#define BRENVIK_LINE_STRUCTURE_H

// The solution structure of a system whose integer kernel has rank at most one, read off its
// integer solutions z + t v in exact arithmetic: no cone to cut, whatever the coefficients.

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "structure/solution_structure.h"

// Points of a bounded line beyond this many are left to the other algorithms.
constexpr long kLinePoints = 100000;

// Fills s with the structure of A x = b (flag != 0) or A x = 0 as solution_structure defines
// it and returns 1 when the integer kernel of A has rank 0 or 1 and every entry fits the
// build's integers: the Hilbert basis is v or -v where one of them is nonnegative, and the
// minimal solutions are the least point of the line where v is one-signed, else every point
// of the segment (no two are comparable). 0, with s untouched, otherwise.
int line_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                   SolutionStructure& s);

#endif
