#include "engine/placement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "brenvik.h"
#include "datman.h"
#include "engine/fibre_search.h"
#include "fourti2/arithmetic_overflow.h"
#include "fourti2/thread_setup.h"
#include "nsolspi_4ti2.h"
#include "numeric/checked_arithmetic.h"
#include "runtime/progress.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

using Columns = std::vector<int>;

// A node's reduced matrix: the columns S of A.
VectorArray columns_of(const VectorArray& A, const Columns& S) {
    VectorArray reduced(A.get_number(), static_cast<Size>(S.size()), 0);
    for (Index r = 0; r < A.get_number(); ++r) {
        for (std::size_t c = 0; c < S.size(); ++c) {
            reduced[r][static_cast<Index>(c)] = A[r][S[c]];
        }
    }
    return reduced;
}

// The answers already given, per (columns, right-hand side), for all threads: in shards, so
// that they seldom wait for one another. Entries stop being stored once the cache holds about
// 256 MB of entries; a missing answer is only computed again.
class AnswerCache {
   public:
    AnswerCache(const NodeAnswer& answer, Size width) : answer_(answer), width_(width) {}

    int get(const PlacementNode& node, Vector& x) {
        std::string key = make_key(node);
        Shard& shard = shards_[std::hash<std::string>()(key) % kShards];
        {
            const std::lock_guard<std::mutex> lock(shard.mutex);
            const auto it = shard.answers.find(key);
            if (it != shard.answers.end()) {
                if (it->second.first != 0) {
                    replace_vector(x, it->second.second);
                }
                return it->second.first;
            }
        }
        Vector computed;
        const int found = answer_(node, computed);
        const std::size_t cost = key.size() / sizeof(IntegerType) + node.columns.size() + 8;
        if (used_.fetch_add(cost) + cost < kCapacity) {
            const std::lock_guard<std::mutex> lock(shard.mutex);
            shard.answers.emplace(std::move(key), std::make_pair(found, computed));
        }
        if (found != 0) {
            replace_vector(x, computed);
        }
        return found;
    }

   private:
    std::string make_key(const PlacementNode& node) const {
        std::string key(static_cast<std::size_t>(width_ + 7) / 8, '\0');
        for (const int c : node.columns) {
            key[static_cast<std::size_t>(c) / 8] =
                static_cast<char>(key[static_cast<std::size_t>(c) / 8] | (1 << (c % 8)));
        }
        std::ostringstream rhs;
        for (Index j = 0; j < node.rhs.get_size(); ++j) {
            rhs << ' ' << node.rhs[j];
        }
        return key + rhs.str();
    }

    static constexpr std::size_t kShards = 64;
    static constexpr std::size_t kCapacity = std::size_t{32} << 20;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::pair<int, Vector>> answers;
    };
    const NodeAnswer& answer_;
    Size width_;
    std::atomic<std::size_t> used_{0};
    std::array<Shard, kShards> shards_;
};

// A node of the search: its unknowns, right-hand side, starting solution, the least value
// each unknown may be fixed to (the search's bounds plus one) and the values fixed above it.
struct Node {
    Columns S;
    Vector rhs;
    Vector x0;
    std::vector<IntegerType> lo;
    std::vector<IntegerType> fixed_values;
};

// The context of one system: its matrix and the cached answers.
struct System {
    const VectorArray& A;
    AnswerCache& answers;
};

// The node's child that fixes its unknown idx at k, its bounds as the search hands them down
// when the unknowns before idx have been handled; none when the finder gives the reduced
// system no starting solution. Sets `overflow` when the reduced right-hand side leaves 64 bits.
std::optional<Node> child(const System& system, const Node& node, std::size_t idx, IntegerType k,
                          bool& overflow) {
    Node c;
    const int column = node.S[idx];
    replace_vector(c.rhs, Vector(node.rhs.get_size(), 0));
    int flag = 0;
    for (Index j = 0; j < node.rhs.get_size(); ++j) {
        IntegerType step = 0;
        if (mul_overflows(k, system.A[j][column], step) ||
            sub_overflows(node.rhs[j], step, c.rhs[j])) {
            overflow = true;
            return std::nullopt;
        }
        if (c.rhs[j] != 0) {
            flag = 1;
        }
    }
    c.S.reserve(node.S.size() - 1);
    c.lo.reserve(node.S.size() - 1);
    for (std::size_t j = 0; j < node.S.size(); ++j) {
        if (j < idx) {
            c.S.push_back(node.S[j]);
            c.lo.push_back(std::max(node.lo[j], node.x0[static_cast<Index>(j)]));
        } else if (j > idx) {
            c.S.push_back(node.S[j]);
            c.lo.push_back(node.lo[j]);
        }
    }
    c.fixed_values = node.fixed_values;
    c.fixed_values[static_cast<std::size_t>(column)] = k;
    const PlacementNode query{c.S, c.rhs, flag, c.fixed_values};
    if (system.answers.get(query, c.x0) == 0) {
        return std::nullopt;
    }
    return c;
}

