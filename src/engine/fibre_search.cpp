#include "engine/fibre_search.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brenvik.h"
#include "datman.h"
#include "engine/answers/value_answers.h"
#include "engine/infeasibility.h"
#include "fourti2/arithmetic_overflow.h"
#include "fourti2/thread_setup.h"
#include "nsolspi_4ti2.h"
#include "numeric/checked_arithmetic.h"
#include "parallel/search_tasks.h"
#include "parallel/task_scheduler.h"
#include "runtime/progress.h"
#include "structure/node_structure.h"
#include "structure/structure_answers.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// What one worker of a run keeps: the answers' run (shared with the other workers) and the
// search's own state.
struct Engine : AnswerRun {
    explicit Engine(const SearchOptions& run_options) : AnswerRun(run_options) {}

    const VectorArray* original = nullptr;  // the system's matrix
    Size width = 0;                         // its unknowns
    // With several workers: the scheduler that shares the nodes near the root, and the
    // "Hsize 1" lines counted (written at the end) instead of written as they come.
    TaskScheduler* scheduler = nullptr;
    std::uint64_t hsize_lines = 0;
    // For the workers' tasks: the root's right-hand side and its place in the structure.
    const Vector* rhs = nullptr;
    const NodeStructure* root = nullptr;
    // For options.on_node: the value of each unknown fixed on the way to the current node.
    Vector fixed;
};

// Nodes fewer than this many levels below the root hand their sub-searches to the scheduler.
constexpr std::size_t kSharedDepth = 4;

// A node's candidates in order; a deque never copies them to grow.
using Candidates = std::deque<Vector>;

// The reference filter: each distinct candidate that no other is strictly below, at its first
// place, by pairwise comparison.
void reference_filter(const Candidates& candidates, std::list<Vector>& out) {
    std::list<Vector> list(candidates.begin(), candidates.end());
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (minimal(it, list) != 0) {
            out.push_back(*it);
        }
    }
}

// Moves the filtered candidates `kept` to the end of out; in audit mode they must be the
// reference filter's.
void deliver_filtered(const Engine& engine, const Candidates& candidates, std::list<Vector>& kept,
                      std::list<Vector>& out) {
    if (engine.options->audit) {
        std::list<Vector> reference;
        reference_filter(candidates, reference);
        if (reference != kept) {
            audit_failure(engine, "filtro final distinto");
        }
    }
    out.splice(out.end(), kept);
}

