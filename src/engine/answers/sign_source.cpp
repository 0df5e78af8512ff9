/*
 * Turns the sign pattern of a node's rows into one interval of values for unknown i and moves k
 * into it. The first call to answer has compute scan the rows; later calls only compare k with the
 * stored bounds. The bounds are kept and compared as WideInteger, and k is narrowed again only
 * when it moves.
 */
#include "engine/answers/sign_source.h"

#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Vector;

namespace {

// Quotients rounded down and up, for a positive divisor.
WideInteger floor_quotient(const WideInteger& a, const WideInteger& d) {
    WideInteger q = a / d;
    // Division truncates toward zero, so only an inexact negative quotient needs the step: -7 / 2
    // gives -3, and the floor is -4.
    if (a % d != 0 && a < 0) {
        q -= 1;
    }
    return q;
}

WideInteger ceil_quotient(const WideInteger& a, const WideInteger& d) {
    WideInteger q = a / d;
    // The mirror case: 7 / 2 gives 3 and becomes 4, while -7 / 2 gives -3, already the ceiling.
    if (a % d != 0 && a > 0) {
        q += 1;
    }
    return q;
}

}  // namespace

void SignSource::compute() {
    computed_ = true;
    for (Index r = 0; r < q_.A.rows() && !none_; ++r) {
        bool nonnegative = true;
        bool nonpositive = true;
        for (Index j = 0; j < q_.A.columns(); ++j) {
            if (j != q_.i) {
                const IntegerType& e = q_.A.entry(r, j);
                nonnegative = nonnegative && e >= 0;
                nonpositive = nonpositive && e <= 0;
            }
        }
        // k a <= c where the other entries are >= 0 (b - k a >= 0), k (-a) <= -c where they
        // are <= 0.
        const WideInteger a = widen(q_.A.entry(r, q_.i));
        const WideInteger c = widen(q_.b[r]);
        // A row whose other entries are all zero takes both signs and bounds k from both sides: 3
        // k = 7 gives the upper bound 2 and the lower bound 3, an empty interval that sets none_
        // after the loop.
        for (int sign = 1; sign >= -1; sign -= 2) {
            if (!(sign > 0 ? nonnegative : nonpositive)) {
                continue;
            }
            WideInteger sa = a;
            WideInteger sc = c;
            if (sign < 0) {
                sa = -sa;
                sc = -sc;
            }
            if (sa == 0) {
                // k has no effect on this row, so a negative right side rules out every value.
                none_ = none_ || sc < 0;
            } else if (sa > 0) {
                const WideInteger bound = floor_quotient(sc, sa);
                if (!has_upper_ || bound < upper_) {
                    upper_ = bound;
                }
                has_upper_ = true;
            } else {
                const WideInteger bound = ceil_quotient(-sc, -sa);  // k >= -c / -a
                if (!has_lower_ || bound > lower_) {
                    lower_ = bound;
                }
                has_lower_ = true;
            }
        }
    }
    none_ = none_ || (has_lower_ && has_upper_ && lower_ > upper_);
}

Reply SignSource::answer(IntegerType& k, IntegerType end, Vector& /*x*/) {
    if (!computed_) {
        compute();
    }
    const WideInteger at = widen(k);
    WideInteger next = at;
    if (none_ || (has_upper_ && at > upper_)) {
        next = widen(end);
    } else if (has_lower_ && at < lower_) {
        // lower_ may lie past end; the cap keeps next between k and end, so the cast back to
        // IntegerType loses nothing.
        next = widen(end);
        if (lower_ < next) {
            next = lower_;
        }
    }
    if (next == at) {
        return Reply::Pass;
    }
    const auto moved = static_cast<IntegerType>(next);
    // The audit needs the old k as the start of the skipped range, so it runs before k is
    // overwritten.
    q_.audit_skipped(k, moved);
    k = moved;
    return Reply::Moved;
}
