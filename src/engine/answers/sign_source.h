#ifndef BRENVIK_ENGINE_SIGN_SOURCE_H
#define BRENVIK_ENGINE_SIGN_SOURCE_H

// Jumps over the values whose reduced right-hand side has the wrong sign: a row whose other
// entries are all >= 0 (<= 0) has no nonnegative solution where b - k A_i is negative
// (positive). Those rows leave an interval of values, found once per question.

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"
#include "numeric/checked_arithmetic.h"

// Moves k into the interval, or to the end past it, and passes inside it. Audited against the
// finder, the skipped values included.
class SignSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x);

   private:
    void compute();

    bool computed_ = false;
    bool none_ = false;  // no value passes the rows
    bool has_lower_ = false;
    bool has_upper_ = false;
    WideInteger lower_ = 0;  // the least value that passes them
    WideInteger upper_ = 0;  // the largest
};

#endif
