#include "solve/structure_race.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "engine/infeasibility.h"
#include "engine/node_answers.h"
#include "engine/placement.h"
#include "fourti2/thread_setup.h"
#include "runtime/progress.h"
#include "solve/structure_choice.h"
#include "structure/solution_structure.h"

using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// How much the race's search yields to the structure's program on one processor: that
// program decides most races it is started in, and there the two share one processor.
constexpr int kWalkNiceness = 10;

// The search without the structure, run by `walk`, on one processor in a thread of its own
// that yields to the structure's program (a thread's nice value cannot be lowered again).
SearchStatus walk_beside(bool one_processor, const std::function<SearchStatus()>& walk) {
    if (!one_processor) {
        return walk();
    }
    SearchStatus found = SearchStatus::Stopped;
    std::exception_ptr error;
    // GLPK's settings are per thread: this one's environment is freed at its end.
    const Fourti2ThreadSetup setup = fourti2_thread_setup();
    std::thread yielding;
    try {
        yielding = std::thread([&] {
            setup.start();
            const auto self = static_cast<id_t>(gettid());
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, self);
            if (errno == 0) {
                setpriority(PRIO_PROCESS, self, nice + kWalkNiceness);
            }
            try {
                found = walk();
            } catch (...) {
                error = std::current_exception();
            }
            setup.end();
        });
    } catch (const std::system_error&) {
        return walk();  // at the caller's priority
    }
    yielding.join();
    if (error) {
        std::rethrow_exception(error);
    }
    return found;
}

// Reduced systems the count of "Hsize 1" lines may build beyond one per solution before the
// walk takes over: a count that needs more costs more than the walk that gives the lines.
constexpr long kLineBudget = 1000;

// The output placed from a complete structure when every minimal solution lies on the
// search's paths; 1 or 0 as place_solutions, -1 when the walk must give it.
int placed(VectorArray& A, Vector& b, int flag, const SolutionStructure& structure,
           const SearchOptions& options, std::list<Vector>& out) {
    if (A.get_size() < 1) {
        return -1;
    }
    progress_set_phase(ProgressPhase::placing);
    const VectorArray* minimal = flag != 0 ? &structure.minimal : nullptr;
    const FibreNodeAnswer fast = fibre_node_answers(A, flag, structure.hilbert, minimal);
    const NodeAnswer answer = [&fast](const PlacementNode& node, Vector& x) {
        return fast(node.columns, node.rhs, node.flag, node.fixed_values, x);
    };
    PlacementOptions placing;
    placing.workers = options.workers;
    placing.line_budget =
        kLineBudget + (flag != 0 ? structure.minimal.get_number() : structure.hilbert.get_number());
    PlacedOutput output;
    const int found =
        place_solutions(A, b, flag, structure.hilbert, minimal, answer, placing, output);
    if (found >= 0) {
        for (std::uint64_t line = 0; options.hsize_output != nullptr && line < output.hsize_lines;
             ++line) {
            *options.hsize_output << "Hsize 1\n";
        }
        out.splice(out.end(), output.solutions);
    }
    return found;
}

// The output with the structure, if any: placed when it can be, else walked.
SearchStatus solve_structured(VectorArray& A, Vector& b, int flag, bool structured,
                              const SolutionStructure& structure, const SearchOptions& options,
                              std::list<Vector>& out) {
    if (structured) {
        const int found = placed(A, b, flag, structure, options, out);
        if (found >= 0) {
            return found != 0 ? SearchStatus::Solved : SearchStatus::NoSolution;
        }
    }
    progress_set_phase(ProgressPhase::search);
    return fibre_solve(A, b, flag, structured ? &structure.hilbert : nullptr,
                       structured && flag != 0 ? &structure.minimal : nullptr, out, options);
}

}  // namespace

SearchStatus solve_with_structure(VectorArray& A, Vector& b, int flag, int threads,
                                  StructureSeconds seconds, bool race, const SearchOptions& options,
                                  std::list<Vector>& out) {
    // The exact proof needs no 4ti2 and no structure, and answers at once.
    if (flag != 0 && proved_infeasible(A, b) != 0) {
        return SearchStatus::NoSolution;
    }
    return race_with_structure(A, b, flag, threads, seconds, race, options, out);
}

SearchStatus race_with_structure(VectorArray& A, Vector& b, int flag, int threads,
                                 StructureSeconds seconds, bool race, const SearchOptions& options,
                                 std::list<Vector>& out) {
    progress_set_phase(ProgressPhase::structure);
    if (!race) {
        SolutionStructure structure;
        const bool structured = obtain_structure(A, b, flag, threads, seconds, structure) != 0;
        return solve_structured(A, b, flag, structured, structure, options, out);
    }
    std::atomic<bool> structure_ended{false};
    // This race's own: the structure of another solve running meanwhile goes on.
    StructureAbandon abandon;
    SolutionStructure structure;
    bool structured = false;
    // The structure's thread runs the engine (or waits for the helper program): no 4ti2 call.
    // What it throws ends the race and passes on here.
    std::exception_ptr helper_error;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                structured =
                    obtain_structure(A, b, flag, threads, seconds, abandon, structure) != 0;
            } catch (...) {
                helper_error = std::current_exception();
            }
            structure_ended.store(true);
        });
    } catch (const std::system_error&) {
        // No thread for the structure: the search alone, which needs none.
        progress_set_phase(ProgressPhase::search);
        return fibre_solve(A, b, flag, nullptr, nullptr, out, options);
    }
    std::ostringstream lines;
    SearchOptions alone = options;
    alone.workers = 1;
    alone.hsize_output = &lines;
    alone.stop = &structure_ended;
    std::list<Vector> walked;
    SearchStatus found = SearchStatus::Stopped;
    try {
        found = walk_beside(options.workers <= 1, [&] {
            return fibre_solve(A, b, flag, nullptr, nullptr, walked, alone);
        });
    } catch (...) {
        abandon.abandon();
        helper.join();
        throw;
    }
    if (found != SearchStatus::Stopped) {
        // The search ended on its own: its answer is complete (or needs the exact redo).
        abandon.abandon();
        helper.join();
        if (options.hsize_output != nullptr) {
            *options.hsize_output << lines.str();
        }
        out.splice(out.end(), walked);
        return found;
    }
    // The structure came first and stopped the search, whose answer is dropped.
    helper.join();
    if (helper_error) {
        std::rethrow_exception(helper_error);
    }
    return solve_structured(A, b, flag, structured, structure, options, out);
}
