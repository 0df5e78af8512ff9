#include "structure/structure_race.h"

#include <atomic>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <thread>

#include "fibre_search.h"
#include "infeasibility.h"
#include "solution_structure.h"
#include "structure/structure_process.h"

using _4ti2_::Vector;
using _4ti2_::VectorArray;

int solve_with_structure(VectorArray& A, Vector& b, int flag, int threads, double seconds,
                         int workers, bool race, std::list<Vector>& out) {
    // The exact proof needs no 4ti2 and no structure, and answers at once.
    if (flag != 0 && proved_infeasible(A, b) != 0) {
        return 0;
    }
    if (!race) {
        SolutionStructure structure;
        const int structured = solution_structure(A, b, flag, threads, seconds, structure);
        return fibre_solve(A, b, flag, structured != 0 ? &structure.hilbert : nullptr,
                           structured != 0 && flag != 0 ? &structure.minimal : nullptr, out,
                           workers);
    }
    std::atomic<bool> structure_ended{false};
    SolutionStructure structure;
    int structured = 0;
    // The helper thread only starts the helper program and waits for it: no 4ti2 call.
    std::thread helper([&] {
        structured = solution_structure(A, b, flag, threads, seconds, structure);
        structure_ended.store(true);
    });
    std::ostringstream lines;
    std::streambuf* const output = std::cout.rdbuf(lines.rdbuf());
    std::list<Vector> walked;
    set_fibre_stop(&structure_ended);
    const int found = fibre_solve(A, b, flag, nullptr, nullptr, walked, 1);
    set_fibre_stop(nullptr);
    std::cout.rdbuf(output);
    if (!structure_ended.load()) {
        // The search ended on its own before the structure: its answer is complete.
        abandon_structure();
        helper.join();
        std::cout << lines.str();
        out.splice(out.end(), walked);
        return found;
    }
    // The search may have been stopped: its answer is dropped.
    helper.join();
    return fibre_solve(A, b, flag, structured != 0 ? &structure.hilbert : nullptr,
                       structured != 0 && flag != 0 ? &structure.minimal : nullptr, out, workers);
}
