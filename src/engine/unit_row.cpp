/*
 * Checks the whole row before writing anything, then appends one unit vector per nonzero column.
 */
#include "engine/unit_row.h"

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

bool unit_row_answer(const VectorArray& A, const Vector& b, std::list<Vector>& out,
                     std::uint64_t& hsize) {
    if (A.get_number() != 1 || b.get_size() != 1 || b[0] == 0) {
        return false;
    }
    const Index n = A.get_size();
    bool zero_column = false;
    bool some = false;
    for (Index j = 0; j < n; ++j) {
        if (A[0][j] != 0 && A[0][j] != b[0]) {
            return false;
        }
        zero_column = zero_column || A[0][j] == 0;
        some = some || A[0][j] != 0;
    }
    // An all-zero or empty row is refused too, not answered with an empty list.
    if (!some) {
        return false;
    }
    // Row (3, 0, 3) with b = 3 appends (0, 0, 1), then (1, 0, 0).
    for (Index j = n; j-- > 0;) {
        if (A[0][j] != 0) {
            out.emplace_back(n, 0);
            out.back()[j] = 1;
        }
    }
    hsize = zero_column ? 0 : 1;
    return true;
}
