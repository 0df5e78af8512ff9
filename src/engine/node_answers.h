#ifndef BRENVIK_ENGINE_NODE_ANSWERS_H
#define BRENVIK_ENGINE_NODE_ANSWERS_H

// The search's answers for single reduced systems, read off the solution structure: what the
// placement asks of the engine. Internal to the engine; not installed.

#include <functional>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// The particular-solution finder's answer for a reduced system of A x = b: the one that keeps
// the unknowns `columns` (original indices, ascending) and fixes every other unknown j at
// fixed_values[j], with right-hand side rhs and mode flag. Returns 1 and writes x (one entry per
// kept unknown), or 0. Read off the structure (`hilbert`, and `minimal` for a system with
// flag != 0) where it serves, else solXIdeal's. The function copies what it needs of A and the
// structure and may be called from several threads at once.
using FibreNodeAnswer =
    std::function<int(const std::vector<int>& columns, const _4ti2_::Vector& rhs, int flag,
                      const std::vector<IntegerType>& fixed_values, _4ti2_::Vector& x)>;
FibreNodeAnswer fibre_node_answers(const _4ti2_::VectorArray& A, int flag,
                                   const _4ti2_::VectorArray& hilbert,
                                   const _4ti2_::VectorArray* minimal);

#endif
