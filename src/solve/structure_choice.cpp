#include "solve/structure_choice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hilbert/engine_structure.h"
#include "hilbert/line_structure.h"
#include "runtime/memory_estimate.h"
#include "runtime/progress.h"
#include "structure/structure_check.h"
#include "structure/structure_process.h"

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

using Clock = std::chrono::steady_clock;

// Normaliz's threads beyond this many made its structure slower, not faster, on the
// benchmark systems.
constexpr int kHelperThreads = 8;

// The share of the machine's memory that the engine's elements and candidates may take.
constexpr double kEngineMemoryShare = 0.5;

double engine_memory_bytes() {
    return kEngineMemoryShare * physical_memory_bytes();
}

// Which sources BRENVIK_STRUCTURE allows: "normaliz" the helper's alone, "engine" the engine's
// alone, anything else both as chosen here.
enum class Sources { both, normaliz, engine };

Sources allowed_sources() {
    const char* const text = std::getenv("BRENVIK_STRUCTURE");
    if (text != nullptr && std::strcmp(text, "normaliz") == 0) {
        return Sources::normaliz;
    }
    if (text != nullptr && std::strcmp(text, "engine") == 0) {
        return Sources::engine;
    }
    return Sources::both;
}

CheckpointControl checkpoint_control;
std::atomic<void (*)()> overflow_redo{nullptr};

// The file BRENVIK_CHECKPOINT names, where a control is set; else empty.
std::string checkpoint_file() {
    const char* const text = std::getenv("BRENVIK_CHECKPOINT");
    if (checkpoint_control.interrupted == nullptr || text == nullptr) {
        return {};
    }
    return text;
}

std::string checkpoint_message(const std::string& file, CheckpointProblem p) {
    switch (p) {
        case CheckpointProblem::version:
            return "Error: el fichero de estado " + file + " es de otra version.";
        case CheckpointProblem::other_system:
            return "Error: el fichero de estado " + file + " no corresponde al sistema.";
        case CheckpointProblem::unwritable:
            return "Error: no se pudo escribir el fichero de estado " + file + ".";
        case CheckpointProblem::damaged:
        case CheckpointProblem::none:
            break;
    }
    return "Error: el fichero de estado " + file + " no es valido.";
}

bool audit_requested() {
    const char* const text = std::getenv("BRENVIK_STRUCTURE_AUDIT");
    return text != nullptr && std::strcmp(text, "1") == 0;
}

