#ifndef BRENVIK_ENGINE_PLACEMENT_H
#define BRENVIK_ENGINE_PLACEMENT_H

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// The search's output placed without the walk: each minimal solution y of the system (a row of
// the solution structure) is put where the search first produces it, by following, from the
// root, the first child that fixes an unknown of y below the node's starting solution at y's
// value and still reaches y. The children's order is the search's candidate order, so sorting
// by these paths gives the order in which the search's final filter keeps the solutions.

// A node of the search as an answer source sees it: its unknowns (original columns,
// ascending), its right-hand side, its mode (flag != 0: inhomogeneous) and, for every original
// column not among its unknowns, the value fixed on the way to it (entries of its own columns
// are 0).
struct PlacementNode {
    const std::vector<int>& columns;
    const _4ti2_::Vector& rhs;
    int flag;
    const std::vector<IntegerType>& fixed_values;
};

// Returns 1 and writes into x (one entry per unknown of the node) the starting solution that
// solXIdeal gives the node's reduced system, or returns 0 when it gives none. Called from
// several threads at once.
using NodeAnswer = std::function<int(const PlacementNode& node, _4ti2_::Vector& x)>;

// The answers of solXIdeal itself on the reduced systems of A (exact and slow): for tests and
// audits.
NodeAnswer finder_node_answer(const _4ti2_::VectorArray& A);

struct PlacementOptions {
    int workers = 1;  // threads for the paths, the caller's included
    // Reduced systems the count of "Hsize 1" lines may build (0: no limit); past them the
    // result is -1 (the walk is cheaper there).
    long line_budget = 0;
    // False where the caller does not print the "Hsize 1" lines: hsize_lines stays 0 and no
    // reduced system is built to count them.
    bool count_lines = true;
    // Audit: also run the walk (the fibre search without structure, on one thread) and
    // compare its output with the placed one. A difference is passed to on_difference as a
    // short text, after which the placing goes on; without on_difference it is written as one
    // line "auditoria: <text>" on standard error and the process aborts.
    bool audit = false;
    std::function<void(const char* what)> on_difference;
};

// What the driver prints: the number of "Hsize 1" lines, then the solutions in order.
struct PlacedOutput {
    std::uint64_t hsize_lines = 0;
    std::list<_4ti2_::Vector> solutions;
    // The solutions whose path passed a child that fixes their value but does not reach them.
    std::uint64_t backtracked = 0;
};

// The output of the search on A x = b (flag != 0: inhomogeneous) from its structure: `hilbert`
// (the minimal nonzero solutions of A x = 0) and, for flag != 0, `minimal` (the minimal
// solutions of A x = b), both complete. Returns 1 with `output` filled; 0 when the root has no
// starting solution (the search prints nothing); -1 when some minimal solution is not reached
// by the search's paths, so that what the search keeps in its place is not known here, or when
// a reduced right-hand side leaves 64 bits or 4ti2's arithmetic wraps in an answer: the output
// is then the walk's to give (nothing is redone here). `output` is written only on 1. What else
// an answer throws (std::bad_alloc) passes on, once every thread of the placing has ended.
int place_solutions(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                    const _4ti2_::VectorArray& hilbert, const _4ti2_::VectorArray* minimal,
                    const NodeAnswer& answer, const PlacementOptions& options,
                    PlacedOutput& output);

// True when two columns of A are linearly dependent (one a rational multiple of the other, or
// one of them zero): only then can the search write "Hsize 1" lines on more than one unknown.
bool has_dependent_columns(const _4ti2_::VectorArray& A);

// The number of "Hsize 1" lines the search writes on A x = b: 1 for one unknown; otherwise 0
// when the columns span more than a line or no two of them are linearly dependent, else
// counted by a walk that enters only the reduced systems whose columns still hold a dependent
// pair. Returns 1 and sets count; 0 when a
// reduced right-hand side leaves 64 bits or 4ti2's arithmetic wraps in an answer.
int count_single_unknown_nodes(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                               const NodeAnswer& answer, std::uint64_t& count);

#endif
