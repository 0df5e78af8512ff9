/*
 * Walks a text held in memory with one cursor and hands out integers, words and single characters.
 * Every read first goes through more(), which moves the cursor past white space and optional
 * comments, so even the peeking calls change the position. advance() alone moves the cursor, which
 * keeps line and column in step with it. Failures are stored in one error record that the next
 * failure overwrites.
 */
#include "companion/scanner.h"

#include <cctype>
#include <limits>
#include <utility>

namespace brenvik_solve {

Scanner::Scanner(std::string text, std::string file, bool c_comments)
    : text_(std::move(text)), file_(std::move(file)), c_comments_(c_comments) {}

// Needs a character under the cursor. Columns count bytes, so a tab or each byte of a multibyte
// character adds one.
void Scanner::advance() {
    if (text_[pos_] == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    ++pos_;
}

bool Scanner::more() {
    for (;;) {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            advance();
        }
        // Loops because white space and comments may alternate. At the end of the text compare()
        // sees an empty piece, which differs from the opener.
        if (!c_comments_ || text_.compare(pos_, 2, "/*") != 0) {
            return pos_ < text_.size();
        }
        const std::size_t end = text_.find("*/", pos_ + 2);
        const std::size_t stop = end == std::string::npos ? text_.size() : end + 2;
        while (pos_ < stop) {
            advance();
        }
    }
}

char Scanner::peek() {
    return more() ? text_[pos_] : '\0';
}

bool Scanner::accept(char c) {
    if (peek() != c) {
        return false;
    }
    advance();
    return true;
}

bool Scanner::at_integer() {
    if (!more()) {
        return false;
    }
    std::size_t i = pos_;
    if (text_[i] == '-' || text_[i] == '+') {
        ++i;
    }
    return i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]));
}

bool Scanner::at_word() {
    const char c = peek();
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

std::string Scanner::found() {
    if (!more()) {
        return "the end of the input";
    }
    // A word or number is quoted up to 20 characters, any other character alone.
    std::size_t end = pos_ + 1;
    if (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
        text_[pos_] == '-' || text_[pos_] == '+') {
        while (end < text_.size() && end - pos_ < 20 &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_')) {
            ++end;
        }
    }
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (!std::isprint(c)) {
        return "the byte " + std::to_string(static_cast<int>(c));
    }
    return "'" + text_.substr(pos_, end - pos_) + "'";
}

InputError Scanner::error_here(const std::string& what) {
    more();
    error_ = InputError{file_, line_, column_, what};
    return error_;
}

InputError Scanner::error_at_last_token(const std::string& what) {
    error_ = InputError{file_, token_line_, token_column_, what};
    return error_;
}

InputError Scanner::expected(const std::string& what) {
    const std::string f = found();
    return error_here("expected " + what + ", found " + f);
}

bool Scanner::integer(std::int64_t& value, const char* expected_what) {
    if (!at_integer()) {
        expected(expected_what);
        return false;
    }
    const int line = line_;
    const int column = column_;
    // Stored before the range check, so error_at_last_token() can also point at a rejected number.
    token_line_ = line;
    token_column_ = column;
    const bool negative = text_[pos_] == '-';
    if (text_[pos_] == '-' || text_[pos_] == '+') {
        advance();
    }
    // Accumulated as a negative number, so that the 32-bit minimum fits.
    std::int64_t v = 0;
    bool overflow = false;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        // Stopping here keeps v * 10 far inside 64 bits. Further digits are still consumed,
        // leaving the cursor behind the whole number. With 13 nines v reaches -9999999999999 and
        // the range check rejects it; a 14th digit sets overflow.
        if (v < -(std::int64_t{1} << 40)) {
            overflow = true;
        } else {
            v = v * 10 - (text_[pos_] - '0');
        }
        advance();
    }
    if (!negative) {
        v = -v;
    }
    if (overflow || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        error_ = InputError{file_, line, column,
                            "integer out of range (from -2147483648 to 2147483647)"};
        return false;
    }
    value = v;
    return true;
}

// Returns an empty string when no word character follows. A leading digit is accepted, so callers
// test at_word() first if that matters.
std::string Scanner::word() {
    more();
    token_line_ = line_;
    token_column_ = column_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
        advance();
    }
    return text_.substr(start, pos_ - start);
}

}  // namespace brenvik_solve
