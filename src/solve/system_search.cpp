#include "solve/system_search.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "engine/infeasibility.h"
#include "engine/placement.h"
#include "engine/unit_row.h"
#include "numeric/checked_arithmetic.h"
#include "runtime/exact_redo.h"
#include "runtime/spawn_program.h"
#include "solve/structure_race.h"
#include "solve/walk_process.h"

namespace {

// Wall time granted to Normaliz's helper for the solution structure before the search goes on
// without. The engine's own has no such limit unless BRENVIK_STRUCTURE_SECONDS sets one: it
// shows its progress, keeps within its memory ceiling and is stopped by the search it races.
constexpr double kStructureSeconds = 60;
constexpr int kStructureUnknowns = 12;
// Systems with fewer unknowns run the search beside the structure, and the first answer wins.
constexpr int kRaceUnknowns = 24;
// Two seconds: the structures of the benchmark's 3x11 systems take about 0.5 s on one thread,
// and more than one second where other processes share the processors.
constexpr double kSmallStructureSeconds = 2;
// Coefficients from this size on (right-hand sides from the second) can make 4ti2's 64-bit
// arithmetic wrap inside its bases, or its bases of the augmented system grow very large,
// where Normaliz computes exactly and the structure answers the root without such a basis.
constexpr long kLargeCoefficient = 1L << 12;
constexpr long kLargeRightSide = 1L << 16;

// The positive number of seconds BRENVIK_STRUCTURE_SECONDS gives, else 0.
double chosen_structure_seconds() {
    const char* const text = std::getenv("BRENVIK_STRUCTURE_SECONDS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return *end == '\0' && seconds > 0 && seconds <= 1e9 ? seconds : 0;
}

// The helper's `seconds` unless BRENVIK_STRUCTURE_SECONDS chooses for both.
StructureSeconds granted(double seconds) {
    const double chosen = chosen_structure_seconds();
    return chosen > 0 ? StructureSeconds{chosen, chosen} : StructureSeconds{0, seconds};
}

// True when a coefficient or right-hand side is large enough for 4ti2's bases to wrap or grow.
bool has_large_entries(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
        if (b[i] >= kLargeRightSide || b[i] <= -kLargeRightSide) {
            return true;
        }
        for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
            if (A[i][j] >= kLargeCoefficient || A[i][j] <= -kLargeCoefficient) {
                return true;
            }
        }
    }
    return false;
}

// The wall time to grant the structure of A x = b; 0: the walk goes without. Systems of fewer
// unknowns are walked in seconds at most: the structure is tried there for a moment only, and
// only where placing needs no walk for its "Hsize 1" lines (no two columns dependent). The
// benchmark's 3x10 to 4x11 systems place in under a second, 2equations (one dependent pair)
// walks in about one.
StructureSeconds structure_seconds(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    if (A.get_size() >= kStructureUnknowns || has_large_entries(A, b)) {
        return granted(kStructureSeconds);
    }
    return has_dependent_columns(A) ? StructureSeconds{}
                                    : StructureSeconds{0, kSmallStructureSeconds};
}

// Whether BRENVIK_STRUCTURE=none asks for the search alone.
bool without_structure() {
    const char* const text = std::getenv("BRENVIK_STRUCTURE");
    return text != nullptr && std::strcmp(text, "none") == 0;
}

// How often the walk's process is looked at, and the most pairs of its solutions compared.
constexpr int kWalkPollMs = 10;
constexpr std::uint64_t kWalkPairBudget = std::uint64_t{1} << 27;

