#ifndef BRENVIK_BRENVIK_H
#define BRENVIK_BRENVIK_H

// The recursive minimal-solution search and its particular-solution finder.
//
// Every routine here computes with 4ti2, holding its lock (fourti2/fourti2_call.h), and writes
// nothing on standard output but the search's "Hsize 1" lines (on std::cout, one each time it
// solves a system in one unknown; brenvikno writes none). Where 4ti2's 64-bit arithmetic wraps
// they throw ArithmeticOverflow, where memory runs out std::bad_alloc; the output arguments
// are then left in an unspecified but valid state.

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fourti2/arithmetic_overflow.h"

// Finds one nonnegative solution of A x = b (flag != 0) or one nonzero nonnegative solution of
// A x = 0 (flag == 0) from a reduced Groebner basis of the lattice ideal. Returns 1 and
// replaces x by it, or returns 0 when there is none.
int solXIdeal(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, _4ti2_::Vector& x);

// Appends to `out` the minimal nonnegative solutions of A x = b, starting from the solution
// x0; `bounds` holds per unknown the last value already tried by an enclosing level (-1: none)
// and is updated. Returns 0 only for a one-unknown system whose value does not solve it, and
// for a system without unknowns whose b is not 0 (with b = 0 it appends the empty vector).
int brenvik(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0, _4ti2_::Vector& bounds,
            std::list<_4ti2_::Vector>& out);
// As brenvik, but writes nothing, and a skipped unknown's negative bounds entry becomes -1.
int brenvikno(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0, _4ti2_::Vector& bounds,
              std::list<_4ti2_::Vector>& out);
// As brenvik in every respect: output, bounds updates and messages.
int brenvikord(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0,
               _4ti2_::Vector& bounds, std::list<_4ti2_::Vector>& out);

#endif
