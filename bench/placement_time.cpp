// placement_time SYSTEM HELPER [WORKERS [LINE_BUDGET]]: where a placed run's time goes, outside
// the race: the structure (solution_structure on WORKERS threads, by the helper program HELPER,
// or the engine's where HELPER is "engine"), then the placing from it (place_solutions on the
// structure's node answers), each timed, with the number of node answers computed (the count of
// "Hsize 1" lines within LINE_BUDGET reduced systems; 0 or none: without limit; negative: not
// counted).
// Built as placement_time, and as placement_time_exact on the exact build's library.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/node_answers.h"
#include "engine/placement.h"
#include "hilbert/engine_structure.h"
#include "inpout.h"
#include "structure/solution_structure.h"
#include "structure/structure_process.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: placement_time SYSTEM HELPER [WORKERS]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    if (read_long_equations(in, A, b, flag) == 0) {
        return 2;
    }
    set_structure_helper(argv[2]);
    const int workers = argc > 3 ? std::atoi(argv[3]) : 1;
    const auto start = std::chrono::steady_clock::now();
    SolutionStructure s;
    EngineOptions engine;
    engine.threads = workers;
    const bool structured = std::string(argv[2]) == "engine"
                                ? engine_structure(A, b, flag, engine, s) == EngineOutcome::done
                                : solution_structure(A, b, flag, workers, 600, s) != 0;
    if (!structured) {
        std::puts("no structure");
        return 1;
    }
    const double structure = seconds_since(start);
    const auto placing = std::chrono::steady_clock::now();
    const _4ti2_::VectorArray* minimal = flag != 0 ? &s.minimal : nullptr;
    const FibreNodeAnswer fast = fibre_node_answers(A, flag, s.hilbert, minimal);
    std::atomic<long> answers{0};
    const NodeAnswer answer = [&](const PlacementNode& node, _4ti2_::Vector& x) {
        ++answers;
        return fast(node.columns, node.rhs, node.flag, node.fixed_values, x);
    };
    PlacementOptions options;
    options.workers = workers;
    options.line_budget = argc > 4 ? std::atol(argv[4]) : 0;
    // A negative budget: the lines not counted, as where the caller prints none.
    options.count_lines = options.line_budget >= 0;
    PlacedOutput out;
    const int placed = place_solutions(A, b, flag, s.hilbert, minimal, answer, options, out);
    std::printf(
        "structure %.3f s (H %d rows, M %d rows); placing %.3f s, %ld answers, result %d, "
        "%zu solutions, %llu Hsize lines\n",
        structure, s.hilbert.get_number(), s.minimal.get_number(), seconds_since(placing),
        answers.load(), placed, out.solutions.size(),
        static_cast<unsigned long long>(out.hsize_lines));
    return 0;
}
