/*
 * Solves a general problem by rewriting it as R v = c over nonnegative v and mapping the solver's
 * rows back. reduce shifts bounded unknowns, splits unbounded ones into a difference and adds
 * slacks; free_lattice finds the solutions F that live on the free unknowns alone; project drops
 * what is not minimal, undoes the rewriting and picks one representative modulo F. solve_problem
 * runs the solver at most twice, for R v = c and for R v = 0, with one Reduced and one time limit
 * shared by both.
 */
#include "companion/reduction.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include "companion/free_lattice.h"

namespace brenvik_solve {

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;
using brenvik_api::Status;

// How a column feeds its unknown x: raised is x = origin + v, lowered is x = origin - v, plus and
// minus are the two halves of a difference, and slack feeds none.
enum class ColumnKind { raised, lowered, plus, minus, slack };

// One column of the reduced system: what it is and which unknown it belongs to.
struct Column {
    ColumnKind kind = ColumnKind::slack;
    // For a slack this is a row index instead, which unknowns_of does not read.
    std::size_t unknown = 0;
    bool ordered = true;  // compared in the order of minimality
};

struct Reduced {
    Rows R;
    Row c;
    std::vector<Column> columns;
    Row origin;  // x at the reduced system's 0
    std::vector<std::size_t> free_unknowns;
    bool infeasible_bounds = false;  // some upper bound below its lower bound
};

bool fits_32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// The reduction of the header; false when a coefficient leaves 32 bits.
bool reduce(const Problem& p, Reduced& r) {
    // Take 3 x = 12 with 2 <= x <= 5. The origin is 2, c becomes 12 - 6 = 6, the column y keeps
    // coefficient 3, and an added row y + s = 3 holds the upper bound. The solution y = 2, s = 1
    // maps back to x = 4.
    const std::size_t m = p.A.size();
    r.R.assign(m, Row());
    r.c = p.b;
    r.origin.assign(p.unknowns, 0);
    std::vector<std::pair<std::size_t, std::int64_t>> bound_rows;  // (column of y, U - L)
    for (std::size_t j = 0; j < p.unknowns; ++j) {
        std::optional<std::int64_t> lower = p.lower[j];
        std::optional<std::int64_t> upper = p.upper[j];
        if (p.sign[j] == Sign::nonnegative) {
            // The sign acts as a bound at 0 that can only tighten a given one: a lower bound of -3
            // becomes 0, while 2 stays 2.
            lower = std::max<std::int64_t>(lower.value_or(0), 0);
        } else if (p.sign[j] == Sign::nonpositive) {
            upper = std::min<std::int64_t>(upper.value_or(0), 0);
        }
        const auto add = [&](ColumnKind kind, bool ordered, std::int64_t factor) {
            r.columns.push_back(Column{kind, j, ordered});
            for (std::size_t i = 0; i < m; ++i) {
                r.R[i].push_back(factor * p.A[i][j]);
            }
        };
        if (lower || upper) {
            // Counting starts at the lower bound if there is one, else downward from the upper:
            // with only x <= 5, x = 5 - y and the column is negated.
            const std::int64_t at = lower ? *lower : *upper;
            r.origin[j] = at;
            for (std::size_t i = 0; i < m; ++i) {
                r.c[i] -= p.A[i][j] * at;
            }
            add(lower ? ColumnKind::raised : ColumnKind::lowered, true, lower ? 1 : -1);
            if (lower && upper) {
                if (*upper < *lower) {
                    r.infeasible_bounds = true;
                }
                // Kept for later because the row y + s = U - L must be as wide as the finished
                // system.
                bound_rows.emplace_back(r.columns.size() - 1, *upper - *lower);
            }
        } else {
            const bool free = p.sign[j] == Sign::free;
            if (free) {
                r.free_unknowns.push_back(j);
            }
            // The minus column must directly follow its plus column, since holds_a_pair looks for
            // the partner at k + 1.
            add(ColumnKind::plus, !free, 1);
            add(ColumnKind::minus, !free, -1);
        }
    }
    // a x <= b becomes a x + s = b, and a x >= b becomes a x - s = b; the slack's entry in the
    // other rows is 0.
    for (std::size_t i = 0; i < m; ++i) {
        if (p.rel[i] != Relation::equal) {
            r.columns.push_back(Column{ColumnKind::slack, i, true});
            for (std::size_t k = 0; k < m; ++k) {
                r.R[k].push_back(k != i ? 0 : p.rel[i] == Relation::less_equal ? 1 : -1);
            }
        }
    }
    // Each pass widens all rows so far, earlier bound rows included, before adding its own, so R
    // stays rectangular.
    for (const auto& [y, range] : bound_rows) {
        r.columns.push_back(Column{ColumnKind::slack, r.R.size(), true});
        for (auto& row : r.R) {
            row.push_back(0);
        }
        Row row(r.columns.size(), 0);
        row[y] = 1;
        row.back() = 1;
        r.R.push_back(row);
        r.c.push_back(range);
    }
    // Checked on the finished system, so that shifted right-hand sides and bound ranges are
    // covered too.
    for (std::size_t i = 0; i < r.R.size(); ++i) {
        if (!fits_32(r.c[i]) ||
            !std::all_of(r.R[i].begin(), r.R[i].end(), [](std::int64_t v) { return fits_32(v); })) {
            return false;
        }
    }
    return true;
}

// x from a solution v of the reduced system (its homogeneous part: without the origin).
Row unknowns_of(const Reduced& r, const Row& v, bool homogeneous) {
    Row x = homogeneous ? Row(r.origin.size(), 0) : r.origin;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const Column& col = r.columns[k];
        switch (col.kind) {
            case ColumnKind::raised:
            case ColumnKind::plus:
                x[col.unknown] += v[k];
                break;
            case ColumnKind::lowered:
            case ColumnKind::minus:
                x[col.unknown] -= v[k];
                break;
            case ColumnKind::slack:
                break;
        }
    }
    return x;
}

