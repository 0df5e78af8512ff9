#include "cli/fourti2_words.h"

#include <iostream>
#include <new>
#include <streambuf>

#include "fourti2/fourti2_call.h"

namespace {

class OutsideFourti2Buffer : public std::streambuf {
   public:
    explicit OutsideFourti2Buffer(std::streambuf* target) : target_(target) {}

   protected:
    int_type overflow(int_type c) override {
        if (inside_fourti2() || traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return target_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize count) override {
        return inside_fourti2() ? count : target_->sputn(s, count);
    }
    int sync() override {
        return target_->pubsync();
    }

   private:
    std::streambuf* const target_;
};

}  // namespace

// The filters live in storage that is never freed, nor taken from the heap: the standard
// streams are flushed after every static object is gone, and the first allocation of a run may
// already fail.
void drop_fourti2_words() {
    alignas(OutsideFourti2Buffer) static unsigned char storage[2][sizeof(OutsideFourti2Buffer)];
    std::cout.rdbuf(new (storage[0]) OutsideFourti2Buffer(std::cout.rdbuf()));
    std::cerr.rdbuf(new (storage[1]) OutsideFourti2Buffer(std::cerr.rdbuf()));
}
