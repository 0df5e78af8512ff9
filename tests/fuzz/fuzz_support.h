#ifndef BRENVIK_FUZZ_SUPPORT_H
#define BRENVIK_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <glpk.h>
#include <iostream>
#include <ostream>
#include <streambuf>

#include "groebner/Globals.h"

namespace fuzz {

// A stream buffer that accepts and drops everything.
struct NullBuffer : std::streambuf {
    int overflow(int c) override {
        return traits_type::not_eof(c);
    }
};

// Drops what the routines write on the standard streams and what 4ti2 and GLPK report, so that
// a run spends its time on the input; only the sanitizers' and libFuzzer's reports remain.
inline void silence() {
    static NullBuffer buffer;
    static std::ostream null_stream(&buffer);
    _4ti2_::out = &null_stream;
    glp_term_out(GLP_OFF);
    std::cout.rdbuf(&buffer);
    std::cerr.rdbuf(&buffer);
}

// The input as a FILE stream of its bytes; nullptr for an empty input, which fmemopen refuses.
inline FILE* as_file(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    return fmemopen(const_cast<std::uint8_t*>(data), size, "r");
}

}  // namespace fuzz

#endif
