#include "structure/structure_answers.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "datman.h"
#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

bool degree_less(const IntegerType* a, const IntegerType* b, Size n) {
    WideInteger sa = 0;
    WideInteger sb = 0;
    for (Index j = 0; j < n; ++j) {
        sa += widen(a[j]);
        sb += widen(b[j]);
    }
    if (sa != sb) {
        return sa < sb;
    }
    for (Index j = n - 1; j >= 0; --j) {
        if (a[j] != b[j]) {
            return a[j] > b[j];
        }
    }
    return false;
}

// One way a row of H or M meets the fixed values: its entries on the fixed columns with
// positive values (it is zero on the other fixed columns), and the first row that has them.
struct Part {
    std::vector<IntegerType> amount;
    int row;
};

// The parts of the given rows that fit under the values, each with its first row; rows with a
// zero part are kept only when `zero_allowed`.
std::vector<Part> parts_of(const VectorArray& rows, const std::vector<int>& candidates,
                           const std::vector<char>& fixed, const std::vector<IntegerType>& value,
                           const std::vector<Index>& targets, bool zero_allowed) {
    const Size n = rows.get_size();
    std::vector<int> fitting;
    for (const int r : candidates) {
        bool fits = true;
        for (Index j = 0; j < n && fits; ++j) {
            fits = fixed[j] == 0 || rows[r][j] <= value[j];
        }
        bool zero = true;
        for (std::size_t t = 0; t < targets.size() && zero && fits; ++t) {
            zero = rows[r][targets[t]] == 0;
        }
        if (fits && (zero_allowed || !zero)) {
            fitting.push_back(r);
        }
    }
    // The first row of each amount, in the candidates' order: a stable sort by amount keeps
    // that order among equal amounts (no map of copied amounts: thousands of rows an answer).
    const auto amount_less = [&](int a, int b) {
        for (const Index j : targets) {
            if (rows[a][j] != rows[b][j]) {
                return rows[a][j] < rows[b][j];
            }
        }
        return false;
    };
    std::vector<std::size_t> order(fitting.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) {
        return amount_less(fitting[u], fitting[v]);
    });
    std::vector<char> kept(fitting.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        kept[order[k]] = k == 0 || amount_less(fitting[order[k - 1]], fitting[order[k]]) ? 1 : 0;
    }
    std::vector<Part> parts;
    parts.reserve(fitting.size());
    for (std::size_t i = 0; i < fitting.size(); ++i) {
        if (kept[i] != 0) {
            std::vector<IntegerType> amount;
            amount.reserve(targets.size());
            for (const Index j : targets) {
                amount.push_back(rows[fitting[i]][j]);
            }
            parts.push_back(Part{std::move(amount), fitting[i]});
        }
    }
    return parts;
}

