#ifndef BRENVIK_STRUCTURE_RACE_H
#define BRENVIK_STRUCTURE_RACE_H

// The search with the solution structure, raced against the search without it.

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "solve/structure_choice.h"

// How a search with the structure found its answer: by the search alone (`structure` none), or
// from the structure computed by `structure`, its solutions placed (`placed`) or searched over.
struct AnswerAlgorithm {
    StructureAlgorithm structure = StructureAlgorithm::none;
    bool placed = false;
};

// fibre_solve with the solution structure, as the driver runs it: the structure is computed
// (by obtain_structure, on `threads` threads, within `seconds`); with `race`, the search
// without it runs on one worker meanwhile, and the first complete answer wins. An inhomogeneous
// system proved infeasible exactly answers before either starts. A search that ends first (no
// solution at all, or a small search) ends the structure's computation; a structure that arrives
// first stops that search, and the search with the structure (or, without one, the search alone)
// runs on options.workers. Appends the minimal solutions to out; the "Hsize 1" lines of the
// winning search go to options.hsize_output. The race's search stops on a structure that passes
// its checks and on options.stop, as the search that follows it does. A call into 4ti2 cannot
// be stopped: the race suits only systems on which none stalls.
SearchStatus solve_with_structure(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int threads,
                                  StructureSeconds seconds, bool race, const SearchOptions& options,
                                  std::list<_4ti2_::Vector>& out);

// solve_with_structure without its proof of infeasibility, for a caller that has already tried
// proved_infeasible on A x = b (the driver does, before it estimates the memory). With
// `abandon`, the structure's computation is given that token (the race abandons it when its
// search ends first): a caller that abandons it and sets options.stop ends the whole call, the
// race's search included, once the computations under way let it. With `algorithm`, how the
// answer was found goes there.
SearchStatus race_with_structure(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag, int threads,
                                 StructureSeconds seconds, bool race, const SearchOptions& options,
                                 std::list<_4ti2_::Vector>& out,
                                 StructureAbandon* abandon = nullptr,
                                 AnswerAlgorithm* algorithm = nullptr);

#endif
