#include "hilbert/dual_cone.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <type_traits>

#include "hilbert/rank_group.h"
#include "hilbert/worker_pool.h"
#include "numeric/hermite_form.h"

namespace hilbert {

namespace {

using Clock = std::chrono::steady_clock;

// The integer of a computation's levels, degrees and input rows: 64 bits for entries of 32 or
// 64 bits, 128 for entries of 128.
template <typename T>
using Level = typename std::conditional<(sizeof(T) > 8), Int128, std::int64_t>::type;

// The largest and smallest values of a signed integer of 64 or 128 bits (std::numeric_limits
// knows no 128-bit type in strict ISO mode).
template <typename I>
constexpr I greatest() {
    // 2 (2^(bits - 2) - 1) + 1, without a shift into the sign bit.
    return static_cast<I>(((static_cast<I>(1) << (sizeof(I) * 8 - 2)) - 1) * 2 + 1);
}
template <typename I>
constexpr I lowest() {
    return static_cast<I>(-greatest<I>() - 1);
}
static_assert(greatest<std::int64_t>() == INT64_MAX && lowest<std::int64_t>() == INT64_MIN,
              "the 64-bit range");

template <typename I>
I magnitude(I a) {
    return a < 0 ? -a : a;
}

// The greatest common divisor of a >= 0 and b >= 0.
template <typename I>
I common_divisor(I a, I b) {
    while (b != 0) {
        const I r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Entries stay below this in absolute value (2^30 in 32-bit entries, 2^62 in 64-bit ones, 2^126
// in 128-bit ones), so that the sum of two entries and the negation of one are computed without
// overflow.
template <typename T>
constexpr Level<T> kEntryLimit = Level<T>{1} << (sizeof(T) * 8 - 2);
// Pairs per unit of work: a block of new elements against a block of the other side.
constexpr std::size_t kNewBlock = 16;
constexpr std::size_t kBlock = 256;
// Candidates per unit of work when a round's candidates are tested: at most this many, and
// fewer where the round is small, so that every thread has some.
constexpr std::size_t kTestBlock = 256;
constexpr std::size_t kSmallestTestBlock = 8;
// Loops of less work than this (pairs formed, or candidates times the elements they are tested
// against) run on one thread: waking the others costs more (4 0 237243776 -8232 = 711714876:
// 28,843 rounds of about 17 us each, 0.5 s on one thread, 37 s on 14).
constexpr std::size_t kSharedWork = std::size_t{1} << 14;
// A round's candidates from one level are joined by the next levels' while fewer than this.
constexpr std::size_t kJoinBelow = 4096;
constexpr std::chrono::milliseconds kProgressEvery{100};
// The most entries looked at to choose the next cut by its pairs.
constexpr double kOrderBudget = 4e6;
// Lineality spaces of at most this rank have their basis reduced pairwise after each lift.
constexpr std::size_t kReducedRank = 48;

template <typename I>
bool add_overflows(I a, I b, I& r) {
    return __builtin_add_overflow(a, b, &r);
}

template <typename I>
bool mul_overflows(I a, I b, I& r) {
    return __builtin_mul_overflow(a, b, &r);
}

// a -= q b at position j; false on overflow.
template <typename I>
bool subtract_at(std::vector<I>& a, I q, const std::vector<I>& b, std::size_t j) {
    I m = 0;
    return !mul_overflows(q, b[j], m) && !__builtin_sub_overflow(a[j], m, &a[j]) &&
           a[j] != lowest<I>();
}

// a -= q b on every entry; false on overflow.
template <typename I>
bool subtract_multiple(std::vector<I>& a, I q, const std::vector<I>& b) {
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (!subtract_at(a, q, b, j)) {
            return false;
        }
    }
    return true;
}

// The positions of b's nonzero entries.
template <typename I>
std::vector<std::size_t> support_of(const std::vector<I>& b) {
    std::vector<std::size_t> support;
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (b[j] != 0) {
            support.push_back(j);
        }
    }
    return support;
}

// a -= q b where `support` holds b's nonzero positions (wide lattices have sparse rows).
template <typename I>
bool subtract_multiple(std::vector<I>& a, I q, const std::vector<I>& b,
                       const std::vector<std::size_t>& support) {
    for (const std::size_t j : support) {
        if (!subtract_at(a, q, b, j)) {
            return false;
        }
    }
    return true;
}

// Values of fixed size in bytes, as the ranks (of one architecture) hold them.
class ByteWriter {
   public:
    explicit ByteWriter(Bytes& out) : out_(out) {}
    template <typename V>
    void put(V v) {
        static_assert(std::is_trivially_copyable<V>::value, "plain values only");
        out_.append(reinterpret_cast<const char*>(&v), sizeof(V));
    }
    template <typename V>
    void put_array(const V* v, std::size_t n) {
        if (n > 0) {
            out_.append(reinterpret_cast<const char*>(v), n * sizeof(V));
        }
    }
    void put_rows(const std::vector<Row>& rows) {
        put<std::uint64_t>(rows.size());
        for (const Row& r : rows) {
            put<std::uint64_t>(r.size());
            put_array(r.data(), r.size());
        }
    }

   private:
    Bytes& out_;
};

// The reader of ByteWriter's values; throws std::runtime_error past the end.
class ByteReader {
   public:
    explicit ByteReader(const Bytes& in) : in_(in) {}
    template <typename V>
    V get() {
        V v{};
        get_array(&v, 1);
        return v;
    }
    template <typename V>
    void get_array(V* v, std::size_t n) {
        const std::size_t bytes = n * sizeof(V);
        if (in_.size() - at_ < bytes) {
            throw std::runtime_error("a rank's message ends early");
        }
        if (bytes > 0) {
            std::memcpy(v, in_.data() + at_, bytes);
        }
        at_ += bytes;
    }
    std::vector<Row> get_rows() {
        std::vector<Row> rows(get<std::uint64_t>());
        for (Row& r : rows) {
            r.resize(get<std::uint64_t>());
            get_array(r.data(), r.size());
        }
        return rows;
    }
    bool at_end() const {
        return at_ == in_.size();
    }

   private:
    const Bytes& in_;
    std::size_t at_ = 0;
};

// Rows of one width in blocks that never move, addressed by number.
template <typename T>
class RowPool {
   public:
    explicit RowPool(std::size_t width) : width_(width) {}

    std::size_t size() const {
        return count_;
    }
    T* row(std::size_t i) {
        return chunks_[i / kChunkRows].get() + (i % kChunkRows) * width_;
    }
    const T* row(std::size_t i) const {
        return chunks_[i / kChunkRows].get() + (i % kChunkRows) * width_;
    }
    std::size_t append(const T* values) {
        if (count_ % kChunkRows == 0) {
            chunks_.emplace_back(new T[kChunkRows * std::max<std::size_t>(width_, 1)]);
        }
        const std::size_t i = count_++;
        std::copy(values, values + width_, row(i));
        return i;
    }
    std::size_t bytes() const {
        return chunks_.size() * kChunkRows * width_ * sizeof(T);
    }

   private:
    static constexpr std::size_t kChunkRows = 1024;
    std::size_t width_;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<T[]>> chunks_;
};

// The support of the first k entries (all >= 0), folded into 64 bits: a reducer's support
// must lie within the reduced element's.
template <typename T>
std::uint64_t support_mask(const T* x, int k) {
    std::uint64_t mask = 0;
    for (int j = 0; j < k; ++j) {
        mask |= static_cast<std::uint64_t>(x[j] != 0) << (static_cast<unsigned>(j) & 63U);
    }
    return mask;
}

// The elements of one side of a cut (positive, negative or on the hyperplane) that reduce
// candidates, sorted by degree: degree, support and the value at the cut side by side, so that
// most reducers are passed over without touching their rows.
template <typename T>
struct ReducerIndex {
    std::vector<Level<T>> degree;
    std::vector<std::uint64_t> mask;
    std::vector<T> value;  // |x_k|
    std::vector<std::uint32_t> row;

    std::size_t size() const {
        return row.size();
    }
    // Merges elements into the index, from the back: only the ones of a higher degree than
    // the lowest new one move.
    void merge(const std::vector<Level<T>>& d, const std::vector<std::uint64_t>& m,
               const std::vector<T>& v, const std::vector<std::uint32_t>& r) {
        std::vector<std::size_t> order(d.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return d[a] < d[b]; });
        std::size_t i = size();
        std::size_t j = order.size();
        std::size_t out = i + j;
        degree.resize(out);
        mask.resize(out);
        value.resize(out);
        row.resize(out);
        while (j > 0) {
            --out;
            if (i > 0 && degree[i - 1] > d[order[j - 1]]) {
                --i;
                degree[out] = degree[i];
                mask[out] = mask[i];
                value[out] = value[i];
                row[out] = row[i];
            } else {
                const std::size_t o = order[--j];
                degree[out] = d[o];
                mask[out] = m[o];
                value[out] = v[o];
                row[out] = r[o];
            }
        }
    }
};

// The reducers that last succeeded on one thread, per side, the latest first, tried before the
// index with their support and value beside them (Birkhoff6: 6 of them 0.51 s, 64 0.38 s).
constexpr std::size_t kRecent = 64;
template <typename T>
struct Recent {
    struct Side {
        const void* row[kRecent] = {};
        std::uint64_t mask[kRecent] = {};
        Level<T> value[kRecent] = {};
        std::size_t size = 0;
        // u, of that support and value, first; the last one out when full.
        void put_first(std::size_t from, const void* u, std::uint64_t m, Level<T> v) {
            std::copy_backward(row, row + from, row + from + 1);
            std::copy_backward(mask, mask + from, mask + from + 1);
            std::copy_backward(value, value + from, value + from + 1);
            row[0] = u;
            mask[0] = m;
            value[0] = v;
        }
    };
    Side side[3];
};

// Per-thread counters, summed at the end.
template <typename T>
struct Counters {
    std::uint64_t pairs = 0;
    std::uint64_t pruned = 0;
    std::uint64_t formed = 0;
    std::uint64_t visits = 0;
    std::uint64_t skips = 0;
    std::uint64_t compares = 0;
    std::uint64_t reducible = 0;
    std::uint64_t by_recent = 0;
    std::uint64_t by_lift = 0;
    Recent<T> recent;
    char pad[64] = {};
};

// A candidate in a degree's batch: its row, the side of the cut it lies on (+1, -1, 0), its
// degree and the cut's value of the parent on its own side.
template <typename T>
struct Batch {
    std::vector<T> rows;
    std::vector<Level<T>> degree;
    std::vector<Level<T>> mother;
    std::vector<signed char> side;

