#ifndef BRENVIK_ENGINE_HOMOGENEOUS_SOURCE_H
#define BRENVIK_ENGINE_HOMOGENEOUS_SOURCE_H

// The finder's answers for homogeneous reduced systems, cached per column set.

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"

// A homogeneous answer: the finder's result and solution.
struct HomogeneousAnswer {
    int found = 0;
    _4ti2_::Vector x;
};

// A homogeneous reduced system depends on its columns only: one answer per column set, shared
// by the run. Passes every other value; audited against the finder.
class HomogeneousSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x);

   private:
    void audit(IntegerType k, const HomogeneousAnswer& answer);
};

#endif
