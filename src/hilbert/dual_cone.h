#ifndef BRENVIK_DUAL_CONE_H
#define BRENVIK_DUAL_CONE_H

// The Hilbert basis of a lattice's nonnegative part by the dual algorithm: one half-space
// x_i >= 0 at a time, sums of positive and negative elements in increasing degree.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace hilbert {

using Row = std::vector<std::int64_t>;
__extension__ typedef __int128 Int128;
using WideRow = std::vector<Int128>;
class RankGroup;

// The order in which the coordinates are cut: as given, by the L1 norm of their column in the
// lattice basis (smallest first, fixed before the first cut), or at each cut the coordinate
// whose positive and negative elements form the fewest pairs.
enum class CutOrder { given, column_norm, fewest_pairs };

// What the progress callback sees, from the thread that runs the cuts.
struct DualProgress {
    int cut = 0;  // 1 ... cuts
    int cuts = 0;
    std::uint64_t elements = 0;    // accepted in this cut so far
    std::uint64_t candidates = 0;  // waiting in this cut
};

// The computation's state between two cuts: after `cuts` of them, on 32-bit entries (`narrow`)
// or 64-bit ones. The elements cut so far, the lineality basis still to lift, and per position
// its coordinate and the L1 norm of its column.
struct DualState {
    int cuts = 0;
    bool narrow = false;
    std::vector<Row> elements;
    std::vector<Row> lineality;
    std::vector<int> coordinate;
    std::vector<std::int64_t> column_norm;
};

struct DualOptions {
    int threads = 1;
    // Polled between blocks of work; once true the computation ends as `stopped`.
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* also_stop = nullptr;
    const std::atomic<bool>* interrupt = nullptr;
    // Ends the computation as `stopped` once reached; the default never.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // The bytes the elements and candidates may take; 0: no ceiling.
    double memory_bytes = 0;
    CutOrder order = CutOrder::fewest_pairs;
    // Called at most every few milliseconds while the cuts run; may be empty.
    std::function<void(const DualProgress&)> progress;
    // Called before the first cut and after each completed one, from the thread that runs the
    // cuts; false ends the computation as `stopped`. May be empty.
    std::function<bool(const DualState&)> on_cut;
    // A state that on_cut saw, of the same basis, truncation and order, to go on from; null:
    // from the start. A narrow state that then overflows starts again from the basis.
    const DualState* resume = nullptr;
    // The ranks that share the computation (rank_group.h); null or one rank: this process
    // alone. On rank 0 the call is the group's job; while one call of this process uses the
    // group, another runs alone.
    RankGroup* ranks = nullptr;
};

// Counters of one computation, for the benchmark.
struct DualStats {
    std::uint64_t pairs = 0;           // positive-negative pairs looked at
    std::uint64_t pruned = 0;          // of them, known reducible from their parents
    std::uint64_t formed = 0;          // sums formed and tested
    std::uint64_t reducer_visits = 0;  // reducers looked at, in all tests
    std::uint64_t degree_skips = 0;    // of them, passed over on degree, support or the cut's value
    std::uint64_t full_compares = 0;   // compared entry by entry
    std::uint64_t reducible = 0;       // sums found reducible
    std::uint64_t by_recent = 0;       // of them, by a reducer that had just succeeded
    std::uint64_t by_lift = 0;         // of them, by v or -v (on their value at the cut)
    std::uint64_t accepted = 0;        // elements found irreducible, in all cuts
    std::uint64_t rounds = 0;          // levels' candidates tested, in all cuts
    std::uint64_t peak_bytes = 0;      // the most that elements and candidates took at once
    std::vector<double> cut_seconds;   // per cut, in the order of the cuts
    std::vector<std::uint64_t> cut_elements;
    bool narrow = false;  // computed in 32-bit entries
    // With ranks: the bytes this rank sent to the others, the time it spent in the group's
    // calls (waiting for the slowest rank, mostly) and per round the candidates it tested.
    std::uint64_t sent_bytes = 0;
    double group_seconds = 0;
    std::vector<std::uint64_t> round_tested;
    std::vector<std::uint64_t> cut_sent_bytes;  // per cut, as cut_seconds
    std::vector<std::uint64_t> cut_rounds;
};

enum class DualStatus { done, stopped, overflow, out_of_memory };

// The Hilbert basis of {x in L : x >= 0}, L the lattice spanned by the rows of `basis` (each of
// `width` entries; linearly independent). With `truncation` >= 0, only the elements whose entry
// there is 0 or 1 are computed: the Hilbert basis of the part at 0 and the minimal elements at
// 1 (L's elements at 1 over that part). On `done` fills `out` with the elements, in no
// particular order; the same set on any number of threads. `overflow` when an entry or a sum of
// entries leaves 64 bits.
DualStatus dual_hilbert_basis(const std::vector<Row>& basis, std::size_t width, int truncation,
                              const DualOptions& options, std::vector<Row>& out,
                              DualStats* stats = nullptr);

// The same on 128-bit entries, for lattices whose elements or sums leave 64 bits (about a
// quarter as fast as on 64-bit ones): this process alone, from the start, with no states
// (options.on_cut, resume and ranks are not used). `overflow` when an entry or a sum of
// entries leaves 126 bits.
DualStatus dual_hilbert_basis_wide(const std::vector<WideRow>& basis, std::size_t width,
                                   int truncation, const DualOptions& options,
                                   std::vector<WideRow>& out, DualStats* stats = nullptr);

// A basis of the integer kernel {x in Z^n : M x = 0} of the rows of M (each of n entries); false
// when an entry leaves 64 bits on the way.
bool integer_kernel(const std::vector<Row>& M, std::size_t n, std::vector<Row>& basis);

// The same on 128-bit entries, its rows then in Hermite normal form (echelon, the entries above
// each leading one within half of it), or where that leaves 126 bits reduced pairwise (each by
// the nearest multiple of another while that shortens it): the dual algorithm's cuts stay in
// range and run faster from either. False when an entry leaves 126 bits on the way.
bool integer_kernel_wide(const std::vector<Row>& M, std::size_t n, std::vector<WideRow>& basis);

}  // namespace hilbert

#endif
