/*
 * Narrows lists of row indices down a search tree, so a child filters its parent's lists instead
 * of rescanning H and M. Nodes hold indices only, so every call must get the same arrays as the
 * root.
 */
#include "structure/node_structure.h"

#include <vector>

using _4ti2_::Index;
using _4ti2_::VectorArray;

NodeStructure root_structure(const VectorArray& H, const VectorArray* minimal) {
    NodeStructure root;
    root.fixed.assign(static_cast<std::size_t>(H.get_size()), 0);
    root.value.assign(static_cast<std::size_t>(H.get_size()), 0);
    for (Index r = 0; r < H.get_number(); ++r) {
        root.hilbert.push_back(r);
        root.face.push_back(r);
    }
    for (Index r = 0; minimal != nullptr && r < minimal->get_number(); ++r) {
        root.minimal.push_back(r);
    }
    return root;
}

NodeStructure child_structure(const VectorArray& H, const VectorArray* minimal,
                              const NodeStructure& node, Index c, IntegerType k) {
    NodeStructure child;
    child.fixed = node.fixed;
    child.value = node.value;
    child.fixed[static_cast<std::size_t>(c)] = 1;
    child.value[static_cast<std::size_t>(c)] = k;
    // Column c must still be unfixed: fixing it at 2 and then at 3 would make total 5 while value
    // holds 3.
    child.total = node.total + k;
    child.hilbert.reserve(node.hilbert.size());
    child.face.reserve(node.face.size());
    child.minimal.reserve(node.minimal.size());
    // Testing column c is enough, since the parent's rows already fit its other fixed values. At k
    // = 2 a row with entry 1 stays here but leaves face below.
    for (const int r : node.hilbert) {
        if (H[r][c] <= k) {
            child.hilbert.push_back(r);
        }
    }
    for (const int r : node.face) {
        if (H[r][c] == 0) {
            child.face.push_back(r);
        }
    }
    if (minimal != nullptr) {
        for (const int r : node.minimal) {
            if ((*minimal)[r][c] <= k) {
                child.minimal.push_back(r);
            }
        }
    }
    return child;
}

// Selects the same rows as child_structure's face, without building a node.
std::vector<int> face_without(const VectorArray& H, const NodeStructure& node, Index c) {
    std::vector<int> face;
    for (const int r : node.face) {
        if (H[r][c] == 0) {
            face.push_back(r);
        }
    }
    return face;
}
