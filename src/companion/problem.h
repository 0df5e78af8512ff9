#ifndef BRENVIK_COMPANION_PROBLEM_H
#define BRENVIK_COMPANION_PROBLEM_H

// A linear Diophantine problem as zsolve and Normaliz state one: rows A x (=, <=, >=) b, a
// sign per unknown (nonnegative, nonpositive or free) and optional bounds per unknown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/solve_api.h"

namespace brenvik_solve {

enum class Relation { equal, less_equal, greater_equal };

// Free: unrestricted, and left out of the order in which solutions are minimal (zsolve's sign
// 0). Both: unrestricted, minimal in absolute value with its sign (zsolve's sign 2).
enum class Sign { nonnegative, nonpositive, free, both };

struct Problem {
    std::size_t unknowns = 0;
    brenvik_api::Rows A;        // one row per relation, each with `unknowns` entries
    brenvik_api::Row b;         // one entry per row
    std::vector<Relation> rel;  // one entry per row
    std::vector<Sign> sign;     // one entry per unknown
    std::vector<std::optional<std::int64_t>> lower, upper;  // one entry per unknown
};

// A problem where every row is an equation and every unknown nonnegative, without bounds.
Problem equality_problem(const brenvik_api::Rows& A, const brenvik_api::Row& b,
                         std::size_t unknowns);

// Where reading stopped and why: "FILE:LINE:COLUMN: WHAT" (LINE and COLUMN from 1; 0 when the
// fault is the file as a whole).
struct InputError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string what;
};
std::string describe(const InputError& error);

}  // namespace brenvik_solve

#endif
