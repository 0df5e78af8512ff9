#ifndef BRENVIK_COSTDEF_H
#define BRENVIK_COSTDEF_H

// The cost matrices that fix the term orders of every Groebner-basis computation.

#include "groebner/Size.h"
#include "groebner/VectorArray.h"

// Each routine overwrites every entry of the square matrix `cost` with a term order in 4ti2's
// convention (rows are weight vectors, row 0 first) and returns 1. The matrix must be square;
// `col` must name one of its columns.

// Lexicographic on the unknowns col, 0, 1, ..., col-1, col+1, ..., n-1.
int cost_definition(_4ti2_::Size col, _4ti2_::VectorArray& cost);
// Lexicographic on the unknowns 0, col, 1, ..., col-1, col+1, ..., n-1 (needs n >= 2).
int cost_definition0(_4ti2_::Size col, _4ti2_::VectorArray& cost);
// Lexicographic on the unknowns col, col-1, ..., 0, n-1, ..., col+1.
int cost_definition_left(_4ti2_::Size col, _4ti2_::VectorArray& cost);
// Lexicographic on the unknowns col, col+1, ..., n-1, 0, ..., col-1.
int cost_definition_right(_4ti2_::Size col, _4ti2_::VectorArray& cost);
// Graded reverse lexicographic order.
int cost_definition_dp(_4ti2_::VectorArray& cost);
// Elimination of unknown 0, then graded reverse lexicographic on unknowns 1 ... n-1 (n >= 2).
int cost_definition_gmdp(_4ti2_::VectorArray& cost);

#endif