Row order_key(const Reduced& r, const Row& v) {
    Row key;
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (r.columns[k].ordered) {
            key.push_back(v[k]);
        }
    }
    return key;
}

// This is only a partial order: neither of (1, 2) and (2, 1) is below the other.
bool below_or_equal(const Row& a, const Row& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] > b[k]) {
            return false;
        }
    }
    return true;
}

// Both halves of one split unknown nonzero: its own pair z+ = z- = 1 or above it.
bool holds_a_pair(const Reduced& r, const Row& v) {
    // Taking 1 from both halves changes neither x nor R v, so such a row is not minimal.
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
        if (r.columns[k].kind == ColumnKind::plus && v[k] > 0 && v[k + 1] > 0) {
            return true;
        }
    }
    return false;
}

// The minimal projections of the solver's rows, in the solver's order, the free part reduced
// modulo F; false when an entry leaves 64 bits.
bool project(const Reduced& r, const Rows& solutions, bool homogeneous, const Rows& free_basis,
             Rows& out) {
    std::vector<Row> keys;
    std::vector<const Row*> kept;
    for (const Row& v : solutions) {
        Row key = order_key(r, v);
        // A homogeneous row whose key is all zero lies in F, which is reported apart in
        // answer.free. In the inhomogeneous case a zero key is a proper solution and stays.
        if (holds_a_pair(r, v) ||
            (homogeneous &&
             std::all_of(key.begin(), key.end(), [](std::int64_t e) { return e == 0; }))) {
            continue;
        }
        keys.push_back(std::move(key));
        kept.push_back(&v);
    }
    // Where every column is compared, the keys are the solver's rows themselves: its minimal
    // solutions, which no other lies below, and the pairwise scan (quadratic: 120,952 rows
    // took minutes) finds nothing.
    const bool whole_rows = std::all_of(r.columns.begin(), r.columns.end(),
                                        [](const Column& col) { return col.ordered; });
    std::set<Row> seen;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool minimal = true;
        for (std::size_t k = 0; k < kept.size() && minimal && !whole_rows; ++k) {
            // Equal keys must not rule each other out, or both would vanish. They differ by an
            // element of F, so the reduction below gives them the same x and `seen` keeps one.
            minimal = k == i || keys[k] == keys[i] || !below_or_equal(keys[k], keys[i]);
        }
        if (!minimal) {
            continue;
        }
        Row x = unknowns_of(r, *kept[i], homogeneous);
        if (!free_basis.empty()) {
            Row z;
            for (const std::size_t j : r.free_unknowns) {
                z.push_back(x[j]);
            }
            if (!reduce_modulo(free_basis, z)) {
                return false;
            }
            for (std::size_t f = 0; f < z.size(); ++f) {
                x[r.free_unknowns[f]] = z[f];
            }
        }
        if (seen.insert(x).second) {
            out.push_back(std::move(x));
        }
    }
    return true;
}

// F: the solutions zero outside the free unknowns, in the unknowns' coordinates.
bool free_lattice(const Problem& p, const Reduced& r, Rows& basis, Rows& in_unknowns) {
    // Built from A without slacks. The rows of inequalities must vanish as well, because an
    // element of F leaves every slack at 0.
    Rows M(p.A.size(), Row());
    for (std::size_t i = 0; i < p.A.size(); ++i) {
        for (const std::size_t j : r.free_unknowns) {
            M[i].push_back(p.A[i][j]);
        }
    }
    if (!kernel_hermite_basis(M, r.free_unknowns.size(), basis)) {
        return false;
    }
    for (const Row& z : basis) {
        // Spreads z over all unknowns: with free unknowns 1 and 3 out of four, (2, -1) becomes (0,
        // 2, 0, -1).
        Row x(p.unknowns, 0);
        for (std::size_t f = 0; f < z.size(); ++f) {
            x[r.free_unknowns[f]] = z[f];
        }
        in_unknowns.push_back(std::move(x));
    }
    return true;
}

