#ifndef BRENVIK_FUZZ_SUPPORT_H
#define BRENVIK_FUZZ_SUPPORT_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <glpk.h>
#include <iostream>
#include <ostream>
#include <streambuf>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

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

// Runs a reader of FILE streams on the input, once silenced: a system it accepts must have one
// right-hand side per equation.
template <class Reader>
int read_from_file(const std::uint8_t* data, std::size_t size, Reader read) {
    static const bool silenced = (silence(), true);
    static_cast<void>(silenced);
    FILE* in = as_file(data, size);
    if (in == nullptr) {
        return 0;
    }
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = -1;
    if (read(in, A, b, flag) == 1) {
        assert(A.get_number() == b.get_size());
    }
    std::fclose(in);
    return 0;
}

}  // namespace fuzz

#endif
