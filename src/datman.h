#ifndef BRENVIK_DATMAN_H
#define BRENVIK_DATMAN_H

// Reshaping of matrices and vectors, solution-list operations and test-system generators.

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

// Fills every entry of M, row by row, with a random value in -(q-1) ... q-1 (q >= 1), the
// generator seeded with the current time in seconds; prints a heading line and M.
void random_int_matrix(_4ti2_::VectorArray& M, int q);
// As random_int_matrix, with values in 0 ... q-1.
void random_pint_matrix(_4ti2_::VectorArray& M, int q);
// Replaces M by the (m+n) x 2n test matrix [R 0; I I] around a random m x n block R of
// random_int_matrix(R, q) (which prints R). Returns 0.
int build_test_matrix(int m, int n, int q, _4ti2_::VectorArray& M);
// Writes the positive entries of g into pos and the negative ones, with their sign, into neg
// (zeros elsewhere), so that g = pos + neg. Returns the size of g.
int mon_sign_split(const _4ti2_::Vector& g, _4ti2_::Vector& pos, _4ti2_::Vector& neg);
// Appends to S, for each row g of G in order, the right-hand side A g+ (g+ the positive part
// of g); an S without rows takes their length as column count. Returns the row count of G.
int get_systems(const _4ti2_::VectorArray& A, const _4ti2_::VectorArray& G, _4ti2_::VectorArray& S);
// Replaces A by a new test matrix of build_test_matrix(m, n, q, ...) and appends to S one
// right-hand side per vector of a generating set of its lattice. Returns the count appended.
int build_test_system(int m, int n, int q, _4ti2_::VectorArray& A, _4ti2_::VectorArray& S);
// As above for a copy of `given` in place of the random test matrix.
int build_test_system(const _4ti2_::VectorArray& given, _4ti2_::VectorArray& A,
                      _4ti2_::VectorArray& S);
// Writes into column 0 of the pre-sized D the right-hand side A (x + y), x and y the first
// columns of P and Q, and prints D. Returns 1, or 0 doing nothing when P or Q has < 2 rows.
int build_test_system_it(const _4ti2_::VectorArray& A, const _4ti2_::VectorArray& P,
                         const _4ti2_::VectorArray& Q, _4ti2_::VectorArray& D);
// Writes A u into the pre-sized b (u and b of equal size). Returns 1.
int build_test_system_it(const _4ti2_::VectorArray& A, const _4ti2_::Vector& u, _4ti2_::Vector& b);

#endif