    std::size_t size() const {
        return side.size();
    }
    std::size_t bytes(std::size_t width) const {
        return size() * (width * sizeof(T) + 2 * sizeof(Level<T>) + 1);
    }
    void append(const T* row, std::size_t width, signed char s, Level<T> d, Level<T> m) {
        rows.insert(rows.end(), row, row + width);
        side.push_back(s);
        degree.push_back(d);
        mother.push_back(m);
    }
    void append_from(const Batch& other, std::size_t width) {
        rows.insert(rows.end(), other.rows.begin(), other.rows.end());
        side.insert(side.end(), other.side.begin(), other.side.end());
        degree.insert(degree.end(), other.degree.begin(), other.degree.end());
        mother.insert(mother.end(), other.mother.begin(), other.mother.end());
        static_cast<void>(width);
    }
};

// One computation, on entries of type T.
template <typename T>
class DualCone {
   public:
    using L = Level<T>;
    using LRow = std::vector<L>;

    DualCone(std::size_t width, int truncation, const DualOptions& options, DualStats* stats)
        : width_(width),
          truncation_(truncation),
          options_(options),
          stats_(stats),
          pool_(options.threads),
          counters_(static_cast<std::size_t>(pool_.size())),
          group_(options.ranks != nullptr && options.ranks->size() > 1 ? options.ranks : nullptr) {}

    DualStatus run(const std::vector<LRow>& basis, std::vector<LRow>& out);

   private:
    // The state of the cut at position k_.
    struct Cut {
        explicit Cut(std::size_t width) : rows(width) {}
        RowPool<T> rows;
        std::vector<L> level;   // sum of the entries at the cut positions before k
        std::vector<L> mother;  // per row
        ReducerIndex<T> positive, negative, neutral;
        // In the order accepted, apart by their entry at the truncation's position (0 or 1)
        // once it is cut: no sum of two at 1 is kept.
        std::vector<std::uint32_t> positive_rows[2], negative_rows[2];
        // v_k where v (positive side) or -v (negative side) is an element, else 0.
        L lift_positive = 0, lift_negative = 0;
        // The lowest level above 0 of an element on either side: a sum with one on level L
        // lies on level L + pair_level or higher.
        L pair_level = greatest<L>();
    };

    static bool fits(L v) {
        return v > -kEntryLimit<T> && v < kEntryLimit<T>;
    }
    // Whether the truncation's position, 0, is cut already, so that every entry there is 0 or 1.
    bool truncated_cut() const {
        return truncation_ >= 0 && k_ > 0;
    }
    static bool fits_entry(T v) {
        return v > static_cast<T>(-kEntryLimit<T>) && v < static_cast<T>(kEntryLimit<T>);
    }
    bool should_end() {
        if (ended_.load(std::memory_order_relaxed)) {
            return true;
        }
        if ((options_.stop != nullptr && options_.stop->load()) ||
            (options_.also_stop != nullptr && options_.also_stop->load()) ||
            (options_.interrupt != nullptr && options_.interrupt->load()) ||
            Clock::now() >= options_.deadline) {
            end(DualStatus::stopped);
            return true;
        }
        return false;
    }
    void end(DualStatus why) {
        bool expected = false;
        if (ended_.compare_exchange_strong(expected, true)) {
            why_ = why;
        }
    }
    void note_bytes(std::size_t extra) {
        const std::uint64_t now = cut_bytes_ + pending_bytes_.fetch_add(extra) + extra;
        if (stats_ != nullptr) {
            // Called by every thread of a loop.
            std::uint64_t peak = peak_bytes_.load(std::memory_order_relaxed);
            while (now > peak &&
                   !peak_bytes_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
            }
        }
        if (options_.memory_bytes > 0 && static_cast<double>(now) > options_.memory_bytes) {
            end(DualStatus::out_of_memory);
        }
    }

    int choose_position(const std::vector<LRow>& elements);
    void swap_positions(std::vector<LRow>& rows, int a, int b);
    bool lift(LRow& v);
    bool cut(std::vector<LRow>& elements);
    void accept(Cut& c, Batch<T>& batch, std::vector<std::size_t>& chosen, std::size_t& new_pos,
                std::size_t& new_neg);
    void generate(Cut& c, const std::size_t (&pos_from)[2], const std::size_t (&neg_from)[2],
                  std::map<L, Batch<T>>& pending);
    bool reducible(const Cut& c, const ReducerIndex<T>& index, int side, const T* x, L degree,
                   std::uint64_t mask, T value, Counters<T>& n) const;
    bool reducible_on_side(const Cut& c, const T* x, std::uint64_t mask, signed char side, L degree,
                           bool whole, Counters<T>& n) const;
    void report(std::uint64_t elements, std::uint64_t candidates, bool force);
    // With ranks: whether every rank goes on (`mine`: whether this one does); else each ends
    // as the first rank that does not.
    bool agree(bool mine);
    std::vector<Bytes> gather(const Bytes& mine);
    std::vector<Bytes> exchange(const std::vector<Bytes>& to_each);
    // With ranks: one round, the candidates of the lowest levels tested by their owners and the
    // new elements accepted by every rank: 1, or 0 once the cut has no candidates left, -1 once
    // it ended.
    int group_round(Cut& c, std::map<L, Batch<T>>& pending, L& last_level, std::size_t& new_pos,
                    std::size_t& new_neg);
    // The candidates of `batch` that are irreducible, in the order of
    // their rows, the first of equal ones.
    std::vector<std::size_t> irreducible(const Cut& c, const Batch<T>& batch, L low, bool whole);