// The structure awaited here (then placed or walked) while the walk program runs on the
// system in a process of its own: the first complete answer wins, the walk's once checked.
// Where the structure comes first the walk is killed, whatever call into 4ti2 it is in (on
// large entries one can take minutes where the structure takes milliseconds, and the other way
// round: 0 1 0 -1695224391 371457 = 371458, ... is walked in 0.02 s, its structure not in 60).
SearchStatus beside_walk(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                         StructureSeconds seconds, const SearchOptions& options,
                         std::list<_4ti2_::Vector>& solutions, StructureAbandon* abandon,
                         AnswerAlgorithm* algorithm) {
    // The structure awaited alone, as without a walk program.
    auto awaited = [&] {
        return race_with_structure(A, b, flag, options.workers, seconds, false, options, solutions,
                                   abandon, algorithm);
    };
    const std::string program = walk_program();
    if (program.empty()) {
        return awaited();
    }
    WalkProcess walk(program, A, b);
    if (!walk.started()) {
        return awaited();
    }
    kill_at_exact_redo(walk.pid());
    StructureAbandon own;
    StructureAbandon& token = abandon != nullptr ? *abandon : own;
    std::atomic<bool> stop{false};
    std::atomic<bool> searched{false};
    bool walked = false;
    bool too_large = false;
    std::uint64_t walk_hsize = 0;
    std::list<_4ti2_::Vector> walk_solutions;
    const _4ti2_::VectorArray A_copy = A;
    const _4ti2_::Vector b_copy = b;
    const std::size_t limit = helper_output_limit();
    std::thread watcher;
    try {
        watcher = std::thread([&] {
            while (!searched.load()) {
                if (options.stop != nullptr && options.stop->load()) {
                    stop.store(true);
                }
                if (walk.wait(kWalkPollMs, limit)) {
                    break;
                }
            }
            if (!walk.exited_well()) {
                return;
            }
            const std::string fault =
                walk_answer_fault(A_copy, b_copy, flag, walk.bytes(), walk_hsize, walk_solutions,
                                  too_large, kWalkPairBudget);
            if (fault.empty() || too_large) {
                // Entries beyond 64 bits: the exact redo, which walks them itself.
                walked = fault.empty();
                token.abandon();
                stop.store(true);
            } else if (std::getenv("BRENVIK_STRUCTURE_AUDIT") != nullptr) {
                std::cerr << "auditoria: respuesta del recorrido rechazada: " << fault << "\n";
            }
        });
    } catch (const std::system_error&) {
        kill_at_exact_redo(0);
        return awaited();
    }
    SearchOptions inner = options;
    inner.stop = &stop;
    std::ostringstream lines;
    inner.hsize_output = options.hsize_output != nullptr ? &lines : nullptr;
    std::list<_4ti2_::Vector> found;
    SearchStatus status = SearchStatus::Stopped;
    try {
        status = race_with_structure(A, b, flag, options.workers, seconds, false, inner, found,
                                     &token, algorithm);
    } catch (...) {
        searched.store(true);
        watcher.join();
        kill_at_exact_redo(0);
        throw;
    }
    searched.store(true);
    watcher.join();
    kill_at_exact_redo(0);
    if (too_large && status == SearchStatus::Stopped) {
        if (options.on_overflow) {
            options.on_overflow();
        }
        return SearchStatus::NeedsExact;
    }
    if (status != SearchStatus::Stopped || !walked) {
        if (status != SearchStatus::Stopped && options.hsize_output != nullptr) {
            *options.hsize_output << lines.str();
        }
        solutions.splice(solutions.end(), found);
        return status;
    }
    for (std::uint64_t line = 0; options.hsize_output != nullptr && line < walk_hsize; ++line) {
        *options.hsize_output << "Hsize 1\n";
    }
    if (algorithm != nullptr) {
        *algorithm = AnswerAlgorithm{};
    }
    const bool any = !walk_solutions.empty();
    solutions.splice(solutions.end(), walk_solutions);
    return any ? SearchStatus::Solved : SearchStatus::NoSolution;
}

}  // namespace

bool proved_without_solution(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag) {
    return (flag != 0 ? proved_infeasible(A, b) : proved_only_zero(A)) != 0;
}

SearchStatus driver_search(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                           const SearchOptions& options, std::list<_4ti2_::Vector>& solutions,
                           StructureAbandon* abandon, AnswerAlgorithm* algorithm) {
    if (algorithm != nullptr) {
        *algorithm = AnswerAlgorithm{};
    }
    // x1 + ... + xn = 1 and 1 0 ... 0 = 1 with many unknowns: no lattice, no structure of n^2
    // entries.
    std::uint64_t hsize = 0;
    if (flag != 0 && unit_row_answer(A, b, solutions, hsize)) {
        for (std::uint64_t line = 0; options.hsize_output != nullptr && line < hsize; ++line) {
            *options.hsize_output << "Hsize 1\n";
        }
        return SearchStatus::Solved;
    }
    const StructureSeconds seconds = structure_seconds(A, b);
    if (seconds.helper <= 0 || without_structure()) {
        // Nothing to abandon: the search stops on options.stop.
        return fibre_solve(A, b, flag, nullptr, nullptr, solutions, options);
    }
    // Where 4ti2 can stall, on large entries or on many unknowns, the structure is awaited: no
    // call into it can be stopped, and the search's first one can take minutes there (36 x 56
    // pet: 4ti2's basis at the root takes minutes, the structure under a second).
    const bool race = A.get_size() < kRaceUnknowns && !has_large_entries(A, b);
    if (!race && A.get_size() < kRaceUnknowns) {
        return beside_walk(A, b, flag, seconds, options, solutions, abandon, algorithm);
    }
    return race_with_structure(A, b, flag, options.workers, seconds, race, options, solutions,
                               abandon, algorithm);
}

#ifndef _4ti2_GMP_
bool all_solve(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b,
               const std::list<_4ti2_::Vector>& solutions) {
    // The reader takes 32-bit coefficients, so that the 128-bit sums cannot leave their range.
    for (const _4ti2_::Vector& x : solutions) {
        if (x.get_size() != A.get_size()) {
            return false;
        }
        for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
            if (x[j] < 0) {
                return false;
            }
        }
        for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
            WideInteger sum = 0;
            for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
                sum += widen(A[i][j]) * widen(x[j]);
            }
            if (sum != widen(b[i])) {
                return false;
            }
        }
    }
    return true;
}
#endif
