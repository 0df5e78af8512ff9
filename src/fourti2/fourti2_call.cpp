#include "fourti2/fourti2_call.h"

#include <atomic>
#include <iostream>
#include <streambuf>

std::recursive_mutex& fourti2_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// Calls into 4ti2 now open, nested ones included; changed only under the lock.
std::atomic<int> open_calls{0};
std::streambuf* saved_out = nullptr;
std::streambuf* saved_err = nullptr;

// A buffer that accepts and drops everything.
class DropBuffer : public std::streambuf {
   protected:
    int overflow(int c) override {
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* /*s*/, std::streamsize count) override {
        return count;
    }
};

DropBuffer drop;

}  // namespace

std::ostream& discarding_stream() {
    // A stream in a failed state formats nothing: 4ti2's progress costs no number conversions.
    static std::ostream& stream = []() -> std::ostream& {
        static std::ostream s(&drop);
        s.setstate(std::ios::badbit);
        return s;
    }();
    return stream;
}

Fourti2Call::Fourti2Call() : lock_(fourti2_mutex()) {
    if (open_calls.fetch_add(1) == 0) {
        saved_out = std::cout.rdbuf(&drop);
        saved_err = std::cerr.rdbuf(&drop);
    }
}

Fourti2Call::~Fourti2Call() {
    if (open_calls.fetch_sub(1) == 1) {
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
    }
}

bool inside_fourti2() {
    return open_calls.load() > 0;
}