    const std::size_t width_;
    const int truncation_;
    const DualOptions& options_;
    DualStats* stats_;
    WorkerPool pool_;
    std::vector<Counters<T>> counters_;
    std::atomic<bool> ended_{false};
    DualStatus why_ = DualStatus::done;
    std::vector<LRow> lineality_;  // a basis of the lattice's part on the cut hyperplanes
    std::vector<int> coordinate_;  // the coordinate at each position
    int k_ = 0;                    // the position being cut; positions before it are cut
    int cuts_ = 0;
    std::vector<L> column_norm_;
    std::uint64_t cut_bytes_ = 0;
    std::atomic<std::uint64_t> pending_bytes_{0};
    std::atomic<std::uint64_t> peak_bytes_{0};
    Clock::time_point last_report_{};
    RankGroup* const group_;
};

template <typename T>
void DualCone<T>::report(std::uint64_t elements, std::uint64_t candidates, bool force) {
    if (!options_.progress) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!force && now - last_report_ < kProgressEvery) {
        return;
    }
    last_report_ = now;
    DualProgress p;
    p.cut = k_ + 1;
    p.cuts = cuts_;
    p.elements = elements;
    p.candidates = candidates;
    options_.progress(p);
}

template <typename T>
void DualCone<T>::swap_positions(std::vector<LRow>& rows, int a, int b) {
    if (a == b) {
        return;
    }
    for (LRow& r : rows) {
        std::swap(r[static_cast<std::size_t>(a)], r[static_cast<std::size_t>(b)]);
    }
    for (LRow& r : lineality_) {
        std::swap(r[static_cast<std::size_t>(a)], r[static_cast<std::size_t>(b)]);
    }
    std::swap(coordinate_[static_cast<std::size_t>(a)], coordinate_[static_cast<std::size_t>(b)]);
    std::swap(column_norm_[static_cast<std::size_t>(a)], column_norm_[static_cast<std::size_t>(b)]);
}

// The position (k_ or later) to cut next.
template <typename T>
int DualCone<T>::choose_position(const std::vector<LRow>& elements) {
    const int w = static_cast<int>(width_);
    if (k_ == 0 && truncation_ >= 0) {
        for (int q = 0; q < w; ++q) {
            if (coordinate_[static_cast<std::size_t>(q)] == truncation_) {
                return q;
            }
        }
    }
    // The position of the lowest coordinate not cut yet.
    auto next_given = [&] {
        int best = k_;
        for (int q = k_; q < w; ++q) {
            if (coordinate_[static_cast<std::size_t>(q)] <
                coordinate_[static_cast<std::size_t>(best)]) {
                best = q;
            }
        }
        return best;
    };
    if (options_.order == CutOrder::given) {
        return next_given();
    }
    if (options_.order == CutOrder::column_norm) {
        int best = k_;
        for (int q = k_; q < w; ++q) {
            const auto a = static_cast<std::size_t>(q);
            const auto b = static_cast<std::size_t>(best);
            if (column_norm_[a] < column_norm_[b] ||
                (column_norm_[a] == column_norm_[b] && coordinate_[a] < coordinate_[b])) {
                best = q;
            }
        }
        return best;
    }
    // The fewest pairs of a positive and a negative element. A position on which the lineality
    // space is not zero adds its generator on both sides, and the elements that its gcd
    // divides fall on the hyperplane. Where counting would cost more than a cut is likely to
    // (wide systems: a thousand unknowns, as many lineality rows), the next one as given.
    const double counting =
        static_cast<double>(w - k_) * static_cast<double>(lineality_.size() + elements.size());
    if (counting > kOrderBudget) {
        return next_given();
    }
    int best = k_;
    double best_pairs = std::numeric_limits<double>::infinity();
    for (int q = k_; q < w; ++q) {
        const auto j = static_cast<std::size_t>(q);
        L d = 0;
        for (const LRow& r : lineality_) {
            d = common_divisor(d, magnitude(r[j]));  // entries are far from the lowest value
        }
        double pos = d != 0 ? 1 : 0;
        double neg = pos;
        for (const LRow& e : elements) {
            if (d != 0 && e[j] % d == 0) {
                continue;
            }
            pos += e[j] > 0 ? 1 : 0;
            neg += e[j] < 0 ? 1 : 0;
        }
        const double pairs = pos * neg;
        if (pairs < best_pairs ||
            (pairs == best_pairs && coordinate_[j] < coordinate_[static_cast<std::size_t>(best)])) {
            best_pairs = pairs;
            best = q;
        }
    }
    return best;
}

// Turns the lineality basis into one whose rows are 0 at position k_ but one, v, which is
// returned with v[k_] > 0 and removed; false when no row is nonzero there or on overflow (with
// why_ set).
template <typename T>
bool DualCone<T>::lift(LRow& v) {
    const auto k = static_cast<std::size_t>(k_);
    std::size_t pivot = lineality_.size();
    for (std::size_t i = 0; i < lineality_.size(); ++i) {
        if (lineality_[i][k] != 0 &&
            (pivot == lineality_.size() ||
             magnitude(lineality_[i][k]) < magnitude(lineality_[pivot][k]))) {
            pivot = i;
        }
    }
    if (pivot == lineality_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lineality_.size(); ++i) {
        if (i == pivot) {
            continue;
        }
        while (lineality_[i][k] != 0) {
            const L q = lineality_[i][k] / lineality_[pivot][k];
            if (!subtract_multiple(lineality_[i], q, lineality_[pivot])) {
                end(DualStatus::overflow);
                return false;
            }
            if (lineality_[i][k] != 0) {
                std::swap(lineality_[i], lineality_[pivot]);
            }
        }
    }
    v = lineality_[pivot];
    lineality_.erase(lineality_.begin() + static_cast<std::ptrdiff_t>(pivot));
    if (v[k] < 0) {
        for (L& e : v) {
            e = -e;
        }
    }
    // Smaller entries in the rows that remain keep later lifts and sums in range (on small
    // lattices: the pass costs the square of their rank).
    for (LRow& r : lineality_) {
        if (lineality_.size() > kReducedRank) {
            break;
        }
        for (const LRow& s : lineality_) {
            if (&r == &s) {
                continue;
            }
            L rs = 0;
            L ss = 0;
            bool ok = true;
            for (std::size_t j = 0; j < width_ && ok; ++j) {
                L a = 0;
                L b = 0;
                ok = !mul_overflows(r[j], s[j], a) && !add_overflows(rs, a, rs) &&
                     !mul_overflows(s[j], s[j], b) && !add_overflows(ss, b, ss);
            }
            if (!ok || ss == 0) {
                continue;
            }
            const L q = rs / ss;
            if (q != 0) {
                LRow t = r;
                if (subtract_multiple(t, q, s)) {
                    r = t;
                }
            }
        }
    }
    return true;
}

template <typename T>
bool DualCone<T>::reducible(const Cut& c, const ReducerIndex<T>& index, int side, const T* x,
                            L degree, std::uint64_t mask, T value, Counters<T>& n) const {
    const int k = k_;
    const std::uint64_t outside = ~mask;
    typename Recent<T>::Side& recent = n.recent.side[side];
    for (std::size_t r = 0; r < recent.size; ++r) {
        ++n.visits;
        if ((recent.mask[r] & outside) != 0 || recent.value[r] > value) {
            continue;
        }
        const T* u = static_cast<const T*>(recent.row[r]);
        int j = 0;
        while (j < k && u[j] <= x[j]) {
            ++j;
        }
        if (j == k) {
            if (r > 0) {
                const std::uint64_t m = recent.mask[r];
                const L v = recent.value[r];
                recent.put_first(r, u, m, v);
            }
            ++n.by_recent;
            return true;
        }
    }
    const std::size_t count = static_cast<std::size_t>(
        std::upper_bound(index.degree.begin(), index.degree.end(), degree) - index.degree.begin());
    const std::uint64_t* masks = index.mask.data();
    const T* values = index.value.data();
    std::uint64_t compares = 0;
    // Blocks of 16 reducers: the ones whose support and value pass as bits, without a branch.
    constexpr std::size_t kScan = 16;
    for (std::size_t base = 0; base < count; base += kScan) {
        const std::size_t len = std::min(kScan, count - base);
        std::uint32_t pass = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const bool ok = (masks[base + i] & outside) == 0 && values[base + i] <= value;
            pass |= static_cast<std::uint32_t>(ok) << i;
        }
        while (pass != 0) {
            const std::size_t i = base + static_cast<std::size_t>(__builtin_ctz(pass));
            pass &= pass - 1;
            ++compares;
            const T* u = c.rows.row(index.row[i]);
            int j = 0;
            while (j < k && u[j] <= x[j]) {
                ++j;
            }
            if (j == k) {
                n.visits += i + 1;
                n.skips += i + 1 - compares;
                n.compares += compares;
                recent.size = std::min(recent.size + 1, kRecent);
                recent.put_first(recent.size - 1, u, masks[i], values[i]);
                return true;
            }
        }
    }
    n.visits += count;
    n.skips += count - compares;
    n.compares += compares;
    return false;
}

