#include "engine/fibre_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brenvik.h"
#include "datman.h"
#include "engine/infeasibility.h"
#include "engine/node_answers.h"
#include "fourti2/thread_setup.h"
#include "nsolspi_4ti2.h"
#include "numeric/checked_arithmetic.h"
#include "parallel/search_tasks.h"
#include "parallel/task_scheduler.h"
#include "runtime/progress.h"
#include "structure/structure_answers.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The original indices of a node's unknowns, ascending.
using Columns = std::vector<Index>;

// A node's matrix: the columns S of the system's matrix, built as a 4ti2 array only when a
// computation needs one.
class NodeMatrix {
   public:
    NodeMatrix(const VectorArray& original, const Columns& S) : original_(original), S_(S) {}

    Size rows() const {
        return original_.get_number();
    }
    Size columns() const {
        return static_cast<Size>(S_.size());
    }
    IntegerType entry(Index row, Index column) const {
        return original_[row][S_[static_cast<std::size_t>(column)]];
    }
    VectorArray& matrix() {
        if (!built_) {
            matrix_ = VectorArray(rows(), columns(), 0);
            for (Index r = 0; r < rows(); ++r) {
                for (Index c = 0; c < columns(); ++c) {
                    matrix_[r][c] = entry(r, c);
                }
            }
            built_ = true;
        }
        return matrix_;
    }

   private:
    const VectorArray& original_;
    const Columns& S_;
    bool built_ = false;
    VectorArray matrix_;
};

// A set of original columns and one of them: the key of a cached basis (fixed = -1 for a key
// made of the set alone).
struct Key {
    std::vector<std::uint64_t> words;
    Index fixed = -1;
    bool operator==(const Key& other) const {
        return fixed == other.fixed && words == other.words;
    }
};

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::size_t h = std::hash<Index>()(key.fixed);
        for (const std::uint64_t w : key.words) {
            h ^= std::hash<std::uint64_t>()(w) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

Key make_key(const Columns& columns, Index fixed) {
    Key key;
    key.fixed = fixed;
    for (const Index c : columns) {
        const auto word = static_cast<std::size_t>(c / 64);
        if (key.words.size() <= word) {
            key.words.resize(word + 1, 0);
        }
        key.words[word] |= std::uint64_t{1} << (c % 64);
    }
    return key;
}

// A least-recently-used map whose values together cost at most `capacity` units; the entry
// just stored always stays, whatever it costs.
template <class Value>
class BoundedCache {
   public:
    explicit BoundedCache(std::size_t capacity) : capacity_(capacity) {}

    // The value of key, or null; a hit becomes the most recent entry.
    const Value* find(const Key& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->value;
    }

    const Value* store(const Key& key, Value value, std::size_t cost) {
        entries_.push_front(Entry{key, std::move(value), cost});
        index_[key] = entries_.begin();
        used_ += cost;
        while (used_ > capacity_ && entries_.size() > 1) {
            const Entry& last = entries_.back();
            used_ -= last.cost;
            index_.erase(last.key);
            entries_.pop_back();
        }
        return &entries_.front().value;
    }

   private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, KeyHash> index_;
};

// A BoundedCache for several threads, in shards by key so that they seldom wait for one
// another: a value missing is computed once, by the first thread that asks for it, while the
// others that ask for the same key wait for it.
template <class Value>
class SharedCache {
   public:
    explicit SharedCache(std::size_t capacity) {
        for (Shard& shard : shards_) {
            shard.cache = std::make_unique<BoundedCache<Value>>(capacity / kShards + 1);
        }
    }

    // The value of key; on a miss, make() returns the value and its cost.
    template <class Make>
    Value get(const Key& key, Make make) {
        Shard& shard = shards_[KeyHash()(key) % kShards];
        std::unique_lock<std::mutex> lock(shard.mutex);
        for (;;) {
            if (const Value* found = shard.cache->find(key)) {
                return *found;
            }
            if (shard.computing.count(key) == 0) {
                break;
            }
            shard.computed.wait(lock);
        }
        shard.computing.insert(key);
        lock.unlock();
        std::pair<Value, std::size_t> made = make();
        lock.lock();
        shard.computing.erase(key);
        Value value = *shard.cache->store(key, std::move(made.first), made.second);
        lock.unlock();
        shard.computed.notify_all();
        return value;
    }

   private:
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        std::condition_variable computed;
        std::unique_ptr<BoundedCache<Value>> cache;
        std::unordered_set<Key, KeyHash> computing;
    };
    std::array<Shard, kShards> shards_;
};

