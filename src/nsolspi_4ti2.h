#ifndef BRENVIK_NSOLSPI_4TI2_H
#define BRENVIK_NSOLSPI_4TI2_H

#include <list>
#include <mutex>
#include <ostream>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

namespace _4ti2_ {
class Feasible;
class GeneratingSet;
}  // namespace _4ti2_

// Every lattice handed to 4ti2 is built here: the integer kernel of M, all components
// nonnegative, for computations whose term order ranks component `first` first (-1: none, or
// no order). The lattice is that of 4ti2's Feasible(nullptr, &M); its basis and matrix carry
// vectors that settle which components are bounded, without which 4ti2 can die by SIGFPE.
_4ti2_::Feasible kernel_lattice(const _4ti2_::VectorArray& M, _4ti2_::Index first);

// Finds x >= 0 with A x = b (b >= 0) in exact arithmetic. Returns 1 and x, a positive multiple
// of a rational solution, 0 when A x = b has no nonnegative rational solution, -1 when an
// entry of the computation leaves the 64-bit range (nothing decided).
int nonnegative_solution(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, _4ti2_::Vector& x);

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

// 4ti2 keeps process-wide state (its globals, its output stream, static members used during
// reduction): every call into its algorithms holds this lock. The routines below take it
// themselves; a caller that uses 4ti2's algorithms directly from several threads takes it too.
std::recursive_mutex& fourti2_mutex();

// One call into 4ti2's algorithms: holds the lock and, while the outermost call lasts, drops
// what is written to std::cout and std::cerr. 4ti2 writes there only on the paths where it
// then ends the process (a wrapped vector on std::cout, "Problem is unbounded." on std::cerr),
// which the program reports in its own words instead (see inside_fourti2).
class Fourti2Call {
   public:
    Fourti2Call();
    ~Fourti2Call();
    Fourti2Call(const Fourti2Call&) = delete;
    Fourti2Call& operator=(const Fourti2Call&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> lock_;
};

// A stream that accepts and drops everything, for libraries' output that nobody reads.
std::ostream& discarding_stream();

// Whether a call into 4ti2 is open: for an exit handler, to tell 4ti2's own end of the
// process from the program's.
bool inside_fourti2();

// The reduced Groebner basis of the lattice ideal of ker(A) for the term order of `cost`
// replaces gb; an empty gb when ker(A) = {0}. Returns 1 when gb has a vector, else 0.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::VectorArray& cost,
                           _4ti2_::VectorArray& gb);
// As above from the generating set gs (left as it is); A takes no part.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::VectorArray& cost,
                           _4ti2_::GeneratingSet& gs, _4ti2_::VectorArray& gb);
// As the first form on the augmented matrix [b | A]; returns 1.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::VectorArray& cost,
                           _4ti2_::VectorArray& gb);
// As the second form; A and b take no part; returns 1.
int groebner_reduced_basis(_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::VectorArray& cost,
                           _4ti2_::GeneratingSet& gs, _4ti2_::VectorArray& gb);

// Reads a solution off the first vector of gb, in its order, that encodes one: with no_hom 1
// a vector (+-1, u) with u of the opposite sign gives x = -u[0] * u (a solution of [b | A]);
// with no_hom 0 a nonzero vector of one sign gives x = |u|. Returns 1 when one qualified; an
// empty gb returns 0 and leaves x alone, otherwise x is replaced even when nothing qualified.
int binomial_find_solution(const _4ti2_::VectorArray& gb, int no_hom, _4ti2_::Vector& x);
// One solution of A x = b (no_hom 1) or one nonzero solution of A x = 0 (no_hom 0), both
// nonnegative, from the basis of the lexicographic order; returns binomial_find_solution's.
int solution_by_ideal(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int no_hom, _4ti2_::Vector& x);

// 1 when no vector of L is componentwise at most v (equal counts), else 0.
int minimal(const _4ti2_::Vector& v, const std::list<_4ti2_::Vector>& L);

// Appends to out the minimal nonnegative solutions of the system [b | A'] given in augmented
// layout A. v holds per unknown the last value covered by an enclosing search (negative:
// none) and receives the last value explored by each pass. Returns 0 when there is no
// solution (out and v unchanged), else 1. Without unknowns (one column) the empty vector
// solves 0 = b when b = 0.
int brenvikcompl(_4ti2_::VectorArray& A, _4ti2_::Vector& v, std::list<_4ti2_::Vector>& out);
// As brenvikcompl for the minimal nonzero nonnegative solutions of A x = 0. A single column
// returns 1 and appends (1) when it is zero, nothing otherwise.
int hom_brenvikcompl(_4ti2_::VectorArray& A, _4ti2_::Vector& v, std::list<_4ti2_::Vector>& out);

// A low estimate, in bytes, of the memory that solving the system A x = b (flag 1) or A x = 0
// (flag 0) takes, computed in time linear in the size of A before any lattice is built. It
// counts 4ti2's lattice basis (c - m vectors of c entries for c columns handed to 4ti2) and,
// for the Groebner bases of the degree orders, an eighth of the c'^2 / 2 binomials that c'
// nonzero columns tied by m rows give (c'^2 / 2 for a single row of ones); a system above the
// machine's memory by this estimate cannot be solved on it.
double estimated_memory_bytes(const _4ti2_::VectorArray& A, int flag);

#endif
