#ifndef BRENVIK_NSOLSPI_4TI2_H
#define BRENVIK_NSOLSPI_4TI2_H

// Ideal-based solving: solutions read off reduced Groebner bases, the completion-based solvers,
// the one-unknown case and the probing of candidate solutions.
//
// The routines that compute with 4ti2 hold its lock (fourti2/fourti2_call.h) and throw
// ArithmeticOverflow where its 64-bit arithmetic wraps, std::bad_alloc where memory runs out.

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fourti2/arithmetic_overflow.h"

namespace _4ti2_ {
class GeneratingSet;
}  // namespace _4ti2_

// One unknown, plain layout: k = b[0] / A[0][0] (the first row with a nonzero coefficient
// when A[0][0] is 0). Returns 1 when k solves every row, else 0; k is written in every case.
int simple_case_solution(_4ti2_::VectorArray& A, _4ti2_::Vector& b, IntegerType& k);
// One unknown, augmented layout [b | a]: as above with column 0 as b and column 1 as a.
int simple_case_solution(_4ti2_::VectorArray& A, IntegerType& k);

// 1 when x solves the system A (augmented layout [b | A'] when flag != 0, else A x = 0);
// otherwise writes "No es solucion: " and x to standard output and returns 0.
int probe_solution(_4ti2_::VectorArray& A, int flag, _4ti2_::Vector& x);
// Probes every vector of L in order; returns 1.
int probe_solutions(_4ti2_::VectorArray& A, int flag, std::list<_4ti2_::Vector> L);

// The reduced Groebner basis of the lattice ideal of ker(A) for the term order of `cost`
// replaces gb; an empty gb when ker(A) = {0}. Returns 1 when gb has a vector, else 0.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::VectorArray& cost,
                           _4ti2_::VectorArray& gb);
// As above from the generating set gs (left as it is); A takes no part.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::VectorArray& cost,
                           _4ti2_::GeneratingSet& gs, _4ti2_::VectorArray& gb);
// As the first form on the augmented matrix [b | A]; returns 1.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::VectorArray& cost,
                           _4ti2_::VectorArray& gb);
// As the second form; A and b take no part; returns 1.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::VectorArray& cost,
                           _4ti2_::GeneratingSet& gs, _4ti2_::VectorArray& gb);

// Reads a solution off the first vector of gb, in its order, that encodes one: with no_hom 1
// a vector (+-1, u) with u of the opposite sign gives x = -u[0] * u (a solution of [b | A]);
// with no_hom 0 a nonzero vector of one sign gives x = |u|. Returns 1 when one qualified; an
// empty gb returns 0 and leaves x alone, otherwise x is replaced even when nothing qualified.
int binomial_find_solution(const _4ti2_::VectorArray& gb, int no_hom, _4ti2_::Vector& x);
// One solution of A x = b (no_hom 1) or one nonzero solution of A x = 0 (no_hom 0), both
// nonnegative, from the basis of the lexicographic order; returns binomial_find_solution's.
int solution_by_ideal(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int no_hom, _4ti2_::Vector& x);

// 1 when no vector of L is componentwise at most v (equal counts), else 0.
int minimal(const _4ti2_::Vector& v, const std::list<_4ti2_::Vector>& L);

// Appends to out the minimal nonnegative solutions of the system [b | A'] given in augmented
// layout A. v holds per unknown the last value covered by an enclosing search (negative:
// none) and receives the last value explored by each pass. Returns 0 when there is no
// solution (out and v unchanged), else 1. Without unknowns (one column) the empty vector
// solves 0 = b when b = 0.
int brenvikcompl(_4ti2_::VectorArray& A, _4ti2_::Vector& v, std::list<_4ti2_::Vector>& out);
// As brenvikcompl for the minimal nonzero nonnegative solutions of A x = 0. A single column
// returns 1 and appends (1) when it is zero, nothing otherwise.
int hom_brenvikcompl(_4ti2_::VectorArray& A, _4ti2_::Vector& v, std::list<_4ti2_::Vector>& out);

#endif