// Support masks: bit j of word j / 64 for entry j.
std::size_t mask_words(Size width) {
    return static_cast<std::size_t>(width + 63) / 64;
}

// A reduced Groebner basis of a lattice ideal, kept flat for normal forms.
struct FlatBasis {
    Size width = 0;
    std::size_t words = 0;
    std::vector<IntegerType> entries;    // vector r at r * width
    std::vector<std::uint64_t> leading;  // support of the positive part of vector r at r * words

    std::size_t count() const {
        return width == 0 ? 0 : entries.size() / static_cast<std::size_t>(width);
    }
    std::size_t cost() const {
        return entries.size() + leading.size() + 8;
    }
};

FlatBasis flatten(const VectorArray& gb, Size width) {
    FlatBasis basis;
    basis.width = width;
    basis.words = mask_words(width);
    const auto count = static_cast<std::size_t>(gb.get_number());
    basis.entries.reserve(count * static_cast<std::size_t>(width));
    basis.leading.assign(count * basis.words, 0);
    for (Index r = 0; r < gb.get_number(); ++r) {
        for (Index j = 0; j < width; ++j) {
            basis.entries.push_back(gb[r][j]);
            if (gb[r][j] > 0) {
                basis.leading[static_cast<std::size_t>(r) * basis.words + j / 64] |=
                    std::uint64_t{1} << (j % 64);
            }
        }
    }
    return basis;
}

// Reduces u (nonnegative) to its normal form by the basis: the least point, in the basis'
// term order, of u's fibre. Each fitting vector is subtracted as often as it fits at once.
// False when an entry would leave the 64-bit range (u is then unusable).
bool normal_form(const FlatBasis& basis, std::vector<IntegerType>& u) {
    const std::size_t width = static_cast<std::size_t>(basis.width);
    const std::size_t words = basis.words;
    std::vector<std::uint64_t> support(words, 0);
    for (std::size_t j = 0; j < width; ++j) {
        if (u[j] != 0) {
            support[j / 64] |= std::uint64_t{1} << (j % 64);
        }
    }
    const std::size_t count = basis.count();
    std::size_t since_change = 0;
    for (std::size_t r = 0; count > 0 && since_change < count; r = (r + 1) % count) {
        ++since_change;
        const std::uint64_t* lead = &basis.leading[r * words];
        bool fits = true;
        for (std::size_t w = 0; w < words && fits; ++w) {
            fits = (lead[w] & ~support[w]) == 0;
        }
        if (!fits) {
            continue;
        }
        const IntegerType* g = &basis.entries[r * width];
        // The leading entries are positive and fit in u: times >= 0 once set.
        IntegerType times = -1;
        for (std::size_t j = 0; j < width && times != 0; ++j) {
            if (g[j] > 0) {
                const IntegerType quotient = u[j] / g[j];
                if (times < 0 || quotient < times) {
                    times = quotient;
                }
            }
        }
        if (times <= 0) {
            continue;
        }
        // Subtracting g `times` times at once is `times` single reduction steps: after s < times
        // of them every positive entry j of g still has u[j] - s g[j] >= g[j], so g's leading
        // term still divides; and a normal form in a reduced Groebner basis does not depend on
        // the order of the steps that reach it.
        for (std::size_t j = 0; j < width; ++j) {
            if (g[j] == 0) {
                continue;
            }
            IntegerType step = 0;
            if (mul_overflows(times, g[j], step) || sub_overflows(u[j], step, u[j])) {
                return false;
            }
            const std::uint64_t bit = std::uint64_t{1} << (j % 64);
            support[j / 64] = u[j] != 0 ? (support[j / 64] | bit) : (support[j / 64] & ~bit);
        }
        since_change = 0;
    }
    return true;
}

