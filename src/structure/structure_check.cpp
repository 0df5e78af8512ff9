#include "structure/structure_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "parallel/task_scheduler.h"

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// Whether x is nonnegative and A x = rhs (rhs null: 0).
bool solves(const VectorArray& A, const Vector* rhs, const Vector& x) {
    const Index n = A.get_size();
    if (x.get_size() != n) {
        return false;
    }
    for (Index j = 0; j < n; ++j) {
        if (x[j] < 0) {
            return false;
        }
    }
    for (Index i = 0; i < A.get_number(); ++i) {
        WideInteger sum = 0;
        for (Index j = 0; j < n; ++j) {
            sum += widen(A[i][j]) * widen(x[j]);
        }
        if (sum != (rhs != nullptr ? widen((*rhs)[i]) : WideInteger(0))) {
            return false;
        }
    }
    return true;
}

// The support of x, folded into 64 bits: a reducer's support lies within the reduced one's.
std::uint64_t support_mask(const Vector& x) {
    std::uint64_t m = 0;
    for (Index j = 0; j < x.get_size(); ++j) {
        if (x[j] != 0) {
            m |= std::uint64_t{1} << (static_cast<unsigned>(j) & 63U);
        }
    }
    return m;
}

// The sum of the entries of x.
WideInteger degree_of(const Vector& x) {
    WideInteger d = 0;
    for (Index j = 0; j < x.get_size(); ++j) {
        d += widen(x[j]);
    }
    return d;
}

// The elements of one set sorted by degree, with their supports beside them.
struct Sorted {
    const VectorArray* rows = nullptr;
    std::vector<Index> order;
    std::vector<WideInteger> degree;
    std::vector<std::uint64_t> mask;

    explicit Sorted(const VectorArray& a) : rows(&a) {
        std::vector<WideInteger> d;
        for (Index r = 0; r < a.get_number(); ++r) {
            d.push_back(degree_of(a[r]));
        }
        order.resize(d.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](Index x, Index y) {
            return d[static_cast<std::size_t>(x)] < d[static_cast<std::size_t>(y)];
        });
        for (const Index r : order) {
            degree.push_back(d[static_cast<std::size_t>(r)]);
            mask.push_back(support_mask(a[r]));
        }
    }
};

// Whether an element of `by` of degree at most `cap`, but its row `self`, is at most x entry
// by entry.
bool reduced_by(const Sorted& by, const Vector& x, const WideInteger& cap, Index self = -1) {
    const std::uint64_t outside = ~support_mask(x);
    const Index n = x.get_size();
    for (std::size_t i = 0; i < by.order.size() && by.degree[i] <= cap; ++i) {
        if ((by.mask[i] & outside) != 0 || by.order[i] == self) {
            continue;
        }
        const Vector& u = (*by.rows)[by.order[i]];
        Index j = 0;
        while (j < n && u[j] <= x[j]) {
            ++j;
        }
        if (j == n) {
            return true;
        }
    }
    return false;
}

bool has_repeats(const VectorArray& a) {
    std::vector<Index> order(static_cast<std::size_t>(a.get_number()));
    std::iota(order.begin(), order.end(), 0);
    auto less = [&](Index x, Index y) {
        for (Index j = 0; j < a.get_size(); ++j) {
            if (a[x][j] != a[y][j]) {
                return a[x][j] < a[y][j];
            }
        }
        return false;
    };
    std::sort(order.begin(), order.end(), less);
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (!less(order[i - 1], order[i])) {
            return true;
        }
    }
    return false;
}

