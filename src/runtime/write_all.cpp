/*
 * Repeats write until the buffer is out; an interrupted call is retried from the same position,
 * and a return of 0 counts as failure.
 */
#include "runtime/write_all.h"

#include <cerrno>
#include <unistd.h>

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, p, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