// The nonnegative solver on R v = c (c empty: = 0), with the options' time limit less the
// time already spent.
brenvik_api::Result solve_reduced(const Reduced& r, const Row& c, brenvik_api::Options options,
                                  std::chrono::steady_clock::time_point start) {
    // The second solve gets what the first has left. A spent limit becomes a millisecond, not 0,
    // because values of 0 or less do not count as a limit here.
    if (options.time_limit_seconds > 0) {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        options.time_limit_seconds = std::max(options.time_limit_seconds - spent, 1e-3);
    }
    const std::size_t n = r.columns.size();
    // With no columns only the empty vector is left, and it solves the system just when c is zero.
    // For the homogeneous call, where c is empty, that vector is trivial and does not count.
    if (n == 0) {
        brenvik_api::Result result;
        const bool zero = std::all_of(c.begin(), c.end(), [](std::int64_t v) { return v == 0; });
        result.status = zero && !c.empty() ? Status::solved : Status::no_solution;
        if (result.status == Status::solved) {
            result.solutions.push_back(Row());
        }
        return result;
    }
    // Without rows the solver would see no unknowns: one row of zeros keeps them.
    const Rows R = r.R.empty() ? Rows{Row(n, 0)} : r.R;
    // The added zero row needs its own right-hand side, but an empty c must stay empty to mean the
    // homogeneous system.
    const Row rhs = r.R.empty() && !c.empty() ? Row{0} : c;
    return brenvik_api::solve(R, rhs, options);
}

}  // namespace

Answer solve_problem(const Problem& problem, const brenvik_api::Options& options,
                     bool with_homogeneous) {
    const auto start = std::chrono::steady_clock::now();
    Answer answer;
    Reduced r;
    if (!reduce(problem, r)) {
        answer.status = Status::invalid_input;
        answer.message = "the system with its slacks and bounds has coefficients beyond 32 bits";
        return answer;
    }
    Rows free_basis;
    if (!free_lattice(problem, r, free_basis, answer.free)) {
        answer.status = Status::needs_exact;
        answer.message = "the lattice of free solutions has entries beyond 64 bits";
        return answer;
    }
    // c includes the bound rows, so 0 <= x <= 5 puts a 5 into it and the problem counts as
    // inhomogeneous even when b is zero.
    const bool c_zero = std::all_of(r.c.begin(), r.c.end(), [](std::int64_t v) { return v == 0; });
    answer.is_homogeneous = c_zero && std::all_of(r.origin.begin(), r.origin.end(),
                                                  [](std::int64_t v) { return v == 0; });
    if (r.infeasible_bounds) {
        answer.status = Status::no_solution;
        return answer;
    }
    if (c_zero) {
        // v = 0 is a solution and lies below every other nonnegative v, so the origin is the only
        // minimal one and no solver call is needed.
        answer.inhomogeneous.push_back(r.origin);
    } else {
        const brenvik_api::Result result = solve_reduced(r, r.c, options, start);
        // no_solution is not a failure: the homogeneous part may still be wanted.
        if (result.status != Status::solved && result.status != Status::no_solution) {
            answer.status = result.status;
            answer.message = result.message;
            return answer;
        }
        answer.algorithm = result.algorithm;
        if (!project(r, result.solutions, false, free_basis, answer.inhomogeneous)) {
            answer.status = Status::needs_exact;
            answer.message = "a solution reduced modulo the free lattice leaves 64 bits";
            return answer;
        }
    }
    if (answer.is_homogeneous || with_homogeneous) {
        // With right-hand side 0 a bound row reads y + s = 0, so an unknown bounded on both sides
        // stays 0 in these solutions.
        const brenvik_api::Result result = solve_reduced(r, Row(), options, start);
        if (result.status != Status::solved && result.status != Status::no_solution) {
            answer.status = result.status;
            answer.message = result.message;
            return answer;
        }
        if (answer.is_homogeneous) {
            answer.algorithm = result.algorithm;
        }
        if (!project(r, result.solutions, true, free_basis, answer.homogeneous)) {
            answer.status = Status::needs_exact;
            answer.message = "a solution reduced modulo the free lattice leaves 64 bits";
            return answer;
        }
        answer.homogeneous_computed = true;
    }
    // The zero vector solves every homogeneous system, so there only a nonzero solution or an
    // element of F counts as an answer.
    const bool any = answer.is_homogeneous ? !answer.homogeneous.empty() || !answer.free.empty()
                                           : !answer.inhomogeneous.empty();
    answer.status = any ? Status::solved : Status::no_solution;
    return answer;
}

}  // namespace brenvik_solve
