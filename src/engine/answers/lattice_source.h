#ifndef BRENVIK_ENGINE_LATTICE_SOURCE_H
#define BRENVIK_ENGINE_LATTICE_SOURCE_H

// Jumps over the values whose reduced system has no integer solution at all, signs aside: those
// with one form an arithmetic progression k0 + g Z, found once per question in exact arithmetic.

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"

// The values k with b - k A_i in the lattice of the other columns of the node, as k0 + g Z
// (g = 0: k0 alone); `none` when there is no such value.
struct LatticeValues {
    bool none = true;
    IntegerType k0 = 0;
    IntegerType g = 0;
};

// LatticeValues of the node's b and its columns, column i the fixed one; false (nothing
// found) where a number leaves the build's integers.
bool lattice_values(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, _4ti2_::Index i,
                    LatticeValues& values);

// Moves k to the next value of the progression and passes there; passes at once on nodes of
// many unknowns, where the unimodular transform costs more than it saves. Audited against the
// finder, the skipped values included.
class LatticeSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x);

   private:
    int asked_ = 0;
    bool computed_ = false;
    bool known_ = false;
    LatticeValues values_;
};

#endif
