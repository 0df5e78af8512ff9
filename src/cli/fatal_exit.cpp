/*
 * Ends the process through _exit, so neither exit handlers nor stream flushes run.
 */
#include "cli/fatal_exit.h"

#include <unistd.h>

#include "runtime/progress.h"
#include "runtime/write_all.h"

void fatal_exit(const char* message, std::size_t length) {
    progress_abandon();
    static_cast<void>(write_all(STDERR_FILENO, message, length));
    _exit(1);
}
