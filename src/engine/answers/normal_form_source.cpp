#include "engine/answers/normal_form_source.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "datman.h"
#include "nsolspi_4ti2.h"
#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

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

namespace {

// Support masks: bit j of word j / 64 for entry j.
std::size_t mask_words(Size width) {
    return static_cast<std::size_t>(width + 63) / 64;
}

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

}  // namespace

Reply NormalFormSource::answer(IntegerType& k, IntegerType end, Vector& x) {
    const FlatBasis* basis = fibre_basis();  // kept alive by basis_
    u_.assign(static_cast<std::size_t>(q_.x0.get_size()), 0);
    for (Index j = 0; j < q_.x0.get_size(); ++j) {
        u_[j] = q_.x0[j];
    }
    u_[q_.i] -= k;
    if (basis == nullptr || !normal_form(*basis, u_)) {
        if (basis != nullptr) {
            overflowed(q_.run);
        }
        return Reply::Pass;
    }
    // The fibre's points with entry i zero are the solutions of the reduced system at k; the
    // order ranks entry i first and then takes the finder's order on the others, so the least
    // point has entry i zero exactly when k is solvable, and is then the finder's solution.
    const IntegerType t = u_[q_.i];
    if (t == 0) {
        return derived_answer(k, x);
    }
    // A solution at k + s, s < t, would put a point with entry s in k's fibre, whose least
    // point has entry t: the values k ... k+t-1 have none but a homogeneous one.
    IntegerType jump = end - k < t ? end : k + t;
    if (q_.homogeneous_value >= 0 && q_.homogeneous_value > k && q_.homogeneous_value < jump) {
        jump = q_.homogeneous_value;
    }
    q_.audit_skipped(k, jump);
    k = jump;
    if (k >= end || q_.homogeneous_at(k)) {
        return Reply::Moved;
    }
    // u_ with entry i zero lies in the fibre of the new k: its normal form is that fibre's
    // least point.
    u_[q_.i] = 0;
    const bool reduced = normal_form(*basis, u_);
    if (!reduced || u_[q_.i] != 0) {
        if (!reduced) {
            overflowed(q_.run);
        }
        return Reply::Pass;
    }
    return derived_answer(k, x);
}

const FlatBasis* NormalFormSource::fibre_basis() {
    if (basis_ != nullptr || q_.A.rows() == 0) {
        return basis_.get();
    }
    const CacheKey key = make_cache_key(q_.S, q_.S[static_cast<std::size_t>(q_.i)]);
    basis_ = q_.run.caches->bases.get(key, [this] {
        VectorArray cost = fibre_order(q_.A.columns(), q_.i);
        VectorArray gb(0, q_.A.columns(), 0);
        groebner_reduced_basis(q_.A.matrix(), cost, gb);
        auto basis = std::make_shared<const FlatBasis>(flatten(gb, q_.A.columns()));
        const std::size_t cost_units = basis->cost();
        return std::make_pair(std::shared_ptr<const FlatBasis>(std::move(basis)), cost_units);
    });
    return basis_.get();
}

// The solution read off a fibre's least point u_ with entry i zero.
Reply NormalFormSource::derived_answer(IntegerType k, Vector& x) {
    Vector y(q_.A.columns() - 1, 0);
    Index c = 0;
    for (Index j = 0; j < q_.A.columns(); ++j) {
        if (j != q_.i) {
            y[c++] = u_[j];
        }
    }
    return q_.agreed(k, 1, y, x, "solucion de un sistema reducido distinta");
}
