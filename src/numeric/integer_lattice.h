#ifndef BRENVIK_INTEGER_LATTICE_H
#define BRENVIK_INTEGER_LATTICE_H

// The integer solutions of A z = b, signs aside, in GMP's integers: one of them and a basis of
// the integer kernel of A, by column operations that keep a unimodular transform.

#include <gmp.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// An integer in GMP's integers, freed with it.
class BigInteger {
   public:
    BigInteger() {
        mpz_init(z_);
    }
    ~BigInteger() {
        mpz_clear(z_);
    }
    BigInteger(const BigInteger& other) {
        mpz_init_set(z_, other.z_);
    }
    BigInteger& operator=(const BigInteger& other) {
        mpz_set(z_, other.z_);
        return *this;
    }
    mpz_ptr get() {
        return z_;
    }
    mpz_srcptr get() const {
        return z_;
    }

   private:
    mpz_t z_;
};

using BigVector = std::vector<BigInteger>;

// Every integer z with A z = b is particular + an integer combination of `kernel` (vectors of
// A's width, a basis of its integer kernel, each primitive). Returns false when there is no
// such z (particular and kernel then unspecified).
bool integer_solutions(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, BigVector& particular,
                       std::vector<BigVector>& kernel);

// z = v.
void set_big(mpz_ptr z, const IntegerType& v);

// v = z; false when z leaves the build's integers.
bool from_big(mpz_srcptr z, IntegerType& v);

#endif
