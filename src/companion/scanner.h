#ifndef BRENVIK_COMPANION_SCANNER_H
#define BRENVIK_COMPANION_SCANNER_H

// Tokens of a text with their line and column, for readers whose errors say where they are.

#include <cstdint>
#include <optional>
#include <string>

#include "companion/problem.h"

namespace brenvik_solve {

class Scanner {
   public:
    // `file` names the text in errors; with `c_comments`, /* ... */ counts as white space.
    Scanner(std::string text, std::string file, bool c_comments = false);

    // Skips white space (and comments); false at the end of the text.
    bool more();
    // The next character (after white space), or '\0' at the end.
    char peek();
    // Consumes `c` when it comes next.
    bool accept(char c);
    // True when an integer (an optional '-' or '+' and digits) comes next.
    bool at_integer();
    // True when a word (a letter or '_', then letters, digits and '_') comes next.
    bool at_word();
    // Reads a 32-bit signed integer; else sets `error` (what was expected and what came).
    bool integer(std::int64_t& value, const char* expected);
    std::string word();
    // An error at the next token: "expected X, found Y".
    InputError expected(const std::string& what);
    // An error at the start of the integer or word read last.
    InputError error_at_last_token(const std::string& what);
    // An error at the next token with the given text.
    InputError error_here(const std::string& what);
    // The error the last failed call set.
    const InputError& last_error() const {
        return error_;
    }

   private:
    void advance();
    std::string found();

    std::string text_;
    std::string file_;
    bool c_comments_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    int token_line_ = 1;
    int token_column_ = 1;
    InputError error_;
};

}  // namespace brenvik_solve

#endif
