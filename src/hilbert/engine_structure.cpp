/*
 * Computes the solutions of A x = b as elements of a lattice: cone_rows makes the system
 * homogeneous, the kernel of its rows is the lattice, the dual algorithm finds the nonnegative
 * elements, and fill_structure puts them back on all n unknowns. A right-hand side becomes one
 * more coordinate held to 0 or 1, which separates the Hilbert basis from the minimal solutions.
 * 64-bit entries are tried first and 128-bit ones after an overflow, as far as the options allow.
 * With a checkpoint path, the state is saved from the on_cut callback and read back at the next
 * start. The ranks are process-wide and must be set before the call that is to use them.
 */
#include "hilbert/engine_structure.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "runtime/progress.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Not owned: nothing here deletes the group, so it has to outlive the calls that use it.
std::atomic<hilbert::RankGroup*> engine_ranks{nullptr};

// The arrays get no rows but keep n columns.
void clear(Size n, SolutionStructure& s) {
    s.hilbert = VectorArray(0, n, 0);
    s.minimal = VectorArray(0, n, 0);
    s.algorithm = StructureAlgorithm::none;
}

// GMP's C++ integer has a constructor from long but none from long long, which std::int64_t is on
// some platforms; the value is kept where long has 64 bits.
IntegerType to_integer(std::int64_t v) {
    return IntegerType(static_cast<long>(v));
}

#if defined(_4ti2_GMP_)
IntegerType to_integer(hilbert::Int128 v) {
    // v = high 2^64 + low, high rounded down.
    const auto low = static_cast<unsigned long>(static_cast<std::uint64_t>(v));
    // For v = -1 the shift gives high = -1 and low = 2^64 - 1, and -2^64 + 2^64 - 1 is -1 again.
    // The scaling by 2^64 is a multiplication, so it also holds for a negative high.
    IntegerType high(static_cast<long>(static_cast<std::int64_t>(v >> 64)));
    mpz_mul_2exp(high.get_mpz_t(), high.get_mpz_t(), 64);
    return high + IntegerType(low);
}
#else
// Only for entries that fits_64_bits_wide admits.
IntegerType to_integer(hilbert::Int128 v) {
    // engine_structure runs fit_64_bits before it fills the structure in this build, so the cast
    // drops no bits.
    return static_cast<IntegerType>(v);
}
#endif

// Whether every entry of the rows keeps to the 64-bit build's integers.
bool fit_64_bits(const std::vector<hilbert::WideRow>& rows) {
    for (const hilbert::WideRow& row : rows) {
        for (const hilbert::Int128 v : row) {
            if (v > INT64_MAX || v < INT64_MIN) {
                return false;
            }
        }
    }
    return true;
}

// Rows sorted lexicographically into an array of n entries each (the first n of every row).
template <typename R>
VectorArray sorted_rows(std::vector<R>& rows, Size n) {
    // The engine returns its elements in no particular order; sorting, done in the caller's
    // vector, makes the result the same on any number of threads.
    std::sort(rows.begin(), rows.end());
    VectorArray out(static_cast<Size>(rows.size()), n, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (Index j = 0; j < n; ++j) {
            out[static_cast<Index>(i)][j] = to_integer(rows[i][static_cast<std::size_t>(j)]);
        }
    }
    return out;
}

// The structure from the cone's elements: those of width columns (+ 1, the right-hand side's
// position, when inhomogeneous) on the unknowns `kept`, and the unit vectors of the others.
template <typename R>
void fill_structure(const std::vector<R>& elements, const std::vector<Index>& kept, Size n,
                    bool inhomogeneous, SolutionStructure& s) {
    // With n = 3, kept = {0, 2} and a right-hand side, x = (4, 5, 1) becomes the minimal solution
    // (4, 0, 5), and the dropped unknown 1 adds (0, 1, 0) to the Hilbert basis.
    const std::size_t columns = kept.size();
    std::vector<R> hilbert_rows;
    std::vector<R> minimal_rows;
    for (const R& x : elements) {
        R full(static_cast<std::size_t>(n), 0);
        for (std::size_t c = 0; c < columns; ++c) {
            full[static_cast<std::size_t>(kept[c])] = x[c];
        }
        // The homogeneous test must come first: without a right-hand side, x has no entry at
        // `columns`.
        if (!inhomogeneous || x[columns] == 0) {
            hilbert_rows.push_back(std::move(full));
        } else {
            assert(x[columns] == 1);
            minimal_rows.push_back(std::move(full));
        }
    }
    // One cursor is enough to find the gaps because cone_rows lists `kept` in ascending order.
    std::size_t c = 0;
    for (Index j = 0; j < n; ++j) {
        if (c < columns && kept[c] == j) {
            ++c;
            continue;
        }
        R unit(static_cast<std::size_t>(n), 0);
        unit[static_cast<std::size_t>(j)] = 1;
        hilbert_rows.push_back(std::move(unit));
    }
    s.hilbert = sorted_rows(hilbert_rows, n);
    s.minimal = sorted_rows(minimal_rows, n);
    s.algorithm = StructureAlgorithm::engine;
}

