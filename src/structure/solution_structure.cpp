#include "structure/solution_structure.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "structure/structure_process.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Wall time of the likelier algorithm alone on one thread, for systems of fewer unknowns.
constexpr double kSingleThreadSlice = 0.25;
// On one processor, how long the likelier algorithm runs before the other joins it; with
// more, how long before a threaded run of it starts.
constexpr double kOneProcessorSlice = 2;
constexpr double kThreadedSlice = 2;
constexpr Size kThreadedUnknowns = 20;

using Outcome = HelperOutcome;

// Empties s: no rows, n columns, no algorithm.
void clear(Size n, SolutionStructure& s) {
    s.hilbert = VectorArray(0, n, 0);
    s.minimal = VectorArray(0, n, 0);
    s.algorithm = StructureAlgorithm::none;
}

// One run of the helper; s is emptied unless the run is done.
Outcome attempt(const VectorArray& A, const Vector& b, int flag, StructureAlgorithm algorithm,
                int threads, double seconds, const StructureAbandon& abandon,
                SolutionStructure& s) {
    assert(threads >= 1);
    clear(A.get_size(), s);
    return run_structure_helper(A, b, flag, algorithm, threads, seconds, abandon, s);
}

// The structure of a system without unknowns, which Normaliz does not take: no Hilbert basis,
// and the empty vector as the one minimal solution of an inhomogeneous system whose right-hand
// sides are all 0.
void structure_without_unknowns(const Vector& b, int flag, SolutionStructure& s) {
    bool solvable = true;
    for (Index i = 0; i < b.get_size(); ++i) {
        solvable = solvable && b[i] == 0;
    }
    s.minimal = VectorArray(flag != 0 && solvable ? 1 : 0, 0, 0);
}

}  // namespace

bool rows_bound_every_unknown(const VectorArray& A) {
    std::vector<bool> bounded(static_cast<std::size_t>(A.get_size()), false);
    for (Index i = 0; i < A.get_number(); ++i) {
        bool nonnegative = true;
        bool nonpositive = true;
        for (Index j = 0; j < A.get_size(); ++j) {
            nonnegative = nonnegative && A[i][j] >= 0;
            nonpositive = nonpositive && A[i][j] <= 0;
        }
        for (Index j = 0; (nonnegative || nonpositive) && j < A.get_size(); ++j) {
            if (A[i][j] != 0) {
                bounded[static_cast<std::size_t>(j)] = true;
            }
        }
    }
    return std::all_of(bounded.begin(), bounded.end(), [](bool x) { return x; });
}

StructureAlgorithm likelier_normaliz_algorithm(const VectorArray& A, int flag) {
    if (!rows_bound_every_unknown(A)) {
        return StructureAlgorithm::dual;
    }
    return flag != 0 ? StructureAlgorithm::library : StructureAlgorithm::primal;
}

namespace {

// When the two algorithms run, on how many of `threads` threads. Most structures of narrow
// systems take a moment on one thread; OpenMP's waiting threads cost more than they gain then,
// and far more when other processes share the processors. For them the likelier algorithm
// starts alone on one thread and keeps running, the other joins it on one thread after a
// slice, and only a structure that takes seconds gets the other threads, for a second run of
// the likelier algorithm. On one processor the other joins only after a longer slice, as the
// two halve each other there.
std::vector<StagedRun> staged_runs(StructureAlgorithm likelier, StructureAlgorithm other,
                                   int threads, Size unknowns) {
    if (threads <= 1) {
        return {{likelier, 1, 0}, {other, 1, kOneProcessorSlice}};
    }
    if (unknowns >= kThreadedUnknowns) {
        const int each = threads / 2;
        return {{likelier, each, 0}, {other, each, 0}};
    }
    std::vector<StagedRun> staged{{likelier, 1, 0}, {other, 1, kSingleThreadSlice}};
    if (threads > 2) {
        staged.push_back({likelier, threads - 2, kThreadedSlice});
    }
    return staged;
}

}  // namespace

int solution_structure_by(const VectorArray& A, const Vector& b, int flag,
                          StructureAlgorithm algorithm, int threads, double seconds,
                          SolutionStructure& s) {
    assert(algorithm != StructureAlgorithm::none);
    assert(b.get_size() == A.get_number());
    clear(A.get_size(), s);
    if (A.get_size() == 0) {
        structure_without_unknowns(b, flag, s);
        return 1;
    }
    const StructureAbandon kept;
    return attempt(A, b, flag, algorithm, threads, seconds, kept, s) == Outcome::done ? 1 : 0;
}

int solution_structure(const VectorArray& A, const Vector& b, int flag, int threads, double seconds,
                       SolutionStructure& s) {
    const StructureAbandon kept;
    return solution_structure(A, b, flag, threads, seconds, kept, s);
}

int solution_structure(const VectorArray& A, const Vector& b, int flag, int threads, double seconds,
                       const StructureAbandon& abandon, SolutionStructure& s) {
    assert(b.get_size() == A.get_number());
    clear(A.get_size(), s);
    if (A.get_size() == 0) {
        structure_without_unknowns(b, flag, s);
        return 1;
    }
    // Dual mode is fast on cones with large Hilbert bases and few equations, but slow on
    // bounded systems, where a triangulation of the (trivial) cone or, for b != 0, Normaliz's
    // own choice (lattice points by projection) finish at once; either can also be the one
    // that never ends. Both run side by side, as staged_runs times them, and the first
    // structure wins: a wrong guess costs at most a factor of two in threads. An entry beyond
    // 64 bits ends the computation, as every algorithm finds it.
    const bool bounded = rows_bound_every_unknown(A);
    StructureAlgorithm order[2] = {StructureAlgorithm::dual, StructureAlgorithm::dual};
    order[bounded ? 0 : 1] = flag != 0 ? StructureAlgorithm::library : StructureAlgorithm::primal;
    assert(order[0] == likelier_normaliz_algorithm(A, flag));
    const std::vector<StagedRun> staged = staged_runs(order[0], order[1], threads, A.get_size());
    if (run_structure_helpers(A, b, flag, staged, seconds, abandon, s) == Outcome::done) {
        return 1;
    }
    clear(A.get_size(), s);
    return 0;
}
