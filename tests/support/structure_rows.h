#ifndef BRENVIK_TESTS_STRUCTURE_ROWS_H
#define BRENVIK_TESTS_STRUCTURE_ROWS_H

// A solution structure as text, for comparisons: the rows of H, a line "--", the rows of M.

#include <sstream>
#include <string>

#include "groebner/VectorStream.h"

#include "structure/solution_structure.h"

namespace support {

inline std::string structure_rows(const SolutionStructure& s) {
    std::ostringstream out;
    for (_4ti2_::Index i = 0; i < s.hilbert.get_number(); ++i) {
        out << s.hilbert[i] << '\n';
    }
    out << "--\n";
    for (_4ti2_::Index i = 0; i < s.minimal.get_number(); ++i) {
        out << s.minimal[i] << '\n';
    }
    return out.str();
}

}  // namespace support

#endif
