/*
 * Computes a basis of the integer vectors that M sends to zero and reduces vectors modulo such a
 * basis. Both functions return false when a value leaves 64 bits, and their output is then not to
 * be used.
 */
#include "companion/free_lattice.h"

#include <cstdint>
#include <utility>

#include "numeric/hermite_form.h"

namespace brenvik_solve {

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;
// Holds a[k] - q * b[k] exactly for 64-bit operands, so narrow can test the true value.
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

// Division in C++ rounds toward zero: -7 / 2 gives -3 with remainder -1, corrected here to -4.
std::int64_t floor_div(std::int64_t a, std::int64_t d) {
    const std::int64_t q = a / d;
    return (a % d != 0 && ((a < 0) != (d < 0))) ? q - 1 : q;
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
    if (!hermite_form(T, m + cols, HermiteResidues::nonnegative)) {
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
    return hermite_form(basis, cols, HermiteResidues::nonnegative);
}

// Needs nonzero rows in echelon form: a later row is zero at earlier pivots and leaves them
// reduced. With row (2, 1), z = (5, 0) has quotient 2 and becomes (1, -2).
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
