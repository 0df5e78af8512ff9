#include "runtime/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower descriptors are open by now, so the lowest free one is fd.
        const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (held >= 0 && held != fd) {
            close(held);
        } else if (held == fd) {
            // Inherited by the exact redo, which must find the same streams.
            fcntl(fd, F_SETFD, 0);
        }
    }
}