// The term order of the fibres of unknown `fixed` among `width` unknowns: that unknown first,
// then, on the others, the order the particular-solution finder gives a reduced system's
// unknowns: their sum, then the smaller last entry, the smaller last but one, ..., up to the
// second of them.
VectorArray fibre_order(Size width, Index fixed) {
    VectorArray cost(width, width, 0);
    cost[0][fixed] = 1;
    std::vector<Index> others;
    for (Index j = 0; j < width; ++j) {
        if (j != fixed) {
            cost[1][j] = 1;
            others.push_back(j);
        }
    }
    Index row = 2;
    for (auto it = others.rbegin(); it + 1 < others.rend(); ++it) {
        cost[row][*it] = -1;
        ++row;
    }
    return cost;
}

// A homogeneous answer: the finder's result and solution.
struct HomogeneousAnswer {
    int found = 0;
    Vector x;
};

struct NodeStructure;

// What the search keeps for a whole run: bases per (column set, fixed unknown) and
// homogeneous answers per column set, each cache with a ceiling.
// The caches of a run, shared by its workers: about 256 MB of basis entries; homogeneous
// answers are small.
struct Caches {
    SharedCache<std::shared_ptr<const FlatBasis>> bases{std::size_t{32} << 20};
    SharedCache<std::shared_ptr<const HomogeneousAnswer>> homogeneous{std::size_t{8} << 20};
};

// What the workers of one run share besides the caches: whether the run must end early
// because its arithmetic left 64 bits with nobody to redo it.
struct RunState {
    std::atomic<bool> needs_exact{false};
};

struct Engine {
    explicit Engine(const SearchOptions& run_options)
        : options(&run_options),
          caches(std::make_shared<Caches>()),
          run(std::make_shared<RunState>()) {}

    const SearchOptions* options;

    const VectorArray* original = nullptr;  // the system's matrix
    Size width = 0;                         // its unknowns
    // The solution structure, rows sorted by degree_order_less, when known: the Hilbert basis
    // and, for an inhomogeneous system, its minimal solutions (null for a homogeneous one).
    const VectorArray* hilbert = nullptr;
    const VectorArray* minimal = nullptr;
    SupportRows hilbert_supports;
    std::shared_ptr<Caches> caches;
    std::shared_ptr<RunState> run;
    // With several workers: the scheduler that shares the nodes near the root, and the
    // "Hsize 1" lines counted (written at the end) instead of written as they come.
    TaskScheduler* scheduler = nullptr;
    std::uint64_t hsize_lines = 0;
    // For the workers' tasks: the root's right-hand side and its place in the structure.
    const Vector* rhs = nullptr;
    const NodeStructure* root = nullptr;
};

// Whether the run is to end now: stopped by the caller, or past 64 bits without a redo.
bool halted(const Engine& engine) {
    const std::atomic<bool>* const stop = engine.options->stop;
    return (stop != nullptr && stop->load(std::memory_order_relaxed)) ||
           engine.run->needs_exact.load(std::memory_order_relaxed);
}

// The 64-bit arithmetic of a normal form or of a reduced right-hand side left its range: the
// overflow handler may redo the run exactly (the driver's replaces the process); when it
// returns, the value is answered by the particular-solution finder, or has none. Without a
// handler the run ends.
void overflowed(const Engine& engine) {
    if (engine.options->on_overflow) {
        engine.options->on_overflow();
    } else {
        engine.run->needs_exact.store(true, std::memory_order_relaxed);
    }
}

// Reports a difference found by the audit: to the caller's handler, or on standard error
// before the process aborts.
void audit_failure(const Engine& engine, const char* what) {
    if (engine.options->on_difference) {
        engine.options->on_difference(what);
        return;
    }
    std::cerr << "auditoria: " << what << std::endl;
    std::abort();
}

// Nodes fewer than this many levels below the root hand their sub-searches to the scheduler.
constexpr std::size_t kSharedDepth = 4;

