#ifndef BRENVIK_PRIMAL_TRUST_H
#define BRENVIK_PRIMAL_TRUST_H

// When a triangulation of libnormaliz 3.9.4's primal algorithm can be believed.

#include <cstddef>
#include <gmpxx.h>
#include <limits>
#include <streambuf>
#include <string>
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

// libnormaliz 3.9.4's own SimplexParallelEvaluationBound. At this bound a large simplex is
// subdivided by bottom points, which is far faster than enumerating its points, and only a
// subsimplex above a tenth of it is lost.
constexpr long kLibraryEvaluationBound = 100000000;

// Sets SimplexParallelEvaluationBound to `bound`. Process-wide.
void postpone_above(long bound);

// Libnormaliz's verbose output, read line by line for its subdivisions of large simplices:
// each attempt ("Try to decompose the simplex into smaller simplices.") is followed by the sum
// of the volumes of the subdivision's simplices ("The sum of determinants of the stellar
// subdivision is N"). Every simplex of the decomposition that is then evaluated lies within
// that subdivision's region, so its volume is at most N: when each N is at most `limit` (a
// tenth of the bound the computation ran at), no simplex was postponed after the large ones
// were evaluated, and none was lost. An attempt that found no point to subdivide by ("0 bottom
// points accumulated in total.") enumerates the simplex whole and loses nothing. A line that
// does not read as expected counts as a large sum, and a sum without its attempt before it
// makes the whole log doubtful.
class SubdivisionWatch : public std::streambuf {
   public:
    explicit SubdivisionWatch(long limit) : limit_(limit) {}
    // True when every attempted subdivision summed to at most the limit.
    bool every_subdivision_small() const {
        return attempts_ == small_ && !unannounced_;
    }
    std::size_t attempts() const {
        return attempts_;
    }

   private:
    int overflow(int c) override;
    void end_line();

    long limit_;
    std::string line_;
    std::size_t attempts_ = 0;
    std::size_t small_ = 0;
    // Between an attempt and its sum: `attempted`, or `enumerated` once no point was found.
    enum class State { idle, attempted, enumerated };
    State state_ = State::idle;
    bool unannounced_ = false;
};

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
