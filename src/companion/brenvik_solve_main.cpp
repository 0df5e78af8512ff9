#include <unistd.h>

#include "companion/command.h"
#include "runtime/gmp_memory.h"
#include "runtime/write_all.h"

namespace {

// GMP's integers that cannot get their memory end the command as the rest does.
void out_of_memory() {
    static const char message[] = "brenvik-solve: out of memory\n";
    static_cast<void>(write_all(STDERR_FILENO, message, sizeof message - 1));
    _exit(brenvik_solve::kResources);
}

}  // namespace

int main(int argc, char** argv) {
    route_gmp_memory(out_of_memory);
    brenvik_solve::end_as_the_command_where_4ti2_ends();
    return brenvik_solve::run_command(argc, argv);
}