// Reduced systems whose fixed values add up to more than this are answered by normal forms,
// whose jumps over unsolvable values pay off there, and by the particular-solution finder
// (homogeneous ones); splittings past the budget likewise.
// Nodes with more candidate rows of H than kStructureRows split no values either.
constexpr long kStructureValueSum = 12;
constexpr std::size_t kStructureRows = 3000;

// Where a node stands in the solution structure: the values of its fixed unknowns (original
// columns), the rows of H and M whose parts on them are at most those values, and the rows of
// H that are zero on them (the Hilbert basis of the node's homogeneous system).
struct NodeStructure {
    std::vector<char> fixed;
    std::vector<IntegerType> value;
    IntegerType total = 0;  // the sum of the values

    // Whether the reduced systems that fix one more unknown at k keep the structure. Without
    // Hilbert basis rows to split into (a bounded system) every answer is a scan of M; with
    // them, large values make splittings dearer than normal forms, and values only grow down
    // the tree.
    bool reaches(IntegerType k) const {
        return hilbert.empty() || kStructureValueSum - total >= k;
    }
    // Whether this node's candidate rows are few enough to split values into.
    bool splits() const {
        return hilbert.size() <= kStructureRows;
    }
    std::vector<int> hilbert;
    std::vector<int> face;
    std::vector<int> minimal;
};

// The node of the reduced system that fixes original column c at value k.
NodeStructure child_structure(const Engine& engine, const NodeStructure& node, Index c,
                              IntegerType k) {
    NodeStructure child;
    child.fixed = node.fixed;
    child.value = node.value;
    child.fixed[static_cast<std::size_t>(c)] = 1;
    child.value[static_cast<std::size_t>(c)] = k;
    child.total = node.total + k;
    const VectorArray& H = *engine.hilbert;
    child.hilbert.reserve(node.hilbert.size());
    child.face.reserve(node.face.size());
    child.minimal.reserve(node.minimal.size());
    for (const int r : node.hilbert) {
        if (H[r][c] <= k) {
            child.hilbert.push_back(r);
        }
    }
    for (const int r : node.face) {
        if (H[r][c] == 0) {
            child.face.push_back(r);
        }
    }
    if (engine.minimal != nullptr) {
        for (const int r : node.minimal) {
            if ((*engine.minimal)[r][c] <= k) {
                child.minimal.push_back(r);
            }
        }
    }
    return child;
}

// The reduced system of a node without unknown i at value k: b - k A_i and its flag, every
// entry wrapped to 64 bits. False when one had to wrap.
bool reduced_rhs(const NodeMatrix& A, const Vector& b, Index i, IntegerType k, Vector& rhs,
                 int& flag) {
    flag = 0;
    bool exact = true;
    for (Index j = 0; j < A.rows(); ++j) {
        IntegerType step = 0;
        const bool wrapped = mul_overflows(k, A.entry(j, i), step);
        exact = !sub_overflows(b[j], step, rhs[j]) && !wrapped && exact;
        if (rhs[j] != 0) {
            flag = 1;
        }
    }
    return exact;
}

// The answers, value by value, of the reduced systems that fix unknown i of one node.
class ValueAnswers {
   public:
    ValueAnswers(Engine& engine, NodeMatrix& A, Vector& b, const Vector& x0, const Columns& S,
                 Index i, NodeMatrix& reduced_A, const Columns& reduced_S,
                 const NodeStructure* node)
        : engine_(engine),
          node_(node),
          A_(A),
          b_(b),
          x0_(x0),
          S_(S),
          i_(i),
          reduced_A_(reduced_A),
          reduced_S_(reduced_S),
          rhs_(A.rows(), 0) {
        find_homogeneous_value();
    }

