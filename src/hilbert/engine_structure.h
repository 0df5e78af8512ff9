#ifndef BRENVIK_ENGINE_STRUCTURE_H
#define BRENVIK_ENGINE_STRUCTURE_H

// The solution structure computed in this process by the engine's dual algorithm.

#include <atomic>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "hilbert/dual_cone.h"
#include "hilbert/engine_checkpoint.h"
#include "structure/solution_structure.h"

// How one computation of the engine ended: with the structure, stopped (the stop flag or the
// time limit), on an entry beyond 64 bits (126 in the exact build), at its memory ceiling,
// interrupted with its state saved, or on a state file it could not use (the problem in
// EngineOptions::problem).
enum class EngineOutcome {
    done,
    stopped,
    too_large,
    out_of_memory,
    interrupted,
    checkpoint_failed,
    // The 64-bit build only: the structure computed on 128-bit entries has entries beyond 64
    // bits, which the exact build holds.
    beyond_build
};

struct EngineOptions {
    int threads = 1;
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* also_stop = nullptr;
    double seconds = 0;       // wall time; 0: no limit
    double memory_bytes = 0;  // 0: no ceiling
    hilbert::CutOrder order = hilbert::CutOrder::fewest_pairs;
    bool progress = false;  // the cuts shown on the progress line
    // The file that keeps the state before the first cut and after each completed one (written
    // atomically); empty: none. A run that finds it resumes after its last cut, with the same
    // structure as a run from the start; a file of another system, order or version, or a
    // damaged one, is never resumed: `checkpoint_failed`. Removed once the structure is done.
    std::string checkpoint;
    // Once true, the computation ends as `interrupted` at the next safe point: the state of the
    // last completed cut is in the file.
    const std::atomic<bool>* interrupt = nullptr;
    // For tests: `interrupted` once this many cuts are complete and saved; -1: never.
    int interrupt_after_cuts = -1;
    // Set on `checkpoint_failed`; may be null.
    CheckpointProblem* problem = nullptr;
    // The entries computed on: 64 bits and, where they overflow, 128 (`both`), or one of them
    // alone. In the 64-bit build a structure on 128-bit entries is kept where it fits in 64
    // bits, else `beyond_build`.
    enum class Entries { both, narrow, wide };
    Entries entries = Entries::both;
};

// Whether the lattice basis that engine_structure starts from keeps to 64 bits; where it does
// not, so do the structure's elements mostly (3 x 5 systems of 31-bit coefficients), where it
// does the overflows come from the cuts' sums.
bool engine_kernel_fits(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag);

// The ranks that every later engine_structure call of this process shares its cuts with (on
// rank 0 of the group; null: none, the default).
void set_engine_ranks(hilbert::RankGroup* group);
// Whether set_engine_ranks has set ranks.
bool engine_ranks_set();

// The structure of A x = b (flag != 0: inhomogeneous, b one entry per row of A) as
// solution_structure defines it, algorithm `engine`; on any other outcome s holds no rows and
// `none`. Works on 64-bit integers; in the exact build a system whose kernel or elements leave
// them is computed again on 128-bit ones, from the start and keeping no state (`too_large`
// then means beyond 126 bits).
EngineOutcome engine_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                               const EngineOptions& options, SolutionStructure& s,
                               hilbert::DualStats* stats = nullptr);

#endif
