// read_long_equations on arbitrary bytes: it must end, and what it accepts must be a system of
// consistent shape.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fuzz_support.h"
#include "inpout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (fuzz::silence(), true);
    static_cast<void>(silenced);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = -1;
    if (read_long_equations(in, A, b, flag) == 1) {
        assert(A.get_number() == b.get_size());
        bool nonzero = false;
        for (int i = 0; i < b.get_size(); ++i) {
            nonzero = nonzero || b[i] != 0;
        }
        assert(flag == (nonzero ? 1 : 0));
    }
    return 0;
}
