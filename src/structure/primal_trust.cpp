#include "structure/primal_trust.h"

#include <algorithm>
#include <functional>

namespace libnormaliz {
// Defined in libnormaliz's simplex.cpp and exported, but declared in none of its headers.
extern long SimplexParallelEvaluationBound;
}  // namespace libnormaliz

void postpone_no_simplex() {
    libnormaliz::SimplexParallelEvaluationBound = std::numeric_limits<long>::max();
}

mpz_class squared_simplex_volume_bound(const std::vector<std::vector<mpz_class>>& generators,
                                       std::size_t dim) {
    std::vector<mpz_class> norms;
    norms.reserve(generators.size());
    for (const auto& g : generators) {
        mpz_class squared = 0;
        for (const mpz_class& entry : g) {
            squared += entry * entry;
        }
        norms.push_back(squared);
    }
    const std::size_t taken = std::min(dim, norms.size());
    std::partial_sort(norms.begin(), norms.begin() + static_cast<std::ptrdiff_t>(taken),
                      norms.end(), std::greater<>());
    mpz_class bound = 1;
    for (std::size_t i = 0; i < taken; ++i) {
        bound *= norms[i];
    }
    return bound;
}

bool primal_algorithm_trusted(const std::vector<std::vector<mpz_class>>& generators,
                              std::size_t dim) {
    // A subdivision of a simplex takes its new points inside the simplex's polytope (with 0),
    // so its simplices are no larger: bounding the triangulation's simplices bounds them all.
    const mpz_class limit = kPostponedSimplexVolume;
    return squared_simplex_volume_bound(generators, dim) <= limit * limit;
}
