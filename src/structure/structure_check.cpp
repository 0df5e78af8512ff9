#include "structure/structure_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <thread>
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
