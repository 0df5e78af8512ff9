#include "engine/answers/structure_source.h"

#include <vector>

#include "structure/structure_answers.h"

using _4ti2_::Vector;

Reply StructureSource::answer(IntegerType& k, IntegerType /*end*/, Vector& x) {
    if (q_.node == nullptr) {
        return Reply::Pass;
    }
    const NodeStructure& node = *q_.node;
    const auto column = q_.S[static_cast<std::size_t>(q_.i)];
    if (q_.homogeneous_at(k)) {
        // The face rule is the finder's answer. solXIdeal returns the lexicographically least
        // one-signed vector of the reduced Groebner basis in the degree order (4ti2 sorts its
        // bases): an h >= 0 of the lattice, x^h - 1, with x^h a minimal generator of the
        // initial ideal. Then h is a row of the face (were h = h' + h'', x^h' would divide
        // it), and x^(h - e_l) is standard for each l in h's support. That fails exactly when
        // a face row h' before h in the degree order (a term order) has entry l: h' - e_l is
        // then a smaller point of the fibre of h - e_l; conversely a smaller point g makes
        // g + e_l a solution before h, and of the face rows it is made of, one has entry l and
        // comes before h too. So those vectors are the face rows first for every column of
        // their support, and the least of them is the answer.
        Vector y;
        const int found =
            face_homogeneous_answer(*q_.run.hilbert, q_.run.hilbert_supports,
                                    face_without(*q_.run.hilbert, node, column), q_.reduced_S, y);
        return q_.agreed(k, found, y, x, "respuesta homogenea distinta");
    }
    if (splitting_failed_ || !node.reaches(k) || !node.splits()) {
        return Reply::Pass;
    }
    std::vector<char> fixed(node.fixed);
    std::vector<IntegerType> value(node.value);
    fixed[static_cast<std::size_t>(column)] = 1;
    value[static_cast<std::size_t>(column)] = k;
    Vector y;
    const int found = fixed_least_point(q_.run.minimal, node.minimal, *q_.run.hilbert, node.hilbert,
                                        fixed, value, kStructureSplittingBudget, y);
    if (found < 0) {
        splitting_failed_ = true;
        return Reply::Pass;
    }
    return q_.agreed(k, found, y, x, "punto minimo con valores fijos distinto");
}