// Depth-first enumeration of the multisets of H parts that make up the remaining values, parts
// taken in ascending index so that each multiset is met once, keeping the least sum. Rows of H
// are nonnegative and each part adds at least `ratio_` to the degree for each unit of the
// values it takes, so a branch whose sum cannot stay within the best degree is not entered.
class Splitter {
   public:
    Splitter(const VectorArray& H, const std::vector<Part>& parts, std::size_t targets, long budget)
        : H_(H), parts_(parts), budget_(budget), width_(H.get_size()) {
        // last_cover[t]: the last part with a positive amount of target t.
        last_cover_.assign(targets, -1);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            for (std::size_t t = 0; t < targets; ++t) {
                if (parts[p].amount[t] > 0) {
                    last_cover_[t] = static_cast<long>(p);
                }
            }
            WideInteger degree = 0;
            WideInteger amount = 0;
            for (Index j = 0; j < width_; ++j) {
                degree += widen(H[parts[p].row][j]);
            }
            for (const IntegerType& a : parts[p].amount) {
                amount += widen(a);
            }
            part_degree_.push_back(degree);
            part_amount_.push_back(amount);
            // A part's degree holds its amount: the ratio is at least 1.
            const WideInteger ratio = amount > 0 ? WideInteger(degree / amount) : WideInteger(1);
            if (p == 0 || ratio < ratio_) {
                ratio_ = ratio;
            }
        }
        if (ratio_ < 1) {
            ratio_ = 1;
        }
    }

    // Extends `sum` by parts until `remaining` is used up.
    void extend(std::vector<IntegerType>& remaining, std::vector<IntegerType>& sum) {
        WideInteger degree = 0;
        for (const IntegerType& e : sum) {
            degree += widen(e);
        }
        WideInteger left = 0;
        for (const IntegerType& r : remaining) {
            left += widen(r);
        }
        extend(0, remaining, sum, degree, left);
    }

    bool over() const {
        return over_;
    }
    const std::vector<IntegerType>& best() const {
        return best_;
    }

   private:
    // Extends `sum`, of degree `degree`, by parts from index `from` on until `remaining`, of
    // total `left`, is used up.
    void extend(std::size_t from, std::vector<IntegerType>& remaining,
                std::vector<IntegerType>& sum, const WideInteger& degree, const WideInteger& left) {
        if (over_ || ++steps_ > budget_) {
            over_ = true;
            return;
        }
        if (left == 0) {
            if (best_.empty() || degree_less(sum.data(), best_.data(), width_)) {
                best_ = sum;
                best_degree_ = degree;
            }
            return;
        }
        // Any completion has degree at least degree + ratio * left: past the best's, the
        // branch holds no better sum.
        if (!best_.empty() && (degree > best_degree_ || left > (best_degree_ - degree) / ratio_)) {
            return;
        }
        std::size_t open = 0;
        while (remaining[open] == 0) {
            ++open;
        }
        const long last = last_cover_[open];
        for (std::size_t p = from; static_cast<long>(p) <= last && !over_; ++p) {
            const Part& part = parts_[p];
            bool fits = true;
            for (std::size_t t = 0; t < remaining.size() && fits; ++t) {
                fits = part.amount[t] <= remaining[t];
            }
            if (!fits) {
                continue;
            }
            if (!add(part.row, sum, 1)) {
                over_ = true;
                return;
            }
            for (std::size_t t = 0; t < remaining.size(); ++t) {
                remaining[t] -= part.amount[t];
            }
            extend(p, remaining, sum, degree + part_degree_[p], left - part_amount_[p]);
            for (std::size_t t = 0; t < remaining.size(); ++t) {
                remaining[t] += part.amount[t];
            }
            add(part.row, sum, -1);
        }
    }

    // sum += sign * row r of H; false when an entry would leave the 64-bit range.
    bool add(int r, std::vector<IntegerType>& sum, int sign) const {
        for (Index j = 0; j < width_; ++j) {
            IntegerType e = H_[r][j];
            if (sign < 0) {
                e = -e;
            }
            if (add_overflows(sum[j], e, sum[j])) {
                return false;
            }
        }
        return true;
    }

    const VectorArray& H_;
    const std::vector<Part>& parts_;
    long budget_;
    Size width_;
    long steps_ = 0;
    bool over_ = false;
    std::vector<long> last_cover_;
    // Per part: its row's degree, and the sum of its amounts.
    std::vector<WideInteger> part_degree_;
    std::vector<WideInteger> part_amount_;
    WideInteger ratio_ = 1;
    std::vector<IntegerType> best_;
    WideInteger best_degree_ = 0;
};

// Replaces x by the entries of `point` at the columns that are not fixed, in order.
template <class Point>
void write_free_entries(const Point& point, const std::vector<char>& fixed, Vector& x) {
    const auto free = std::count_if(fixed.begin(), fixed.end(), [](char f) { return f == 0; });
    Vector y(static_cast<Size>(free), 0);
    Index c = 0;
    for (std::size_t j = 0; j < fixed.size(); ++j) {
        if (fixed[j] == 0) {
            y[c++] = point[static_cast<Index>(j)];
        }
    }
    replace_vector(x, y);
}

// Writes the free entries of the first of `candidates` whose fixed entries equal the values.
int exact_row(const VectorArray& rows, const std::vector<int>& candidates,
              const std::vector<char>& fixed, const std::vector<IntegerType>& value, Vector& x) {
    const Size n = rows.get_size();
    for (const int r : candidates) {
        Index j = 0;
        while (j < n && (fixed[static_cast<std::size_t>(j)] == 0 ||
                         rows[r][j] == value[static_cast<std::size_t>(j)])) {
            ++j;
        }
        if (j < n) {
            continue;
        }
        write_free_entries(rows[r], fixed, x);
        return 1;
    }
    return 0;
}

}  // namespace