// The cone's elements on 128-bit entries, for a system whose kernel or elements leave 64 bits
// (the exact build's structure holds them all, the 64-bit build's those that fit).
hilbert::DualStatus wide_elements(const std::vector<hilbert::Row>& M, std::size_t width,
                                  int truncation, const hilbert::DualOptions& dual,
                                  std::vector<hilbert::WideRow>& elements,
                                  hilbert::DualStats* stats) {
    // The kernel is computed anew from M, since the 64-bit one may have overflowed and does not
    // exist then.
    std::vector<hilbert::WideRow> basis;
    if (!hilbert::integer_kernel_wide(M, width, basis)) {
        return hilbert::DualStatus::overflow;
    }
    // Drops the counters of a 64-bit attempt that overflowed, so that they describe this
    // computation alone.
    if (stats != nullptr) {
        *stats = hilbert::DualStats{};
    }
    return hilbert::dual_hilbert_basis_wide(basis, width, truncation, dual, elements, stats);
}

// The rows of the engine's cone: A on its nonzero columns `kept` (an unknown whose column is
// zero is free: it adds its unit vector to the Hilbert basis and 0 to every other element, so
// the cone is computed without it; 1 0 ... 0 = 1 with 3,000 unknowns: 82 s before), and -b
// beside them when inhomogeneous. False when an entry leaves 64 bits.
bool cone_rows(const VectorArray& A, const Vector& b, int flag, std::vector<Index>& kept,
               std::vector<hilbert::Row>& M) {
    // A x = b becomes A x - b t = 0 with t as the last coordinate. For the row (2 0 3) and b = 7,
    // kept is {0, 2} and the row is (2, 3, -7); x = (2, 1) with t = 1 gives 4 + 3 - 7 = 0. On
    // false, kept and M may be partly filled.
    const Size n = A.get_size();
    const bool inhomogeneous = flag != 0;
    kept.clear();
    M.clear();
    for (Index j = 0; j < n; ++j) {
        bool zero = true;
        // Stops at the first nonzero entry. A system without rows has only zero columns, so `kept`
        // is then empty.
        for (Index i = 0; i < A.get_number() && zero; ++i) {
            zero = A[i][j] == 0;
        }
        if (!zero) {
            kept.push_back(j);
        }
    }
    const std::size_t columns = kept.size();
    const std::size_t width = columns + (inhomogeneous ? 1 : 0);
    for (Index i = 0; i < A.get_number(); ++i) {
        hilbert::Row row(width, 0);
        for (std::size_t c = 0; c < columns; ++c) {
            if (!fits_64_bits(A[i][kept[c]])) {
                return false;
            }
            row[c] = to_64_bits(A[i][kept[c]]);
        }
        if (inhomogeneous) {
            // INT64_MIN has no negative in 64 bits, so it is refused before the minus sign below.
            if (!fits_64_bits(b[i]) || to_64_bits(b[i]) == INT64_MIN) {
                return false;
            }
            row[columns] = -to_64_bits(b[i]);
        }
        M.push_back(std::move(row));
    }
    return true;
}

#if defined(_4ti2_GMP_)
constexpr bool exact_build = true;
#else
constexpr bool exact_build = false;
#endif

}  // namespace

