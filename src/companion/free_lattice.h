#ifndef BRENVIK_COMPANION_FREE_LATTICE_H
#define BRENVIK_COMPANION_FREE_LATTICE_H

// The lattice of integer solutions of M z = 0, in Hermite normal form, and the canonical
// representative of a vector modulo it.

#include "api/solve_api.h"

namespace brenvik_solve {

// A basis of {z in Z^cols : M z = 0} in Hermite normal form: each row's first nonzero entry
// (its pivot) positive and right of the previous row's, the entries above a pivot in [0,
// pivot). `M` has `cols` entries per row. False when an entry leaves 64 bits.
bool kernel_hermite_basis(const brenvik_api::Rows& M, std::size_t cols, brenvik_api::Rows& basis);

// Reduces z modulo the lattice of `basis` (as kernel_hermite_basis returns it) so that the
// entry at each pivot lies in [0, pivot): the same z for vectors that differ by the lattice.
// False when an entry leaves 64 bits.
bool reduce_modulo(const brenvik_api::Rows& basis, brenvik_api::Row& z);

}  // namespace brenvik_solve

#endif