struct VectorHash {
    std::size_t operator()(const Vector* v) const {
        std::size_t h = 0;
        for (Index j = 0; j < v->get_size(); ++j) {
            h ^= integer_hash((*v)[j]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

struct VectorEqual {
    bool operator()(const Vector* a, const Vector* b) const {
        return *a == *b;
    }
};

// Lists up to this length are filtered pairwise, without any index.
constexpr std::size_t kShortList = 24;

// 1 when u <= v componentwise, 2 when also u == v, 0 otherwise.
int compare_below(const Vector& u, const Vector& v) {
    bool equal = true;
    for (Index j = 0; j < v.get_size(); ++j) {
        if (u[j] > v[j]) {
            return 0;
        }
        equal = equal && u[j] == v[j];
    }
    return equal ? 2 : 1;
}

// reference_filter for a short list: candidate c is kept when no earlier one equals it and no
// other one is strictly below it.
void keep_minimal_short(const Engine& engine, const Candidates& candidates,
                        std::list<Vector>& out) {
    std::list<Vector> kept;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        bool keep = true;
        for (std::size_t d = 0; d < candidates.size() && keep; ++d) {
            if (d != c) {
                const int relation = compare_below(candidates[d], candidates[c]);
                keep = relation == 0 || (relation == 2 && d > c);
            }
        }
        if (keep) {
            kept.push_back(candidates[c]);
        }
    }
    deliver_filtered(engine, candidates, kept, out);
}

// Lists from this length on, with large entries, have their signatures on levels.
constexpr std::size_t kLevelledList = 256;

// The bits of a signature per entry of an n-entry vector (n <= 64), at most 16.
unsigned bits_per_entry(unsigned n) {
    return std::min(64 / std::max(n, 1U), 16U);
}

// Whether every entry among `rows` stays below 2^(bits per entry - 1): the powers of two from 1
// then tell their entries apart.
bool small_entries(const std::vector<const Vector*>& rows, Size n) {
    if (n > 64 || n < 1) {
        return true;
    }
    const IntegerType last_power = IntegerType{1} << (bits_per_entry(static_cast<unsigned>(n)) - 1);
    for (const Vector* v : rows) {
        for (Index j = 0; j < n; ++j) {
            if (!((*v)[j] < last_power)) {
                return false;
            }
        }
    }
    return true;
}

// Per column, 1 and then values spread over the column's distinct positive entries among
// `rows`, ascending, as many as bits_per_entry allows: the levels whose reaching sets a bit of
// a signature where the entries are large (n <= 64).
std::vector<std::vector<IntegerType>> signature_levels(const std::vector<const Vector*>& rows,
                                                       Size n) {
    const std::size_t per_entry = bits_per_entry(static_cast<unsigned>(n));
    std::vector<std::vector<IntegerType>> levels(static_cast<std::size_t>(n));
    std::vector<IntegerType> values;
    for (Index j = 0; j < n; ++j) {
        values.clear();
        for (const Vector* v : rows) {
            if ((*v)[j] > 0) {
                values.push_back((*v)[j]);
            }
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        std::vector<IntegerType>& column = levels[static_cast<std::size_t>(j)];
        column.push_back(1);
        for (std::size_t t = 1; t < per_entry && !values.empty(); ++t) {
            const IntegerType& level = values[t * values.size() / per_entry];
            if (column.back() < level) {
                column.push_back(level);
            }
        }
    }
    return levels;
}

// 64 bits that only grow with the entries of a nonnegative vector, so that the bits of u lie
// among those of v when u <= v: per entry, whether it reaches each of its column's levels
// (`levels` empty: 1, 2, 4, ...); with more than 64 entries, whether entry j is nonzero, at
// bit j mod 64.
std::uint64_t dominance_signature(const Vector& v,
                                  const std::vector<std::vector<IntegerType>>& levels) {
    const auto n = static_cast<unsigned>(v.get_size());
    std::uint64_t bits = 0;
    if (n > 64) {
        for (unsigned j = 0; j < n; ++j) {
            if (v[static_cast<Index>(j)] != 0) {
                bits |= std::uint64_t{1} << (j % 64);
            }
        }
        return bits;
    }
    const unsigned per_entry = bits_per_entry(n);
    for (unsigned j = 0; j < n; ++j) {
        const IntegerType& e = v[static_cast<Index>(j)];
        if (levels.empty()) {
            for (unsigned t = 0; t < per_entry && e >= (IntegerType{1} << t); ++t) {
                bits |= std::uint64_t{1} << (j * per_entry + t);
            }
            continue;
        }
        const std::vector<IntegerType>& column = levels[j];
        for (unsigned t = 0; t < column.size() && e >= column[t]; ++t) {
            bits |= std::uint64_t{1} << (j * per_entry + t);
        }
    }
    return bits;
}

// The same list as reference_filter for nonnegative candidates: duplicates by hashing, then,
// in ascending order of their sums, each candidate against the minimal ones found before it
// (whatever is strictly below a candidate has a smaller sum and is, or lies above, a minimal
// one).
void keep_minimal(const Engine& engine, const Candidates& candidates, std::list<Vector>& out) {
    if (candidates.size() <= kShortList) {
        keep_minimal_short(engine, candidates, out);
        return;
    }
    std::vector<const Vector*> distinct;
    std::unordered_map<const Vector*, std::size_t, VectorHash, VectorEqual> seen;
    for (const Vector& v : candidates) {
        for (Index j = 0; j < v.get_size(); ++j) {
            if (v[j] < 0) {
                reference_filter(candidates, out);
                return;
            }
        }
        if (seen.emplace(&v, distinct.size()).second) {
            distinct.push_back(&v);
        }
    }
    std::vector<WideInteger> sum(distinct.size(), 0);
    for (std::size_t c = 0; c < distinct.size(); ++c) {
        for (Index j = 0; j < distinct[c]->get_size(); ++j) {
            sum[c] += widen((*distinct[c])[j]);
        }
    }
    std::vector<std::size_t> by_sum(distinct.size());
    for (std::size_t c = 0; c < by_sum.size(); ++c) {
        by_sum[c] = c;
    }
    std::stable_sort(by_sum.begin(), by_sum.end(),
                     [&sum](std::size_t a, std::size_t b) { return sum[a] < sum[b]; });
    const Size width = distinct.front()->get_size();
    // Levels cost a sort per column, which pays on long lists only.
    const std::vector<std::vector<IntegerType>> levels =
        distinct.size() < kLevelledList || small_entries(distinct, width)
            ? std::vector<std::vector<IntegerType>>()
            : signature_levels(distinct, width);
    std::vector<char> is_minimal(distinct.size(), 0);
    // The minimal ones found so far, their signatures side by side for a fast scan.
    std::vector<std::uint64_t> signatures;
    std::vector<const Vector*> minimal_ones;
    for (const std::size_t c : by_sum) {
        const Vector& v = *distinct[c];
        const std::uint64_t signature = dominance_signature(v, levels);
        bool undercut = false;
        for (std::size_t w = 0; w < signatures.size() && !undercut; ++w) {
            // Distinct vectors of equal sums are never below one another.
            undercut = (signatures[w] & ~signature) == 0 && compare_below(*minimal_ones[w], v) != 0;
        }
        if (!undercut) {
            is_minimal[c] = 1;
            signatures.push_back(signature);
            minimal_ones.push_back(&v);
        }
    }
    std::list<Vector> kept;
    for (std::size_t c = 0; c < distinct.size(); ++c) {
        if (is_minimal[c] != 0) {
            kept.push_back(*distinct[c]);
        }
    }
    deliver_filtered(engine, candidates, kept, out);
}

// The unknowns fixed on the way from the root to a node, as (original column, value): the
// name of a node in the tasks made at it.
using Path = SearchTask::Path;

// `path`: the node's path when it may share its sub-searches with other workers, else null.
int search(Engine& engine, NodeMatrix& A, Vector& b, const Vector& x0, Vector& bounds,
           std::list<Vector>& out, const Columns& S, const NodeStructure* node, const Path* path);

// The columns of the whole system.
Columns all_columns(Size n) {
    Columns S;
    for (Index j = 0; j < n; ++j) {
        S.push_back(j);
    }
    return S;
}

// A node's columns without its unknown i.
Columns without(const Columns& S, Index i) {
    Columns reduced;
    reduced.reserve(S.size() - 1);
    for (std::size_t j = 0; j < S.size(); ++j) {
        if (static_cast<Index>(j) != i) {
            reduced.push_back(S[j]);
        }
    }
    return reduced;
}

// The sub-search of the reduced system that fixes unknown i of a node at k, from its starting
// solution x and its bounds (which it updates), into sub.
void child_search(Engine& engine, const NodeMatrix& A, const Vector& b, const Columns& S,
                  const NodeStructure* node, Index i, IntegerType k, NodeMatrix& reduced_A,
                  const Columns& reduced_S, const Vector& x, Vector& reduced_bounds,
                  const Path* path, std::list<Vector>& sub) {
    Vector reduced_b(A.rows(), 0);
    int flag = 0;
    if (engine.options->on_node) {
        engine.fixed[S[i]] = k;
    }
    // The wrapped values, as the reference search computes them.
    static_cast<void>(reduced_rhs(A, b, i, k, reduced_b, flag));
    // Fixed values only grow down the tree: past the limit the structure serves no
    // descendant, which then keeps no lists.
    if (node != nullptr && node->reaches(k)) {
        const NodeStructure child =
            child_structure(*engine.hilbert, engine.minimal, *node, S[i], k);
        search(engine, reduced_A, reduced_b, x, reduced_bounds, sub, reduced_S, &child, path);
    } else {
        search(engine, reduced_A, reduced_b, x, reduced_bounds, sub, reduced_S, nullptr, path);
    }
}

// Appends y, with value k inserted as entry i, to the candidates.
void append_with_value(const std::list<Vector>& sub, Index i, IntegerType k,
                       Candidates& candidates) {
    for (const Vector& y : sub) {
        Vector z(y.get_size() + 1, 0);
        for (Index j = 0; j < z.get_size(); ++j) {
            z[j] = j < i ? y[j] : (j == i ? k : y[j - 1]);
        }
        candidates.push_back(std::move(z));
    }
}

// Appends to the candidates the solutions of every solvable reduced system that fixes
// unknown i to a value below x0[i], from lo on, with the value re-inserted.
void try_unknown(Engine& engine, NodeMatrix& A, Vector& b, const Vector& x0, Vector& bounds,
                 const Columns& S, const NodeStructure* node, Index i, IntegerType lo,
                 Candidates& candidates) {
    const Size n = A.columns();
    const Columns reduced_S = without(S, i);
    NodeMatrix reduced_A(*engine.original, reduced_S);
    Vector reduced_x;
    Vector reduced_bounds(n - 1, 0);
    ValueAnswers answers(engine, A, b, x0, S, i, reduced_A, reduced_S, node);
    for (IntegerType k = lo; !halted(engine) && answers.next(k, x0[i], reduced_x); ++k) {
        copy_elements(bounds, i, reduced_bounds);
        std::list<Vector> sub;
        child_search(engine, A, b, S, node, i, k, reduced_A, reduced_S, reduced_x, reduced_bounds,
                     nullptr, sub);
        append_with_value(sub, i, k, candidates);
        if (n == engine.width) {
            progress_set_solutions(candidates.size());
        }
    }
}

// Marks the run failed when the scope it guards is left by an exception, so that the run's
// other threads stop at their next node while the exception passes up to the entry point.
class FailureMark {
   public:
    explicit FailureMark(const Engine& engine)
        : engine_(engine), exceptions_(std::uncaught_exceptions()) {}
    ~FailureMark() {
        if (std::uncaught_exceptions() > exceptions_) {
            engine_.run->failed.store(true);
        }
    }
    FailureMark(const FailureMark&) = delete;
    FailureMark& operator=(const FailureMark&) = delete;

   private:
    const Engine& engine_;
    const int exceptions_;
};

// The loop over a node's unknowns with each reduced system's sub-search a task of the
// scheduler: first every value with its starting solution and bounds, as the loop finds them,
// then the sub-searches, whose results join the candidates in the same order.
void share_unknowns(Engine& engine, NodeMatrix& A, Vector& b, const Vector& x0, Vector& bounds,
                    const Columns& S, const NodeStructure* node, const Path& path,
                    Candidates& candidates) {
    const Size n = A.columns();
    std::vector<SearchTask> tasks;
    std::vector<std::pair<Index, IntegerType>> fixed;  // each task's unknown and value
    for (Index i = 0; i < n; ++i) {
        const IntegerType lo = bounds[i] >= 0 ? IntegerType(bounds[i] + 1) : IntegerType(0);
        if (lo >= x0[i]) {
            continue;
        }
        const Columns reduced_S = without(S, i);
        NodeMatrix reduced_A(*engine.original, reduced_S);
        Vector reduced_x;
        ValueAnswers answers(engine, A, b, x0, S, i, reduced_A, reduced_S, node);
        for (IntegerType k = lo; !halted(engine) && answers.next(k, x0[i], reduced_x); ++k) {
            SearchTask task;
            task.path = path;
            task.path.emplace_back(S[i], k);
            replace_vector(task.start, reduced_x);
            replace_vector(task.bounds, Vector(n - 1, 0));
            copy_elements(bounds, i, task.bounds);
            tasks.push_back(std::move(task));
            fixed.emplace_back(i, k);
        }
        bounds[i] = x0[i] - 1;
    }
    const auto own = [&](std::size_t t) {
        const Index i = fixed[t].first;
        const Columns reduced_S = without(S, i);
        NodeMatrix reduced_A(*engine.original, reduced_S);
        Vector reduced_bounds(tasks[t].bounds);
        TaskResult result;
        const FailureMark mark(engine);
        child_search(engine, A, b, S, node, i, fixed[t].second, reduced_A, reduced_S,
                     tasks[t].start, reduced_bounds, &tasks[t].path, result.solutions);
        return result;
    };
    const std::vector<TaskResult> results = engine.scheduler->run_group(tasks, path.size(), own);
    for (std::size_t t = 0; t < results.size(); ++t) {
        append_with_value(results[t].solutions, fixed[t].first, fixed[t].second, candidates);
        engine.hsize_lines += results[t].hsize_lines;
    }
    if (n == engine.width) {
        progress_set_solutions(candidates.size());
    }
}

int search(Engine& engine, NodeMatrix& A, Vector& b, const Vector& x0, Vector& bounds,
           std::list<Vector>& out, const Columns& S, const NodeStructure* node, const Path* path) {
    const Size n = A.columns();
    if (halted(engine)) {
        return 0;
    }
    progress_add_nodes(1);
    if (engine.options->on_node) {
        Vector whole(engine.fixed);
        for (Index j = 0; j < n; ++j) {
            whole[S[j]] = x0[j];
        }
        engine.options->on_node(whole);
    }
    if (n == 0) {
        // As the reference search: the empty vector solves 0 = b when b = 0, nothing else.
        if (!b.is_zero()) {
            return 0;
        }
        out.emplace_back(0, 0);
        return 1;
    }
    Candidates candidates;
    candidates.push_back(x0);
    if (n == 1) {
        if (engine.scheduler != nullptr) {
            ++engine.hsize_lines;
        } else if (engine.options->hsize_output != nullptr) {
            *engine.options->hsize_output << "Hsize 1\n";
        }
        IntegerType k = 0;
        if (simple_case_solution(A.matrix(), b, k) == 0) {
            return 0;
        }
        candidates.emplace_back(1, k);
    } else if (engine.scheduler != nullptr && path != nullptr && path->size() < kSharedDepth) {
        share_unknowns(engine, A, b, x0, bounds, S, node, *path, candidates);
    } else {
        for (Index i = 0; i < n; ++i) {
            const IntegerType lo = bounds[i] >= 0 ? IntegerType(bounds[i] + 1) : IntegerType(0);
            if (lo >= x0[i]) {
                continue;
            }
            try_unknown(engine, A, b, x0, bounds, S, node, i, lo, candidates);
            bounds[i] = x0[i] - 1;
        }
    }
    if (halted(engine)) {
        return 0;
    }
    keep_minimal(engine, candidates, out);
    return 1;
}

// A task taken by a worker: its node rebuilt from the path, then its sub-search.
TaskResult run_task(Engine& engine, const SearchTask& task) {
    Columns S = all_columns(engine.width);
    Vector b(*engine.rhs);
    // The owner helping with another node's task keeps its own node's fixed values.
    const Vector outer_fixed(engine.fixed);
    for (const auto& [column, value] : task.path) {
        if (engine.options->on_node) {
            engine.fixed[column] = value;
        }
    }
    const bool has_root = engine.root != nullptr;
    NodeStructure structure = has_root ? *engine.root : NodeStructure();
    bool structured = has_root;
    for (const auto& [column, value] : task.path) {
        const auto at = std::lower_bound(S.begin(), S.end(), column);
        const auto i = static_cast<Index>(at - S.begin());
        const NodeMatrix A(*engine.original, S);
        Vector reduced_b(A.rows(), 0);
        int flag = 0;
        static_cast<void>(reduced_rhs(A, b, i, value, reduced_b, flag));
        b = reduced_b;
        if (structured && structure.reaches(value)) {
            structure = child_structure(*engine.hilbert, engine.minimal, structure, column, value);
        } else {
            structured = false;
        }
        S.erase(at);
    }
    NodeMatrix A(*engine.original, S);
    Vector bounds(task.bounds);
    const std::uint64_t outer = engine.hsize_lines;
    engine.hsize_lines = 0;
    TaskResult result;
    search(engine, A, b, task.start, bounds, result.solutions, S, structured ? &structure : nullptr,
           &task.path);
    result.hsize_lines = engine.hsize_lines;
    engine.hsize_lines = outer;
    engine.fixed = outer_fixed;
    return result;
}

// The search from the root on `workers` threads: the nodes near the root share their
// sub-searches, every worker with an engine of its own; the "Hsize 1" lines are written
// once the search is over.
int run_search(Engine& engine, NodeMatrix& matrix, Vector& b, const Vector& x, Vector& bounds,
               std::list<Vector>& out, const Columns& S, const NodeStructure* root) {
    const int workers = engine.options->workers;
    if (workers <= 1) {
        return search(engine, matrix, b, x, bounds, out, S, root, nullptr);
    }
    engine.rhs = &b;
    engine.root = root;
    std::vector<std::unique_ptr<Engine>> helpers;
    for (int w = 1; w < workers; ++w) {
        // The same system, structure and caches; its own count of "Hsize 1" lines.
        helpers.push_back(std::make_unique<Engine>(engine));
    }
    int found = 0;
    {
        const Fourti2ThreadSetup setup = fourti2_thread_setup();
        TaskScheduler scheduler(
            workers, engine.options->start_delay,
            [&engine, &helpers](const SearchTask& task, int worker) {
                if (engine.options->shared_tasks != nullptr) {
                    engine.options->shared_tasks->fetch_add(1, std::memory_order_relaxed);
                }
                Engine& own = worker == 0 ? engine : *helpers[static_cast<std::size_t>(worker - 1)];
                const FailureMark mark(own);
                return run_task(own, task);
            },
            {setup.start, setup.end}, engine.options->hold_workers);
        engine.scheduler = &scheduler;
        for (auto& helper : helpers) {
            helper->scheduler = &scheduler;
        }
        const Path top;
        found = search(engine, matrix, b, x, bounds, out, S, root, &top);
        engine.scheduler = nullptr;
    }
    std::ostream* const lines = engine.options->hsize_output;
    for (std::uint64_t line = 0; lines != nullptr && line < engine.hsize_lines; ++line) {
        *lines << "Hsize 1\n";
    }
    engine.hsize_lines = 0;
    return found;
}

// The status of a search that ran, found or not: stopped and redone runs come first.
SearchStatus finished(const Engine& engine, int found) {
    if (engine.run->needs_exact.load()) {
        return SearchStatus::NeedsExact;
    }
    if (engine.options->stop != nullptr && engine.options->stop->load()) {
        return SearchStatus::Stopped;
    }
    return found != 0 ? SearchStatus::Solved : SearchStatus::NoSolution;
}

}  // namespace

int fibre_particular_solution(VectorArray& A, Vector& b, int flag, Vector& x,
                              const SearchOptions& options) {
    if (flag != 0 && proved_infeasible(A, b) != 0) {
        if (options.audit) {
            Vector x_ref;
            if (solXIdeal(A, b, flag, x_ref) != 0) {
                audit_failure(Engine(options), "sistema sin solucion con solucion");
            }
        }
        return 0;
    }
    return solXIdeal(A, b, flag, x);
}

int fibre_brenvik(VectorArray& A, Vector& b, Vector& x0, Vector& bounds, std::list<Vector>& out,
                  const SearchOptions& options) {
    SearchOptions one_thread(options);
    one_thread.workers = 1;
    Engine engine(one_thread);
    engine.original = &A;
    engine.width = A.get_size();
    replace_vector(engine.fixed, Vector(A.get_size(), 0));
    const Columns S = all_columns(A.get_size());
    NodeMatrix matrix(A, S);
    return search(engine, matrix, b, x0, bounds, out, S, nullptr, nullptr);
}

namespace {

// fibre_solve but for 4ti2's wrapped arithmetic, which passes on as ArithmeticOverflow.
SearchStatus solve(VectorArray& A, Vector& b, int flag, const VectorArray* hilbert,
                   const VectorArray* minimal, std::list<Vector>& out,
                   const SearchOptions& options) {
    const Size n = A.get_size();
    std::list<Vector> found_list;
    if (hilbert == nullptr || (flag != 0 && minimal == nullptr) || n == 0 ||
        hilbert->get_size() != n || (minimal != nullptr && minimal->get_size() != n)) {
        // A search stopped before it starts computes no particular solution, whose Groebner
        // basis cannot be stopped.
        if (options.stop != nullptr && options.stop->load()) {
            return SearchStatus::Stopped;
        }
        Vector x;
        if (fibre_particular_solution(A, b, flag, x, options) == 0) {
            return SearchStatus::NoSolution;
        }
        Vector bounds(n, -1);
        Engine engine(options);
        engine.original = &A;
        engine.width = n;
        replace_vector(engine.fixed, Vector(n, 0));
        const Columns S = all_columns(n);
        NodeMatrix matrix(A, S);
        run_search(engine, matrix, b, x, bounds, found_list, S, nullptr);
        const SearchStatus status = finished(engine, 1);
        if (status == SearchStatus::Solved) {
            out.splice(out.end(), found_list);
        }
        return status;
    }
    VectorArray H(*hilbert);
    VectorArray M(flag != 0 ? *minimal : VectorArray(0, n, 0));
    sort_by_degree_order(H);
    sort_by_degree_order(M);
    Engine engine(options);
    engine.original = &A;
    engine.width = n;
    replace_vector(engine.fixed, Vector(n, 0));
    engine.hilbert = &H;
    engine.hilbert_supports = support_rows(H);
    engine.minimal = flag != 0 ? &M : nullptr;
    const NodeStructure root = root_structure(H, engine.minimal);
    const Columns S = all_columns(n);
    // The root's answer: the least minimal solution, or the homogeneous answer of all columns.
    Vector x;
    int found = 0;
    if (flag != 0) {
        found = M.get_number() > 0 ? 1 : 0;
        if (found != 0) {
            replace_vector(x, M[0]);
        }
    } else {
        found = face_homogeneous_answer(H, engine.hilbert_supports, root.face, S, x);
    }
    if (options.audit) {
        Vector x_ref;
        const int ref = solXIdeal(A, b, flag, x_ref);
        if (ref != found || (found != 0 && !(x_ref == x))) {
            audit_failure(engine, "solucion particular distinta");
        }
    }
    if (found == 0) {
        return SearchStatus::NoSolution;
    }
    Vector bounds(n, -1);
    NodeMatrix matrix(A, S);
    run_search(engine, matrix, b, x, bounds, found_list, S, &root);
    const SearchStatus status = finished(engine, 1);
    if (status == SearchStatus::Solved) {
        out.splice(out.end(), found_list);
    }
    return status;
}

}  // namespace

SearchStatus fibre_solve(VectorArray& A, Vector& b, int flag, const VectorArray* hilbert,
                         const VectorArray* minimal, std::list<Vector>& out,
                         const SearchOptions& options) {
    try {
        return solve(A, b, flag, hilbert, minimal, out, options);
    } catch (const ArithmeticOverflow&) {
        // Nothing of the run is kept: the caller's redo, or its status.
        if (options.on_overflow) {
            options.on_overflow();
        }
        return SearchStatus::NeedsExact;
    }
}
