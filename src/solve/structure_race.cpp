#include "solve/structure_race.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/infeasibility.h"
#include "engine/node_answers.h"
#include "engine/placement.h"
#include "fourti2/thread_setup.h"
#include "runtime/progress.h"
#include "solve/structure_choice.h"
#include "structure/solution_structure.h"
#include "structure/structure_check.h"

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
    placing.count_lines = options.hsize_output != nullptr;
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
                              std::list<Vector>& out, AnswerAlgorithm& algorithm) {
    algorithm.structure = structured ? structure.algorithm : StructureAlgorithm::none;
    if (structured) {
        const int found = placed(A, b, flag, structure, options, out);
        if (found >= 0) {
            algorithm.placed = true;
            return found != 0 ? SearchStatus::Solved : SearchStatus::NoSolution;
        }
    }
    // A stopped call computes no particular solution: that Groebner basis could take minutes.
    if (options.stop != nullptr && options.stop->load()) {
        return SearchStatus::Stopped;
    }
    progress_set_phase(ProgressPhase::search);
    return fibre_solve(A, b, flag, structured ? &structure.hilbert : nullptr,
                       structured && flag != 0 ? &structure.minimal : nullptr, out, options);
}

using Clock = std::chrono::steady_clock;

// The race's search, watched: it runs with one worker while the structure is computed. A
// structure that fails stops nothing: the search goes on, with every worker from then on. One
// that arrives is checked against the solutions the search met (a sample of its nodes' starting
// solutions, each lifted to the whole system), and stops the search only once it has visited
// kCheckedNodes nodes or gone on for a moment more (a tenth of the time so far, within
// kLeastChecked and kMostChecked), so that a short search ends on its own and its answer, which
// is the one written, is compared with the structure. A structure dropped at a check lets the
// search go on as a failed one does.
class WalkWatch {
   public:
    // `outer`, when given, is the caller's stop: once it is set the search stops too.
    WalkWatch(const VectorArray& A, const Vector& b, int flag, const SolutionStructure& structure,
              const std::atomic<bool>* outer)
        : A_(A), b_(b), flag_(flag), structure_(structure), outer_(outer), start_(Clock::now()) {}

    // At each node of the search, from whichever worker runs it.
    void node(const Vector& x) {
        if (outer_ != nullptr && outer_->load(std::memory_order_relaxed)) {
            stop_.store(true);
        }
        const std::uint64_t k = nodes_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (k <= kFirstSampled || (k & (k - 1)) == 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (met_.size() < kMostSampled) {
                met_.push_back(x);
            }
            if (k == 1) {
                first_node_.notify_all();
            }
        }
        if (arrived_.load() && (k > kCheckedNodes || Clock::now() >= checked_until_.load())) {
            decide();
        }
    }

    // From the structure's thread, once its computation has ended.
    void structure_ended(bool structured) {
        if (!structured) {
            if (outer_ != nullptr && outer_->load()) {
                stop_.store(true);
            }
            hold_.store(false);
            return;
        }
        if (structure_.algorithm != StructureAlgorithm::engine) {
            await_first_node();
        }
        const Clock::time_point now = Clock::now();
        const auto more = std::min<Clock::duration>(
            kMostChecked, std::max<Clock::duration>(kLeastChecked, (now - start_) / 10));
        checked_until_.store(now + more);
        arrived_.store(true);
        // A search still at its particular solution is not kept going: that basis is all the
        // time it would take, and no call into 4ti2 can be stopped.
        if (nodes_.load() == 0 || nodes_.load() > kCheckedNodes) {
            decide();
        }
    }

    // From the search's thread, once the search has returned (or thrown).
    void walk_ended() {
        const std::lock_guard<std::mutex> lock(mutex_);
        walk_ended_ = true;
        first_node_.notify_all();
    }

    // The search's answer, complete, against the structure that came meanwhile.
    void compare(const std::list<Vector>& walked) {
        if (!arrived_.load() || rejected_.load()) {
            return;
        }
        std::vector<Vector> answer(walked.begin(), walked.end());
        check(answer);
    }

    // Whether the structure came, and passed every check.
    bool believed() {
        if (arrived_.load() && !rejected_.load()) {
            const std::lock_guard<std::mutex> lock(mutex_);
            check(met_);
        }
        return arrived_.load() && !rejected_.load();
    }

    const std::atomic<bool>& stop() const {
        return stop_;
    }
    const std::atomic<bool>& hold() const {
        return hold_;
    }

   private:
    // Nodes the search visits, at most, before a structure that came stops it, and the bounds
    // of the time it goes on after the structure came (magic44's 449 nodes take 0.15 s, its
    // structure and placing 6 ms).
    static constexpr std::uint64_t kCheckedNodes = 1000;
    static constexpr std::chrono::milliseconds kLeastChecked{1};
    static constexpr std::chrono::milliseconds kMostChecked{100};
    // The bounds of the wait for the search's first node, and how often the caller's stop is
    // looked at meanwhile.
    static constexpr std::chrono::milliseconds kLeastAwaited{200};
    static constexpr std::chrono::milliseconds kMostAwaited{2000};
    static constexpr std::chrono::milliseconds kOuterPolled{10};
    // The nodes whose starting solutions are kept: the first ones, then those numbered by a
    // power of two.
    static constexpr std::uint64_t kFirstSampled = 32;
    static constexpr std::size_t kMostSampled = 96;
    // The steps of the search for each solution's sum of the structure's elements.
    static constexpr long kGenerationSteps = 20000;

