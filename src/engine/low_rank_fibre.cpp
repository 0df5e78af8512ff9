#include "engine/low_rank_fibre.h"

#include <gmpxx.h>
#include <utility>
#include <vector>

#include "datman.h"
#include "numeric/integer_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

using Big = std::vector<mpz_class>;

constexpr std::size_t kMostColumns = 32;

Big to_big(const BigVector& v) {
    Big out;
    out.reserve(v.size());
    for (const BigInteger& e : v) {
        out.emplace_back(e.get());
    }
    return out;
}

mpz_class dot(const Big& a, const Big& b) {
    mpz_class sum = 0;
    for (std::size_t j = 0; j < a.size(); ++j) {
        sum += a[j] * b[j];
    }
    return sum;
}

// Lagrange's reduction: u a shortest nonzero vector of the lattice that u and w span, w a
// shortest one independent of it.
void reduce(Big& u, Big& w) {
    for (;;) {
        if (dot(u, u) > dot(w, w)) {
            std::swap(u, w);
        }
        // The nearest integer to (u.w) / (u.u).
        const mpz_class uu = dot(u, u);
        mpz_class q;
        mpz_class twice = 2 * dot(u, w) + uu;
        const mpz_class denominator = 2 * uu;
        mpz_fdiv_q(q.get_mpz_t(), twice.get_mpz_t(), denominator.get_mpz_t());
        if (q == 0) {
            return;
        }
        for (std::size_t j = 0; j < w.size(); ++j) {
            w[j] -= q * u[j];
        }
    }
}

// a before b in the degree order: the smaller sum; at equal sums the larger entry in the last
// position where they differ.
bool degree_before(const Big& a, const Big& b) {
    mpz_class sa = 0;
    mpz_class sb = 0;
    for (std::size_t j = 0; j < a.size(); ++j) {
        sa += a[j];
        sb += b[j];
    }
    if (sa != sb) {
        return sa < sb;
    }
    for (std::size_t j = a.size(); j-- > 0;) {
        if (a[j] != b[j]) {
            return a[j] > b[j];
        }
    }
    return false;
}

// Whether x + u comes after x in the degree order (a term order: the same for every x).
bool ascending(const Big& u) {
    mpz_class sum = 0;
    for (const mpz_class& e : u) {
        sum += e;
    }
    if (sum != 0) {
        return sum > 0;
    }
    for (std::size_t j = u.size(); j-- > 0;) {
        if (u[j] != 0) {
            return u[j] < 0;
        }
    }
    return false;
}

// The integers z with c_j + a_j z >= 0 for every j where a_j != 0, as [lo, hi]; has_lo and
// has_hi false where that end is open. False when c_j < 0 for some j with a_j == 0.
struct Interval {
    bool has_lo = false;
    bool has_hi = false;
    mpz_class lo;
    mpz_class hi;
    bool empty() const {
        return has_lo && has_hi && lo > hi;
    }
};

bool interval(const Big& c, const Big& a, Interval& out) {
    out = Interval{};
    mpz_class bound;
    for (std::size_t j = 0; j < c.size(); ++j) {
        if (a[j] == 0) {
            if (c[j] < 0) {
                return false;
            }
            continue;
        }
        if (a[j] > 0) {
            // z >= -c / a, rounded up.
            const mpz_class minus = -c[j];
            mpz_cdiv_q(bound.get_mpz_t(), minus.get_mpz_t(), a[j].get_mpz_t());
            if (!out.has_lo || bound > out.lo) {
                out.lo = bound;
                out.has_lo = true;
            }
        } else {
            // z <= c / (-a), rounded down.
            const mpz_class minus = -a[j];
            mpz_fdiv_q(bound.get_mpz_t(), c[j].get_mpz_t(), minus.get_mpz_t());
            if (!out.has_hi || bound < out.hi) {
                out.hi = bound;
                out.has_hi = true;
            }
        }
    }
    return true;
}

// The least point p + z u of the line's nonnegative points into best (when before it); false
// when the line has none. The end that the order descends to is closed wherever the fibre is
// bounded below in the order, which it is (its points have sums of at least 0).
bool least_on_line(const Big& p, const Big& u, bool up, Big& best, bool& found) {
    Interval z;
    if (!interval(p, u, z) || z.empty()) {
        return false;
    }
    if ((up && !z.has_lo) || (!up && !z.has_hi)) {
        return false;
    }
    const mpz_class& at = up ? z.lo : z.hi;
    Big x(p.size());
    for (std::size_t j = 0; j < p.size(); ++j) {
        x[j] = p[j] + at * u[j];
    }
    if (!found || degree_before(x, best)) {
        best = std::move(x);
        found = true;
    }
    return true;
}

