// Reads a system as the driver does and, when it is small, solves it as the driver does
// (the fibre search). Every returned vector must have one entry per unknown, be
// nonnegative and solve A x = b exactly; no two may be equal and none may lie below another.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <list>
#include <sstream>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "fuzz_support.h"
#include "inpout.h"

namespace {

// Bounds that keep one run short: larger systems make the search, not the code, the subject.
// The pairwise check below is quadratic in the number of solutions, and x1 + ... + x5 = b
// has C(b + 4, 4) of them: 1,820 for b = 12, but 10,626 for b = 20, which takes longer than
// the per-input timeout under the sanitizers.
constexpr int max_unknowns = 5;
constexpr int max_equations = 3;
constexpr IntegerType max_coefficient = 12;
constexpr IntegerType max_rhs = 12;

bool small(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b) {
    if (A.get_size() > max_unknowns || A.get_number() > max_equations) {
        return false;
    }
    for (int i = 0; i < A.get_number(); ++i) {
        if (std::llabs(b[i]) > max_rhs) {
            return false;
        }
        for (int j = 0; j < A.get_size(); ++j) {
            if (std::llabs(A[i][j]) > max_coefficient) {
                return false;
            }
        }
    }
    return true;
}

bool solves(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, const _4ti2_::Vector& x) {
    __extension__ using Wide = __int128;
    for (int i = 0; i < A.get_number(); ++i) {
        Wide sum = 0;
        for (int j = 0; j < A.get_size(); ++j) {
            sum += static_cast<Wide>(A[i][j]) * x[j];
        }
        if (sum != b[i]) {
            return false;
        }
    }
    return true;
}

bool at_most(const _4ti2_::Vector& y, const _4ti2_::Vector& z) {
    for (int j = 0; j < y.get_size(); ++j) {
        if (y[j] > z[j]) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (fuzz::silence(), true);
    static_cast<void>(silenced);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    if (read_long_equations(in, A, b, flag) == 0 || !small(A, b)) {
        return 0;
    }
    const int n = A.get_size();
    std::list<_4ti2_::Vector> solutions;
    // The driver's search; small systems take it without the solution structure.
    if (fibre_solve(A, b, flag, nullptr, nullptr, solutions) != SearchStatus::Solved) {
        return 0;
    }
    for (const _4ti2_::Vector& s : solutions) {
        assert(s.get_size() == n);
        for (int j = 0; j < n; ++j) {
            assert(s[j] >= 0);
        }
        assert(solves(A, b, s));
    }
    for (auto y = solutions.begin(); y != solutions.end(); ++y) {
        for (auto z = std::next(y); z != solutions.end(); ++z) {
            assert(!(*y == *z));
            assert(!at_most(*y, *z) && !at_most(*z, *y));
        }
    }
    return 0;
}
