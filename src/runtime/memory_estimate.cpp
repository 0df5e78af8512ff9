#include "runtime/memory_estimate.h"

#include <algorithm>
#include <unistd.h>

using _4ti2_::Index;
using _4ti2_::VectorArray;

double estimated_memory_bytes(const VectorArray& A, int flag) {
    const double m = A.get_number();
    const double entry = sizeof(IntegerType);
    Index nonzero = 0;
    for (Index j = 0; j < A.get_size(); ++j) {
        Index i = 0;
        while (i < A.get_number() && A[i][j] == 0) {
            ++i;
        }
        nonzero += i < A.get_number() ? 1 : 0;
    }
    // Zero columns are left out of every lattice and structure (their unknowns are free):
    // only the others' count.
    const double tied = nonzero + (flag != 0 ? 1 : 0);
    // The kernel has rank at least tied - m; its vectors have `tied` entries.
    const double rank = std::max(tied - m, 0.0);
    const double basis = rank * tied * entry;
    const double groebner = rank * rank / 16.0 * tied * entry;
    return basis + groebner;
}

double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size)
                                      : 0.0;
}
