#ifndef BRENVIK_ENGINE_REFERENCE_SOURCE_H
#define BRENVIK_ENGINE_REFERENCE_SOURCE_H

// The particular-solution finder itself: a new Groebner basis for the value. It answers every
// value and so ends the list of sources.

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"

class ReferenceSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType /*end*/, _4ti2_::Vector& x) {
        return q_.reference(k, x) ? Reply::Solved : Reply::Unsolvable;
    }
};

#endif
