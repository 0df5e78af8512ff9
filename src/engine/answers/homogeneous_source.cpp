/*
 * Values whose reduced right-hand side is zero share one search result kept in the run's cache; in
 * audit mode it is compared with a fresh search at k before the reply.
 */
#include "engine/answers/homogeneous_source.h"

#include <memory>
#include <utility>

#include "brenvik.h"
#include "datman.h"

using _4ti2_::Vector;

Reply HomogeneousSource::answer(IntegerType& k, IntegerType /*end*/, Vector& x) {
    if (!q_.homogeneous_at(k)) {
        return Reply::Pass;
    }
    // k stays out of the key because the system solved below does not contain it.
    const CacheKey key = make_cache_key(q_.reduced_S, -1);
    const std::shared_ptr<const HomogeneousAnswer> answer =
        q_.run.caches->homogeneous.get(key, [this] {
            HomogeneousAnswer computed;
            Vector zero(q_.A.rows(), 0);
            computed.found = solXIdeal(q_.reduced_A.matrix(), zero, 0, computed.x);
            // The constant keeps an answer with an empty x from costing nothing: 5 entries cost 9,
            // none cost 4.
            const auto cost = static_cast<std::size_t>(computed.x.get_size()) + 4;
            return std::make_pair(std::make_shared<const HomogeneousAnswer>(computed), cost);
        });
    if (q_.run.options->audit) {
        audit(k, *answer);
    }
    if (answer->found == 0) {
        return Reply::Unsolvable;
    }
    // The caller's x may have another length, which plain assignment does not accept.
    replace_vector(x, answer->x);
    return Reply::Solved;
}

void HomogeneousSource::audit(IntegerType k, const HomogeneousAnswer& answer) {
    Vector x_ref;
    int flag = 0;
    if (!reduced_rhs(q_.A, q_.b, q_.i, k, q_.rhs, flag) || flag != 0) {
        audit_failure(q_.run, "valor homogeneo con lado derecho no nulo");
    }
    const int found = solXIdeal(q_.reduced_A.matrix(), q_.rhs, 0, x_ref);
    // The vectors are compared only after a successful search; otherwise equal results suffice.
    if (found != answer.found || (found != 0 && !(x_ref == answer.x))) {
        audit_failure(q_.run, "respuesta homogenea distinta");
    }
}
