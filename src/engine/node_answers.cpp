#include "engine/node_answers.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brenvik.h"
#include "datman.h"
#include "engine/low_rank_fibre.h"
#include "numeric/checked_arithmetic.h"
#include "structure/structure_answers.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// The lines of a polygon looked at before the structure is split, where the fixed values add
// up to more than kSmallValues.
constexpr long kFirstLowRankLines = 64;
constexpr long kSmallValues = 64;

// What fibre_node_answers keeps: the matrix and the structure in degree order.
struct StructureNodes {
    VectorArray A;
    VectorArray H;
    VectorArray M;
    bool has_minimal = false;
    SupportRows supports;

    // Per column j, the rows with entry j nonzero, as bits: row r at word j * words + r / 64;
    // and the rows whose entry j exceeds each of its smallest distinct positive values.
    struct ColumnRows {
        std::size_t words = 0;
        std::vector<std::uint64_t> bits;
        // levels[j]: entry j's distinct positive values, ascending, at most kLevels of them;
        // above[j][l]: the rows whose entry j exceeds levels[j][l], `words` words.
        std::vector<std::vector<IntegerType>> levels;
        std::vector<std::vector<std::uint64_t>> above;
        // capped[j]: column j has more distinct positive values than levels[j] holds.
        std::vector<char> capped;
    };
    static constexpr std::size_t kLevels = 64;
    ColumnRows h_columns;
    ColumnRows m_columns;

