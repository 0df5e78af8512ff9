#ifndef BRENVIK_WRITE_ALL_H
#define BRENVIK_WRITE_ALL_H

// Writing a whole buffer to a file descriptor.

#include <cstddef>

// Writes the `size` bytes at `data` to `fd`, again after a partial write or an interrupted
// one; false when a write fails. Only async-signal-safe calls.
bool write_all(int fd, const void* data, std::size_t size);

#endif
