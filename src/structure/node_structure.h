#ifndef BRENVIK_NODE_STRUCTURE_H
#define BRENVIK_NODE_STRUCTURE_H

// Where a node of the search stands in the solution structure, and up to where the structure
// answers its reduced systems.

#include <cstddef>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Reduced systems whose fixed values add up to more than this are answered by normal forms,
// whose jumps over unsolvable values pay off there, and by the particular-solution finder
// (homogeneous ones); splittings past kStructureSplittingBudget likewise.
// Nodes with more candidate rows of H than kStructureRows split no values either.
constexpr long kStructureValueSum = 12;
constexpr std::size_t kStructureRows = 3000;

// Where a node stands in the solution structure H (the Hilbert basis) and M (the minimal
// solutions, none for a homogeneous system): the values of its fixed unknowns (original
// columns), the rows of H and M whose parts on them are at most those values, and the rows of
// H that are zero on them (the Hilbert basis of the node's homogeneous system). Rows are
// indices into H and M, ascending.
struct NodeStructure {
    std::vector<char> fixed;
    std::vector<IntegerType> value;
    IntegerType total = 0;  // the sum of the values

    // Whether the reduced systems that fix one more unknown at k keep the structure. Without
    // Hilbert basis rows to split into (a bounded system) every answer is a scan of M; with
    // them, large values make splittings dearer than normal forms, and values only grow down
    // the tree.
    bool reaches(IntegerType k) const {
        return hilbert.empty() || kStructureValueSum - total >= k;
    }
    // Whether this node's candidate rows are few enough to split values into.
    bool splits() const {
        return hilbert.size() <= kStructureRows;
    }
    std::vector<int> hilbert;
    std::vector<int> face;
    std::vector<int> minimal;
};

// The root: nothing fixed, every row a candidate. `minimal` is null for a homogeneous system.
NodeStructure root_structure(const _4ti2_::VectorArray& H, const _4ti2_::VectorArray* minimal);

// The node of the reduced system that fixes original column c of `node` at value k.
NodeStructure child_structure(const _4ti2_::VectorArray& H, const _4ti2_::VectorArray* minimal,
                              const NodeStructure& node, _4ti2_::Index c, IntegerType k);

// The node's face rows that are zero on original column c: the Hilbert basis of the reduced
// homogeneous system that fixes c at 0 too.
std::vector<int> face_without(const _4ti2_::VectorArray& H, const NodeStructure& node,
                              _4ti2_::Index c);

#endif
