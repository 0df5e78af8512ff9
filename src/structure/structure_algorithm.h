#ifndef BRENVIK_STRUCTURE_ALGORITHM_H
#define BRENVIK_STRUCTURE_ALGORITHM_H

// The names of the structure's algorithms, shared by the helper program and its client.

#include <cstring>

// Normaliz's algorithms as the helper's command line and its answer spell them: its dual
// algorithm, its primal one and its own choice, in the order of StructureAlgorithm (after
// `none`) and of NormalizAlgorithm.
constexpr const char* kStructureAlgorithmNames[] = {"dual", "primal", "library"};
constexpr int kStructureAlgorithms =
    static_cast<int>(sizeof kStructureAlgorithmNames / sizeof kStructureAlgorithmNames[0]);

// The index in kStructureAlgorithmNames of `name`; -1 when it names none.
inline int structure_algorithm_index(const char* name) {
    for (int i = 0; i < kStructureAlgorithms; ++i) {
        if (std::strcmp(name, kStructureAlgorithmNames[i]) == 0) {
            return i;
        }
    }
    return -1;
}

#endif
