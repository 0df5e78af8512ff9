#ifndef BRENVIK_ENGINE_STRUCTURE_SOURCE_H
#define BRENVIK_ENGINE_STRUCTURE_SOURCE_H

// Answers read off the solution structure: the face rule for the homogeneous value, the
// least point with fixed values otherwise.

#include "groebner/Vector.h"

#include "engine/answers/value_question.h"

// Passes where the node has no structure, its values are too large or splitting them would
// take too many steps; audited against the finder.
class StructureSource : public AnswerSource {
   public:
    using AnswerSource::AnswerSource;

    Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x);

   private:
    // Once a value took more splitting steps than the budget, larger ones would too.
    bool splitting_failed_ = false;
};

#endif
