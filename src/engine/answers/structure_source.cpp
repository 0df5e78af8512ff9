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
        // Why the face rule is the finder's answer: solXIdeal returns the lexicographically
        // least one-signed vector of the reduced Groebner basis in the degree order (4ti2 sorts
        // its bases). Those vectors are the h >= 0 of the lattice with x^h a minimal generator
        // of the initial ideal: h is then a row of the Hilbert basis (a sum h' + h'' would put
        // x^h' below it), and x^(h - e_l) is standard for each l in h's support, which fails
        // exactly when a row h' before h in the degree order (a term order) has entry l: then
        // h' - e_l is a smaller point of the fibre of h - e_l, and conversely a smaller point g
        // makes g + e_l a solution whose rows include one with entry l, before h. So they are
        // the face rows that come first for every column of their support.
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
