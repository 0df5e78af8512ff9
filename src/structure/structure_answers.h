#ifndef BRENVIK_STRUCTURE_ANSWERS_H
#define BRENVIK_STRUCTURE_ANSWERS_H

// Answers to the search's reduced systems read off the solution structure.

#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Answers of reduced systems read off the solution structure of the whole system: its Hilbert
// basis H (the minimal nonzero solutions of A x = 0) and, for b != 0, its minimal solutions M.
// Rows of H and M are kept sorted by degree_order_less.

// True when a comes before b in the degree order that the particular-solution finder gives
// unknowns: the smaller sum first; at equal sums, the vector with the larger entry in the last
// position where the two differ. This is the order of cost_definition_dp: its rows are the row
// of ones, then -e_(n-1), -e_(n-2), ..., -e_1, and terms compare by their products with the
// rows in turn; so the smaller sum comes first, and at equal sums the larger entry a_j in the
// last differing position gives the smaller product -a_j. Entry 0 needs no row of its own: at
// equal sums and equal other entries it is equal too.
bool degree_order_less(const _4ti2_::Vector& a, const _4ti2_::Vector& b);
// Sorts the rows ascending by degree_order_less.
void sort_by_degree_order(_4ti2_::VectorArray& rows);

// The nonzero columns of each row, ascending, for scans over supports.
using SupportRows = std::vector<std::vector<int>>;
SupportRows support_rows(const _4ti2_::VectorArray& rows);

// The homogeneous answer for the column set `columns`, given `face`: the rows of H, ascending,
// whose support lies in that set. For each column j let h_j be the first face row with entry j
// nonzero; the answer is the lexicographically least h_j whose every nonzero entry l has
// h_l = h_j. Writes it into x (one entry per column of the set, in order) and returns 1; 0
// with x unchanged when the face is empty.
// `supports` is support_rows(H).
int face_homogeneous_answer(const _4ti2_::VectorArray& H, const SupportRows& supports,
                            const std::vector<int>& face, const std::vector<int>& columns,
                            _4ti2_::Vector& x);

// The least point, by degree_order_less, of the solutions x >= 0 of the system with x_j =
// value[j] for every column j with fixed[j] != 0. Every such least point is m + h_1 + ... +
// h_r with m a row of M (the zero vector when M is null: a homogeneous system) and rows h_i of
// H with a nonzero part on the fixed columns, the parts adding up to the values; so it is the
// least over the ways to split the values into such parts, each part taken by its first row.
// `minimal_rows` and `hilbert_rows` list, ascending, the candidate rows of M and H (others are
// ignored). Returns 1 and writes the free columns' entries of the least point into x, in
// order; 0 when there is no such solution; -1, x unchanged, when more than `budget` splitting
// steps would be needed or an entry would leave the 64-bit range.
// The splitting steps a structure answer may take before the caller falls back to another way
// of answering.
constexpr long kStructureSplittingBudget = 2000;

int fixed_least_point(const _4ti2_::VectorArray* M, const std::vector<int>& minimal_rows,
                      const _4ti2_::VectorArray& H, const std::vector<int>& hilbert_rows,
                      const std::vector<char>& fixed, const std::vector<IntegerType>& value,
                      long budget, _4ti2_::Vector& x);

#endif
