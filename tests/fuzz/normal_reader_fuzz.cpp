// read_equations on arbitrary bytes: it must end without a fault, and what it accepts must be a
// system of consistent shape. It writes its temporary files in the current directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fuzz_support.h"
#include "inpout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::read_from_file(data, size,
                                [](FILE* in, _4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag) {
                                    return read_equations(in, A, b, flag);
                                });
}