// Also false when an entry of A or b itself does not fit. cone_rows has to run first, as it fills
// `kept` and M for the kernel; the basis is then discarded, so the call costs a whole kernel
// computation.
bool engine_kernel_fits(const VectorArray& A, const Vector& b, int flag) {
    std::vector<Index> kept;
    std::vector<hilbert::Row> M;
    std::vector<hilbert::Row> basis;
    return cone_rows(A, b, flag, kept, M) &&
           hilbert::integer_kernel(M, kept.size() + (flag != 0 ? 1 : 0), basis);
}

// engine_structure loads the pointer once per call, so a change here does not reach a call that
// has already loaded it.
void set_engine_ranks(hilbert::RankGroup* group) {
    engine_ranks.store(group);
}

bool engine_ranks_set() {
    return engine_ranks.load() != nullptr;
}

// Runs in a fixed order: rows, 64-bit kernel, saved state, cuts, then the mapping of the status to
// an outcome. s is cleared at the start and filled only after the last test that can fail, which
// is why other outcomes leave it without rows.
EngineOutcome engine_structure(const VectorArray& A, const Vector& b, int flag,
                               const EngineOptions& options, SolutionStructure& s,
                               hilbert::DualStats* stats) {
    assert(b.get_size() == A.get_number());
    const Size n = A.get_size();
    clear(n, s);
    const bool inhomogeneous = flag != 0;
    std::vector<Index> kept;
    std::vector<hilbert::Row> M;
    if (!cone_rows(A, b, flag, kept, M)) {
        return EngineOutcome::too_large;
    }
    const std::size_t columns = kept.size();
    const std::size_t width = columns + (inhomogeneous ? 1 : 0);
    std::vector<hilbert::Row> basis;
    // A computation on 128-bit entries alone starts from its own kernel.
    const bool narrow_entries = options.entries != EngineOptions::Entries::wide;
    // False both when 128-bit entries are asked for and when the kernel overflows; in either case
    // the 64-bit cuts are skipped below.
    const bool narrow_kernel = narrow_entries && hilbert::integer_kernel(M, width, basis);
    auto failed = [&](CheckpointProblem p) {
        if (options.problem != nullptr) {
            *options.problem = p;
        }
        return EngineOutcome::checkpoint_failed;
    };
    const bool keeping = !options.checkpoint.empty();
    std::string system;
    hilbert::DualState resume;
    bool resuming = false;
    if (keeping) {
        // The rows are rebuilt on all n unknowns, zero columns included. M alone would not tell (2
        // 0 3) from (2 3 0), and a file of one would be taken for the other.
        std::vector<hilbert::Row> rows;
        for (Index i = 0; i < A.get_number(); ++i) {
            hilbert::Row row(static_cast<std::size_t>(n), 0);
            for (std::size_t c = 0; c < columns; ++c) {
                row[static_cast<std::size_t>(kept[c])] = M[static_cast<std::size_t>(i)][c];
            }
            rows.push_back(std::move(row));
        }
        hilbert::Row rhs;
        for (Index i = 0; i < A.get_number() && inhomogeneous; ++i) {
            // Undoes the sign that cone_rows gave b; this cannot overflow, as INT64_MIN was
            // refused there. A homogeneous system leaves `rhs` empty.
            rhs.push_back(-M[static_cast<std::size_t>(i)][columns]);
        }
        system = checkpoint_system(rows, rhs, flag, options.order);
        // A file that cannot be opened counts as absent, and the computation starts from the
        // basis. Binary mode keeps the bytes as they were when the checksum was taken.
        std::ifstream in(options.checkpoint, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            const CheckpointProblem p = read_checkpoint(text.str(), system, width, resume);
            if (p != CheckpointProblem::none) {
                return failed(p);
            }
            // Once the right-hand side's position is cut (always first), every entry there is
            // 0 or 1.
            if (inhomogeneous && resume.cuts > 0) {
                // Positions follow the order of the cuts, so the right-hand side's entry is x[0]
                // here, not x[columns]. Negative values there were refused by read_checkpoint; a
                // larger one would break the split into 0 and 1 in fill_structure.
                bool truncated = resume.coordinate[0] == static_cast<int>(columns);
                for (const hilbert::Row& x : resume.elements) {
                    truncated = truncated && x[0] <= 1;
                }
                if (!truncated) {
                    return failed(CheckpointProblem::damaged);
                }
            }
            resuming = true;
        }
    }
    // The engine reports just `stopped` when on_cut returns false; these two flags keep the reason
    // for the switch below.
    bool unwritable = false;
    bool interrupted = false;
    hilbert::DualOptions dual;
    dual.threads = std::max(1, options.threads);
    dual.stop = options.stop;
    dual.also_stop = options.also_stop;
    // The clock starts here, after the kernel and the reading of the file. The 64-bit and the
    // 128-bit attempt share this one deadline. Without a limit the default, which is never
    // reached, stays.
    if (options.seconds > 0) {
        dual.deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options.seconds));
    }
    dual.memory_bytes = options.memory_bytes;
    dual.order = options.order;
    if (options.progress) {
        dual.progress = [](const hilbert::DualProgress& p) {
            progress_set_structure(static_cast<std::uint64_t>(p.cut),
                                   static_cast<std::uint64_t>(p.cuts), p.elements, p.candidates);
        };
    }
    // Only a pointer is passed, so `resume` has to live until the cuts have ended.
    if (resuming) {
        dual.resume = &resume;
    }
    if (keeping) {
        dual.on_cut = [&](const hilbert::DualState& state) {
            // The state is saved before the interruption is looked at, so an end by `interrupted`
            // here means that this very state is in the file. The call before the first cut has
            // cuts = 0, so interrupt_after_cuts = 0 ends right after the first save, and -1
            // matches no count.
            if (!write_file_atomically(options.checkpoint, checkpoint_text(system, state))) {
                unwritable = true;
                return false;
            }
            interrupted = (options.interrupt != nullptr && options.interrupt->load()) ||
                          state.cuts == options.interrupt_after_cuts;
            return !interrupted;
        };
    }
    // Polled within a cut too, so the engine can stop on it without passing through on_cut.
    dual.interrupt = options.interrupt;
    dual.ranks = engine_ranks.load();
    // The position of the right-hand side's entry, whose values are held to 0 and 1; -1 turns the
    // truncation off.
    const int truncation = inhomogeneous ? static_cast<int>(columns) : -1;
    std::vector<hilbert::Row> elements;
    // Starting from `overflow` sends a system without a 64-bit kernel straight to the 128-bit
    // attempt, or to `too_large` when only narrow entries are allowed.
    hilbert::DualStatus status = hilbert::DualStatus::overflow;
    if (narrow_kernel) {
        status = hilbert::dual_hilbert_basis(basis, width, truncation, dual, elements, stats);
    }
    std::vector<hilbert::WideRow> wide;
    const bool widened = status == hilbert::DualStatus::overflow &&
                         options.entries != EngineOptions::Entries::narrow;
    if (widened) {
        status = wide_elements(M, width, truncation, dual, wide, stats);
    }
    switch (status) {
        case hilbert::DualStatus::done:
            break;
        case hilbert::DualStatus::stopped:
            // A failed save comes first: it also ended the cuts through on_cut, but must not pass
            // for an ordinary stop.
            if (unwritable) {
                return failed(CheckpointProblem::unwritable);
            }
            // The flag is read again because a stop within a cut leaves `interrupted` false.
            // Without a checkpoint nothing was saved, and the outcome is `stopped`.
            if (keeping &&
                (interrupted || (options.interrupt != nullptr && options.interrupt->load()))) {
                return EngineOutcome::interrupted;
            }
            return EngineOutcome::stopped;
        case hilbert::DualStatus::overflow:
            return EngineOutcome::too_large;
        case hilbert::DualStatus::out_of_memory:
            return EngineOutcome::out_of_memory;
    }
    // Has to come before fill_structure, whose conversion in the 64-bit build would cut off larger
    // entries. The exact build takes entries of any size and skips the test.
    if (widened && !exact_build && !fit_64_bits(wide)) {
        return EngineOutcome::beyond_build;
    }
    if (widened) {
        fill_structure(wide, kept, n, inhomogeneous, s);
    } else {
        fill_structure(elements, kept, n, inhomogeneous, s);
    }
    // Kept where an interruption is under way, which ends the run before it is used.
    if (keeping && (options.interrupt == nullptr || !options.interrupt->load())) {
        // The result is not looked at: the structure is already complete, whether or not the file
        // could be removed.
        std::remove(options.checkpoint.c_str());
    }
    return EngineOutcome::done;
}