// Whether some direction d != 0 has u_j d1 + w_j d2 >= 0 for every j: the polygon is then
// unbounded (or empty). The edge rays of that cone are normal to some row (u_j, w_j).
bool has_recession(const Big& u, const Big& w) {
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] == 0 && w[i] == 0) {
            continue;
        }
        for (int sign = -1; sign <= 1; sign += 2) {
            const mpz_class d1 = sign * w[i];
            const mpz_class d2 = -sign * u[i];
            bool all = true;
            for (std::size_t j = 0; j < u.size() && all; ++j) {
                all = u[j] * d1 + w[j] * d2 >= 0;
            }
            if (all) {
                return true;
            }
        }
    }
    return false;
}

// The range of integer t = z2 over the polygon p + z1 u + z2 w >= 0 (bounded), from its
// vertices; false when it has none.
bool line_range(const Big& p, const Big& u, const Big& w, mpz_class& first, mpz_class& last) {
    bool any = false;
    const std::size_t n = p.size();
    mpz_class t;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            const mpz_class det = u[a] * w[b] - u[b] * w[a];
            if (det == 0) {
                continue;
            }
            // The vertex (N1, N2) / det where rows a and b are 0.
            const mpz_class n1 = w[a] * p[b] - w[b] * p[a];
            const mpz_class n2 = u[b] * p[a] - u[a] * p[b];
            const int s = sgn(det);
            bool inside = true;
            for (std::size_t j = 0; j < n && inside; ++j) {
                const mpz_class scaled = p[j] * det + u[j] * n1 + w[j] * n2;
                inside = sgn(scaled) * s >= 0;
            }
            if (!inside) {
                continue;
            }
            mpz_cdiv_q(t.get_mpz_t(), n2.get_mpz_t(), det.get_mpz_t());
            if (!any || t < first) {
                first = t;
            }
            mpz_fdiv_q(t.get_mpz_t(), n2.get_mpz_t(), det.get_mpz_t());
            if (!any || t > last) {
                last = t;
            }
            any = true;
        }
    }
    return any;
}

int write_point(const Big& best, Vector& x) {
    Vector y(static_cast<Size>(best.size()), 0);
    for (std::size_t j = 0; j < best.size(); ++j) {
        if (!from_big(best[j].get_mpz_t(), y[static_cast<Index>(j)])) {
            return -1;
        }
    }
    replace_vector(x, y);
    return 1;
}

}  // namespace

int low_rank_least_point(const VectorArray& A, const Vector& b, long line_budget, Vector& x) {
    const auto n = static_cast<std::size_t>(A.get_size());
    if (n == 0 || n > kMostColumns || n > static_cast<std::size_t>(A.get_number()) + 2) {
        return -1;
    }
    BigVector particular;
    std::vector<BigVector> kernel;
    if (!integer_solutions(A, b, particular, kernel)) {
        return 0;
    }
    if (kernel.size() > 2) {
        return -1;
    }
    const Big p = to_big(particular);
    Big best;
    bool found = false;
    if (kernel.empty()) {
        for (const mpz_class& e : p) {
            if (e < 0) {
                return 0;
            }
        }
        return write_point(p, x);
    }
    Big u = to_big(kernel[0]);
    if (kernel.size() == 1) {
        // A line, bounded or not: the order descends to one closed end.
        Interval z;
        if (!interval(p, u, z) || z.empty()) {
            return 0;
        }
        if (!least_on_line(p, u, ascending(u), best, found)) {
            return -1;
        }
        return write_point(best, x);
    }
    Big w = to_big(kernel[1]);
    reduce(u, w);
    if (has_recession(u, w)) {
        return -1;
    }
    mpz_class first;
    mpz_class last;
    if (!line_range(p, u, w, first, last)) {
        return 0;
    }
    if (first > last) {
        return 0;
    }
    const mpz_class lines = last - first + 1;
    if (lines > line_budget) {
        return -1;
    }
    const bool up = ascending(u);
    Big start(n);
    for (mpz_class t = first; t <= last; ++t) {
        for (std::size_t j = 0; j < n; ++j) {
            start[j] = p[j] + t * w[j];
        }
        least_on_line(start, u, up, best, found);
    }
    return found ? write_point(best, x) : 0;
}
