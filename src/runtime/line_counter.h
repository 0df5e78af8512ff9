#ifndef BRENVIK_LINE_COUNTER_H
#define BRENVIK_LINE_COUNTER_H

// A stream buffer that keeps nothing and counts the lines written to it: the search's
// "Hsize 1" lines where only their number is wanted.

#include <cstdint>
#include <streambuf>

class LineCounter : public std::streambuf {
   public:
    std::uint64_t lines() const {
        return lines_;
    }

   protected:
    int_type overflow(int_type c) override {
        if (c == '\n') {
            ++lines_;
        }
        return traits_type::not_eof(c);
    }

   private:
    std::uint64_t lines_ = 0;
};

#endif
