#include "costdef.h"

#include <cassert>

using _4ti2_::Size;
using _4ti2_::VectorArray;

namespace {

// Sets row r of the matrix to `background` everywhere and `value` in column c.
void set_row(VectorArray& cost, int r, IntegerType background, int c, IntegerType value) {
    for (int k = 0; k < cost.get_size(); ++k) {
        cost[r][k] = background;
    }
    cost[r][c] = value;
}

// Sets column c to 1 in row r and 0 in every other row.
void set_column(VectorArray& cost, int c, int r) {
    for (int k = 0; k < cost.get_number(); ++k) {
        cost[k][c] = 0;
    }
    cost[r][c] = 1;
}

}  // namespace

int cost_definition(Size col, VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    // The condition text is part of the failure report.
    // clang-format off
    assert(col>=0 && col<ncol);
    // clang-format on
    set_row(cost, 0, 0, col, 1);
    for (int r = 1; r < nfil; ++r) {
        set_row(cost, r, 0, r <= col ? r - 1 : r, 1);
    }
    return 1;
}

int cost_definition0(Size col, VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    // The condition text is part of the failure report.
    // clang-format off
    assert(col>=0 && col<ncol);
    // clang-format on
    set_row(cost, 0, 0, 0, 1);
    set_row(cost, 1, 0, col, 1);
    for (int r = 2; r < nfil; ++r) {
        set_row(cost, r, 0, r <= col ? r - 1 : r, 1);
    }
    return 1;
}

int cost_definition_left(Size col, VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    // The condition text is part of the failure report.
    // clang-format off
    assert(col>=0 && col<ncol);
    // clang-format on
    set_column(cost, col, 0);
    for (int j = col + ncol - 1; j >= col + 1; --j) {
        set_column(cost, j % ncol, col + ncol - j);
    }
    return 1;
}

int cost_definition_right(Size col, VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    // The condition text is part of the failure report.
    // clang-format off
    assert(col>=0 && col<ncol);
    // clang-format on
    set_column(cost, col, 0);
    for (int j = col + 1; j <= col + ncol - 1; ++j) {
        set_column(cost, j % ncol, j - col);
    }
    return 1;
}

int cost_definition_dp(VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    if (nfil > 0) {
        set_row(cost, 0, 1, 0, 1);
    }
    for (int r = 1; r < nfil; ++r) {
        set_row(cost, r, 0, ncol - r, -1);
    }
    return 1;
}

int cost_definition_gmdp(VectorArray& cost) {
    const Size ncol = cost.get_size();
    const Size nfil = cost.get_number();
    assert(ncol == nfil);
    set_row(cost, 0, 0, 0, 1);
    set_row(cost, 1, 1, 0, 0);
    for (int r = 2; r < nfil; ++r) {
        set_row(cost, r, 0, ncol - r + 1, -1);
    }
    return 1;
}
