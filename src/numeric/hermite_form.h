#ifndef BRENVIK_HERMITE_FORM_H
#define BRENVIK_HERMITE_FORM_H

// The Hermite normal form of integer rows, on 64- or 128-bit entries, overflow checked.

#include <cstddef>
#include <utility>
#include <vector>

// Where the entries above a leading entry d end up: in [0, d), or within d / 2 of 0.
enum class HermiteResidues { nonnegative, centered };

// Brings `rows` (each of `cols` entries) into Hermite normal form by unimodular row operations:
// echelon, each leading entry positive, the entries above it reduced as `residues` says; rows
// that become zero are dropped. False when an entry leaves I on the way (rows then
// unspecified).
template <typename I>
bool hermite_form(std::vector<std::vector<I>>& rows, std::size_t cols, HermiteResidues residues) {
    const auto magnitude = [](I a) { return a < 0 ? static_cast<I>(-a) : a; };
    // a -= q b; false on overflow.
    const auto subtract = [](std::vector<I>& a, I q, const std::vector<I>& b) {
        for (std::size_t j = 0; j < a.size(); ++j) {
            I m = 0;
            if (__builtin_mul_overflow(q, b[j], &m) || __builtin_sub_overflow(a[j], m, &a[j])) {
                return false;
            }
        }
        return true;
    };
    std::size_t r = 0;
    for (std::size_t c = 0; c < cols && r < rows.size(); ++c) {
        // Euclid on column c among rows r..: the gcd ends in row r, zeros below it.
        for (;;) {
            std::size_t p = rows.size();
            for (std::size_t i = r; i < rows.size(); ++i) {
                if (rows[i][c] != 0 &&
                    (p == rows.size() || magnitude(rows[i][c]) < magnitude(rows[p][c]))) {
                    p = i;
                }
            }
            if (p == rows.size()) {
                break;
            }
            std::swap(rows[r], rows[p]);
            bool cleared = true;
            for (std::size_t i = r + 1; i < rows.size(); ++i) {
                if (rows[i][c] != 0) {
                    if (!subtract(rows[i], static_cast<I>(rows[i][c] / rows[r][c]), rows[r])) {
                        return false;
                    }
                    cleared = cleared && rows[i][c] == 0;
                }
            }
            if (cleared) {
                break;
            }
        }
        if (rows[r][c] == 0) {
            continue;
        }
        if (rows[r][c] < 0) {
            for (I& e : rows[r]) {
                e = static_cast<I>(-e);
            }
        }
        const I d = rows[r][c];
        for (std::size_t i = 0; i < r; ++i) {
            const I a = rows[i][c];
            I q = static_cast<I>(a / d);
            const I rest = static_cast<I>(a - q * d);
            if (residues == HermiteResidues::nonnegative ? rest < 0
                                                         : magnitude(rest) > d - magnitude(rest)) {
                q = static_cast<I>(rest < 0 ? q - 1 : q + 1);
            }
            if (q != 0 && !subtract(rows[i], q, rows[r])) {
                return false;
            }
        }
        ++r;
    }
    rows.resize(r);
    return true;
}

#endif
