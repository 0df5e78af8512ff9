#ifndef BRENVIK_UNIT_ROW_H
#define BRENVIK_UNIT_ROW_H

// The answer of the search on a system of one equation whose nonzero coefficients all equal
// its right-hand side, read off its obvious structure without a lattice.

#include <cstdint>
#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// For A x = b of one row whose coefficients are 0 or c = b[0] != 0: appends to `out` its
// minimal solutions, the unit vectors of the columns of c, last column first (the order of the
// search, whose particular solution is the last one's and which then recurses on the columns
// before it), sets `hsize` to the search's "Hsize 1" lines (one when no column is zero: the
// search reaches the node of the first column alone; none otherwise, as every node keeps the
// zero columns) and returns true. False, with nothing written, for any other system.
bool unit_row_answer(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b,
                     std::list<_4ti2_::Vector>& out, std::uint64_t& hsize);

#endif