// Whether bad(r) holds for some r in [0, count), looked at on the processors of this process.
template <typename Bad>
bool any_row(Index count, Bad bad) {
    constexpr Index kRowsPerThread = 512;
    const int threads =
        static_cast<int>(std::min<Index>(available_processors(), 1 + count / kRowsPerThread));
    std::atomic<bool> found{false};
    std::atomic<Index> next{0};
    auto work = [&] {
        for (Index r = next.fetch_add(1); r < count && !found.load(std::memory_order_relaxed);
             r = next.fetch_add(1)) {
            if (bad(r)) {
                found.store(true);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads started so far share the rows
        }
    }
    work();
    for (std::thread& t : helpers) {
        t.join();
    }
    return found.load();
}

// The solutions of A x = 0 on two unknowns that every Hilbert basis holds: e_j for a zero
// column j, and for columns i < j with A_i = -(p/q) A_j (p, q > 0) the least positive x with
// support {i, j}. Each is minimal: no nonzero solution lies below it. As (i, j, x_i, x_j),
// with j = i and x_j = x_i = 1 for a unit vector; at most `limit` of them.
using PairElement = std::tuple<Index, Index, IntegerType, IntegerType>;

std::vector<PairElement> pair_elements(const VectorArray& A, std::size_t limit) {
    const Index m = A.get_number();
    const Index n = A.get_size();
    std::vector<PairElement> found;
    // Each nonzero column as its primitive direction, first nonzero entry positive, with the
    // divisor and the sign taken out: columns i and j of one direction and opposite signs are
    // negatively proportional.
    std::map<std::vector<IntegerType>, std::vector<std::pair<Index, bool>>> directions;
    std::vector<IntegerType> divisor(static_cast<std::size_t>(n), 0);
    for (Index j = 0; j < n; ++j) {
        IntegerType g = 0;
        bool representable = true;
        for (Index i = 0; i < m; ++i) {
            representable = representable && !negation_overflows(A[i][j]);
            g = common_divisor(g, A[i][j]);
        }
        if (!representable) {
            continue;
        }
        if (g == 0) {
            if (found.size() < limit) {
                found.emplace_back(j, j, IntegerType(1), IntegerType(1));
            }
            continue;
        }
        std::vector<IntegerType> direction(static_cast<std::size_t>(m), 0);
        bool positive = true;
        bool first = true;
        for (Index i = 0; i < m; ++i) {
            if (first && A[i][j] != 0) {
                positive = A[i][j] > 0;
                first = false;
            }
            direction[static_cast<std::size_t>(i)] = (positive ? A[i][j] : -A[i][j]) / g;
        }
        divisor[static_cast<std::size_t>(j)] = g;
        directions[direction].emplace_back(j, positive);
    }
    for (const auto& entry : directions) {
        const auto& columns = entry.second;
        for (std::size_t a = 0; a < columns.size(); ++a) {
            for (std::size_t c = a + 1; c < columns.size(); ++c) {
                if (columns[a].second == columns[c].second || found.size() >= limit) {
                    continue;
                }
                const Index i = columns[a].first;
                const Index j = columns[c].first;
                const IntegerType gi = divisor[static_cast<std::size_t>(i)];
                const IntegerType gj = divisor[static_cast<std::size_t>(j)];
                const IntegerType g = common_divisor(gi, gj);
                found.emplace_back(i, j, gj / g, gi / g);
            }
        }
    }
    return found;
}

// The fault of a structure that lacks one of pair_elements.
std::string missing_pair_element(const VectorArray& A, const VectorArray& hilbert) {
    constexpr std::size_t kPairLimit = 100000;
    const std::vector<PairElement> required = pair_elements(A, kPairLimit);
    if (required.empty()) {
        return "";
    }
    std::set<PairElement> present;
    for (Index r = 0; r < hilbert.get_number(); ++r) {
        std::vector<Index> support;
        for (Index j = 0; j < hilbert.get_size() && support.size() <= 2; ++j) {
            if (hilbert[r][j] != 0) {
                support.push_back(j);
            }
        }
        if (support.size() == 1) {
            present.emplace(support[0], support[0], hilbert[r][support[0]], hilbert[r][support[0]]);
        } else if (support.size() == 2) {
            present.emplace(support[0], support[1], hilbert[r][support[0]], hilbert[r][support[1]]);
        }
    }
    for (const PairElement& e : required) {
        if (present.count(e) == 0) {
            return std::get<0>(e) == std::get<1>(e)
                       ? "falta en la base de Hilbert el vector unitario de una columna nula"
                       : "falta en la base de Hilbert una solucion de dos incognitas";
        }
    }
    return "";
}

// Whether x is a sum of elements of `rows` (0 the empty sum), looked for depth first within a
// budget of steps: each branch takes an element that covers the first nonzero entry of what is
// left, larger ones first.
class Generation {
   public:
    explicit Generation(const VectorArray& rows) : rows_(rows) {
        const Index n = rows.get_size();
        covering_.resize(static_cast<std::size_t>(n));
        std::vector<Index> order(static_cast<std::size_t>(rows.get_number()));
        std::iota(order.begin(), order.end(), 0);
        std::vector<WideInteger> degree;
        for (Index r = 0; r < rows.get_number(); ++r) {
            degree.push_back(degree_of(rows[r]));
        }
        std::stable_sort(order.begin(), order.end(), [&](Index x, Index y) {
            return degree[static_cast<std::size_t>(x)] > degree[static_cast<std::size_t>(y)];
        });
        for (const Index r : order) {
            for (Index j = 0; j < n; ++j) {
                if (rows[r][j] != 0) {
                    covering_[static_cast<std::size_t>(j)].push_back(r);
                }
            }
        }
    }

    // A new budget of steps for the next solution.
    void budget(long steps) {
        steps_ = steps;
        exhausted_ = false;
    }

    // True when x is found a sum; false when it is none or the budget ran out (exhausted()).
    bool sum(std::vector<IntegerType>& x) {
        return sum(x, 0, 0);
    }

    bool exhausted() const {
        return exhausted_;
    }

   private:
    // Deeper than this many summands the search gives up.
    static constexpr int kMaxDepth = 512;

    bool sum(std::vector<IntegerType>& x, Index from, int depth) {
        Index j = from;
        const auto n = static_cast<Index>(x.size());
        while (j < n && x[static_cast<std::size_t>(j)] == 0) {
            ++j;
        }
        if (j == n) {
            return true;
        }
        if (depth >= kMaxDepth) {
            exhausted_ = true;
            return false;
        }
        for (const Index r : covering_[static_cast<std::size_t>(j)]) {
            if (--steps_ < 0) {
                exhausted_ = true;
                return false;
            }
            const Vector& u = rows_[r];
            Index k = 0;
            while (k < n && u[k] <= x[static_cast<std::size_t>(k)]) {
                ++k;
            }
            if (k < n) {
                continue;
            }
            for (Index e = j; e < n; ++e) {
                x[static_cast<std::size_t>(e)] -= u[e];
            }
            const bool found = sum(x, j, depth + 1);
            for (Index e = j; e < n; ++e) {
                x[static_cast<std::size_t>(e)] += u[e];
            }
            if (found || exhausted_) {
                return found;
            }
        }
        return false;
    }

    const VectorArray& rows_;
    std::vector<std::vector<Index>> covering_;
    long steps_ = 0;
    bool exhausted_ = false;
};

}  // namespace

