/*
 * Gives GMP malloc, realloc and free as its memory functions; a null result leads to the
 * registered ending and never back into GMP.
 */
#include "runtime/gmp_memory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <gmp.h>

namespace {

std::atomic<void (*)()> failure{nullptr};

[[noreturn]] void failed() {
    void (*const on_failure)() = failure.load();
    if (on_failure != nullptr) {
        on_failure();
    }
    std::abort();
}

void* allocate(std::size_t size) {
    void* const p = std::malloc(size);
    if (p == nullptr) {
        failed();
    }
    return p;
}

void* reallocate(void* old, std::size_t /*old_size*/, std::size_t size) {
    void* const p = std::realloc(old, size);
    if (p == nullptr) {
        failed();
    }
    return p;
}

void release(void* p, std::size_t /*size*/) {
    std::free(p);
}

}  // namespace

void route_gmp_memory(void (*on_failure)()) {
    // Stored before the functions are installed, so that their first failure already finds it.
    failure.store(on_failure);
    mp_set_memory_functions(allocate, reallocate, release);
}
