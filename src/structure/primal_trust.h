#ifndef BRENVIK_PRIMAL_TRUST_H
#define BRENVIK_PRIMAL_TRUST_H

// When a triangulation of libnormaliz 3.9.4's primal algorithm can be believed.

#include <cstddef>
#include <gmpxx.h>
#include <vector>

// The volume above which libnormaliz 3.9.4 postpones a simplex of its primal algorithm for a
// parallel evaluation (SimplexParallelEvaluationBound / 10). Once its bottom decomposition is
// off, the postponed simplex is never evaluated and its Hilbert basis elements are lost.
constexpr long kPostponedSimplexVolume = 10000000;

// The square of an upper bound on the volume, relative to any integral lattice containing
// them, of every simplex spanned by `dim` of the nonzero integral `generators`: the product of
// their `dim` largest squared Euclidean norms. Hadamard's inequality bounds the Euclidean
// volume by the product of the norms, and an integral lattice has covolume at least 1.
mpz_class squared_simplex_volume_bound(const std::vector<std::vector<mpz_class>>& generators,
                                       std::size_t dim);

// True when no simplex of a triangulation of the `dim`-dimensional cone spanned by
// `generators`, nor of a subdivision inside one, can have a volume above
// kPostponedSimplexVolume: the primal algorithm cannot lose a postponed simplex there.
bool primal_algorithm_trusted(const std::vector<std::vector<mpz_class>>& generators,
                              std::size_t dim);

#endif
