// read_long_equations_para_olvidar on arbitrary bytes: it must end without a fault, and what it
// accepts must be a system of consistent shape. It writes its temporary files in the current
// directory.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "fuzz_support.h"
#include "inpout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (fuzz::silence(), true);
    static_cast<void>(silenced);
    FILE* in = fuzz::as_file(data, size);
    if (in == nullptr) {
        return 0;
    }
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = -1;
    if (read_long_equations_para_olvidar(in, A, b, flag) == 1) {
        assert(A.get_number() == b.get_size());
    }
    std::fclose(in);
    return 0;
}
