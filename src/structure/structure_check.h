#ifndef BRENVIK_STRUCTURE_CHECK_H
#define BRENVIK_STRUCTURE_CHECK_H

// Whether a solution structure, from whichever source, can be believed.

#include <string>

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
// Completeness is not checked.
std::string structure_fault(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                            const SolutionStructure& s);

#endif
