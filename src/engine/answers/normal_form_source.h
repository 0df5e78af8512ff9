#ifndef BRENVIK_ENGINE_NORMAL_FORM_SOURCE_H
#define BRENVIK_ENGINE_NORMAL_FORM_SOURCE_H

// Answers by normal forms in one cached Groebner basis per column set and fixed unknown, with
// jumps over the values that have no solution.

#include <memory>
#include <vector>

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"

// Passes where there is no basis (no equations) or a normal form leaves 64 bits (after the
// overflow handler); audited against the finder, the skipped values included.
class NormalFormSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x);

   private:
    const FlatBasis* fibre_basis();
    Reply derived_answer(IntegerType k, _4ti2_::Vector& x);

    // The basis of the fibres of unknown i, taken from the run's cache on first use.
    std::shared_ptr<const FlatBasis> basis_;
    // The point being reduced, one entry per unknown of the node.
    std::vector<IntegerType> u_;
};

#endif
