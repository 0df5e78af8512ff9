#include "engine/node_answers.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "brenvik.h"
#include "structure/structure_answers.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// What fibre_node_answers keeps: the matrix and the structure in degree order.
struct StructureNodes {
    VectorArray A;
    VectorArray H;
    VectorArray M;
    bool has_minimal = false;
    SupportRows supports;

    // Per column j, the rows with entry j nonzero, as bits: row r at word j * words + r / 64.
    struct ColumnRows {
        std::size_t words = 0;
        std::vector<std::uint64_t> bits;
    };
    ColumnRows h_columns;
    ColumnRows m_columns;

    static ColumnRows column_rows(const VectorArray& rows) {
        ColumnRows index;
        index.words = static_cast<std::size_t>(rows.get_number() + 63) / 64;
        index.bits.assign(static_cast<std::size_t>(rows.get_size()) * index.words, 0);
        for (Index r = 0; r < rows.get_number(); ++r) {
            for (Index j = 0; j < rows.get_size(); ++j) {
                if (rows[r][j] != 0) {
                    index.bits[static_cast<std::size_t>(j) * index.words + r / 64] |=
                        std::uint64_t{1} << (r % 64);
                }
            }
        }
        return index;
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
        std::vector<std::uint64_t> touched(index.words, 0);
        for (const Index j : fixed) {
            const std::uint64_t* column = &index.bits[static_cast<std::size_t>(j) * index.words];
            for (std::size_t w = 0; w < index.words; ++w) {
                touched[w] |= column[w];
            }
        }
        kept.reserve(static_cast<std::size_t>(rows.get_number()));
        for (std::size_t w = 0; w < index.words; ++w) {
            const std::size_t first = w * 64;
            const std::size_t left = static_cast<std::size_t>(rows.get_number()) - first;
            std::uint64_t keep = ~touched[w];
            if (left < 64) {
                keep &= (std::uint64_t{1} << left) - 1;
            }
            for (std::uint64_t t = values != nullptr ? touched[w] : 0; t != 0; t &= t - 1) {
                const auto r = static_cast<Index>(first) + __builtin_ctzll(t);
                bool fits = true;
                for (std::size_t f = 0; f < fixed.size() && fits; ++f) {
                    fits = rows[r][fixed[f]] <= (*values)[static_cast<std::size_t>(fixed[f])];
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
        const int found = fixed_least_point(has_minimal ? &M : nullptr,
                                            below(M, m_columns, fixed_columns, &fixed_values), H,
                                            below(H, h_columns, fixed_columns, &fixed_values),
                                            fixed, fixed_values, kStructureSplittingBudget, x);
        if (found >= 0) {
            return found;
        }
        VectorArray reduced(A.get_number(), static_cast<Size>(columns.size()), 0);
        for (Index r = 0; r < A.get_number(); ++r) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                reduced[r][static_cast<Index>(c)] = A[r][columns[c]];
            }
        }
        Vector b(rhs);
        return solXIdeal(reduced, b, flag, x);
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