    // Moves k to the least value k' >= k below end whose reduced system the particular-solution
    // finder solves, and writes that solution into x. False when there is none.
    bool next(IntegerType& k, IntegerType end, Vector& x) {
        while (k < end) {
            if (halted(engine_)) {
                return false;
            }
            if (node_ != nullptr) {
                const int answered = structure_answer(k, x);
                if (answered == 1) {
                    return true;
                }
                if (answered == 0) {
                    ++k;
                    continue;
                }
            }
            if (homogeneous_at(k)) {
                if (homogeneous_answer(k, x)) {
                    return true;
                }
                ++k;
                continue;
            }
            const FlatBasis* basis = fibre_basis();  // kept alive by basis_
            std::vector<IntegerType> u(x0_.get_size(), 0);
            for (Index j = 0; j < x0_.get_size(); ++j) {
                u[j] = x0_[j];
            }
            u[i_] -= k;
            if (basis == nullptr || !normal_form(*basis, u)) {
                if (basis != nullptr) {
                    overflowed(engine_);
                }
                if (reference_answer(k, x)) {
                    return true;
                }
                ++k;
                continue;
            }
            const IntegerType t = u[i_];
            if (t == 0) {
                return derived_answer(k, u, x);
            }
            // A solution at k + s, s < t, would put a point with entry s in k's fibre, whose
            // least point has entry t: the values k ... k+t-1 have none but a homogeneous one.
            IntegerType jump = end - k < t ? end : k + t;
            if (homogeneous_value_ >= 0 && homogeneous_value_ > k && homogeneous_value_ < jump) {
                jump = homogeneous_value_;
            }
            audit_skipped(k, jump);
            k = jump;
            if (k >= end || homogeneous_at(k)) {
                continue;
            }
            u[i_] = 0;
            const bool reduced = normal_form(*basis, u);
            if (!reduced || u[i_] != 0) {
                if (!reduced) {
                    overflowed(engine_);
                }
                if (reference_answer(k, x)) {
                    return true;
                }
                ++k;
                continue;
            }
            return derived_answer(k, u, x);
        }
        return false;
    }

   private:
    // The answer for value k read off the solution structure: 1 with x, 0 for no solution, -1
    // when the structure does not serve (too large values, too many splittings).
    int structure_answer(IntegerType k, Vector& x) {
        if (homogeneous_at(k)) {
            // The Hilbert basis of the reduced system: the face rows zero on unknown i.
            std::vector<int> face;
            for (const int r : node_->face) {
                if ((*engine_.hilbert)[r][S_[i_]] == 0) {
                    face.push_back(r);
                }
            }
            Vector y;
            const int found = face_homogeneous_answer(*engine_.hilbert, engine_.hilbert_supports,
                                                      face, reduced_S_, y);
            return checked_answer(k, found, y, x, "respuesta homogenea distinta");
        }
        if (splitting_failed_ || !node_->reaches(k) || !node_->splits()) {
            return -1;
        }
        std::vector<char> fixed(node_->fixed);
        std::vector<IntegerType> value(node_->value);
        fixed[static_cast<std::size_t>(S_[i_])] = 1;
        value[static_cast<std::size_t>(S_[i_])] = k;
        Vector y;
        const int found =
            fixed_least_point(engine_.minimal, node_->minimal, *engine_.hilbert, node_->hilbert,
                              fixed, value, kStructureSplittingBudget, y);
        if (found < 0) {
            // Larger values of this unknown only have more splittings.
            splitting_failed_ = true;
            return -1;
        }
        return checked_answer(k, found, y, x, "punto minimo con valores fijos distinto");
    }

    // Returns found, with y moved into x when it is 1; in audit mode the finder must agree.
    int checked_answer(IntegerType k, int found, const Vector& y, Vector& x, const char* what) {
        if (engine_.options->audit) {
            Vector x_ref;
            const int ref = reference_answer(k, x_ref) ? 1 : 0;
            if (ref != found || (found != 0 && !(x_ref == y))) {
                audit_failure(engine_, what);
            }
        }
        if (found != 0) {
            replace_vector(x, y);
        }
        return found;
    }

