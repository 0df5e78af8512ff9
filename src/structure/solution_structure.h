#ifndef BRENVIK_SOLUTION_STRUCTURE_H
#define BRENVIK_SOLUTION_STRUCTURE_H

// The solution structure (Hilbert basis, minimal solutions) computed by Normaliz.

#include <atomic>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// How a structure was computed: by Normaliz's dual algorithm, its primal one (a triangulation
// of the cone) or its own choice, or by this process's own engine; `none` when nothing
// computed it.
enum class StructureAlgorithm { none, dual, primal, library, engine };

// The nonnegative integer solutions of A x = b: every one is an element of `minimal` (or 0 for a
// homogeneous system) plus a nonnegative integer combination of `hilbert`. Rows of both arrays
// are sorted lexicographically ascending and have one entry per unknown.
struct SolutionStructure {
    _4ti2_::VectorArray hilbert;  // the minimal nonzero nonnegative solutions of A x = 0
    _4ti2_::VectorArray minimal;  // the minimal nonnegative solutions of A x = b; none if flag 0
    StructureAlgorithm algorithm = StructureAlgorithm::none;  // the one whose result this is
};

// One caller's hold on the helper runs it starts: once abandon() is called (from any thread),
// the runs given this token end as interrupted and later ones fail at once. The runs of other
// callers, given other tokens, go on.
class StructureAbandon {
   public:
    void abandon() {
        abandoned_.store(true);
    }
    bool abandoned() const {
        return abandoned_.load();
    }
    // The flag itself, for computations that poll it.
    const std::atomic<bool>& flag() const {
        return abandoned_;
    }

   private:
    std::atomic<bool> abandoned_{false};
};

// Computes the structure of A x = b (flag != 0: inhomogeneous, b one entry per row of A) with
// Normaliz on about `threads` (>= 1) threads, the likelier algorithm for the system first and
// then both side by side, the first structure winning. Returns 1 and fills s; returns 0, s
// holding no rows and `none`, when Normaliz fails, runs past `seconds` of wall time (0: no
// limit) or gives an entry that IntegerType cannot hold. Normaliz runs in the helper program
// brenvik-structure, so that its threads, its interrupts and a fault of its own stay there:
// the caller gets 0, not the fault. Normaliz writes nothing on standard output or error.
int solution_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag, int threads,
                       double seconds, SolutionStructure& s);

// The same, ended early (returning 0) once `abandon` is abandoned.
int solution_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag, int threads,
                       double seconds, const StructureAbandon& abandon, SolutionStructure& s);

// The same with the algorithm fixed (not `none`) and no other run. The primal algorithm and
// Normaliz's own choice may answer by the dual one (s.algorithm says so) where a simplex of
// a triangulation could be large enough to lose elements in libnormaliz 3.9.4.
int solution_structure_by(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                          StructureAlgorithm algorithm, int threads, double seconds,
                          SolutionStructure& s);

// True when some rows show every solution of A x = b bounded: a row whose coefficients are all
// >= 0, or all <= 0, bounds each unknown with a nonzero coefficient in it.
bool rows_bound_every_unknown(const _4ti2_::VectorArray& A);

// The algorithm of Normaliz likelier to be fast on A x = b: its primal one (flag 0) or its own
// choice (flag != 0) on systems whose rows bound every unknown, else its dual one.
StructureAlgorithm likelier_normaliz_algorithm(const _4ti2_::VectorArray& A, int flag);

#endif
