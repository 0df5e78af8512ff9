/*
 * Erases the progress line, writes the message unbuffered and ends with status 1, skipping exit
 * handlers.
 */
#include "runtime/fatal_exit.h"

#include <unistd.h>

#include "runtime/progress.h"

void fatal_exit(const char* message, std::size_t length) {
    progress_abandon();
    const ssize_t written = write(STDERR_FILENO, message, length);
    static_cast<void>(written);
    _exit(1);
}
