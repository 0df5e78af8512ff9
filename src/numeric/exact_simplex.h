#ifndef BRENVIK_EXACT_SIMPLEX_H
#define BRENVIK_EXACT_SIMPLEX_H

// A nonnegative rational solution of A x = b by the simplex method in exact integer arithmetic.

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Finds x >= 0 with A x = b (b >= 0) in exact arithmetic; x has one entry per column of A.
// Returns 1 and x, a positive multiple of a rational solution; 0 when A x = b has no
// nonnegative rational solution; -1 when an entry of the computation leaves the 64-bit range
// (nothing decided). x is written only on 1.
int nonnegative_solution(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, _4ti2_::Vector& x);

#endif
