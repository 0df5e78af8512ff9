#ifndef BRENVIK_SYSTEM_SEARCH_H
#define BRENVIK_SYSTEM_SEARCH_H

// The search on one system as the program runs it, for the command line, the Python module and
// the library's solve (api/solve_api.h).

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "solve/structure_race.h"
#include "structure/solution_structure.h"

// Whether A x = b is proved, without a Groebner basis, to have no solution of the kind sought
// (flag 0: no nonzero one); the run then ends as without a particular solution.
bool proved_without_solution(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag);

// The driver's search on A x = b by options: with Normaliz's solution structure (from the
// helper program, on at most options.workers threads and for a bounded time) on the systems it
// speeds up, the output placed from it where it is complete, else fibre_solve. Where 4ti2
// cannot stall on large entries the search without the structure runs beside it, and the
// first complete answer wins. For a system on which proved_without_solution has been tried
// (the driver's run and the Python module's try it first). With `abandon`, abandoning it ends
// the structure's computation (the search then stops on options.stop, which the caller sets
// with it); without, the structure runs to its end or its time. With `algorithm`, how the
// answer was found goes there.
SearchStatus driver_search(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                           const SearchOptions& options, std::list<_4ti2_::Vector>& solutions,
                           StructureAbandon* abandon = nullptr,
                           AnswerAlgorithm* algorithm = nullptr);

#ifndef _4ti2_GMP_
// True when every vector of `solutions` is nonnegative and solves A x = b exactly (32-bit
// coefficients, as the reader takes them).
bool all_solve(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b,
               const std::list<_4ti2_::Vector>& solutions);

#endif

#endif