    // A structure from another program, come before the search's first node, has no sample
    // to be checked against but the cheap checks, which an incomplete one passes: the first
    // node, the search's particular solution, is awaited for as long again as the structure
    // took (within kLeastAwaited and kMostAwaited), unless the search or the caller ends first.
    void await_first_node() {
        const Clock::duration took = Clock::now() - start_;
        const Clock::time_point until =
            Clock::now() +
            std::min<Clock::duration>(kMostAwaited, std::max<Clock::duration>(kLeastAwaited, took));
        std::unique_lock<std::mutex> lock(mutex_);
        while (met_.empty() && !walk_ended_ &&
               !(outer_ != nullptr && outer_->load(std::memory_order_relaxed))) {
            if (first_node_.wait_until(lock, std::min(until, Clock::now() + kOuterPolled)) ==
                    std::cv_status::timeout &&
                Clock::now() >= until) {
                break;
            }
        }
    }

    // Once: the structure checked against the sample, then the search stopped, or the
    // structure dropped and the search left running.
    void decide() {
        if (decided_.exchange(true)) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            check(met_);
        }
        if (rejected_.load()) {
            hold_.store(false);
        } else {
            stop_.store(true);
        }
    }

    void check(const std::vector<Vector>& met) {
        const std::string fault =
            structure_misses(A_, b_, flag_, structure_, met, kGenerationSteps);
        if (!fault.empty() && !rejected_.exchange(true)) {
            reject_structure(structure_, fault);
        }
    }

    // Copies: the search runs on the caller's, which its calls into 4ti2 take by reference.
    const VectorArray A_;
    const Vector b_;
    const int flag_;
    const SolutionStructure& structure_;
    const std::atomic<bool>* const outer_;
    std::atomic<std::uint64_t> nodes_{0};
    std::atomic<bool> arrived_{false};
    const Clock::time_point start_;
    std::atomic<Clock::time_point> checked_until_{Clock::time_point::max()};
    std::atomic<bool> decided_{false};
    std::atomic<bool> rejected_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> hold_{true};
    std::mutex mutex_;
    std::condition_variable first_node_;
    bool walk_ended_ = false;
    std::vector<Vector> met_;
};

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
                                 std::list<Vector>& out, StructureAbandon* abandon,
                                 AnswerAlgorithm* algorithm) {
    AnswerAlgorithm own_algorithm;
    AnswerAlgorithm& way = algorithm != nullptr ? *algorithm : own_algorithm;
    way = AnswerAlgorithm{};
    progress_set_phase(ProgressPhase::structure);
    // This call's own: the structure of another solve running meanwhile goes on.
    StructureAbandon own;
    StructureAbandon& token = abandon != nullptr ? *abandon : own;
    if (!race) {
        SolutionStructure structure;
        const bool structured =
            obtain_structure(A, b, flag, threads, seconds, token, structure) != 0;
        return solve_structured(A, b, flag, structured, structure, options, out, way);
    }
    SolutionStructure structure;
    WalkWatch watch(A, b, flag, structure, options.stop);
    // The structure's thread runs the engine (or waits for the helper program): no 4ti2 call.
    // What it throws ends the race and passes on here.
    std::exception_ptr helper_error;
    std::thread helper;
    try {
        helper = std::thread([&] {
            bool structured = false;
            try {
                structured = obtain_structure(A, b, flag, threads, seconds, token, structure) != 0;
            } catch (...) {
                helper_error = std::current_exception();
            }
            watch.structure_ended(structured);
        });
    } catch (const std::system_error&) {
        // No thread for the structure: the search alone, which needs none.
        progress_set_phase(ProgressPhase::search);
        return fibre_solve(A, b, flag, nullptr, nullptr, out, options);
    }
    std::ostringstream lines;
    SearchOptions alone = options;
    alone.hsize_output = &lines;
    alone.stop = &watch.stop();
    alone.hold_workers = &watch.hold();
    alone.on_node = [&watch](const Vector& x) { watch.node(x); };
    std::list<Vector> walked;
    SearchStatus found = SearchStatus::Stopped;
    try {
        found = walk_beside(options.workers <= 1, [&] {
            return fibre_solve(A, b, flag, nullptr, nullptr, walked, alone);
        });
    } catch (...) {
        token.abandon();
        watch.walk_ended();
        helper.join();
        throw;
    }
    watch.walk_ended();
    if (found != SearchStatus::Stopped) {
        // The search ended on its own: its answer is complete (or needs the exact redo). A
        // structure that came meanwhile must hold every solution it printed.
        token.abandon();
        helper.join();
        if (found == SearchStatus::Solved) {
            watch.compare(walked);
        }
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
    return solve_structured(A, b, flag, watch.believed(), structure, options, out, way);
}
