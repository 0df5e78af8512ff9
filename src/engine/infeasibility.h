#ifndef BRENVIK_INFEASIBILITY_H
#define BRENVIK_INFEASIBILITY_H

// Proofs in exact arithmetic that a system has no solution of the kind sought.

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// 1 when A x = b provably has no nonnegative integer solution, decided in exact arithmetic
// only: a row whose coefficients' gcd does not divide its right-hand side, a row with
// coefficients of one sign whose right-hand side no nonnegative combination of them makes, a
// system without any integer solution, or one without a nonnegative rational solution. 0 when
// no proof was found; the system may then still have no solution.
int proved_infeasible(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b);

// 1 when A x = 0 provably has no nonzero nonnegative integer solution (none rational either),
// decided in exact arithmetic; 0 when no proof was found.
int proved_only_zero(const _4ti2_::VectorArray& A);

#endif