template <typename T>
bool DualCone<T>::reducible_on_side(const Cut& c, const T* x, std::uint64_t mask, signed char side,
                                    L degree, bool whole, Counters<T>& n) const {
    const T value = x[k_] < 0 ? static_cast<T>(-x[k_]) : x[k_];
    if (value < degree) {  // not on level 0, where only v and -v lie
        const L lift = side > 0 ? c.lift_positive : side < 0 ? c.lift_negative : 0;
        if (lift != 0 && value >= lift) {
            ++n.by_lift;
            return true;
        }
    }
    const L cap = whole ? degree : degree / 2;
    if (side > 0 && reducible(c, c.positive, 0, x, cap, mask, value, n)) {
        return true;
    }
    if (side < 0 && reducible(c, c.negative, 1, x, cap, mask, value, n)) {
        return true;
    }
    return reducible(c, c.neutral, 2, x, cap, mask, 0, n);
}

// Adds the chosen candidates of `batch` to the cut's elements.
template <typename T>
void DualCone<T>::accept(Cut& c, Batch<T>& batch, std::vector<std::size_t>& chosen,
                         std::size_t& new_pos, std::size_t& new_neg) {
    std::vector<L> d[3];
    std::vector<std::uint64_t> m[3];
    std::vector<T> v[3];
    std::vector<std::uint32_t> r[3];
    new_pos = 0;
    new_neg = 0;
    for (const std::size_t i : chosen) {
        const T* x = batch.rows.data() + i * width_;
        const std::size_t row = c.rows.append(x);
        const L value = x[k_] < 0 ? -static_cast<L>(x[k_]) : x[k_];
        c.level.push_back(batch.degree[i] - value);
        c.mother.push_back(batch.mother[i]);
        const int s = batch.side[i] > 0 ? 0 : batch.side[i] < 0 ? 1 : 2;
        if (s != 2 && c.level.back() > 0) {
            c.pair_level = std::min(c.pair_level, c.level.back());
        }
        d[s].push_back(batch.degree[i]);
        m[s].push_back(support_mask(x, k_));
        v[s].push_back(x[k_] < 0 ? static_cast<T>(-x[k_]) : x[k_]);
        r[s].push_back(static_cast<std::uint32_t>(row));
        const int part = truncated_cut() && x[0] != 0 ? 1 : 0;
        if (s == 0) {
            c.positive_rows[part].push_back(static_cast<std::uint32_t>(row));
            ++new_pos;
        } else if (s == 1) {
            c.negative_rows[part].push_back(static_cast<std::uint32_t>(row));
            ++new_neg;
        }
    }
    c.positive.merge(d[0], m[0], v[0], r[0]);
    c.negative.merge(d[1], m[1], v[1], r[1]);
    c.neutral.merge(d[2], m[2], v[2], r[2]);
    if (stats_ != nullptr) {
        stats_->accepted += chosen.size();
    }
}

// The sums of the positive rows from pos_from on with every negative row, and of the negative
// rows from neg_from on with the positive rows before pos_from, that are not known reducible:
// into `pending` by level. Rows apart at the truncation's position pair only where their sum
// is 0 or 1 there.
template <typename T>
void DualCone<T>::generate(Cut& c, const std::size_t (&pos_from)[2],
                           const std::size_t (&neg_from)[2], std::map<L, Batch<T>>& pending) {
    struct Task {
        const std::vector<std::uint32_t>* pos;
        const std::vector<std::uint32_t>* neg;
        std::size_t p0, p1, n0, n1;
    };
    std::vector<Task> tasks;
    const bool truncated = truncated_cut();
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            if (a + b > (truncated ? 1 : 0)) {
                continue;
            }
            const std::vector<std::uint32_t>& P = c.positive_rows[a];
            const std::vector<std::uint32_t>& N = c.negative_rows[b];
            const std::size_t np = P.size();
            const std::size_t nn = N.size();
            const std::size_t pf = pos_from[a];
            for (std::size_t p = pf; p < np; p += kNewBlock) {
                for (std::size_t q = 0; q < nn; q += kBlock) {
                    tasks.push_back(
                        {&P, &N, p, std::min(np, p + kNewBlock), q, std::min(nn, q + kBlock)});
                }
            }
            for (std::size_t q = neg_from[b]; q < nn; q += kNewBlock) {
                for (std::size_t p = 0; p < pf; p += kBlock) {
                    tasks.push_back(
                        {&P, &N, p, std::min(pf, p + kBlock), q, std::min(nn, q + kNewBlock)});
                }
            }
        }
    }
    if (group_ != nullptr) {
        // This rank's share: every size()-th block, from its rank on.
        const auto ranks = static_cast<std::size_t>(group_->size());
        std::vector<Task> mine;
        for (std::size_t t = static_cast<std::size_t>(group_->rank()); t < tasks.size();
             t += ranks) {
            mine.push_back(tasks[t]);
        }
        tasks.swap(mine);
    }
    if (tasks.empty()) {
        return;
    }
    std::vector<std::map<L, Batch<T>>> found(tasks.size());
    const int k = k_;
    std::size_t pairs = 0;
    for (const Task& task : tasks) {
        pairs += (task.p1 - task.p0) * (task.n1 - task.n0);
    }
    pool_.run(
        tasks.size(),
        [&](std::size_t t, int thread) {
            if (should_end()) {
                return;
            }
            Counters<T>& n = counters_[static_cast<std::size_t>(thread)];
            std::vector<T> sum(width_);
            const Task& task = tasks[t];
            for (std::size_t pi = task.p0; pi < task.p1; ++pi) {
                const std::uint32_t prow = (*task.pos)[pi];
                const T* p = c.rows.row(prow);
                const L pos_val = p[k];
                const L p_mother = c.mother[prow];
                for (std::size_t ni = task.n0; ni < task.n1; ++ni) {
                    // The first loop pairs new positive rows with all negative ones; the second
                    // new negative rows with the older positive ones only.
                    const std::uint32_t nrow = (*task.neg)[ni];
                    const T* x = c.rows.row(nrow);
                    ++n.pairs;
                    const L neg_val = -static_cast<L>(x[k]);
                    const L n_mother = c.mother[nrow];
                    const L diff = pos_val - neg_val;
                    // A sum is reducible when a parent came from an element that, with the other
                    // parent, forms a sum on the same side (Normaliz's test on the mothers).
                    if ((diff > 0 && n_mother != 0 &&
                         (n_mother <= pos_val ||
                          (p_mother >= n_mother && p_mother - n_mother <= diff))) ||
                        (diff < 0 && p_mother != 0 &&
                         (p_mother <= neg_val ||
                          (n_mother >= p_mother && n_mother - p_mother <= -diff))) ||
                        (diff == 0 && p_mother != 0 && n_mother == p_mother)) {
                        ++n.pruned;
                        continue;
                    }
                    L level = 0;
                    if (add_overflows(c.level[prow], c.level[nrow], level)) {
                        end(DualStatus::overflow);
                        return;
                    }
                    if (level == 0 && diff == 0) {
                        continue;  // zero on every cut: 0 modulo the lineality space
                    }
                    // Entries below 2^30 (2^62) add up without overflow in T.
                    T* const out = sum.data();
                    const int upto = k + 1;
                    for (int j = 0; j < upto; ++j) {
                        out[j] = static_cast<T>(p[j] + x[j]);
                    }
                    bool ok = true;
                    std::uint64_t mask = 0;
                    for (int j = 0; j < upto; ++j) {
                        ok &= fits_entry(out[j]);
                    }
                    for (int j = 0; j < k; ++j) {
                        mask |= static_cast<std::uint64_t>(out[j] != 0)
                                << (static_cast<unsigned>(j) & 63U);
                    }
                    L degree = 0;
                    if (!ok || add_overflows(level, diff < 0 ? -diff : diff, degree)) {
                        end(DualStatus::overflow);
                        return;
                    }
                    ++n.formed;
                    const signed char side = diff > 0 ? 1 : diff < 0 ? -1 : 0;
                    if (reducible_on_side(c, sum.data(), mask, side, degree, false, n)) {
                        ++n.reducible;
                        continue;
                    }
                    for (std::size_t j = static_cast<std::size_t>(k) + 1; j < width_; ++j) {
                        out[j] = static_cast<T>(p[j] + x[j]);
                    }
                    for (std::size_t j = static_cast<std::size_t>(k) + 1; j < width_; ++j) {
                        ok &= fits_entry(out[j]);
                    }
                    if (!ok) {
                        end(DualStatus::overflow);
                        return;
                    }
                    const L mother = side > 0 ? pos_val : side < 0 ? neg_val : 0;
                    Batch<T>& b = found[t][level];
                    b.append(sum.data(), width_, side, degree, mother);
                    note_bytes(width_ * sizeof(T) + 2 * sizeof(L) + 1);
                }
            }
        },
        pairs < kSharedWork);
    for (auto& f : found) {
        for (auto& [level, batch] : f) {
            pending[level].append_from(batch, width_);
        }
    }
}