bool same_rows(const VectorArray& a, const VectorArray& b) {
    if (a.get_number() != b.get_number() || a.get_size() != b.get_size()) {
        return false;
    }
    for (Index i = 0; i < a.get_number(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// The audit of an engine's structure against Normaliz's dual algorithm (which has no limit
// here: the audit is for the suite and for runs by hand).
// With `required`, Normaliz's failure is an error too; else (structures beyond 64 bits, which
// its dual algorithm often refuses) only a difference is.
void audit(const VectorArray& A, const Vector& b, int flag, int threads, const SolutionStructure& s,
           bool required = true) {
    SolutionStructure normaliz;
    if (solution_structure_by(A, b, flag, StructureAlgorithm::dual, threads, 0, normaliz) == 0) {
        if (!required) {
            return;
        }
        std::cerr << "auditoria: Normaliz no calculo la estructura de soluciones\n";
        std::abort();
    }
    if (!same_rows(s.hilbert, normaliz.hilbert) ||
        (flag != 0 && !same_rows(s.minimal, normaliz.minimal))) {
        std::cerr << "auditoria: la estructura del motor (" << s.hilbert.get_number() << " + "
                  << s.minimal.get_number() << ") difiere de la de Normaliz ("
                  << normaliz.hilbert.get_number() << " + " << normaliz.minimal.get_number()
                  << ")\n";
        std::abort();
    }
}

// Coefficients from this size on give the engine's elements large degrees, where its dual
// algorithm can take minutes and a triangulation of the same cone a moment (563042693 436954
// -1 2 0 0, 1 -662284 0 -1 359853 0: 60 elements, dual more than 20 s, primal 0.03 s).
constexpr long kLargeCoefficient = 1L << 16;
// How long the engine runs alone there before the helper joins it: an engine that ends at once
// there takes a few milliseconds, and each one more delays the helper's answer where the engine
// goes on (56596067 0 11 -1 82 10919 = -919150978: engine 2.3 s, helper 60 ms; in all 76 ms
// with 50 ms here, 31 ms with 10).
constexpr std::chrono::milliseconds kBesideDelay{10};

bool has_large_coefficient(const VectorArray& A) {
    for (Index i = 0; i < A.get_number(); ++i) {
        for (Index j = 0; j < A.get_size(); ++j) {
            if (A[i][j] >= kLargeCoefficient || A[i][j] <= -kLargeCoefficient) {
                return true;
            }
        }
    }
    return false;
}

// The helper's algorithm beside the engine: the likelier one on bounded systems, a
// triangulation on large coefficients (Normaliz's own choice there can enumerate the lattice
// points of an unbounded polyhedron's projections for minutes); `dual` for none.
StructureAlgorithm helper_beside_engine(const VectorArray& A, StructureAlgorithm likelier) {
    if (likelier != StructureAlgorithm::dual || !has_large_coefficient(A)) {
        return likelier;
    }
    return StructureAlgorithm::primal;
}

// The helper's triangulation of A x = b, its dual algorithm (on the threads left) and for
// b != 0 Normaliz's own choice side by side, the first structure winning.
int triangulation_and_dual(const VectorArray& A, const Vector& b, int flag, int threads,
                           double seconds, const StructureAbandon& abandon, SolutionStructure& s) {
    std::vector<StagedRun> staged{{StructureAlgorithm::primal, 1, 0},
                                  {StructureAlgorithm::dual, std::max(1, threads - 1), 0}};
    if (flag != 0) {
        // Normaliz's own choice as well: its projection can answer where both others throw
        // (309265109 1 0 -879094673 18563748 = -1758189343, ...).
        staged.push_back({StructureAlgorithm::library, 1, 0});
    }
    if (run_structure_helpers(A, b, flag, staged, seconds, abandon, s) == HelperOutcome::done) {
        return 1;
    }
    s.hilbert = VectorArray(0, A.get_size(), 0);
    s.minimal = VectorArray(0, A.get_size(), 0);
    s.algorithm = StructureAlgorithm::none;
    return 0;
}

// The engine by its two cut orders side by side, each on half the threads, the first structure
// winning; `options.also_stop` stops both. On large coefficients neither order is the better
// one: of 300 seeded systems of 1 to 3 rows, the column norms' order is the faster by more than
// 2x on 29 (28439803 305 8 -1552614 1399948176 -353990 = 0, 2 0 0 0 0 -5 = 0: 0.4 s against
// more than 20), the fewest pairs' on 10 (on 4 of them in milliseconds against more than 5 s).
EngineOutcome engine_in_two_orders(const VectorArray& A, const Vector& b, int flag,
                                   const EngineOptions& options, SolutionStructure& s) {
    std::atomic<bool> stop_pairs{false};
    std::atomic<bool> stop_norms{false};
    std::atomic<bool> ended{false};
    EngineOptions pairs = options;
    pairs.order = hilbert::CutOrder::fewest_pairs;
    pairs.also_stop = &stop_pairs;
    pairs.threads = std::max(1, options.threads - options.threads / 2);
    pairs.memory_bytes = options.memory_bytes / 2;
    EngineOptions norms = pairs;
    norms.order = hilbert::CutOrder::column_norm;
    norms.also_stop = &stop_norms;
    norms.threads = std::max(1, options.threads / 2);
    norms.progress = false;
    SolutionStructure by_norms;
    EngineOutcome norms_outcome = EngineOutcome::stopped;
    std::thread watcher;
    std::thread second;
    try {
        watcher = std::thread([&] {
            while (!ended.load()) {
                if (options.also_stop != nullptr && options.also_stop->load()) {
                    stop_pairs.store(true);
                    stop_norms.store(true);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        second = std::thread([&] {
            norms_outcome = engine_structure(A, b, flag, norms, by_norms);
            if (norms_outcome == EngineOutcome::done) {
                stop_pairs.store(true);
            }
        });
    } catch (const std::system_error&) {
        if (watcher.joinable()) {
            ended.store(true);
            watcher.join();
        }
        return engine_structure(A, b, flag, options, s);
    }
    const EngineOutcome pairs_outcome = engine_structure(A, b, flag, pairs, s);
    if (pairs_outcome == EngineOutcome::done) {
        stop_norms.store(true);
    }
    second.join();
    ended.store(true);
    watcher.join();
    if (pairs_outcome == EngineOutcome::done) {
        return pairs_outcome;
    }
    if (norms_outcome == EngineOutcome::done) {
        s = by_norms;
        return norms_outcome;
    }
    for (const EngineOutcome o : {EngineOutcome::too_large, EngineOutcome::out_of_memory}) {
        if (pairs_outcome == o || norms_outcome == o) {
            return o;
        }
    }
    return pairs_outcome;
}

#if !defined(_4ti2_GMP_)
// The helper's thread ended, then the exact redo, which replaces the process; returns where the
// redo cannot start.
void end_helper_and_redo(std::thread& helper, StructureAbandon& helper_abandon, void (*redo)()) {
    if (helper.joinable()) {
        helper_abandon.abandon();
        helper.join();
    }
    redo();
}
#endif

double remaining(double seconds, Clock::time_point start) {
    if (seconds <= 0) {
        return 0;
    }
    const double left = seconds - std::chrono::duration<double>(Clock::now() - start).count();
    return std::max(left, 1e-3);
}

// The engine on 128-bit entries (numbers beyond 64 bits) beside the helper's algorithms that
// would answer alone (`triangulation`: its triangulation and dual algorithm; else its usual
// pair), the first checked structure winning; without `with_helper`, the engine alone. In the
// 64-bit build, a structure with entries beyond 64 bits ends the helper and goes to the exact
// redo where one is set (the exact build's engine carries it in about the same time), else the
// helper's answer is awaited.
int wide_beside_helper(const VectorArray& A, const Vector& b, int flag, int threads,
                       int helper_threads, bool with_helper, bool triangulation,
                       double helper_seconds, const EngineOptions& narrow,
                       const StructureAbandon& abandon, SolutionStructure& s) {
    std::atomic<bool> helper_won{false};
    std::atomic<bool> helper_done{false};
    StructureAbandon helper_abandon;
    SolutionStructure helper_s;
    std::thread helper;
    if (with_helper) {
        try {
            helper = std::thread([&] {
                const int found =
                    triangulation ? triangulation_and_dual(A, b, flag, helper_threads,
                                                           helper_seconds, helper_abandon, helper_s)
                                  : solution_structure(A, b, flag, helper_threads, helper_seconds,
                                                       helper_abandon, helper_s);
                helper_won.store(found == 1);
                helper_done.store(true);
            });
        } catch (const std::system_error&) {
            // The engine alone.
        }
    }
    EngineOptions options = narrow;
    options.entries = EngineOptions::Entries::wide;
    options.also_stop = &helper_won;
    options.threads = helper.joinable() ? std::max(1, threads - helper_threads) : threads;
    // No state is kept on 128-bit entries: an interrupt ends the run at once.
    options.checkpoint.clear();
    options.interrupt = nullptr;
    const EngineOutcome outcome = engine_structure(A, b, flag, options, s);
#if !defined(_4ti2_GMP_)
    void (*const redo)() = overflow_redo.load();
    if (outcome == EngineOutcome::beyond_build && redo != nullptr) {
        end_helper_and_redo(helper, helper_abandon, redo);
    }
#endif
    if (outcome == EngineOutcome::done) {
        const std::string fault = structure_fault(A, b, flag, s);
        if (fault.empty()) {
            if (helper.joinable()) {
                helper_abandon.abandon();
                helper.join();
            }
            if (audit_requested()) {
                audit(A, b, flag, helper_threads, s, false);
            }
            return 1;
        }
        reject_structure(s, fault);
    }
    if (helper.joinable()) {
        while (!helper_done.load()) {
            if (abandon.abandoned()) {
                helper_abandon.abandon();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        helper.join();
        if (helper_won.load()) {
            s = helper_s;
            return 1;
        }
    }
    s.hilbert = VectorArray(0, A.get_size(), 0);
    s.minimal = VectorArray(0, A.get_size(), 0);
    s.algorithm = StructureAlgorithm::none;
    return 0;
}

}  // namespace

void reject_structure(const SolutionStructure& s, const std::string& fault) {
    if (audit_requested()) {
        if (s.algorithm == StructureAlgorithm::engine) {
            std::cerr << "auditoria: la estructura del motor no pasa la comprobacion: " << fault
                      << "\n";
            std::abort();
        }
        std::cerr << "auditoria: estructura de Normaliz rechazada: " << fault << "\n";
    }
    progress_structure_rejected();
}

void set_checkpoint_control(const CheckpointControl& control) {
    checkpoint_control = control;
}

void set_structure_overflow(void (*redo)()) {
    overflow_redo.store(redo);
}

int obtain_structure(const VectorArray& A, const Vector& b, int flag, int threads,
                     StructureSeconds seconds, SolutionStructure& s) {
    const StructureAbandon kept;
    return obtain_structure(A, b, flag, threads, seconds, kept, s);
}

namespace {

int obtain_on_nonzero_columns(const VectorArray& A, const Vector& b, int flag, int threads,
                              StructureSeconds seconds, const StructureAbandon& abandon,
                              SolutionStructure& s);

// The columns of A that are not zero.
std::vector<Index> nonzero_columns(const VectorArray& A) {
    std::vector<Index> kept;
    for (Index j = 0; j < A.get_size(); ++j) {
        Index i = 0;
        while (i < A.get_number() && A[i][j] == 0) {
            ++i;
        }
        if (i < A.get_number()) {
            kept.push_back(j);
        }
    }
    return kept;
}

// The rows of `rows` (columns `kept` of a system of n unknowns) with zeros in the others.
VectorArray widened(const VectorArray& rows, const std::vector<Index>& kept, Index n) {
    VectorArray out(rows.get_number(), n, 0);
    for (Index r = 0; r < rows.get_number(); ++r) {
        for (std::size_t c = 0; c < kept.size(); ++c) {
            out[r][kept[c]] = rows[r][static_cast<Index>(c)];
        }
    }
    return out;
}

}  // namespace

int obtain_structure(const VectorArray& A, const Vector& b, int flag, int threads,
                     StructureSeconds seconds, const StructureAbandon& abandon,
                     SolutionStructure& s) {
    // An unknown whose column is zero is free: its unit vector is an element of the Hilbert
    // basis, and no other element nor minimal solution has it. The rest is the structure of
    // the other columns (whose rows may then bound every unknown, as Normaliz's own choice
    // needs: 2 2 3 0 66462910 0 = 66462918 in 0.01 s instead of minutes).
    const std::vector<Index> kept = nonzero_columns(A);
    const Index n = A.get_size();
    if (kept.empty() || static_cast<Index>(kept.size()) == n) {
        return obtain_on_nonzero_columns(A, b, flag, threads, seconds, abandon, s);
    }
    VectorArray C(A.get_number(), static_cast<Index>(kept.size()), 0);
    for (Index i = 0; i < A.get_number(); ++i) {
        for (std::size_t c = 0; c < kept.size(); ++c) {
            C[i][static_cast<Index>(c)] = A[i][kept[c]];
        }
    }
    SolutionStructure t;
    if (obtain_on_nonzero_columns(C, b, flag, threads, seconds, abandon, t) == 0) {
        s.hilbert = VectorArray(0, n, 0);
        s.minimal = VectorArray(0, n, 0);
        s.algorithm = StructureAlgorithm::none;
        return 0;
    }
    s.hilbert = widened(t.hilbert, kept, n);
    std::size_t next = 0;
    for (Index j = 0; j < n; ++j) {
        if (next < kept.size() && kept[next] == j) {
            ++next;
            continue;
        }
        Vector unit(n, 0);
        unit[j] = 1;
        s.hilbert.insert(unit);
    }
    s.minimal = widened(t.minimal, kept, n);
    s.algorithm = t.algorithm;
    return 1;
}

namespace {

int obtain_on_nonzero_columns(const VectorArray& A, const Vector& b, int flag, int threads,
                              StructureSeconds seconds, const StructureAbandon& abandon,
                              SolutionStructure& s) {
    const Clock::time_point start = Clock::now();
    // A kernel of rank one at most: its line answers at once, whatever the coefficients.
    if (allowed_sources() != Sources::normaliz && line_structure(A, b, flag, s) != 0) {
        const std::string fault = structure_fault(A, b, flag, s);
        if (fault.empty()) {
            return 1;
        }
        progress_structure_rejected();
    }
    threads = std::max(1, threads);
    const int helper_threads = std::min(threads, kHelperThreads);
    const Sources sources = allowed_sources();
    if (A.get_size() == 0 || sources == Sources::normaliz) {
        return solution_structure(A, b, flag, helper_threads, seconds.helper, abandon, s);
    }
    // Bounded systems: Normaliz's primal algorithm or its own choice often answers at once
    // where the dual algorithm takes minutes (pet: 0.2 s against more than 300 s).
    const StructureAlgorithm likelier = likelier_normaliz_algorithm(A, flag);
    const bool bounded = likelier != StructureAlgorithm::dual;
    if (bounded && threads == 1 && 2 * A.get_number() >= A.get_size() && sources == Sources::both) {
        return solution_structure(A, b, flag, helper_threads, seconds.helper, abandon, s);
    }
    const StructureAlgorithm beside_algorithm = helper_beside_engine(A, likelier);
    if (beside_algorithm != likelier && threads == 1 && sources == Sources::both) {
        // One processor: the engine on large coefficients would take it from the helper.
        return triangulation_and_dual(A, b, flag, 1, seconds.helper, abandon, s);
    }
    const bool beside =
        beside_algorithm != StructureAlgorithm::dual && threads > 1 && sources == Sources::both;

    std::atomic<bool> helper_won{false};
    StructureAbandon helper_abandon;
    SolutionStructure helper_s;
    HelperOutcome helper_outcome = HelperOutcome::failed;
    std::mutex ended_mutex;
    std::condition_variable ended;
    bool engine_ended = false;
    std::thread helper;
    if (beside) {
        try {
            helper = std::thread([&] {
                helper_s.hilbert = VectorArray(0, A.get_size(), 0);
                helper_s.minimal = VectorArray(0, A.get_size(), 0);
                if (beside_algorithm != likelier) {
                    // Most engines end at once on large coefficients, with the structure or
                    // too large: the helper starts only on one that goes on.
                    std::unique_lock<std::mutex> lock(ended_mutex);
                    if (ended.wait_for(lock, kBesideDelay, [&] { return engine_ended; })) {
                        return;
                    }
                }
                helper_outcome = run_structure_helper(A, b, flag, beside_algorithm, 1,
                                                      seconds.helper, helper_abandon, helper_s);
                helper_won.store(helper_outcome == HelperOutcome::done);
            });
        } catch (const std::system_error&) {
            // The engine alone.
        }
    }
    EngineOptions options;
    options.threads = beside ? threads - 1 : threads;
    options.stop = &abandon.flag();
    options.also_stop = &helper_won;
    options.seconds = seconds.engine;
    options.memory_bytes = engine_memory_bytes();
    options.progress = true;
    // 128-bit entries race the helper below where 64 bits overflow.
    options.entries = EngineOptions::Entries::narrow;
    options.checkpoint = checkpoint_file();
    CheckpointProblem problem = CheckpointProblem::none;
    if (!options.checkpoint.empty()) {
        options.interrupt = checkpoint_control.interrupt;
        options.problem = &problem;
        checkpoint_control.running->fetch_add(1);
    }
    const bool two_orders = has_large_coefficient(A) && options.threads >= 2 &&
                            options.checkpoint.empty() && !engine_ranks_set();
    EngineOutcome outcome = two_orders ? engine_in_two_orders(A, b, flag, options, s)
                                       : engine_structure(A, b, flag, options, s);
    const bool overflowed = outcome == EngineOutcome::too_large;
    if (!options.checkpoint.empty()) {
        // A signal from here on ends the run at once; one before is seen on the flag.
        checkpoint_control.running->fetch_sub(1);
        if (outcome == EngineOutcome::checkpoint_failed) {
            checkpoint_control.refused(checkpoint_message(options.checkpoint, problem));
        }
        if (outcome == EngineOutcome::interrupted || checkpoint_control.interrupt->load()) {
            checkpoint_control.interrupted();
        }
    }
    {
        const std::lock_guard<std::mutex> lock(ended_mutex);
        engine_ended = true;
    }
    ended.notify_all();
#if !defined(_4ti2_GMP_)
    void (*const redo)() = overflow_redo.load();
    if (outcome == EngineOutcome::too_large && redo != nullptr && !engine_kernel_fits(A, b, flag)) {
        // The exact build's engine carries the numbers on 128-bit entries, in about the time
        // the 64-bit one took to overflow; the helper would first run its course (3 x 5 systems
        // of 2^31 coefficients: 38 s, then the exact redo of the walk). Where only the cuts'
        // sums overflow, the 128-bit engine races the helper here below: the structure is mostly
        // of 64 bits, and the 64-bit search is faster (6 5987414 3636694 -3507 0 29178755 =
        // -1058: 0.76 s against 1.24 in the exact build).
        end_helper_and_redo(helper, helper_abandon, redo);
    }
#endif
    if (outcome == EngineOutcome::done) {
        // Believed only once checked, as every structure: a faulty one goes to the helper.
        const std::string fault = structure_fault(A, b, flag, s);
        if (!fault.empty()) {
            reject_structure(s, fault);
            s.hilbert = VectorArray(0, A.get_size(), 0);
            s.minimal = VectorArray(0, A.get_size(), 0);
            outcome = EngineOutcome::too_large;
        }
    }
    if (helper.joinable()) {
        // The helper chosen for large coefficients alone gives way, once the engine has
        // failed, to the helper's own pair of algorithms below.
        if (outcome == EngineOutcome::done || abandon.abandoned() || beside_algorithm != likelier) {
            helper_abandon.abandon();
        }
        helper.join();
        if (outcome != EngineOutcome::done && helper_outcome == HelperOutcome::done) {
            s = helper_s;
            return 1;
        }
    }
    if (outcome == EngineOutcome::done) {
        if (audit_requested()) {
            audit(A, b, flag, helper_threads, s);
        }
        return 1;
    }
    if (overflowed && !abandon.abandoned()) {
        return wide_beside_helper(A, b, flag, threads, helper_threads, sources == Sources::both,
                                  beside_algorithm != likelier, remaining(seconds.helper, start),
                                  options, abandon, s);
    }
    if (abandon.abandoned() || outcome == EngineOutcome::stopped || sources == Sources::engine) {
        return 0;
    }
    // Numbers beyond the engine's range, or its memory ceiling: Normaliz computes exactly. On
    // large coefficients its triangulation starts at once, the dual algorithm beside it (on
    // 3 x 6 systems without solution: 0.02 s, where the dual one alone first took 0.25 s).
    if (beside_algorithm != likelier) {
        return triangulation_and_dual(A, b, flag, helper_threads, remaining(seconds.helper, start),
                                      abandon, s);
    }
    return solution_structure(A, b, flag, helper_threads, remaining(seconds.helper, start), abandon,
                              s);
}

}  // namespace
