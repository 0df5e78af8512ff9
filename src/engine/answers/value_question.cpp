/*
 * Computes the reduced right-hand side b - k A_i, asks the particular-solution finder about it,
 * and checks the sources' answers against that finder. A source hands its result to agreed or its
 * jump to audit_skipped; in audit mode both call reference, which overwrites the scratch vector
 * rhs and runs solXIdeal on it. A right-hand side that leaves 64 bits goes through overflowed,
 * either to the caller's handler or into a flag that halted reads.
 */
#include "engine/answers/value_question.h"

#include <cstdlib>
#include <iostream>

#include "brenvik.h"
#include "datman.h"
#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;

namespace {

// The value of unknown i at which the reduced right-hand side b - k A_i is zero, as
// ValueQuestion::homogeneous_value.
IntegerType homogeneous_value_of(const NodeMatrix& A, const Vector& b, Index i) {
    const Size m = A.rows();
    Index pivot = 0;
    // The first nonzero entry of column i leaves one candidate k, which the other rows confirm or
    // reject. With column (2, 3), b = (6, 9) gives k = 3, while b = (6, 8) fails in the second
    // row.
    while (pivot < m && A.entry(pivot, i) == 0) {
        ++pivot;
    }
    if (pivot == m) {
        return b.is_zero() ? -2 : -1;
    }
    const IntegerType a = A.entry(pivot, i);
    // The least 64-bit integer divided by -1 does not fit, and % is undefined for that pair too,
    // so this test must come before both.
    if (a == -1 && negation_overflows(b[pivot])) {
        return -1;
    }
    if (b[pivot] % a != 0) {
        return -1;
    }
    const IntegerType k = b[pivot] / a;
    // Rejecting negative quotients also keeps -1 and -2 free as markers.
    if (k < 0) {
        return -1;
    }
    for (Index j = 0; j < m; ++j) {
        IntegerType product = 0;
        if (mul_overflows(k, A.entry(j, i), product) || product != b[j]) {
            return -1;
        }
    }
    return k;
}

}  // namespace

void overflowed(const AnswerRun& run) {
    if (run.options->on_overflow) {
        run.options->on_overflow();
    } else {
        // Relaxed order is enough because the flag stands alone: halted polls it and reads no
        // other data on the strength of it.
        run.run->needs_exact.store(true, std::memory_order_relaxed);
    }
}

void audit_failure(const AnswerRun& run, const char* what) {
    if (run.options->on_difference) {
        run.options->on_difference(what);
        return;
    }
    std::cerr << "auditoria: " << what << std::endl;
    std::abort();
}

bool reduced_rhs(const NodeMatrix& A, const Vector& b, Index i, IntegerType k, Vector& rhs,
                 int& flag) {
    flag = 0;
    bool exact = true;
    for (Index j = 0; j < A.rows(); ++j) {
        IntegerType step = 0;
        const bool wrapped = mul_overflows(k, A.entry(j, i), step);
        // exact comes last so that && cannot skip sub_overflows, which writes rhs[j]; after one
        // overflow the remaining entries are still filled in.
        exact = !sub_overflows(b[j], step, rhs[j]) && !wrapped && exact;
        if (rhs[j] != 0) {
            flag = 1;
        }
    }
    return exact;
}

// homogeneous_value is found once here, so a later change to b or to column i would leave it
// stale. rhs gets one entry per row, the size reduced_rhs indexes without checking.
ValueQuestion::ValueQuestion(const AnswerRun& run_answers, NodeMatrix& node_A, Vector& node_b,
                             const Vector& node_x0, const Columns& node_S, Index unknown,
                             NodeMatrix& node_reduced_A, const Columns& node_reduced_S,
                             const NodeStructure* node_structure)
    : run(run_answers),
      A(node_A),
      b(node_b),
      x0(node_x0),
      S(node_S),
      i(unknown),
      reduced_A(node_reduced_A),
      reduced_S(node_reduced_S),
      node(node_structure),
      homogeneous_value(homogeneous_value_of(node_A, node_b, unknown)),
      rhs(node_A.rows(), 0) {}

bool ValueQuestion::reference(IntegerType k, Vector& x) {
    int flag = 0;
    if (!reduced_rhs(A, b, i, k, rhs, flag)) {
        overflowed(run);
        return false;
    }
    return solXIdeal(reduced_A.matrix(), rhs, flag, x) != 0;
}

void ValueQuestion::audit_skipped(IntegerType from, IntegerType to) {
    if (!run.options->audit) {
        return;
    }
    for (IntegerType k = from; k < to; ++k) {
        Vector x_ref;
        if (reference(k, x_ref)) {
            audit_failure(run, "valor saltado con solucion");
        }
    }
}

Reply ValueQuestion::agreed(IntegerType k, int found, const Vector& y, Vector& x,
                            const char* what) {
    if (run.options->audit) {
        Vector x_ref;
        const int ref = reference(k, x_ref) ? 1 : 0;
        // y is compared only when the source claims a solution, so it may be left empty with found
        // = 0. If the difference handler returns, the source's answer still stands.
        if (ref != found || (found != 0 && !(x_ref == y))) {
            audit_failure(run, what);
        }
    }
    if (found == 0) {
        return Reply::Unsolvable;
    }
    replace_vector(x, y);
    return Reply::Solved;
}