template <typename T>
std::vector<std::size_t> DualCone<T>::irreducible(const Cut& c, const Batch<T>& batch, L low,
                                                  bool whole) {
    const auto k = static_cast<std::size_t>(k_);
    std::vector<std::size_t> order(batch.size());
    std::iota(order.begin(), order.end(), 0);
    const std::size_t key = k + 1;
    auto row_of = [&](std::size_t i) { return batch.rows.data() + i * width_; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const T* x = row_of(a);
        const T* y = row_of(b);
        for (std::size_t j = 0; j < width_; ++j) {
            if (x[j] != y[j]) {
                return x[j] < y[j];
            }
        }
        return a < b;
    });
    std::vector<std::size_t> distinct;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && std::equal(row_of(order[i]), row_of(order[i]) + key, row_of(order[i - 1]))) {
            continue;
        }
        distinct.push_back(order[i]);
    }
    std::vector<char> keep(distinct.size(), 0);
    const std::size_t per_block =
        std::clamp<std::size_t>(distinct.size() / (4 * static_cast<std::size_t>(pool_.size())),
                                kSmallestTestBlock, kTestBlock);
    const std::size_t blocks = (distinct.size() + per_block - 1) / per_block;
    const bool alone = distinct.size() * c.level.size() < kSharedWork;
    pool_.run(
        blocks,
        [&](std::size_t blk, int thread) {
            if (should_end()) {
                return;
            }
            Counters<T>& n = counters_[static_cast<std::size_t>(thread)];
            const std::size_t end_at = std::min(distinct.size(), (blk + 1) * per_block);
            for (std::size_t i = blk * per_block; i < end_at; ++i) {
                const std::size_t b = distinct[i];
                const T value = row_of(b)[k] < 0 ? static_cast<T>(-row_of(b)[k]) : row_of(b)[k];
                const bool whole_here = whole || batch.degree[b] - value > low;
                keep[i] = reducible_on_side(c, row_of(b), support_mask(row_of(b), k_),
                                            batch.side[b], batch.degree[b], whole_here, n)
                              ? 0
                              : 1;
            }
        },
        alone);
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (keep[i] != 0) {
            chosen.push_back(distinct[i]);
        }
    }
    return chosen;
}

template <typename T>
std::vector<Bytes> DualCone<T>::gather(const Bytes& mine) {
    const Clock::time_point started = Clock::now();
    std::vector<Bytes> all;
    group_->all_gather(mine, all);
    if (stats_ != nullptr) {
        stats_->sent_bytes += mine.size() * static_cast<std::size_t>(group_->size() - 1);
        stats_->group_seconds += std::chrono::duration<double>(Clock::now() - started).count();
    }
    return all;
}

template <typename T>
std::vector<Bytes> DualCone<T>::exchange(const std::vector<Bytes>& to_each) {
    const Clock::time_point started = Clock::now();
    std::vector<Bytes> from_each;
    group_->exchange(to_each, from_each);
    if (stats_ != nullptr) {
        for (std::size_t r = 0; r < to_each.size(); ++r) {
            if (static_cast<int>(r) != group_->rank()) {
                stats_->sent_bytes += to_each[r].size();
            }
        }
        stats_->group_seconds += std::chrono::duration<double>(Clock::now() - started).count();
    }
    return from_each;
}

template <typename T>
bool DualCone<T>::agree(bool mine) {
    Bytes status;
    ByteWriter(status).put<std::int32_t>(mine ? -1 : static_cast<std::int32_t>(why_));
    for (const Bytes& b : gather(status)) {
        const auto why = ByteReader(b).get<std::int32_t>();
        if (why >= 0) {
            ended_.store(true);
            why_ = static_cast<DualStatus>(why);
            return false;
        }
    }
    return true;
}

