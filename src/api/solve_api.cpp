/*
 * Solves A x = b, given as plain integer rows, inside the calling process and reports the outcome
 * as a status with a message. The input is checked, copied into 4ti2's containers and passed
 * through a proof of no solution and a memory estimate before the search starts. The search runs
 * on the calling thread while a second thread polls the caller's stop flag and the time limit and
 * sends progress. That thread ends a run through a stop flag and an abandon object, and its reason
 * may be read only after it has been joined. Silencing 4ti2's report stream is shared by
 * overlapping calls through a process-wide count.
 */
#include "api/solve_api.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <glpk.h>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "fourti2/arithmetic_overflow.h"
#include "fourti2/fourti2_call.h"
#include "parallel/task_scheduler.h"
#include "runtime/line_counter.h"
#include "runtime/memory_estimate.h"
#include "runtime/progress.h"
#include "solve/system_search.h"
#include "structure/solution_structure.h"

namespace brenvik_api {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watcher looks at the stop flag and the time.
constexpr std::chrono::milliseconds kPoll(5);
// Longer times, in seconds, are taken as this one (about 30 years), which the clock holds.
constexpr double kLongestSeconds = 1e9;

// The command line's messages for the same failures.
constexpr char kTooLarge[] = "Error: el sistema necesita mas memoria de la que tiene la maquina.";
constexpr char kMemory[] = "Error: memoria agotada en el calculo.";
// Returned in three cases: the search asks for exact arithmetic, an ArithmeticOverflow is thrown,
// or a solution fails the final check.
constexpr char kOverflow[] =
    "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2 (brenvik-exact "
    "resuelve el sistema en aritmetica exacta).";
constexpr char kTimeLimit[] = "Error: se alcanzo el limite de tiempo.";
// Also the message when a progress callback throws something that is not a std::exception, or one
// with an empty text.
constexpr char kStopped[] = "Error: calculo detenido.";

// Builds a result without solutions. It serves no_solution as well, with an empty message, so it
// does not always stand for an error.
Result failure(Status status, std::string message) {
    Result r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

// The first fault of A, b and options as the command line's input; empty when there is none.
std::string input_fault(const Rows& A, const Row& b, const Options& options) {
    // The entries arrive as 64-bit integers but must fit 32 bits: -2147483648 passes and
    // 2147483648 does not.
    const auto in_range = [](std::int64_t v) {
        return v >= std::numeric_limits<std::int32_t>::min() &&
               v <= std::numeric_limits<std::int32_t>::max();
    };
    // Each row is measured against the first one. With no rows the loop does not run, so A[0] is
    // never touched. The messages count from 1, so i = 1 is reported as row 2.
    for (std::size_t i = 0; i < A.size(); ++i) {
        if (A[i].size() != A[0].size()) {
            return "Error: la fila " + std::to_string(i + 1) + " tiene " +
                   std::to_string(A[i].size()) + " coeficientes y la fila 1 " +
                   std::to_string(A[0].size()) + ".";
        }
        for (std::size_t j = 0; j < A[i].size(); ++j) {
            if (!in_range(A[i][j])) {
                return "Error: el coeficiente " + std::to_string(j + 1) + " de la fila " +
                       std::to_string(i + 1) + " (" + std::to_string(A[i][j]) +
                       ") no es un entero de 32 bits.";
            }
        }
    }
    // An empty b is accepted for any number of rows and means a right-hand side of zeros.
    if (!b.empty() && b.size() != A.size()) {
        return "Error: " + std::to_string(b.size()) + " terminos independientes para " +
               std::to_string(A.size()) + " filas.";
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!in_range(b[i])) {
            return "Error: el termino independiente " + std::to_string(i + 1) + " (" +
                   std::to_string(b[i]) + ") no es un entero de 32 bits.";
        }
    }
    if (options.threads < 0) {
        return "Error: el numero de hilos debe ser >= 0.";
    }
    // Written as a negation so that NaN, for which every comparison is false, is rejected too.
    // Zero passes and means no limit.
    if (!(options.time_limit_seconds >= 0)) {
        return "Error: el limite de tiempo debe ser >= 0.";
    }
    // The interval matters only when there is a callback, so a zero or negative one is accepted
    // without it.
    if (options.on_progress && !(options.progress_interval_seconds > 0)) {
        return "Error: el intervalo del progreso debe ser > 0.";
    }
    return {};
}

// While one or more calls run, 4ti2's report stream drops everything; the stream it had comes
// back when the last ends. GLPK's terminal output is off on the calling thread (the threads
// of the search take its setting) until the call ends.
class QuietOutput {
   public:
    // Only the step from 0 to 1 saves and replaces the stream. With two overlapping calls the
    // count goes 0, 1, 2, 1, 0: the second call must not save, or it would keep the discarding
    // stream as the one to restore.
    QuietOutput() {
        const std::lock_guard<std::mutex> lock(mutex());
        if (depth()++ == 0) {
            // Taken after the count's own mutex, here and in the destructor; keeping that one
            // order avoids a deadlock between the two.
            const std::lock_guard<std::recursive_mutex> fourti2(fourti2_mutex());
            saved() = _4ti2_::out;
            _4ti2_::out = &discarding_stream();
        }
        // Outside the count, because GLPK keeps this setting per thread: each object saves its own
        // thread's value and must be destroyed on that thread.
        terminal_output_ = glp_term_out(GLP_OFF);
    }
    ~QuietOutput() {
        glp_term_out(terminal_output_);
        const std::lock_guard<std::mutex> lock(mutex());
        if (--depth() == 0) {
            const std::lock_guard<std::recursive_mutex> fourti2(fourti2_mutex());
            _4ti2_::out = saved();
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

   private:
    // This mutex guards depth() and saved(). All three are function statics, one per process,
    // created at first use.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& depth() {
        static int d = 0;
        return d;
    }
    static std::ostream*& saved() {
        static std::ostream* s = nullptr;
        return s;
    }

    int terminal_output_ = GLP_OFF;
};

// `seconds` (>= 0) on the clock, at most kLongestSeconds.
Clock::duration clock_duration(double seconds) {
    // The cap comes before the conversion, since a double too large for the clock's integer ticks
    // cannot be converted. With nanosecond ticks, 1e9 seconds are 1e18 ticks, below the 64-bit
    // limit of about 9.2e18. Infinity is capped as well.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(seconds < kLongestSeconds ? seconds : kLongestSeconds));
}

Progress progress_now(Clock::time_point start) {
    const ProgressCounters c = progress_counters();
    Progress p;
    // Translates the internal phase to the interface's own enumeration, which keeps the two types
    // independent.
    switch (c.phase) {
        case ProgressPhase::structure:
            p.phase = Phase::structure;
            break;
        case ProgressPhase::placing:
            p.phase = Phase::placing;
            break;
        case ProgressPhase::search:
            p.phase = Phase::search;
            break;
    }
    p.nodes = c.nodes;
    p.solutions = c.solutions;
    p.placed_total = c.placed_total;
    p.structure_cut = c.structure_cut;
    p.structure_cuts = c.structure_cuts;
    p.structure_elements = c.structure_elements;
    p.structure_candidates = c.structure_candidates;
    p.elapsed_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return p;
}

// The thread beside the search that watches the caller's stop flag and the time limit and
// calls the progress callback. When either ends the run it abandons the structure and sets
// the search's stop flag, and remembers why.
class Watcher {
   public:
    // Only a reference to the options is kept, so they must outlive the watcher.
    Watcher(const Options& options, Clock::time_point start) : options_(options), start_(start) {}
    // Covers the paths on which the search throws: a std::thread destroyed while joinable ends the
    // process.
    ~Watcher() {
        finish();
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts the thread when there is anything to watch; false when it cannot start.
    bool begin() {
        // Without a stop flag, a limit or a callback no thread is started, and finish() then has
        // nothing to join.
        if (options_.stop == nullptr && options_.time_limit_seconds <= 0 && !options_.on_progress) {
            return true;
        }
        try {
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Ends the thread; afterwards `reason` is final.
    void finish() {
        {
            // Setting done_ under the mutex means the thread either sees it before it waits or is
            // already waiting when the notification comes. A second call, from the destructor,
            // finds the thread no longer joinable.
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const std::atomic<bool>& stop() const {
        return stop_;
    }
    StructureAbandon& abandon() {
        return abandon_;
    }
    // Why the run was ended (stopped or time_limit) and its message; solved when it was not.
    Status reason() const {
        // Neither this nor the message is atomic, so both are to be read only after finish().
        return reason_;
    }
    const std::string& message() const {
        return message_;
    }

   private:
    // The reason and message are stored before the flags, so they are in place when the search
    // sees the stop. Both signals are given because the run may be computing the structure or
    // searching.
    void end(Status reason, std::string message) {
        reason_ = reason;
        message_ = std::move(message);
        abandon_.abandon();
        stop_.store(true);
    }

    void watch() {
        const bool limited = options_.time_limit_seconds > 0;
        // The limit counts from the start of the run, not from the start of this thread.
        const auto deadline = start_ + clock_duration(options_.time_limit_seconds);
        const auto interval = clock_duration(options_.progress_interval_seconds);
        Clock::time_point next_report = start_ + interval;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // The wait releases the mutex, which is what lets finish() set done_. An early wake
            // does no harm, as the conditions are all tested again.
            wake_.wait_for(lock, kPoll);
            // After the run has been ended the thread only waits for finish(): the first reason
            // stays and no further callback is made.
            if (done_ || stop_.load()) {
                continue;
            }
            const Clock::time_point now = Clock::now();
            // The order decides when several are due at once: the caller's stop goes before the
            // time limit, and both go before a report.
            if (options_.stop != nullptr && options_.stop->load()) {
                end(Status::stopped, kStopped);
            } else if (limited && now >= deadline) {
                end(Status::time_limit, kTimeLimit);
            } else if (options_.on_progress && now >= next_report) {
                // Counted from now and not from the missed time, so late reports do not pile up.
                // With an interval of 1 s, a report made at 3.2 s puts the next at 4.2 s.
                next_report = now + interval;
                // The callback runs without the mutex, so finish() can set done_ meanwhile, though
                // its join still waits for the callback to return.
                lock.unlock();
                try {
                    options_.on_progress(progress_now(start_));
                } catch (const std::exception& e) {
                    // An exception leaving the thread's function would end the process. It ends
                    // the run instead, and its text becomes the result's message.
                    end(Status::stopped, e.what());
                } catch (...) {
                    end(Status::stopped, kStopped);
                }
                lock.lock();
            }
        }
    }

    const Options& options_;
    const Clock::time_point start_;
    std::atomic<bool> stop_{false};
    StructureAbandon abandon_;
    Status reason_ = Status::solved;
    std::string message_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Result::algorithm for `way`.
std::string algorithm_name(const AnswerAlgorithm& way) {
    // The name is the structure's source followed by how the answer was got from it: engine with
    // placed set gives "engine+placing". A run without a structure returns plain "search".
    const char* source = nullptr;
    switch (way.structure) {
        case StructureAlgorithm::none:
            return "search";
        case StructureAlgorithm::engine:
            source = "engine";
            break;
        case StructureAlgorithm::dual:
            source = "normaliz-dual";
            break;
        case StructureAlgorithm::primal:
            source = "normaliz-primal";
            break;
        case StructureAlgorithm::library:
            source = "normaliz-library";
            break;
    }
    return std::string(source) + (way.placed ? "+placing" : "+search");
}

// The run on a valid system, as the command line's: the proof of no solution, the memory
// estimate, the search with the structure, the check of its answer.
Result run(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, const Options& options) {
    // Read before the proof and the estimate, so their time counts towards the limit although the
    // watcher starts after them.
    const Clock::time_point start = Clock::now();
    if (options.stop != nullptr && options.stop->load()) {
        return failure(Status::stopped, kStopped);
    }
    // Declared before the watcher and so destroyed after it, which keeps the output silent until
    // the thread is joined.
    const QuietOutput quiet;
    if (proved_without_solution(A, b, flag)) {
        return failure(Status::no_solution, "");
    }
    const double machine = physical_memory_bytes();
    // A machine size that is not positive counts as unknown, and the estimate is then not applied.
    if (machine > 0 && estimated_memory_bytes(A, flag) > machine) {
        return failure(Status::out_of_memory, kTooLarge);
    }
    // Must come before the watcher starts, or an early report could show the numbers of a previous
    // run.
    progress_reset();
    Watcher watcher(options, start);
    if (!watcher.begin()) {
        return failure(Status::out_of_memory, kMemory);
    }
    LineCounter counter;
    std::ostream hsize(&counter);
    SearchOptions search;
    search.workers = options.threads > 0 ? options.threads : available_processors();
    // Without with_hsize the search gets no stream, so nothing reaches the counter.
    search.hsize_output = options.with_hsize ? &hsize : nullptr;
    search.stop = &watcher.stop();
    std::list<_4ti2_::Vector> solutions;
    AnswerAlgorithm way;
    const SearchStatus status =
        driver_search(A, b, flag, search, solutions, &watcher.abandon(), &way);
    // Joins the watcher before its reason is read; no progress callback runs after this point.
    watcher.finish();
    // The search's own status decides: if it finished just as the watcher ended the run, the
    // answer is still returned.
    switch (status) {
        case SearchStatus::Stopped:
            // A watcher that ended nothing still has solved as its reason, which must not be
            // reported for a stopped search.
            return failure(watcher.reason() == Status::solved ? Status::stopped : watcher.reason(),
                           watcher.message().empty() ? kStopped : watcher.message());
        case SearchStatus::NeedsExact:
            return failure(Status::needs_exact, kOverflow);
        case SearchStatus::NoSolution: {
            Result none = failure(Status::no_solution, "");
            none.algorithm = algorithm_name(way);
            return none;
        }
        case SearchStatus::Solved:
            break;
    }
    // A solution that does not solve the system can only come from arithmetic that wrapped
    // unnoticed.
    if (!all_solve(A, b, solutions)) {
        return failure(Status::needs_exact, kOverflow);
    }
    Result r;
    r.status = Status::solved;
    r.hsize = counter.lines();
    r.algorithm = algorithm_name(way);
    r.solutions.reserve(solutions.size());
    for (const _4ti2_::Vector& x : solutions) {
        Row row(static_cast<std::size_t>(x.get_size()));
        for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
            row[static_cast<std::size_t>(j)] = x[j];
        }
        r.solutions.push_back(std::move(row));
    }
    return r;
}

}  // namespace

const char* status_name(Status status) {
    switch (status) {
        case Status::solved:
            return "solved";
        case Status::no_solution:
            return "no_solution";
        case Status::time_limit:
            return "time_limit";
        case Status::stopped:
            return "stopped";
        case Status::invalid_input:
            return "invalid_input";
        case Status::needs_exact:
            return "needs_exact";
        case Status::out_of_memory:
            return "out_of_memory";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "unknown";
}

Result solve(const Rows& A, const Row& b, const Options& options) {
    const std::string fault = input_fault(A, b, options);
    if (!fault.empty()) {
        return failure(Status::invalid_input, fault);
    }
    // The copying of the input is covered too, since it allocates. When a handler runs, run() has
    // already been unwound: its watcher is joined and the streams are restored. Other exceptions
    // pass to the caller.
    try {
        // No equation: the one equation 0 = 0 on no unknowns.
        const auto rows = static_cast<_4ti2_::Size>(A.empty() ? 1 : A.size());
        // An empty A gives a 1 by 0 matrix. b is then empty as well, because input_fault requires
        // as many entries as rows in any other b.
        const auto columns = static_cast<_4ti2_::Size>(A.empty() ? 0 : A[0].size());
        _4ti2_::VectorArray M(rows, columns, 0);
        _4ti2_::Vector rhs(rows, 0);
        int flag = 0;
        for (std::size_t i = 0; i < A.size(); ++i) {
            for (std::size_t j = 0; j < A[i].size(); ++j) {
                M[static_cast<_4ti2_::Index>(i)][static_cast<_4ti2_::Index>(j)] = A[i][j];
            }
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            rhs[static_cast<_4ti2_::Index>(i)] = b[i];
            // The flag becomes 1 at the first nonzero entry and stays so: b = (0, 3, 0) gives 1,
            // and a zero or empty b gives 0.
            flag = b[i] != 0 ? 1 : flag;
        }
        return run(M, rhs, flag, options);
    } catch (const std::bad_alloc&) {
        return failure(Status::out_of_memory, kMemory);
    } catch (const ArithmeticOverflow&) {
        return failure(Status::needs_exact, kOverflow);
    }
}

}  // namespace brenvik_api
