#ifndef BRENVIK_TESTS_STRUCTURE_HELPER_H
#define BRENVIK_TESTS_STRUCTURE_HELPER_H

// For the tests that start the structure's helper program: the one of this build.

#include "structure/structure_process.h"

namespace support {

// Makes the structure's computations start this build's helper program (the test target
// defines BRENVIK_STRUCTURE_BINARY); returns true. Called once, before any test runs, from a
// namespace-scope initializer: `const bool kHelperChosen = support::choose_structure_helper();`
inline bool choose_structure_helper() {
    set_structure_helper(BRENVIK_STRUCTURE_BINARY);
    return true;
}

}  // namespace support

#endif
