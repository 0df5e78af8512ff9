#ifndef BRENVIK_COMPANION_REDUCTION_H
#define BRENVIK_COMPANION_REDUCTION_H

// A problem with relations, signs and bounds solved as zsolve states its answer, through the
// solver of nonnegative equations.
//
// The reduction: an unknown with a lower bound L (0 for a nonnegative one) is L + y, one with
// only an upper bound U (0 for a nonpositive one) is U - y, y >= 0; with both bounds a slack
// row y + t = U - L, t >= 0. A row a x <= b becomes a x + s = b, a x >= b becomes a x - s = b,
// s >= 0. An unknown without bounds is z+ - z-, both nonnegative. The nonnegative solver's
// minimal solutions of the reduced system (its Hilbert basis for the homogeneous part) are
// then minimal in the order that compares every reduced unknown but the split free ones: the
// order in which zsolve's sets are minimal (slacks included; a free unknown's value does not
// count; an unknown of both signs counts by its absolute value with its sign, z+ and z- never
// both nonzero). Every minimal element of the projection has a minimal preimage, so the sets
// are the projections that stay minimal among the projections, with the free part taken
// modulo the lattice F of solutions that are zero outside the free unknowns; F is written as
// its basis in Hermite normal form, each representative reduced modulo it.

#include <string>

#include "api/solve_api.h"
#include "companion/problem.h"

namespace brenvik_solve {

struct Answer {
    brenvik_api::Status status = brenvik_api::Status::invalid_input;
    std::string message;              // for a status other than solved and no_solution
    bool is_homogeneous = false;      // b = 0 and no bound moves the origin: inhomogeneous is {0}
    brenvik_api::Rows inhomogeneous;  // zsolve's zinhom: the minimal solutions
    brenvik_api::Rows homogeneous;    // zsolve's zhom: the Hilbert basis of the homogeneous part
    brenvik_api::Rows free;           // zsolve's zfree: a basis of F
    bool homogeneous_computed = false;
    // Result::algorithm of the solve that gave the set shown (homogeneous for a homogeneous
    // problem, else inhomogeneous); empty when that set needed none.
    std::string algorithm;
};

// Solves `problem`; the homogeneous part is computed when the problem is homogeneous or
// `with_homogeneous` is set. Solution rows come in the order of the nonnegative solver.
Answer solve_problem(const Problem& problem, const brenvik_api::Options& options,
                     bool with_homogeneous);

}  // namespace brenvik_solve

#endif