    // The value of unknown i at which the reduced right-hand side is zero: -1 for none, -2
    // when it is zero at every value (a zero column and a zero right-hand side).
    void find_homogeneous_value() {
        const Size m = A_.rows();
        Index pivot = 0;
        while (pivot < m && A_.entry(pivot, i_) == 0) {
            ++pivot;
        }
        if (pivot == m) {
            homogeneous_value_ = b_.is_zero() ? -2 : -1;
            return;
        }
        homogeneous_value_ = -1;
        const IntegerType a = A_.entry(pivot, i_);
        if (a == -1 && negation_overflows(b_[pivot])) {
            return;
        }
        if (b_[pivot] % a != 0) {
            return;
        }
        const IntegerType k = b_[pivot] / a;
        if (k < 0) {
            return;
        }
        for (Index j = 0; j < m; ++j) {
            IntegerType product = 0;
            if (mul_overflows(k, A_.entry(j, i_), product) || product != b_[j]) {
                return;
            }
        }
        homogeneous_value_ = k;
    }

    bool homogeneous_at(IntegerType k) const {
        return homogeneous_value_ == -2 || homogeneous_value_ == k;
    }

    // Homogeneous mode depends on the columns only: one answer per column set.
    bool homogeneous_answer(IntegerType k, Vector& x) {
        const Key key = make_key(reduced_S_, -1);
        const std::shared_ptr<const HomogeneousAnswer> answer =
            engine_.caches->homogeneous.get(key, [&] {
                HomogeneousAnswer computed;
                if (node_ != nullptr) {
                    // The Hilbert basis of the reduced system: the face rows zero on unknown i.
                    std::vector<int> face;
                    for (const int r : node_->face) {
                        if ((*engine_.hilbert)[r][S_[i_]] == 0) {
                            face.push_back(r);
                        }
                    }
                    computed.found = face_homogeneous_answer(
                        *engine_.hilbert, engine_.hilbert_supports, face, reduced_S_, computed.x);
                } else {
                    Vector zero(A_.rows(), 0);
                    computed.found = solXIdeal(reduced_A_.matrix(), zero, 0, computed.x);
                }
                const auto cost = static_cast<std::size_t>(computed.x.get_size()) + 4;
                return std::make_pair(std::make_shared<const HomogeneousAnswer>(computed), cost);
            });
        if (engine_.options->audit) {
            Vector x_ref;
            int flag = 0;
            if (!reduced_rhs(A_, b_, i_, k, rhs_, flag) || flag != 0) {
                audit_failure(engine_, "valor homogeneo con lado derecho no nulo");
            }
            const int found = solXIdeal(reduced_A_.matrix(), rhs_, 0, x_ref);
            if (found != answer->found || (found != 0 && !(x_ref == answer->x))) {
                audit_failure(engine_, "respuesta homogenea distinta");
            }
        }
        if (answer->found == 0) {
            return false;
        }
        replace_vector(x, answer->x);
        return true;
    }

    // The cached basis of the fibres of unknown i, computed on first use and held by this
    // object; null when the lattice is not one the normal forms serve (no equations).
    const FlatBasis* fibre_basis() {
        if (basis_ != nullptr || A_.rows() == 0) {
            return basis_.get();
        }
        const Key key = make_key(S_, S_[i_]);
        basis_ = engine_.caches->bases.get(key, [this] {
            VectorArray cost = fibre_order(A_.columns(), i_);
            VectorArray gb(0, A_.columns(), 0);
            groebner_reduced_basis(A_.matrix(), cost, gb);
            auto basis = std::make_shared<const FlatBasis>(flatten(gb, A_.columns()));
            const std::size_t cost_units = basis->cost();
            return std::make_pair(std::shared_ptr<const FlatBasis>(std::move(basis)), cost_units);
        });
        return basis_.get();
    }

    // The finder's own answer for value k.
    bool reference_answer(IntegerType k, Vector& x) {
        int flag = 0;
        if (!reduced_rhs(A_, b_, i_, k, rhs_, flag)) {
            overflowed(engine_);
            return false;
        }
        return solXIdeal(reduced_A_.matrix(), rhs_, flag, x) != 0;
    }

    // The solution read off a fibre's least point u with entry i zero.
    bool derived_answer(IntegerType k, const std::vector<IntegerType>& u, Vector& x) {
        Vector y(A_.columns() - 1, 0);
        Index c = 0;
        for (Index j = 0; j < A_.columns(); ++j) {
            if (j != i_) {
                y[c++] = u[j];
            }
        }
        if (engine_.options->audit) {
            Vector x_ref;
            if (!reference_answer(k, x_ref) || !(x_ref == y)) {
                audit_failure(engine_, "solucion de un sistema reducido distinta");
            }
        }
        replace_vector(x, y);
        return true;
    }