template <typename T>
int DualCone<T>::group_round(Cut& c, std::map<L, Batch<T>>& pending, L& last_level,
                             std::size_t& new_pos, std::size_t& new_neg) {
    constexpr L kNone = greatest<L>();
    // The lowest level with candidates on any rank.
    Bytes lowest;
    ByteWriter(lowest).put<L>(pending.empty() ? kNone : pending.begin()->first);
    L low = kNone;
    for (const Bytes& b : gather(lowest)) {
        low = std::min(low, ByteReader(b).get<L>());
    }
    if (low == kNone) {
        return 0;
    }
    if (stats_ != nullptr) {
        ++stats_->rounds;
    }
    // The levels joined to it, as the ranks' counts together decide (see cut()).
    Bytes counts;
    {
        ByteWriter w(counts);
        std::size_t listed = 0;
        for (auto it = pending.begin(); it != pending.end() && listed < kJoinBelow; ++it) {
            if (it->first > 2 * low - 1 || it->first - low >= c.pair_level) {
                break;
            }
            w.put<L>(it->first);
            w.put<std::uint64_t>(it->second.size());
            ++listed;
        }
    }
    std::map<L, std::uint64_t> total;
    for (const Bytes& b : gather(counts)) {
        ByteReader r(b);
        while (!r.at_end()) {
            const auto level = r.get<L>();
            total[level] += r.get<std::uint64_t>();
        }
    }
    std::uint64_t size = total[low];
    L high = low;
    for (auto it = total.upper_bound(low); it != total.end() && size < kJoinBelow; ++it) {
        high = it->first;
        size += it->second;
    }
    const bool whole = low <= last_level;
    last_level = std::max(last_level, high);
    // This rank's candidates there, each to the rank that its entries up to the cut name.
    const auto ranks = static_cast<std::size_t>(group_->size());
    const std::size_t key = static_cast<std::size_t>(k_) + 1;
    std::vector<Bytes> to_each(ranks);
    std::vector<Batch<T>> parts(ranks);
    while (!pending.empty() && pending.begin()->first <= high) {
        Batch<T>& b = pending.begin()->second;
        pending_bytes_.fetch_sub(b.bytes(width_));
        for (std::size_t i = 0; i < b.size(); ++i) {
            const T* x = b.rows.data() + i * width_;
            std::uint64_t h = 1469598103934665603ULL;
            for (std::size_t j = 0; j < key; ++j) {
                h = (h ^ static_cast<std::uint64_t>(static_cast<L>(x[j]))) * 1099511628211ULL;
            }
            parts[(h >> 17) % ranks].append(x, width_, b.side[i], b.degree[i], b.mother[i]);
        }
        pending.erase(pending.begin());
    }
    auto put_batch = [this](const Batch<T>& b, const std::vector<std::size_t>& which, Bytes& out) {
        ByteWriter w(out);
        w.put<std::uint64_t>(which.size());
        for (const std::size_t i : which) {
            w.put_array(b.rows.data() + i * width_, width_);
            w.put<L>(b.degree[i]);
            w.put<L>(b.mother[i]);
            w.put<signed char>(b.side[i]);
        }
    };
    auto get_batch = [this](const Bytes& in, Batch<T>& b) {
        ByteReader r(in);
        const auto n = r.get<std::uint64_t>();
        std::vector<T> row(width_);
        for (std::uint64_t i = 0; i < n; ++i) {
            r.get_array(row.data(), width_);
            const auto degree = r.get<L>();
            const auto mother = r.get<L>();
            const auto side = r.get<signed char>();
            b.append(row.data(), width_, side, degree, mother);
        }
    };
    for (std::size_t r = 0; r < ranks; ++r) {
        std::vector<std::size_t> all(parts[r].size());
        std::iota(all.begin(), all.end(), 0);
        put_batch(parts[r], all, to_each[r]);
        parts[r] = Batch<T>{};
    }
    const std::vector<Bytes> from_each = exchange(to_each);
    to_each.clear();
    Batch<T> owned;
    for (const Bytes& b : from_each) {
        get_batch(b, owned);
    }
    report(c.rows.size(), owned.size(), false);
    const std::vector<std::size_t> chosen = irreducible(c, owned, low, whole);
    if (stats_ != nullptr) {
        stats_->round_tested.push_back(owned.size());
    }
    if (!agree(!ended_.load())) {
        return -1;
    }
    // Every rank's new elements, accepted by all in the order of their rows.
    Bytes mine;
    put_batch(owned, chosen, mine);
    Batch<T> found;
    for (const Bytes& b : gather(mine)) {
        get_batch(b, found);
    }
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    const T* rows = found.rows.data();
    const std::size_t width = width_;
    std::sort(order.begin(), order.end(), [rows, width](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(rows + a * width, rows + (a + 1) * width,
                                            rows + b * width, rows + (b + 1) * width);
    });
    accept(c, found, order, new_pos, new_neg);
    cut_bytes_ = c.rows.bytes() + c.level.size() * 2 * sizeof(L);
    note_bytes(0);
    return 1;
}

// Cuts the elements (a Hilbert basis of the part of the lattice on the cut side of every
// position before k_, modulo the lineality space) with x_k >= 0.
template <typename T>
bool DualCone<T>::cut(std::vector<LRow>& elements) {
    const auto k = static_cast<std::size_t>(k_);
    for (Counters<T>& n : counters_) {
        n.recent = Recent<T>{};
    }
    Cut c(width_);
    Batch<T> start;
    std::vector<T> narrow(width_);
    auto add_start = [&](const LRow& x, L mother) {
        for (std::size_t j = 0; j < width_; ++j) {
            if (!fits(x[j])) {
                end(DualStatus::overflow);
                return false;
            }
            narrow[j] = static_cast<T>(x[j]);
        }
        L level = 0;
        for (std::size_t j = 0; j < k; ++j) {
            if (add_overflows(level, x[j], level)) {
                end(DualStatus::overflow);
                return false;
            }
        }
        L degree = 0;
        if (add_overflows(level, x[k] < 0 ? -x[k] : x[k], degree)) {
            end(DualStatus::overflow);
            return false;
        }
        start.append(narrow.data(), width_, x[k] > 0 ? 1 : x[k] < 0 ? -1 : 0, degree, mother);
        return true;
    };
    LRow v;
    const bool lifting = lift(v);
    if (ended_.load()) {
        return false;
    }
    if (lifting) {
        // The old elements modulo v have |x_k| < v_k, so that none is reducible by v or -v.
        const L d = v[k];
        const std::vector<std::size_t> support = support_of(v);
        for (LRow& x : elements) {
            const L q = x[k] / d;
            if (q != 0 && !subtract_multiple(x, q, v, support)) {
                end(DualStatus::overflow);
                return false;
            }
        }
        // At the truncation's cut, v lies on level v_k: kept only on level 1.
        if (!(truncation_ >= 0 && k_ == 0 && d > 1)) {
            if (!add_start(v, 0)) {
                return false;
            }
            c.lift_positive = d;
        }
        c.lift_negative = d;
        LRow minus = v;
        for (L& e : minus) {
            e = -e;
        }
        if (!add_start(minus, 0)) {
            return false;
        }
    }
    for (const LRow& x : elements) {
        if (!add_start(x, 0)) {
            return false;
        }
    }
    elements.clear();
    elements.shrink_to_fit();
    // The old elements and v, -v are irreducible on their sides.
    std::vector<std::size_t> all(start.size());
    std::iota(all.begin(), all.end(), 0);
    std::size_t new_pos = 0;
    std::size_t new_neg = 0;
    std::size_t pos_from[2] = {0, 0};
    std::size_t neg_from[2] = {0, 0};
    accept(c, start, all, new_pos, new_neg);
    cut_bytes_ = c.rows.bytes();
    std::map<L, Batch<T>> pending;
    std::uint64_t waiting = 0;
    L last_level = -1;
    for (;;) {
        generate(c, pos_from, neg_from, pending);
        if (group_ != nullptr && !agree(!ended_.load())) {
            return false;
        }
        if (ended_.load()) {
            return false;
        }
        for (int a = 0; a < 2; ++a) {
            pos_from[a] = c.positive_rows[a].size();
            neg_from[a] = c.negative_rows[a].size();
        }
        if (group_ != nullptr) {
            const int round = group_round(c, pending, last_level, new_pos, new_neg);
            if (round < 0) {
                return false;
            }
            if (round == 0) {
                break;
            }
            continue;
        }
        if (pending.empty()) {
            break;
        }
        // The lowest level's candidates: every element below it is known, and a candidate
        // there is reducible only by one below it, by v or -v, or by an equal one.
        if (stats_ != nullptr) {
            ++stats_->rounds;
        }
        // The lowest level's candidates, and while they are few the next levels' up to
        // 2 lowest - 1 that no sum of this round's new elements can reach: a candidate there
        // is reducible, if at all, by an element of at most half its level, known already, or
        // by v or -v (looked at over every degree for those above the lowest).
        auto lowest = pending.begin();
        const L low = lowest->first;
        const bool whole = low <= last_level;
        Batch<T> batch = std::move(lowest->second);
        pending.erase(lowest);
        pending_bytes_.fetch_sub(batch.bytes(width_));
        L high = low;
        while (batch.size() < kJoinBelow && !pending.empty() &&
               pending.begin()->first <= 2 * low - 1 &&
               pending.begin()->first - low < c.pair_level) {
            high = pending.begin()->first;
            pending_bytes_.fetch_sub(pending.begin()->second.bytes(width_));
            batch.append_from(pending.begin()->second, width_);
            pending.erase(pending.begin());
        }
        last_level = std::max(last_level, high);
        waiting = 0;
        for (const auto& [level, b] : pending) {
            waiting += b.size();
        }
        report(c.rows.size(), waiting + batch.size(), false);
        if (should_end()) {
            return false;
        }
        std::vector<std::size_t> chosen = irreducible(c, batch, low, whole);
        if (ended_.load()) {
            return false;
        }
        accept(c, batch, chosen, new_pos, new_neg);
        cut_bytes_ = c.rows.bytes() + c.level.size() * 2 * sizeof(L);
        note_bytes(0);
        if (ended_.load()) {
            return false;
        }
    }
    // The elements on the positive side and on the hyperplane are the new Hilbert basis.
    for (std::size_t i = 0; i < c.positive.size(); ++i) {
        const T* x = c.rows.row(c.positive.row[i]);
        elements.emplace_back(x, x + width_);
    }
    for (std::size_t i = 0; i < c.neutral.size(); ++i) {
        const T* x = c.rows.row(c.neutral.row[i]);
        elements.emplace_back(x, x + width_);
    }
    report(elements.size(), 0, true);
    return true;
}