    static ColumnRows column_rows(const VectorArray& rows) {
        ColumnRows index;
        const auto n = static_cast<std::size_t>(rows.get_size());
        index.words = static_cast<std::size_t>(rows.get_number() + 63) / 64;
        index.bits.assign(n * index.words, 0);
        index.levels.assign(n, {});
        index.above.assign(n, {});
        index.capped.assign(n, 0);
        for (Index r = 0; r < rows.get_number(); ++r) {
            for (Index j = 0; j < rows.get_size(); ++j) {
                if (rows[r][j] != 0) {
                    index.bits[static_cast<std::size_t>(j) * index.words + r / 64] |=
                        std::uint64_t{1} << (r % 64);
                }
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<IntegerType> values;
            for (Index r = 0; r < rows.get_number(); ++r) {
                if (rows[r][static_cast<Index>(j)] > 0) {
                    values.push_back(rows[r][static_cast<Index>(j)]);
                }
            }
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
            index.capped[j] = values.size() > kLevels ? 1 : 0;
            values.resize(std::min(values.size(), kLevels));
            std::vector<std::uint64_t>& above = index.above[j];
            above.assign(values.size() * index.words, 0);
            for (Index r = 0; r < rows.get_number(); ++r) {
                const IntegerType e = rows[r][static_cast<Index>(j)];
                for (std::size_t l = 0; l < values.size() && values[l] < e; ++l) {
                    above[l * index.words + static_cast<std::size_t>(r) / 64] |= std::uint64_t{1}
                                                                                 << (r % 64);
                }
            }
            index.levels[j] = std::move(values);
        }
        return index;
    }

    // The rows whose entry j may exceed v, as `words` words, and whether each of them does:
    // exact unless v lies at or beyond the last level of a capped column, when the rows above
    // that level are to be checked one by one.
    static const std::uint64_t* exceeding(const ColumnRows& index, std::size_t j,
                                          const IntegerType& v, bool& exact) {
        const std::vector<IntegerType>& levels = index.levels[j];
        exact = true;
        if (v <= 0) {
            // Entries are nonnegative: above 0 are the nonzero rows (v < 0 keeps no row, as the
            // caller checks separately).
            return &index.bits[j * index.words];
        }
        // The last level not above v: the rows above it are those above v, as no entry lies
        // strictly between two levels.
        const auto next = std::upper_bound(levels.begin(), levels.end(), v);
        if (next == levels.begin()) {
            return &index.bits[j * index.words];
        }
        const auto l = static_cast<std::size_t>(next - levels.begin()) - 1;
        exact = !(index.capped[j] != 0 && next == levels.end());
        return &index.above[j][l * index.words];
    }

    // The rows, ascending, whose entries on the fixed columns are at most their values; with
    // `values` null, the rows zero there.
    static std::vector<int> below(const VectorArray& rows, const ColumnRows& index,
                                  const std::vector<Index>& fixed,
                                  const std::vector<IntegerType>* values) {
        std::vector<int> kept;
        if (index.words == 0) {
            return kept;
        }
        std::vector<std::uint64_t> excluded(index.words, 0);
        std::vector<std::uint64_t> unsure(index.words, 0);
        std::vector<Index> unsure_columns;
        for (const Index j : fixed) {
            const auto column = static_cast<std::size_t>(j);
            if (values != nullptr && (*values)[column] < 0) {
                return kept;
            }
            bool exact = true;
            const std::uint64_t* over = values == nullptr
                                            ? &index.bits[column * index.words]
                                            : exceeding(index, column, (*values)[column], exact);
            std::uint64_t* into = exact ? excluded.data() : unsure.data();
            for (std::size_t w = 0; w < index.words; ++w) {
                into[w] |= over[w];
            }
            if (!exact) {
                unsure_columns.push_back(j);
            }
        }
        kept.reserve(static_cast<std::size_t>(rows.get_number()));
        for (std::size_t w = 0; w < index.words; ++w) {
            const std::size_t first = w * 64;
            const std::size_t left = static_cast<std::size_t>(rows.get_number()) - first;
            std::uint64_t keep = ~(excluded[w] | unsure[w]);
            if (left < 64) {
                keep &= (std::uint64_t{1} << left) - 1;
            }
            for (std::uint64_t t = unsure[w] & ~excluded[w]; t != 0; t &= t - 1) {
                const auto r = static_cast<Index>(first) + __builtin_ctzll(t);
                bool fits = true;
                for (std::size_t f = 0; f < unsure_columns.size() && fits; ++f) {
                    const Index j = unsure_columns[f];
                    fits = rows[r][j] <= (*values)[static_cast<std::size_t>(j)];
                }
                if (fits) {
                    keep |= t & -t;
                }
            }
            for (; keep != 0; keep &= keep - 1) {
                kept.push_back(static_cast<int>(first) + __builtin_ctzll(keep));
            }
        }
        return kept;
    }

    // Per set of fixed columns, one of them with more distinct values than m_columns has levels,
    // the rows of M ordered by their entries there, then by index: the first row with given
    // values there is found by bisection. Built at the set's kIndexedAfter-th question (a sort
    // costs about as much as that many scans of M), within kIndexedRows rows over all sets; M's
    // rows are sorted by degree order, so that row is the least point when no row of H adds to
    // the values.
    static constexpr std::size_t kIndexedRows = std::size_t{1} << 24;
    static constexpr Size kLeastIndexed = 256;
    static constexpr int kIndexedAfter = 16;
    struct IndexEntry {
        int questions = 0;
        std::shared_ptr<const std::vector<int>> order;
    };
    mutable std::mutex index_mutex;
    mutable std::map<std::vector<Index>, IndexEntry> indexes;
    mutable std::size_t indexed_rows = 0;

    bool projection_less(int r, int s, const std::vector<Index>& fixed_columns) const {
        for (const Index j : fixed_columns) {
            if (M[r][j] != M[s][j]) {
                return M[r][j] < M[s][j];
            }
        }
        return r < s;
    }

    std::shared_ptr<const std::vector<int>> index_of(
        const std::vector<Index>& fixed_columns) const {
        const std::lock_guard<std::mutex> lock(index_mutex);
        IndexEntry& known = indexes[fixed_columns];
        const auto rows = static_cast<std::size_t>(M.get_number());
        if (known.questions < kIndexedAfter) {
            ++known.questions;
        }
        if (known.order || known.questions < kIndexedAfter || indexed_rows + rows > kIndexedRows) {
            return known.order;
        }
        auto order = std::make_shared<std::vector<int>>(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            (*order)[r] = static_cast<int>(r);
        }
        std::sort(order->begin(), order->end(),
                  [&](int r, int s) { return projection_less(r, s, fixed_columns); });
        indexed_rows += rows;
        known.order = order;
        return known.order;
    }

    // The least point where no row of H adds to the fixed values: the first row of M with
    // exactly those values; 1 with x, 0 when there is none, -1 when no index is at hand.
    int exact_minimal_row(const std::vector<int>& columns, const std::vector<Index>& fixed_columns,
                          const std::vector<IntegerType>& fixed_values, Vector& x) const {
        // Where every fixed column's values are levels of m_columns, `below` reads the rows off
        // its bits at least as fast.
        const bool capped = std::any_of(fixed_columns.begin(), fixed_columns.end(), [&](Index j) {
            return m_columns.capped[static_cast<std::size_t>(j)] != 0;
        });
        if (M.get_number() < kLeastIndexed || !capped) {
            return -1;
        }
        const std::shared_ptr<const std::vector<int>> order = index_of(fixed_columns);
        if (!order) {
            return -1;
        }
        // Rows whose entries on the fixed columns come before the values, lexicographically.
        const auto before = [&](int r) {
            for (const Index j : fixed_columns) {
                const IntegerType& v = fixed_values[static_cast<std::size_t>(j)];
                if (M[r][j] != v) {
                    return M[r][j] < v;
                }
            }
            return false;
        };
        const auto first = std::partition_point(order->begin(), order->end(), before);
        if (first == order->end()) {
            return 0;
        }
        for (const Index j : fixed_columns) {
            if (M[*first][j] != fixed_values[static_cast<std::size_t>(j)]) {
                return 0;
            }
        }
        Vector y(static_cast<Size>(columns.size()), 0);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            y[static_cast<Index>(c)] = M[*first][columns[c]];
        }
        replace_vector(x, y);
        return 1;
    }

