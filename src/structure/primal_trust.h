#ifndef BRENVIK_PRIMAL_TRUST_H
#define BRENVIK_PRIMAL_TRUST_H

// When a triangulation of libnormaliz 3.9.4's primal algorithm can be believed.

#include <cstddef>
#include <gmpxx.h>
#include <limits>
#include <vector>

// libnormaliz 3.9.4 postpones a simplex of its primal algorithm whose volume exceeds
// SimplexParallelEvaluationBound / 10 for a parallel evaluation, which may subdivide it by
// bottom points. The subsimplices are evaluated after the postponed ones, when a subsimplex
// above that volume is postponed again and never evaluated: its Hilbert basis elements are
// lost. postpone_no_simplex raises the bound to its largest value, so that only a simplex
// above this volume is postponed (none that the enumeration of its points could handle).
constexpr long kPostponedSimplexVolume = std::numeric_limits<long>::max() / 10;

// Sets libnormaliz's SimplexParallelEvaluationBound to the largest long: no simplex of volume
// at most kPostponedSimplexVolume is postponed, nor subdivided, so none is lost. Process-wide;
// called before every computation of the structure.
void postpone_no_simplex();

// The square of an upper bound on the volume, relative to any integral lattice containing
// them, of every simplex spanned by `dim` of the nonzero integral `generators`: the product of
// their `dim` largest squared Euclidean norms. Hadamard's inequality bounds the Euclidean
// volume by the product of the norms, and an integral lattice has covolume at least 1.
mpz_class squared_simplex_volume_bound(const std::vector<std::vector<mpz_class>>& generators,
                                       std::size_t dim);

// True when no simplex of a triangulation of the `dim`-dimensional cone spanned by
// `generators`, nor of a subdivision inside one, can have a volume above
// kPostponedSimplexVolume: after postpone_no_simplex, the primal algorithm postpones no
// simplex there and so loses none.
bool primal_algorithm_trusted(const std::vector<std::vector<mpz_class>>& generators,
                              std::size_t dim);

// True when every simplex spanned by `dim` of `generators`, each given by its `dim` coordinates
// in a basis of the lattice, has volume (the absolute value of their determinant) at most
// kPostponedSimplexVolume, found by computing every such determinant exactly; false as well
// when there are more than kTrustedSubsets of them to compute.
constexpr std::size_t kTrustedSubsets = 20000;
bool every_simplex_volume_bounded(const std::vector<std::vector<mpz_class>>& generators,
                                  std::size_t dim);

#endif
