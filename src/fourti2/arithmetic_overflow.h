#ifndef BRENVIK_FOURTI2_ARITHMETIC_OVERFLOW_H
#define BRENVIK_FOURTI2_ARITHMETIC_OVERFLOW_H

// What a computation throws when 4ti2's 64-bit arithmetic wrapped inside it.

#include <stdexcept>

// 4ti2's 64-bit arithmetic wrapped: a lattice basis or a Groebner basis it computed is not
// what it claims to be. Nothing of the computation is kept; the exact build (on 4ti2's GMP
// integers) never throws it.
class ArithmeticOverflow : public std::runtime_error {
   public:
    ArithmeticOverflow() : std::runtime_error("4ti2's 64-bit arithmetic wrapped") {}
};

#endif