std::string structure_fault(const VectorArray& A, const Vector& b, int flag,
                            const SolutionStructure& s) {
    const Index n = A.get_size();
    if (s.hilbert.get_size() != n || s.minimal.get_size() != n) {
        return "filas de otra longitud";
    }
    if (flag == 0 && s.minimal.get_number() != 0) {
        return "soluciones minimales en un sistema homogeneo";
    }
    for (Index r = 0; r < s.hilbert.get_number(); ++r) {
        if (!solves(A, nullptr, s.hilbert[r]) || degree_of(s.hilbert[r]) == 0) {
            return "un elemento de la base de Hilbert no es solucion no nula de A x = 0";
        }
    }
    for (Index r = 0; r < s.minimal.get_number(); ++r) {
        if (!solves(A, &b, s.minimal[r])) {
            return "una solucion minimal no es solucion de A x = b";
        }
    }
    if (has_repeats(s.hilbert) || has_repeats(s.minimal)) {
        return "un elemento repetido";
    }
    const std::string missing = missing_pair_element(A, s.hilbert);
    if (!missing.empty()) {
        return missing;
    }
    const Sorted hilbert(s.hilbert);
    if (any_row(s.hilbert.get_number(), [&](Index r) {
            return reduced_by(hilbert, s.hilbert[r], degree_of(s.hilbert[r]) / 2, r);
        })) {
        return "un elemento de la base de Hilbert es reducible";
    }
    const Sorted minimal(s.minimal);
    if (any_row(s.minimal.get_number(), [&](Index r) {
            const WideInteger half = degree_of(s.minimal[r]) / 2;
            return reduced_by(hilbert, s.minimal[r], half) ||
                   reduced_by(minimal, s.minimal[r], half, r);
        })) {
        return "una solucion minimal no es minimal";
    }
    return "";
}

