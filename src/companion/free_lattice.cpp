#include "companion/free_lattice.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace brenvik_solve {

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;
__extension__ typedef __int128 Wide;

bool narrow(Wide w, std::int64_t& v) {
    if (w < INT64_MIN || w > INT64_MAX) {
        return false;
    }
    v = static_cast<std::int64_t>(w);
    return true;
}

// row a -= q * row b, from column `from` on.
bool subtract_multiple(Row& a, const Row& b, std::int64_t q) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!narrow(Wide{a[k]} - Wide{q} * b[k], a[k])) {
            return false;
        }
    }
    return true;
}

std::int64_t floor_div(std::int64_t a, std::int64_t d) {
    const std::int64_t q = a / d;
    return (a % d != 0 && ((a < 0) != (d < 0))) ? q - 1 : q;
}

// Brings the rows of B (all of width `cols`) into Hermite normal form by unimodular row
// operations, dropping rows that become zero.
bool hermite_rows(Rows& B, std::size_t cols) {
    std::size_t r = 0;
    for (std::size_t c = 0; c < cols && r < B.size(); ++c) {
        // Euclid on column c among rows r..: the gcd ends in row r, zeros below it.
        for (;;) {
            std::size_t best = B.size();
            for (std::size_t i = r; i < B.size(); ++i) {
                if (B[i][c] != 0 &&
                    (best == B.size() || std::llabs(B[i][c]) < std::llabs(B[best][c]))) {
                    best = i;
                }
            }
            if (best == B.size()) {
                break;
            }
            std::swap(B[r], B[best]);
            bool done = true;
            for (std::size_t i = r + 1; i < B.size(); ++i) {
                if (B[i][c] != 0) {
                    if (!subtract_multiple(B[i], B[r], B[i][c] / B[r][c])) {
                        return false;
                    }
                    done = done && B[i][c] == 0;
                }
            }
            if (done) {
                break;
            }
        }
        if (B[r][c] == 0) {
            continue;
        }
        if (B[r][c] < 0) {
            for (auto& v : B[r]) {
                v = -v;
            }
        }
        for (std::size_t i = 0; i < r; ++i) {
            if (!subtract_multiple(B[i], B[r], floor_div(B[i][c], B[r][c]))) {
                return false;
            }
        }
        ++r;
    }
    B.resize(r);
    return true;
}

}  // namespace

bool kernel_hermite_basis(const Rows& M, std::size_t cols, Rows& basis) {
    // Rows [M^T | I]: row operations that clear the M^T part leave kernel vectors in the I part.
    const std::size_t m = M.size();
    Rows T(cols, Row(m + cols, 0));
    for (std::size_t j = 0; j < cols; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            T[j][i] = M[i][j];
        }
        T[j][m + j] = 1;
    }
    if (!hermite_rows(T, m + cols)) {
        return false;
    }
    basis.clear();
    for (const Row& row : T) {
        bool zero = true;
        for (std::size_t i = 0; i < m; ++i) {
            zero = zero && row[i] == 0;
        }
        if (zero) {
            basis.emplace_back(row.begin() + static_cast<std::ptrdiff_t>(m), row.end());
        }
    }
    return hermite_rows(basis, cols);
}

bool reduce_modulo(const Rows& basis, Row& z) {
    for (const Row& row : basis) {
        std::size_t p = 0;
        while (row[p] == 0) {
            ++p;
        }
        if (!subtract_multiple(z, row, floor_div(z[p], row[p]))) {
            return false;
        }
    }
    return true;
}

}  // namespace brenvik_solve
