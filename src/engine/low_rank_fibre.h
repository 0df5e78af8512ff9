#ifndef BRENVIK_ENGINE_LOW_RANK_FIBRE_H
#define BRENVIK_ENGINE_LOW_RANK_FIBRE_H

// The least point of a fibre whose lattice has rank at most 2, in exact arithmetic and without
// a Groebner basis.

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Lines looked at by low_rank_least_point before it gives up: the systems whose entries carry
// 4ti2's linear programs beyond doubles (80-bit elements) need a dozen or so per fibre.
constexpr long kLowRankLineBudget = 20000;

// The least point, by degree_order_less, of the nonnegative integer solutions of A x = b (the
// starting solution solXIdeal gives, flag != 0), where the integer kernel of A has rank at most
// 2. The solutions are then p + z1 u + z2 w for integers z1, z2 with (u, w) a reduced kernel
// basis, the nonnegative ones a polygon; on each line z2 = t the order is monotone in z1, so
// the line's least point is one end of its integer interval. Returns 1 with x (one entry per
// column of A); 0 when there is no solution; -1, x unchanged, when the kernel's rank exceeds 2,
// A has no column or more than 32, the polygon of a kernel of rank 2 is unbounded, more than
// `line_budget` lines would be looked at, or an entry of x leaves IntegerType. A line of
// solutions may be unbounded: the order has its least point at the end it descends to.
int low_rank_least_point(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, long line_budget,
                         _4ti2_::Vector& x);

#endif
