#ifndef BRENVIK_STRUCTURE_ALGORITHM_H
#define BRENVIK_STRUCTURE_ALGORITHM_H

// What the helper program and its client share: the protocol's version line and the names of
// the structure's algorithms.

#include <cstring>

// The first line of every answer of the helper program, the version of its protocol. The client
// takes an answer only after this exact line: a helper of another version (or none) fails.
// Raise the number with every change of the input, the arguments or the answer.
constexpr const char kStructureProtocolLine[] = "brenvik-structure 1";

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
