#ifndef BRENVIK_DATMAN_H
#define BRENVIK_DATMAN_H

#include <list>

#include "groebner/Index.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Replaces `target` as a whole by a copy of `source`, whatever the two lengths are.
void replace_vector(_4ti2_::Vector& target, const _4ti2_::Vector& source);

// Writes into the pre-sized `vd` the rows of `source` without column `col`.
void copy_columns(_4ti2_::VectorArray& source, _4ti2_::Index col, _4ti2_::VectorArray& vd);
// Writes into the pre-sized `vd` the entries of `source` without entry `col`.
void copy_elements(_4ti2_::Vector& source, _4ti2_::Index col, _4ti2_::Vector& vd);
// Writes [vs1 | vs2] into the pre-sized `vs`: vs1 in column 0, vs2 in columns 1 ... .
void insert_1st_column(const _4ti2_::Vector& vs1, const _4ti2_::VectorArray& vs2,
                       _4ti2_::VectorArray& vs);
// Moves x times column j of A into the right-hand sides held in column 0 of b:
// b[i][0] -= x * A[i][j]. Returns 1 when some updated b[i][0] is nonzero, else 0.
int mA_jxipb(_4ti2_::VectorArray& A, int j, IntegerType& x, _4ti2_::VectorArray& b);
// Replaces `target` by a copy of `source` with column `col` negated.
void grobnerBase_2_generatingSet(_4ti2_::VectorArray& source, int col, _4ti2_::VectorArray& target);

// 1 when no other element of `l` is strictly below the element at `it` componentwise, else 0.
// Erases the other copies of that element met on the way.
int minimal(std::list<_4ti2_::Vector>::iterator it, std::list<_4ti2_::Vector>& l);
// Appends to `result`, for each vector of `solutions`, the vector with x inserted at position j.
void expand_solutions(std::list<_4ti2_::Vector>& solutions, IntegerType& x, int j,
                      std::list<_4ti2_::Vector>& result);
// Appends to `result`, for each vector v of `solutions`, the vector of v's size made of
// v[1 ...] with x placed at position j - 1.
void expand_solutions0(std::list<_4ti2_::Vector>& solutions, IntegerType& x, int j,
                       std::list<_4ti2_::Vector>& result);

#endif
