#ifndef BRENVIK_STRUCTURE_CHECK_H
#define BRENVIK_STRUCTURE_CHECK_H

// Whether a solution structure, from whichever source, can be believed.

#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "structure/solution_structure.h"

// Why s cannot be the structure of A x = b (flag 0: of A x = 0), or "" when nothing was found
// wrong: every element of s.hilbert is nonzero, nonnegative and solves A x = 0, every one of
// s.minimal (flag != 0; none otherwise) is nonnegative and solves A x = b, no element appears
// twice, and none is reducible by another (an element of s.hilbert by one of s.hilbert, one of
// s.minimal by one of s.hilbert or of s.minimal). Where s is complete, a reducible element is
// reducible by one of at most half its degree (the sum of its entries), so that only those are
// looked at: the test costs about the pairs of an element and one of at most half its degree.
// Of completeness only what the columns show at once: s.hilbert holds e_j for every zero
// column j, and for two negatively proportional columns the least solution on those two.
std::string structure_fault(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                            const SolutionStructure& s);

// Whether x is an element of s.minimal (0 for flag 0) plus a sum of elements of s.hilbert, as
// every nonnegative solution of A x = b is when s is complete: looked for within about `steps`
// comparisons of an element with what is left of x (`unknown` past them). `not_a_solution`
// when x is not a nonnegative solution of A x = b (flag 0: a nonzero one of A x = 0).
enum class Generated { yes, no, unknown, not_a_solution };
Generated generated_by(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                       const SolutionStructure& s, const _4ti2_::Vector& x, long steps);

// Why s cannot be the complete structure of A x = b given `met`, vectors found another way
// (the search's): "" unless one of them is a solution that generated_by shows not generated.
std::string structure_misses(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                             const SolutionStructure& s, const std::vector<_4ti2_::Vector>& met,
                             long steps);

#endif