template <typename T>
DualStatus DualCone<T>::run(const std::vector<LRow>& basis, std::vector<LRow>& out) {
    lineality_ = basis;
    coordinate_.resize(width_);
    std::iota(coordinate_.begin(), coordinate_.end(), 0);
    column_norm_.assign(width_, 0);
    for (const LRow& r : basis) {
        for (std::size_t j = 0; j < width_; ++j) {
            // Saturated: the norm only orders the cuts.
            if (add_overflows(column_norm_[j], magnitude(r[j]), column_norm_[j])) {
                column_norm_[j] = greatest<L>();
            }
        }
    }
    cuts_ = static_cast<int>(width_);
    std::vector<LRow> elements;
    k_ = 0;
    const bool narrow = sizeof(T) == 4;
    // States hold 64-bit rows: a computation on 128-bit ones neither resumes nor saves one.
    constexpr bool kStates = std::is_same<L, std::int64_t>::value;
    if constexpr (kStates) {
        if (options_.resume != nullptr && options_.resume->narrow == narrow) {
            const DualState& r = *options_.resume;
            k_ = r.cuts;
            elements = r.elements;
            lineality_ = r.lineality;
            coordinate_ = r.coordinate;
            column_norm_ = r.column_norm;
        }
    }
    // The state lent to on_cut and taken back.
    auto saved = [&] {
        if constexpr (!kStates) {
            return group_ == nullptr || agree(true);
        } else {
            if (!options_.on_cut) {
                return group_ == nullptr || agree(true);
            }
            DualState state;
            state.cuts = k_;
            state.narrow = narrow;
            state.elements = std::move(elements);
            state.lineality = std::move(lineality_);
            state.coordinate = std::move(coordinate_);
            state.column_norm = std::move(column_norm_);
            bool go_on = options_.on_cut(state);
            elements = std::move(state.elements);
            lineality_ = std::move(state.lineality);
            coordinate_ = std::move(state.coordinate);
            column_norm_ = std::move(state.column_norm);
            if (group_ != nullptr) {
                if (!go_on) {
                    why_ = DualStatus::stopped;
                }
                go_on = agree(go_on);
            }
            return go_on;
        }
    };
    if (!saved()) {
        return DualStatus::stopped;
    }
    for (; k_ < cuts_; ++k_) {
        const Clock::time_point started = Clock::now();
        const std::uint64_t sent_before = stats_ != nullptr ? stats_->sent_bytes : 0;
        const std::uint64_t rounds_before = stats_ != nullptr ? stats_->rounds : 0;
        const int q = choose_position(elements);
        swap_positions(elements, k_, q);
        if (!cut(elements)) {
            return why_;
        }
        if (stats_ != nullptr) {
            stats_->cut_seconds.push_back(
                std::chrono::duration<double>(Clock::now() - started).count());
            stats_->cut_elements.push_back(elements.size());
            stats_->cut_sent_bytes.push_back(stats_->sent_bytes - sent_before);
            stats_->cut_rounds.push_back(stats_->rounds - rounds_before);
        }
        ++k_;
        const bool go_on = saved();
        --k_;
        if (!go_on) {
            return DualStatus::stopped;
        }
    }
    assert(lineality_.empty());
    out.clear();
    for (const LRow& x : elements) {
        LRow y(width_);
        for (std::size_t j = 0; j < width_; ++j) {
            y[static_cast<std::size_t>(coordinate_[j])] = x[j];
        }
        out.push_back(std::move(y));
    }
    if (stats_ != nullptr) {
        for (const Counters<T>& n : counters_) {
            stats_->pairs += n.pairs;
            stats_->pruned += n.pruned;
            stats_->formed += n.formed;
            stats_->reducer_visits += n.visits;
            stats_->degree_skips += n.skips;
            stats_->full_compares += n.compares;
            stats_->reducible += n.reducible;
            stats_->by_recent += n.by_recent;
            stats_->by_lift += n.by_lift;
        }
        stats_->peak_bytes = std::max(stats_->peak_bytes, peak_bytes_.load());
        stats_->narrow = sizeof(T) == 4;
    }
    return DualStatus::done;
}

// Bases with entries below this start on 32-bit entries.
constexpr std::int64_t kNarrowStart = std::int64_t{1} << 22;

