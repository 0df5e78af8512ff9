#ifndef BRENVIK_ENGINE_VALUE_ANSWERS_H
#define BRENVIK_ENGINE_VALUE_ANSWERS_H

// The one seam through which the search asks for the answers of its reduced systems: an
// ordered list of answer sources, each asked in turn until one answers.

#include <cassert>
#include <tuple>

#include "groebner/Vector.h"

#include "engine/answers/homogeneous_source.h"
#include "engine/answers/lattice_source.h"
#include "engine/answers/normal_form_source.h"
#include "engine/answers/reference_source.h"
#include "engine/answers/sign_source.h"
#include "engine/answers/structure_source.h"
#include "engine/answers/value_question.h"

// The answers, value by value, of the reduced systems that fix unknown i of one node, from the
// sources in the order given. Each source is a class constructed from the ValueQuestion with
// `Reply answer(IntegerType& k, IntegerType end, Vector& x)`; the last one must answer every
// value. A new way of answering is a new source in the list.
template <class... Sources>
class AnswerList {
   public:
    AnswerList(const AnswerRun& run, NodeMatrix& A, _4ti2_::Vector& b, const _4ti2_::Vector& x0,
               const Columns& S, _4ti2_::Index i, NodeMatrix& reduced_A, const Columns& reduced_S,
               const NodeStructure* node)
        : question_(run, A, b, x0, S, i, reduced_A, reduced_S, node),
          sources_(Sources(question_)...) {}
    AnswerList(const AnswerList&) = delete;
    AnswerList& operator=(const AnswerList&) = delete;

    // Moves k to the least value k' >= k below end whose reduced system the particular-solution
    // finder solves, and writes that solution into x. False when there is none, or the run
    // halted.
    bool next(IntegerType& k, IntegerType end, _4ti2_::Vector& x) {
        while (k < end) {
            if (halted(question_.run)) {
                return false;
            }
            const Reply reply = ask(k, end, x);
            assert(reply != Reply::Pass);
            if (reply == Reply::Solved) {
                return true;
            }
            if (reply == Reply::Unsolvable) {
                ++k;
            }
        }
        return false;
    }

   private:
    // The first reply of the sources, in order, that is not Pass.
    Reply ask(IntegerType& k, IntegerType end, _4ti2_::Vector& x) {
        Reply reply = Reply::Pass;
        std::apply(
            [&](auto&... source) {
                static_cast<void>((((reply = source.answer(k, end, x)) != Reply::Pass) || ...));
            },
            sources_);
        return reply;
    }

    ValueQuestion question_;  // before the sources, which refer to it
    std::tuple<Sources...> sources_;
};

// The search's sources: the jumps of the rows' signs and of the lattice, the structure, the
// cached homogeneous answers, normal forms, and the finder for whatever the others pass.
using ValueAnswers = AnswerList<SignSource, LatticeSource, StructureSource, HomogeneousSource,
                                NormalFormSource, ReferenceSource>;

#endif
