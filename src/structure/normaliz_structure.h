#ifndef BRENVIK_NORMALIZ_STRUCTURE_H
#define BRENVIK_NORMALIZ_STRUCTURE_H

// Normaliz's side of the solution structure, in exact integers: linked by the helper program only.

#include <gmpxx.h>
#include <string>
#include <vector>

using BigRows = std::vector<std::vector<mpz_class>>;

// Normaliz's algorithms for the structure: dual, primal (a triangulation of the cone) or its
// own choice.
enum class NormalizAlgorithm { dual, primal, library };

// The structure of A x = b, x >= 0, in exact integers: `hilbert` the minimal nonzero
// nonnegative solutions of A x = 0, `minimal` (inhomogeneous only) those of A x = b, rows of
// one entry per unknown in Normaliz's order; `algorithm` the one whose result this is.
struct NormalizStructure {
    BigRows hilbert;
    BigRows minimal;
    NormalizAlgorithm algorithm = NormalizAlgorithm::dual;
    // Normaliz dropped a goal on numbers too large for its conversions: the rows are no
    // structure, and every algorithm meets the same numbers.
    bool goals_dropped = false;
};

// Computes the structure with Normaliz (its thread limit and streams as the caller set them),
// by `requested` unless the primal algorithm could lose elements there (see the body); true
// and s filled on success, false when Normaliz fails. A has n >= 1 columns; b has one entry
// per row of A.
bool normaliz_structure(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                        bool inhomogeneous, NormalizAlgorithm requested, NormalizStructure& s);

// The structure by `algorithm` (primal or Normaliz's own choice) with libnormaliz's
// SimplexParallelEvaluationBound at `bound` (kLibraryEvaluationBound in the library), so that
// simplices above a tenth of it are subdivided: true and s filled only when Normaliz answered
// and its verbose output shows every subdivision small enough that 3.9.4 lost none of its
// simplices (SubdivisionWatch); false otherwise. Its verbose stream is the watch's meanwhile,
// and the bound is raised again after it (postpone_no_simplex).
bool subdivided_structure(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                          bool inhomogeneous, NormalizAlgorithm algorithm, long bound,
                          NormalizStructure& s);

// True when libnormaliz 3.9.4's primal algorithm (or its own choice, which may triangulate)
// can be believed on A x = b: no simplex of a triangulation of its cone reaches the volume at
// which that version loses elements. Computes the cone's extreme rays; false when Normaliz
// fails.
bool primal_trusted_on(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                       bool inhomogeneous);

#endif