// True when every entry of the basis is small enough for 32-bit entries to start with.
bool narrow_basis(const std::vector<Row>& basis) {
    for (const Row& r : basis) {
        for (const std::int64_t e : r) {
            if (e <= -kNarrowStart || e >= kNarrowStart) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

// One call of this process at a time leads the group.
std::mutex leading;

enum class JobKind : std::uint8_t { end, cuts };

void put_state(ByteWriter& w, const DualState& state) {
    w.put<std::int32_t>(state.cuts);
    w.put<std::uint8_t>(state.narrow ? 1 : 0);
    w.put_rows(state.elements);
    w.put_rows(state.lineality);
    w.put<std::uint64_t>(state.coordinate.size());
    w.put_array(state.coordinate.data(), state.coordinate.size());
    w.put<std::uint64_t>(state.column_norm.size());
    w.put_array(state.column_norm.data(), state.column_norm.size());
}

DualState get_state(ByteReader& r) {
    DualState state;
    state.cuts = r.get<std::int32_t>();
    state.narrow = r.get<std::uint8_t>() != 0;
    state.elements = r.get_rows();
    state.lineality = r.get_rows();
    state.coordinate.resize(r.get<std::uint64_t>());
    r.get_array(state.coordinate.data(), state.coordinate.size());
    state.column_norm.resize(r.get<std::uint64_t>());
    r.get_array(state.column_norm.data(), state.column_norm.size());
    return state;
}

DualStatus dual_alone(const std::vector<Row>& basis, std::size_t width, int truncation,
                      const DualOptions& options, std::vector<Row>& out, DualStats* stats);

}  // namespace

DualStatus dual_hilbert_basis(const std::vector<Row>& basis, std::size_t width, int truncation,
                              const DualOptions& options, std::vector<Row>& out, DualStats* stats) {
    RankGroup* const group = options.ranks;
    if (group == nullptr || group->size() < 2 || group->rank() != 0) {
        return dual_alone(basis, width, truncation, options, out, stats);
    }
    const std::unique_lock<std::mutex> lead(leading, std::try_to_lock);
    DualOptions own = options;
    if (!lead.owns_lock()) {
        own.ranks = nullptr;
        return dual_alone(basis, width, truncation, own, out, stats);
    }
    Bytes job;
    ByteWriter w(job);
    w.put<JobKind>(JobKind::cuts);
    w.put<std::uint64_t>(width);
    w.put<std::int32_t>(truncation);
    w.put<CutOrder>(options.order);
    w.put<double>(options.memory_bytes);
    w.put_rows(basis);
    w.put<std::uint8_t>(options.resume != nullptr ? 1 : 0);
    if (options.resume != nullptr) {
        put_state(w, *options.resume);
    }
    group->broadcast(job);
    return dual_alone(basis, width, truncation, options, out, stats);
}

void serve_dual_jobs(RankGroup& group, int threads, DualStats* stats,
                     const std::atomic<bool>* interrupt) {
    for (;;) {
        Bytes job;
        group.broadcast(job);
        ByteReader r(job);
        if (r.get<JobKind>() != JobKind::cuts) {
            return;
        }
        const auto width = static_cast<std::size_t>(r.get<std::uint64_t>());
        const auto truncation = r.get<std::int32_t>();
        DualOptions options;
        options.threads = std::max(1, threads);
        options.order = r.get<CutOrder>();
        options.memory_bytes = r.get<double>();
        options.ranks = &group;
        options.interrupt = interrupt;
        const std::vector<Row> basis = r.get_rows();
        DualState resume;
        if (r.get<std::uint8_t>() != 0) {
            resume = get_state(r);
            options.resume = &resume;
        }
        std::vector<Row> out;
        if (stats != nullptr) {
            *stats = DualStats{};
        }
        dual_alone(basis, width, truncation, options, out, stats);
    }
}

void end_dual_jobs(RankGroup& group) {
    Bytes job;
    ByteWriter(job).put<JobKind>(JobKind::end);
    group.broadcast(job);
}

namespace {

DualStatus dual_alone(const std::vector<Row>& basis, std::size_t width, int truncation,
                      const DualOptions& options, std::vector<Row>& out, DualStats* stats) {
    out.clear();
    if (width == 0) {
        return DualStatus::done;
    }
    const bool wide_state = options.resume != nullptr && !options.resume->narrow;
    if (narrow_basis(basis) && !wide_state) {
        DualStats narrow_stats;
        DualCone<std::int32_t> narrow(width, truncation, options,
                                      stats != nullptr ? &narrow_stats : nullptr);
        const DualStatus status = narrow.run(basis, out);
        if (status != DualStatus::overflow) {
            if (stats != nullptr) {
                *stats = narrow_stats;
            }
            return status;
        }
    }
    // A narrow state is of no use on 64-bit entries.
    DualOptions wide_options = options;
    if (!wide_state) {
        wide_options.resume = nullptr;
    }
    DualCone<std::int64_t> wide(width, truncation, wide_options, stats);
    return wide.run(basis, out);
}

}  // namespace

namespace {

template <typename I>
bool kernel_of(const std::vector<Row>& M, std::size_t n, std::vector<std::vector<I>>& basis) {
    // Column operations on [M; I]: each row of M in turn is brought to one nonzero entry by
    // unimodular operations on the columns not yet pivots; the columns of I below the columns
    // that end at zero in every row of M span the kernel.
    std::vector<std::vector<I>> columns(n, std::vector<I>(M.size() + n, 0));
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < M.size(); ++i) {
            columns[j][i] = M[i][j];
        }
        columns[j][M.size() + j] = 1;
    }
    std::size_t pivots = 0;
    for (std::size_t i = 0; i < M.size() && pivots < n; ++i) {
        for (;;) {
            std::size_t best = n;
            for (std::size_t j = pivots; j < n; ++j) {
                if (columns[j][i] != 0 &&
                    (best == n || magnitude(columns[j][i]) < magnitude(columns[best][i]))) {
                    best = j;
                }
            }
            if (best == n) {
                break;
            }
            std::swap(columns[pivots], columns[best]);
            bool reduced = true;
            for (std::size_t j = pivots + 1; j < n; ++j) {
                if (columns[j][i] != 0) {
                    const I q = columns[j][i] / columns[pivots][i];
                    if (!subtract_multiple(columns[j], q, columns[pivots])) {
                        return false;
                    }
                    reduced = reduced && columns[j][i] == 0;
                }
            }
            if (reduced) {
                ++pivots;
                break;
            }
        }
    }
    basis.clear();
    for (std::size_t j = pivots; j < n; ++j) {
        basis.emplace_back(columns[j].begin() + static_cast<std::ptrdiff_t>(M.size()),
                           columns[j].end());
    }
    return true;
}

// The squared length of a row, roughly.
template <typename I>
long double length2(const std::vector<I>& r) {
    long double sum = 0;
    for (const I e : r) {
        sum += static_cast<long double>(e) * static_cast<long double>(e);
    }
    return sum;
}

// Each row less the nearest multiple of another while that shortens it. The multiple is
// estimated in floating point; the subtraction is exact, so the rows span the same lattice.
template <typename I>
void reduce_pairwise(std::vector<std::vector<I>>& rows) {
    constexpr int kPasses = 200;
    for (int pass = 0; pass < kPasses; ++pass) {
        bool changed = false;
        for (std::size_t a = 0; a < rows.size(); ++a) {
            for (std::size_t c = 0; c < rows.size(); ++c) {
                const long double cc = length2(rows[c]);
                if (a == c || cc == 0) {
                    continue;
                }
                long double ac = 0;
                for (std::size_t j = 0; j < rows[a].size(); ++j) {
                    ac +=
                        static_cast<long double>(rows[a][j]) * static_cast<long double>(rows[c][j]);
                }
                const long double q = std::nearbyint(ac / cc);
                if (q == 0 || !(std::fabs(q) < 1e30L)) {
                    continue;
                }
                std::vector<I> t = rows[a];
                if (subtract_multiple(t, static_cast<I>(q), rows[c]) &&
                    length2(t) < length2(rows[a])) {
                    rows[a] = std::move(t);
                    changed = true;
                }
            }
        }
        if (!changed) {
            return;
        }
    }
}

}  // namespace

bool integer_kernel(const std::vector<Row>& M, std::size_t n, std::vector<Row>& basis) {
    return kernel_of(M, n, basis);
}

bool integer_kernel_wide(const std::vector<Row>& M, std::size_t n, std::vector<WideRow>& basis) {
    if (!kernel_of(M, n, basis)) {
        return false;
    }
    // The cuts of the dual algorithm run far faster from the Hermite form than from short dense
    // rows on some lattices (a 3-unknown kernel with 80-bit elements: 8 s against 107).
    std::vector<WideRow> echelon = basis;
    if (hermite_form(echelon, n, HermiteResidues::centered) && echelon.size() == basis.size()) {
        basis = std::move(echelon);
    } else {
        reduce_pairwise(basis);
    }
    return true;
}

DualStatus dual_hilbert_basis_wide(const std::vector<WideRow>& basis, std::size_t width,
                                   int truncation, const DualOptions& options,
                                   std::vector<WideRow>& out, DualStats* stats) {
    out.clear();
    if (width == 0) {
        return DualStatus::done;
    }
    DualOptions alone = options;
    alone.ranks = nullptr;
    alone.resume = nullptr;
    alone.on_cut = nullptr;
    DualCone<Int128> wide(width, truncation, alone, stats);
    return wide.run(basis, out);
}

}  // namespace hilbert
