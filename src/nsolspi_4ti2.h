#ifndef BRENVIK_NSOLSPI_4TI2_H
#define BRENVIK_NSOLSPI_4TI2_H

#include <list>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// One unknown, plain layout: k = b[0] / A[0][0] (the first row with a nonzero coefficient
// when A[0][0] is 0). Returns 1 when k solves every row, else 0; k is written in every case.
int simple_case_solution(_4ti2_::VectorArray& A, _4ti2_::Vector& b, IntegerType& k);
// One unknown, augmented layout [b | a]: as above with column 0 as b and column 1 as a.
int simple_case_solution(_4ti2_::VectorArray& A, IntegerType& k);

// 1 when x solves the system A (augmented layout [b | A'] when flag != 0, else A x = 0);
// otherwise writes "No es solucion: " and x to standard output and returns 0.
int probe_solution(_4ti2_::VectorArray& A, int flag, _4ti2_::Vector& x);
// Probes every vector of L in order; returns 1.
int probe_solutions(_4ti2_::VectorArray& A, int flag, std::list<_4ti2_::Vector> L);

#endif
