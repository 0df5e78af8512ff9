#ifndef BRENVIK_KERNEL_LATTICE_H
#define BRENVIK_KERNEL_LATTICE_H

// The lattices handed to 4ti2, with a certificate of their bounded components.

#include "groebner/Feasible.h"
#include "groebner/VectorArray.h"

// Every lattice handed to 4ti2 is built here: the integer kernel of M, all components
// nonnegative, for computations whose term order ranks component `first` first (-1: none, or
// no order). The lattice is that of 4ti2's Feasible(nullptr, &M); its basis and matrix carry
// vectors that settle which components are bounded, without which 4ti2 can die by SIGFPE.
_4ti2_::Feasible kernel_lattice(const _4ti2_::VectorArray& M, _4ti2_::Index first);

// The component that the first row of `cost` ranks first alone, -1 when that row is not a unit
// row (a degree order, say): the `first` of kernel_lattice for that order.
_4ti2_::Index ranked_first(const _4ti2_::VectorArray& cost);

#endif
