#include "structure/structure_race.h"

#include <atomic>
#include <sstream>
#include <thread>

#include "engine/infeasibility.h"
#include "structure/solution_structure.h"
#include "structure/structure_process.h"

using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

SearchStatus solve_structured(VectorArray& A, Vector& b, int flag, bool structured,
                              const SolutionStructure& structure, const SearchOptions& options,
                              std::list<Vector>& out) {
    return fibre_solve(A, b, flag, structured ? &structure.hilbert : nullptr,
                       structured && flag != 0 ? &structure.minimal : nullptr, out, options);
}

}  // namespace

SearchStatus solve_with_structure(VectorArray& A, Vector& b, int flag, int threads, double seconds,
                                  bool race, const SearchOptions& options, std::list<Vector>& out) {
    // The exact proof needs no 4ti2 and no structure, and answers at once.
    if (flag != 0 && proved_infeasible(A, b) != 0) {
        return SearchStatus::NoSolution;
    }
    if (!race) {
        SolutionStructure structure;
        const bool structured = solution_structure(A, b, flag, threads, seconds, structure) != 0;
        return solve_structured(A, b, flag, structured, structure, options, out);
    }
    std::atomic<bool> structure_ended{false};
    SolutionStructure structure;
    bool structured = false;
    // The helper thread only starts the helper program and waits for it: no 4ti2 call.
    std::thread helper([&] {
        structured = solution_structure(A, b, flag, threads, seconds, structure) != 0;
        structure_ended.store(true);
    });
    std::ostringstream lines;
    SearchOptions alone = options;
    alone.workers = 1;
    alone.hsize_output = &lines;
    alone.stop = &structure_ended;
    std::list<Vector> walked;
    const SearchStatus found = fibre_solve(A, b, flag, nullptr, nullptr, walked, alone);
    if (found != SearchStatus::Stopped) {
        // The search ended on its own: its answer is complete (or needs the exact redo).
        abandon_structure();
        helper.join();
        if (options.hsize_output != nullptr) {
            *options.hsize_output << lines.str();
        }
        out.splice(out.end(), walked);
        return found;
    }
    // The structure came first and stopped the search, whose answer is dropped.
    helper.join();
    return solve_structured(A, b, flag, structured, structure, options, out);
}