namespace {

// generated_by with the structure's sums looked for by `generation`, made for s.hilbert.
Generated generated_with(Generation& generation, const VectorArray& A, const Vector& b, int flag,
                         const SolutionStructure& s, const Vector& x, long steps) {
    const Index n = A.get_size();
    if (!solves(A, flag != 0 ? &b : nullptr, x) || (flag == 0 && degree_of(x) == 0) ||
        s.hilbert.get_size() != n || s.minimal.get_size() != n) {
        return Generated::not_a_solution;
    }
    generation.budget(steps);
    std::vector<IntegerType> rest(static_cast<std::size_t>(n));
    const auto from = [&](const Vector* m) {
        for (Index j = 0; j < n; ++j) {
            rest[static_cast<std::size_t>(j)] = x[j] - (m != nullptr ? (*m)[j] : IntegerType(0));
            if (rest[static_cast<std::size_t>(j)] < 0) {
                return false;
            }
        }
        return true;
    };
    if (flag == 0) {
        if (from(nullptr) && generation.sum(rest)) {
            return Generated::yes;
        }
        return generation.exhausted() ? Generated::unknown : Generated::no;
    }
    for (Index r = 0; r < s.minimal.get_number() && !generation.exhausted(); ++r) {
        if (from(&s.minimal[r]) && generation.sum(rest)) {
            return Generated::yes;
        }
    }
    return generation.exhausted() ? Generated::unknown : Generated::no;
}

}  // namespace

Generated generated_by(const VectorArray& A, const Vector& b, int flag, const SolutionStructure& s,
                       const Vector& x, long steps) {
    Generation generation(s.hilbert);
    return generated_with(generation, A, b, flag, s, x, steps);
}

std::string structure_misses(const VectorArray& A, const Vector& b, int flag,
                             const SolutionStructure& s, const std::vector<Vector>& met,
                             long steps) {
    if (met.empty()) {
        return "";
    }
    // An element of the structure is found at once: a complete search's answer is all such.
    const VectorArray& elements = flag != 0 ? s.minimal : s.hilbert;
    const auto less = [](const Vector& x, const Vector& y) {
        for (Index j = 0; j < x.get_size(); ++j) {
            if (x[j] != y[j]) {
                return x[j] < y[j];
            }
        }
        return false;
    };
    std::vector<const Vector*> sorted;
    for (Index r = 0; r < elements.get_number(); ++r) {
        sorted.push_back(&elements[r]);
    }
    std::sort(sorted.begin(), sorted.end(),
              [&](const Vector* x, const Vector* y) { return less(*x, *y); });
    Generation generation(s.hilbert);
    for (const Vector& x : met) {
        if (x.get_size() == elements.get_size()) {
            const auto at =
                std::lower_bound(sorted.begin(), sorted.end(), &x,
                                 [&](const Vector* e, const Vector* v) { return less(*e, *v); });
            if (at != sorted.end() && !less(x, **at)) {
                continue;
            }
        }
        if (generated_with(generation, A, b, flag, s, x, steps) == Generated::no) {
            return flag != 0 ? "una solucion de la busqueda no es una solucion minimal mas una "
                               "suma de la base de Hilbert"
                             : "una solucion de la busqueda no es una suma de la base de Hilbert";
        }
    }
    return "";
}
