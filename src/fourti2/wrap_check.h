#ifndef BRENVIK_FOURTI2_WRAP_CHECK_H
#define BRENVIK_FOURTI2_WRAP_CHECK_H

// Checks that catch 4ti2's 64-bit arithmetic wrapping silently: its lattice bases and Groebner
// bases are verified against the matrix in exact arithmetic before anything is read off them.

#include "groebner/VectorArray.h"

#include "fourti2/arithmetic_overflow.h"

// True when `basis` can be a basis of the integer kernel of M as 4ti2 computes it: every vector
// lies in the kernel exactly, and there are as many of them, linearly independent, as the
// kernel's dimension. False when 4ti2's arithmetic must have wrapped. Always true in the exact
// build.
bool plausible_kernel_basis(const _4ti2_::VectorArray& M, const _4ti2_::VectorArray& basis);

// True when every vector of `vectors` lies in the integer kernel of M exactly (always true in
// the exact build).
bool inside_kernel(const _4ti2_::VectorArray& M, const _4ti2_::VectorArray& vectors);

// Throws ArithmeticOverflow: 4ti2's arithmetic must have wrapped in the computation under way.
[[noreturn]] void end_on_wrapped_arithmetic();

#endif
