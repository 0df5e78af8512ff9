/*
 * Builds the plain starting form of a problem, which the readers then refine, and turns a reader's
 * error into one line of text; a line number of 0 leaves the position out.
 */
#include "companion/problem.h"

namespace brenvik_solve {

Problem equality_problem(const brenvik_api::Rows& A, const brenvik_api::Row& b,
                         std::size_t unknowns) {
    Problem p;
    p.unknowns = unknowns;
    p.A = A;
    p.b = b;
    p.rel.assign(A.size(), Relation::equal);
    p.sign.assign(unknowns, Sign::nonnegative);
    p.lower.assign(unknowns, std::nullopt);
    p.upper.assign(unknowns, std::nullopt);
    return p;
}

std::string describe(const InputError& error) {
    std::string text = error.file;
    if (error.line > 0) {
        text += ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
    }
    return text + ": " + error.what;
}

}  // namespace brenvik_solve
