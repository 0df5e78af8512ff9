#include "solve/system_search.h"

#include <cstdint>
#include <cstdlib>

#include "engine/infeasibility.h"
#include "engine/placement.h"
#include "engine/unit_row.h"
#include "numeric/checked_arithmetic.h"
#include "solve/structure_race.h"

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
    if (seconds.helper <= 0) {
        // Nothing to abandon: the search stops on options.stop.
        return fibre_solve(A, b, flag, nullptr, nullptr, solutions, options);
    }
    // Where 4ti2 can stall, on large entries or on many unknowns, the structure is awaited: no
    // call into it can be stopped, and the search's first one can take minutes there (36 x 56
    // pet: 4ti2's basis at the root takes minutes, the structure under a second).
    const bool race = A.get_size() < kRaceUnknowns && !has_large_entries(A, b);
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