// A place in the search's candidate order: the unknowns fixed from the root on, as (original
// column, value). A path that is a prefix of another comes first, as a node's starting
// solution comes before its children's candidates.
using Path = std::vector<std::pair<int, IntegerType>>;

// What a one-unknown node keeps: its starting solution and the value simple_case_solution
// gives, the smaller when both solve; nothing when the value is rejected.
bool single_unknown_keeps(const System& system, const Node& node, const IntegerType& y) {
    VectorArray column = columns_of(system.A, node.S);
    Vector rhs(node.rhs);
    IntegerType k = 0;
    if (simple_case_solution(column, rhs, k) == 0) {
        return false;
    }
    return y == (k < node.x0[0] ? k : node.x0[0]);
}

// The path on which the search first produces y (entries on the original columns) below
// `node`; none when it never does. A candidate that is minimal is kept at its first place; y
// differs from the starting solution at some unknown below it, and every child before the
// first one that reaches y either fixes another value there or holds only vectors that differ
// from y: so the first child, in the search's order, that fixes an unknown at y's value and
// reaches y is where y first occurs.
// `dead_ends` counts the children entered that do not reach y.
std::optional<Path> first_path(const System& system, const Node& node, const Vector& y,
                               std::uint64_t& dead_ends, bool& overflow) {
    if (node.S.size() == 1) {
        if (single_unknown_keeps(system, node, y[node.S[0]])) {
            return Path();
        }
        return std::nullopt;
    }
    bool at_start = true;
    for (std::size_t j = 0; j < node.S.size() && at_start; ++j) {
        at_start = y[node.S[j]] == node.x0[static_cast<Index>(j)];
    }
    if (at_start) {
        return Path();
    }
    for (std::size_t idx = 0; idx < node.S.size(); ++idx) {
        const IntegerType& value = y[node.S[idx]];
        if (value < node.lo[idx] || !(value < node.x0[static_cast<Index>(idx)])) {
            continue;
        }
        const std::optional<Node> c = child(system, node, idx, value, overflow);
        if (overflow) {
            return std::nullopt;
        }
        if (!c) {
            continue;
        }
        std::optional<Path> below = first_path(system, *c, y, dead_ends, overflow);
        if (below) {
            below->insert(below->begin(), std::make_pair(node.S[idx], value));
            return below;
        }
        ++dead_ends;
    }
    return std::nullopt;
}

// Pairs of original columns that are linearly dependent (one a rational multiple of the
// other, or one of them zero).
std::vector<std::pair<int, int>> dependent_pairs(const VectorArray& A) {
    std::vector<std::pair<int, int>> pairs;
    for (Index a = 0; a < A.get_size(); ++a) {
        for (Index c = a + 1; c < A.get_size(); ++c) {
            bool dependent = true;
            for (Index r = 0; r < A.get_number() && dependent; ++r) {
                for (Index s = r + 1; s < A.get_number() && dependent; ++s) {
                    dependent = widen(A[r][a]) * widen(A[s][c]) == widen(A[s][a]) * widen(A[r][c]);
                }
            }
            if (dependent) {
                pairs.emplace_back(a, c);
            }
        }
    }
    return pairs;
}