bool degree_order_less(const Vector& a, const Vector& b) {
    return degree_less(&a[0], &b[0], a.get_size());
}

void sort_by_degree_order(VectorArray& rows) {
    std::vector<Vector> sorted;
    for (Index r = 0; r < rows.get_number(); ++r) {
        sorted.push_back(rows[r]);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Vector& a, const Vector& b) { return degree_order_less(a, b); });
    for (Index r = 0; r < rows.get_number(); ++r) {
        rows[r] = sorted[static_cast<std::size_t>(r)];
    }
}

SupportRows support_rows(const VectorArray& rows) {
    SupportRows supports(static_cast<std::size_t>(rows.get_number()));
    for (Index r = 0; r < rows.get_number(); ++r) {
        for (Index j = 0; j < rows.get_size(); ++j) {
            if (rows[r][j] != 0) {
                supports[static_cast<std::size_t>(r)].push_back(j);
            }
        }
    }
    return supports;
}

int face_homogeneous_answer(const VectorArray& H, const SupportRows& supports,
                            const std::vector<int>& face, const std::vector<int>& columns,
                            Vector& x) {
    if (face.empty()) {
        return 0;
    }
    // first[j]: the first face row with column j nonzero, by original column.
    std::vector<int> first(static_cast<std::size_t>(H.get_size()), -1);
    for (const int r : face) {
        for (const int j : supports[static_cast<std::size_t>(r)]) {
            if (first[static_cast<std::size_t>(j)] < 0) {
                first[static_cast<std::size_t>(j)] = r;
            }
        }
    }
    int best = -1;
    for (const int j : columns) {
        const int r = first[static_cast<std::size_t>(j)];
        if (r < 0 || r == best) {
            continue;
        }
        bool own = true;
        for (const int l : supports[static_cast<std::size_t>(r)]) {
            own = own && first[static_cast<std::size_t>(l)] == r;
        }
        if (own && (best < 0 || H[r] < H[best])) {
            best = r;
        }
    }
    Vector y(static_cast<Size>(columns.size()), 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        y[static_cast<Index>(c)] = H[best][columns[c]];
    }
    replace_vector(x, y);
    return 1;
}

int fixed_least_point(const VectorArray* M, const std::vector<int>& minimal_rows,
                      const VectorArray& H, const std::vector<int>& hilbert_rows,
                      const std::vector<char>& fixed, const std::vector<IntegerType>& value,
                      long budget, Vector& x) {
    const Size n = H.get_size();
    std::vector<Index> targets;
    for (Index j = 0; j < n; ++j) {
        if (fixed[j] != 0 && value[j] > 0) {
            targets.push_back(j);
        }
    }
    std::vector<IntegerType> target;
    for (const Index j : targets) {
        target.push_back(value[j]);
    }
    const std::vector<Part> h_parts = parts_of(H, hilbert_rows, fixed, value, targets, false);
    if (h_parts.empty() && M != nullptr) {
        // Nothing to add: the least point is the first row of M that has the values exactly.
        return exact_row(*M, minimal_rows, fixed, value, x);
    }
    std::vector<Part> m_parts;
    if (M != nullptr) {
        m_parts = parts_of(*M, minimal_rows, fixed, value, targets, true);
    } else {
        m_parts.push_back(Part{std::vector<IntegerType>(targets.size(), 0), -1});
    }
    Splitter splitter(H, h_parts, targets.size(), budget);
    for (const Part& m : m_parts) {
        std::vector<IntegerType> remaining(target);
        for (std::size_t t = 0; t < remaining.size(); ++t) {
            remaining[t] -= m.amount[t];
        }
        std::vector<IntegerType> sum(static_cast<std::size_t>(n), 0);
        if (M != nullptr && m.row >= 0) {
            for (Index j = 0; j < n; ++j) {
                sum[static_cast<std::size_t>(j)] = (*M)[m.row][j];
            }
        }
        splitter.extend(remaining, sum);
        if (splitter.over()) {
            return -1;
        }
    }
    if (splitter.best().empty()) {
        return 0;
    }
    write_free_entries(splitter.best(), fixed, x);
    return 1;
}