    // Whether a row of H among `rows` is nonzero on a fixed column of positive value.
    bool adds_to_values(const std::vector<int>& rows, const std::vector<Index>& fixed_columns,
                        const std::vector<IntegerType>& fixed_values) const {
        for (const int r : rows) {
            for (const Index j : fixed_columns) {
                if (fixed_values[static_cast<std::size_t>(j)] > 0 && H[r][j] != 0) {
                    return true;
                }
            }
        }
        return false;
    }

    // Whether the fixed values add up to more than kSmallValues.
    static bool large_values(const std::vector<Index>& fixed_columns,
                             const std::vector<IntegerType>& fixed_values) {
        WideInteger total = 0;
        for (const Index j : fixed_columns) {
            total += widen(fixed_values[static_cast<std::size_t>(j)]);
            if (total > kSmallValues) {
                return true;
            }
        }
        return false;
    }

    int answer(const std::vector<int>& columns, const Vector& rhs, int flag,
               const std::vector<IntegerType>& fixed_values, Vector& x) const {
        const Size n = A.get_size();
        std::vector<char> fixed(static_cast<std::size_t>(n), 1);
        for (const Index c : columns) {
            fixed[static_cast<std::size_t>(c)] = 0;
        }
        std::vector<Index> fixed_columns;
        for (Index j = 0; j < n; ++j) {
            if (fixed[static_cast<std::size_t>(j)] != 0) {
                fixed_columns.push_back(j);
            }
        }
        if (flag == 0) {
            // The Hilbert basis of the reduced homogeneous system: the rows zero on the fixed
            // columns.
            return face_homogeneous_answer(H, supports, below(H, h_columns, fixed_columns, nullptr),
                                           columns, x);
        }
        const std::vector<int> hilbert_rows = below(H, h_columns, fixed_columns, &fixed_values);
        if (has_minimal && !adds_to_values(hilbert_rows, fixed_columns, fixed_values)) {
            const int exact = exact_minimal_row(columns, fixed_columns, fixed_values, x);
            if (exact >= 0) {
                return exact;
            }
        }
        // The reduced system's matrix, made when first needed.
        std::optional<VectorArray> reduced;
        const auto reduced_matrix = [&]() -> VectorArray& {
            if (!reduced) {
                reduced.emplace(A.get_number(), static_cast<Size>(columns.size()), 0);
                for (Index r = 0; r < A.get_number(); ++r) {
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        (*reduced)[r][static_cast<Index>(c)] = A[r][columns[c]];
                    }
                }
            }
            return *reduced;
        };
        // A fibre of rank 2 or less is a line or a polygon: its least point in exact
        // arithmetic, where 4ti2's linear programs in doubles can divide by zero (80-bit
        // elements). Where the fixed values are large a splitting can take its whole budget,
        // and a few lines cost less: they come first there; many lines come after it.
        const bool low_rank = columns.size() <= static_cast<std::size_t>(A.get_number()) + 2;
        if (low_rank && large_values(fixed_columns, fixed_values)) {
            const int planar = low_rank_least_point(reduced_matrix(), rhs, kFirstLowRankLines, x);
            if (planar >= 0) {
                return planar;
            }
        }
        const int found = fixed_least_point(
            has_minimal ? &M : nullptr, below(M, m_columns, fixed_columns, &fixed_values), H,
            hilbert_rows, fixed, fixed_values, kStructureSplittingBudget, x);
        if (found >= 0) {
            return found;
        }
        if (low_rank) {
            const int planar = low_rank_least_point(reduced_matrix(), rhs, kLowRankLineBudget, x);
            if (planar >= 0) {
                return planar;
            }
        }
        Vector b(rhs);
        return solXIdeal(reduced_matrix(), b, flag, x);
    }
};

}  // namespace

FibreNodeAnswer fibre_node_answers(const VectorArray& A, int flag, const VectorArray& hilbert,
                                   const VectorArray* minimal) {
    auto nodes = std::make_shared<StructureNodes>();
    nodes->A = A;
    nodes->H = hilbert;
    sort_by_degree_order(nodes->H);
    nodes->supports = support_rows(nodes->H);
    nodes->has_minimal = flag != 0 && minimal != nullptr;
    nodes->M = nodes->has_minimal ? *minimal : VectorArray(0, A.get_size(), 0);
    sort_by_degree_order(nodes->M);
    nodes->h_columns = StructureNodes::column_rows(nodes->H);
    nodes->m_columns = StructureNodes::column_rows(nodes->M);
    return [nodes](const std::vector<int>& columns, const Vector& rhs, int node_flag,
                   const std::vector<IntegerType>& fixed_values,
                   Vector& x) { return nodes->answer(columns, rhs, node_flag, fixed_values, x); };
}