    // In audit mode: the finder must reject every value from `from` to before `to`.
    void audit_skipped(IntegerType from, IntegerType to) {
        if (!engine_.options->audit) {
            return;
        }
        for (IntegerType k = from; k < to; ++k) {
            Vector x_ref;
            if (reference_answer(k, x_ref)) {
                audit_failure(engine_, "valor saltado con solucion");
            }
        }
    }

    Engine& engine_;
    const NodeStructure* node_;
    NodeMatrix& A_;
    Vector& b_;
    const Vector& x0_;
    const Columns& S_;
    Index i_;
    NodeMatrix& reduced_A_;
    const Columns& reduced_S_;
    Vector rhs_;
    IntegerType homogeneous_value_ = -1;
    bool splitting_failed_ = false;
    std::shared_ptr<const FlatBasis> basis_;
};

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

// 64 bits that only grow with the entries of a nonnegative vector, so that the bits of u lie
// among those of v when u <= v: per entry, whether it reaches 1, 2, 4, ...; with more than 64
// entries, whether entry j is nonzero, at bit j mod 64.
std::uint64_t dominance_signature(const Vector& v) {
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
    const unsigned per_entry = std::min(64 / std::max(n, 1U), 16U);
    for (unsigned j = 0; j < n; ++j) {
        const IntegerType e = v[static_cast<Index>(j)];
        for (unsigned t = 0; t < per_entry && e >= (IntegerType{1} << t); ++t) {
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
    std::vector<char> is_minimal(distinct.size(), 0);
    // The minimal ones found so far, their signatures side by side for a fast scan.
    std::vector<std::uint64_t> signatures;
    std::vector<const Vector*> minimal_ones;
    for (const std::size_t c : by_sum) {
        const Vector& v = *distinct[c];
        const std::uint64_t signature = dominance_signature(v);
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
    // The wrapped values, as the reference search computes them.
    static_cast<void>(reduced_rhs(A, b, i, k, reduced_b, flag));
    // Fixed values only grow down the tree: past the limit the structure serves no
    // descendant, which then keeps no lists.
    if (node != nullptr && node->reaches(k)) {
        const NodeStructure child = child_structure(engine, *node, S[i], k);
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
            structure = child_structure(engine, structure, column, value);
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
                return run_task(own, task);
            },
            {setup.start, setup.end});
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
    const Columns S = all_columns(A.get_size());
    NodeMatrix matrix(A, S);
    return search(engine, matrix, b, x0, bounds, out, S, nullptr, nullptr);
}

SearchStatus fibre_solve(VectorArray& A, Vector& b, int flag, const VectorArray* hilbert,
                         const VectorArray* minimal, std::list<Vector>& out,
                         const SearchOptions& options) {
    const Size n = A.get_size();
    std::list<Vector> found_list;
    if (hilbert == nullptr || (flag != 0 && minimal == nullptr) || n == 0 ||
        hilbert->get_size() != n || (minimal != nullptr && minimal->get_size() != n)) {
        Vector x;
        if (fibre_particular_solution(A, b, flag, x, options) == 0) {
            return SearchStatus::NoSolution;
        }
        Vector bounds(n, -1);
        Engine engine(options);
        engine.original = &A;
        engine.width = n;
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
    engine.hilbert = &H;
    engine.hilbert_supports = support_rows(H);
    engine.minimal = flag != 0 ? &M : nullptr;
    NodeStructure root;
    root.fixed.assign(static_cast<std::size_t>(n), 0);
    root.value.assign(static_cast<std::size_t>(n), 0);
    for (Index r = 0; r < H.get_number(); ++r) {
        root.hilbert.push_back(r);
        root.face.push_back(r);
    }
    for (Index r = 0; r < M.get_number(); ++r) {
        root.minimal.push_back(r);
    }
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