WideInteger common_factor(WideInteger a, WideInteger b) {
    a = a < 0 ? WideInteger(-a) : a;
    b = b < 0 ? WideInteger(-b) : b;
    while (b != 0) {
        const WideInteger r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The one-unknown children of a two-unknown node that fix its unknown idx, counted without
// building them: with the other column c nonzero and column idx = (p/q) c, fixing the value
// x0_idx - d leaves (x0_other + d p / q) c, which the finder solves exactly when q divides d
// and the multiple is at least 1 (a zero right-hand side on a nonzero column has no nonzero
// solution). Empty when the other column is zero: the caller asks the finder.
std::optional<std::uint64_t> counted_children(const VectorArray& A, const Node& node,
                                              std::size_t idx) {
    const int i = node.S[idx];
    const int other = node.S[1 - idx];
    Index pivot = 0;
    while (pivot < A.get_number() && A[pivot][other] == 0) {
        ++pivot;
    }
    if (pivot == A.get_number()) {
        return std::nullopt;
    }
    for (Index r = 0; r < A.get_number(); ++r) {
        if (widen(A[r][i]) * widen(A[pivot][other]) != widen(A[r][other]) * widen(A[pivot][i])) {
            return std::uint64_t{0};
        }
    }
    WideInteger p = widen(A[pivot][i]);
    WideInteger q = widen(A[pivot][other]);
    if (q < 0) {
        p = -p;
        q = -q;
    }
    const WideInteger g = common_factor(p, q);
    p /= g;
    q /= g;
    const WideInteger span = widen(node.x0[static_cast<Index>(idx)]) - widen(node.lo[idx]);
    const WideInteger multiples = span / q;
    const WideInteger start = widen(node.x0[static_cast<Index>(1 - idx)]);
    WideInteger count = 0;
    if (p > 0) {
        count = multiples;
    } else if (start >= 1) {
        count = p == 0 ? multiples : std::min(multiples, WideInteger((start - 1) / (-p)));
    }
    return to_count(IntegerType(count));
}

// Counts the one-unknown nodes below `node`, entering only children whose columns still hold
// a dependent pair: a one-unknown node is only reached from a two-unknown node with a
// nontrivial kernel, and a node whose columns are independent has one solution and no child.
// `budget` bounds the children built; past it `overflow` is set as well.
std::uint64_t count_below(const System& system, const Node& node,
                          const std::vector<std::pair<int, int>>& pairs, long& budget,
                          bool& overflow) {
    if (node.S.size() == 1) {
        return 1;
    }
    Node walking = node;
    std::uint64_t count = 0;
    for (std::size_t idx = 0; idx < node.S.size() && !overflow; ++idx) {
        const IntegerType lo = walking.lo[idx];
        const IntegerType& end = node.x0[static_cast<Index>(idx)];
        if (!(lo < end)) {
            continue;
        }
        const int removed = node.S[idx];
        bool keeps_pair = node.S.size() == 2;
        for (const auto& [a, c] : pairs) {
            if (keeps_pair) {
                break;
            }
            keeps_pair = a != removed && c != removed &&
                         std::binary_search(node.S.begin(), node.S.end(), a) &&
                         std::binary_search(node.S.begin(), node.S.end(), c);
        }
        std::optional<std::uint64_t> counted;
        if (node.S.size() == 2) {
            counted = counted_children(system.A, walking, idx);
        }
        if (counted) {
            count += *counted;
        } else if (keeps_pair) {
            for (IntegerType k = lo; k < end && !overflow; ++k) {
                overflow = --budget < 0;
                const std::optional<Node> c =
                    overflow ? std::nullopt : child(system, walking, idx, k, overflow);
                if (c) {
                    count += count_below(system, *c, pairs, budget, overflow);
                }
            }
        }
        walking.lo[idx] = end;
    }
    return count;
}

// The root of the search: all columns, b, the finder's answer; none when it has none.
std::optional<Node> root_node(const System& system, const Vector& b, int flag) {
    Node root;
    const Size n = system.A.get_size();
    for (Index j = 0; j < n; ++j) {
        root.S.push_back(j);
    }
    replace_vector(root.rhs, b);
    root.lo.assign(static_cast<std::size_t>(n), 0);
    root.fixed_values.assign(static_cast<std::size_t>(n), 0);
    const PlacementNode query{root.S, root.rhs, flag, root.fixed_values};
    if (system.answers.get(query, root.x0) == 0) {
        return std::nullopt;
    }
    return root;
}

// True when the columns of A span more than a line: some column is not a multiple of the first
// nonzero one.
bool rank_above_one(const VectorArray& A) {
    Index first = 0;
    Index pivot = 0;
    for (; first < A.get_size(); ++first) {
        pivot = 0;
        while (pivot < A.get_number() && A[pivot][first] == 0) {
            ++pivot;
        }
        if (pivot < A.get_number()) {
            break;
        }
    }
    for (Index j = first + 1; j < A.get_size(); ++j) {
        for (Index r = 0; r < A.get_number(); ++r) {
            if (widen(A[pivot][first]) * widen(A[r][j]) !=
                widen(A[r][first]) * widen(A[pivot][j])) {
                return true;
            }
        }
    }
    return false;
}

// The "Hsize 1" lines of the search into count; false when a reduced right-hand side leaves
// 64 bits or more than `budget` children (0: no limit) would be built.
// With more than one unknown they need a matrix of rank at most 1. Every node has its starting
// solution x0 (A_N x0 = r_N), and a child that fixes column l at k < x0_l has right-hand side
// A_N' x0[N'] + (x0_l - k) A_l. A one-unknown node {c}, child of {a, c}, has its right-hand
// side in V = span(A_c), so A_a lies in V; and when a child's columns lie in V and it has a
// solution, its right-hand side does too, so the column l fixed above it lies in V. From the
// one-unknown node up to the root, every column lies in V.
bool count_lines(const System& system, const Vector& b, int flag, long budget,
                 std::uint64_t& count) {
    count = 0;
    if (system.A.get_size() == 1) {
        count = 1;
        return true;
    }
    if (rank_above_one(system.A)) {
        return true;
    }
    const std::vector<std::pair<int, int>> pairs = dependent_pairs(system.A);
    if (pairs.empty()) {
        return true;
    }
    const std::optional<Node> root = root_node(system, b, flag);
    if (!root) {
        return true;
    }
    bool overflow = false;
    long left = budget > 0 ? budget : std::numeric_limits<long>::max();
    count = count_below(system, *root, pairs, left, overflow);
    return !overflow;
}

// The first paths of all rows of Y, on `workers` threads; false when one is not reached (or a
// right-hand side left 64 bits).
bool all_paths(const System& system, const Node& root, const VectorArray& Y, int workers,
               std::vector<Path>& paths, std::uint64_t& backtracked) {
    const auto count = static_cast<std::size_t>(Y.get_number());
    paths.assign(count, Path());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> dead_end_paths{0};
    const auto work = [&] {
        for (std::size_t r = next++; r < count && !failed; r = next++) {
            bool overflow = false;
            std::uint64_t dead_ends = 0;
            std::optional<Path> path =
                first_path(system, root, Y[static_cast<Index>(r)], dead_ends, overflow);
            if (!path || overflow) {
                failed = true;
                return;
            }
            dead_end_paths += dead_ends > 0 ? 1 : 0;
            paths[r] = std::move(*path);
            progress_set_placed(++done, count);
        }
    };
    // What a thread threw: the first is passed on once every thread is joined; 4ti2's wrapped
    // arithmetic only fails the placing.
    std::mutex error_mutex;
    std::exception_ptr error;
    const auto guarded = [&] {
        try {
            work();
        } catch (const ArithmeticOverflow&) {
            failed = true;
        } catch (...) {
            failed = true;
            const std::lock_guard<std::mutex> lock(error_mutex);
            if (!error) {
                error = std::current_exception();
            }
        }
    };
    // GLPK keeps its settings per thread: the helpers free their own.
    const Fourti2ThreadSetup setup = fourti2_thread_setup();
    std::vector<std::thread> helpers;
    for (int w = 1; w < workers && static_cast<std::size_t>(w) < count; ++w) {
        try {
            helpers.emplace_back([&guarded, &setup] {
                setup.start();
                guarded();
                setup.end();
            });
        } catch (const std::system_error&) {
            break;  // the threads started so far share the rows
        }
    }
    guarded();
    for (std::thread& t : helpers) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    backtracked = dead_end_paths;
    return !failed;
}

// Reports a difference found by the audit: to the caller's handler, or on standard error
// before the process aborts.
void report_difference(const PlacementOptions& options, const std::string& what) {
    if (options.on_difference) {
        options.on_difference(what.c_str());
        return;
    }
    std::cerr << "auditoria: " << what << std::endl;
    std::abort();
}

// The walk's output: the fibre search without structure on one thread, its "Hsize 1" lines
// counted. Where its 64-bit arithmetic cannot carry a value, the value is answered by the
// particular-solution finder, as the reference search does: nothing is redone.
PlacedOutput walked_output(const VectorArray& A, const Vector& b, int flag) {
    VectorArray A_copy(A);
    Vector b_copy(b);
    PlacedOutput walked;
    std::ostringstream lines;
    SearchOptions options;
    options.hsize_output = &lines;
    options.on_overflow = [] {};
    if (fibre_solve(A_copy, b_copy, flag, nullptr, nullptr, walked.solutions, options) ==
        SearchStatus::NeedsExact) {
        throw ArithmeticOverflow();
    }
    const std::string text = lines.str();
    walked.hsize_lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return walked;
}

// Compares a result of place_solutions with the walk's output.
void audit_placement(const VectorArray& A, const Vector& b, int flag, int placed,
                     const PlacedOutput& output, const PlacementOptions& options) {
    const PlacedOutput walked = walked_output(A, b, flag);
    if (placed == 0 && !walked.solutions.empty()) {
        report_difference(options, "sin solucion particular, pero el recorrido da soluciones");
    }
    if (placed == 1 && options.count_lines && walked.hsize_lines != output.hsize_lines) {
        report_difference(options, "lineas Hsize 1: " + std::to_string(output.hsize_lines) +
                                       " colocadas, " + std::to_string(walked.hsize_lines) +
                                       " del recorrido");
    }
    if (placed == 1 && walked.solutions != output.solutions) {
        report_difference(options, "soluciones colocadas distintas de las del recorrido");
    }
}

}  // namespace

bool has_dependent_columns(const VectorArray& A) {
    return !dependent_pairs(A).empty();
}

NodeAnswer finder_node_answer(const VectorArray& A) {
    return [&A](const PlacementNode& node, Vector& x) {
        VectorArray reduced = columns_of(A, node.columns);
        Vector rhs(node.rhs);
        return solXIdeal(reduced, rhs, node.flag, x);
    };
}

namespace {

// place_solutions but for 4ti2's wrapped arithmetic, which passes on as ArithmeticOverflow.
int place(const VectorArray& A, const Vector& b, int flag, const VectorArray& hilbert,
          const VectorArray* minimal, const NodeAnswer& answer, const PlacementOptions& options,
          PlacedOutput& output) {
    const Size n = A.get_size();
    assert(n >= 1 && hilbert.get_size() == n);
    assert(flag == 0 || (minimal != nullptr && minimal->get_size() == n));
    AnswerCache cache(answer, n);
    const System system{A, cache};
    int placed = 0;
    PlacedOutput result;
    const std::optional<Node> root = root_node(system, b, flag);
    if (root) {
        const VectorArray& Y = flag != 0 ? *minimal : hilbert;
        std::vector<Path> paths;
        const bool counted = !options.count_lines ||
                             count_lines(system, b, flag, options.line_budget, result.hsize_lines);
        placed = counted && all_paths(system, *root, Y, std::max(options.workers, 1), paths,
                                      result.backtracked)
                     ? 1
                     : -1;
        if (placed == 1) {
            std::vector<std::size_t> order(paths.size());
            for (std::size_t r = 0; r < order.size(); ++r) {
                order[r] = r;
            }
            std::sort(order.begin(), order.end(),
                      [&paths](std::size_t u, std::size_t v) { return paths[u] < paths[v]; });
            for (const std::size_t r : order) {
                result.solutions.push_back(Y[static_cast<Index>(r)]);
            }
        }
    }
    if (options.audit && placed >= 0) {
        audit_placement(A, b, flag, placed, result, options);
    }
    if (placed == 1) {
        output = std::move(result);
    }
    return placed;
}

}  // namespace

int place_solutions(const VectorArray& A, const Vector& b, int flag, const VectorArray& hilbert,
                    const VectorArray* minimal, const NodeAnswer& answer,
                    const PlacementOptions& options, PlacedOutput& output) {
    try {
        return place(A, b, flag, hilbert, minimal, answer, options, output);
    } catch (const ArithmeticOverflow&) {
        return -1;
    }
}

int count_single_unknown_nodes(const VectorArray& A, const Vector& b, int flag,
                               const NodeAnswer& answer, std::uint64_t& count) {
    AnswerCache cache(answer, A.get_size());
    try {
        return count_lines(System{A, cache}, b, flag, 0, count) ? 1 : 0;
    } catch (const ArithmeticOverflow&) {
        return 0;
    }
}
