#include "fourti2/fourti2_call.h"

#include <glpk.h>
#include <new>
#include <streambuf>

#include "groebner/Globals.h"

std::recursive_mutex& fourti2_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// Calls into 4ti2 open on this thread, nested ones included.
thread_local int open_calls = 0;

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

}  // namespace

std::ostream& discarding_stream() {
    // A stream in a failed state formats nothing: 4ti2's progress costs no number conversions.
    static std::ostream& stream = []() -> std::ostream& {
        static DropBuffer drop;
        static std::ostream s(&drop);
        s.setstate(std::ios::badbit);
        return s;
    }();
    return stream;
}

Fourti2Call::Fourti2Call() : lock_(fourti2_mutex()) {
    if (open_calls == 0) {
        // GLPK's settings live in a per-thread environment: one made here is freed at the end,
        // so that a thread that calls 4ti2 keeps nothing of GLPK's. GLPK aborts where it cannot
        // make one itself: a failure here is reported first.
        const int made = glp_init_env();
        if (made > 1) {
            throw std::bad_alloc();
        }
        made_environment_ = made == 0;
        saved_terminal_ = glp_term_out(GLP_OFF);
        saved_out_ = _4ti2_::out;
        _4ti2_::out = &discarding_stream();
    }
    ++open_calls;
}

Fourti2Call::~Fourti2Call() {
    if (--open_calls == 0) {
        if (made_environment_) {
            glp_free_env();
        } else {
            glp_term_out(saved_terminal_);
        }
        _4ti2_::out = saved_out_;
    }
}

bool inside_fourti2() {
    return open_calls > 0;
}
