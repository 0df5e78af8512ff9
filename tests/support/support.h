#ifndef BRENVIK_TESTS_SUPPORT_H
#define BRENVIK_TESTS_SUPPORT_H

// Helpers shared by the unit tests: captured output, literal vectors and matrices.

#include <glpk.h>
#include <initializer_list>
#include <list>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

namespace support {

// Vectors as rows of plain numbers, for comparisons.
using Rows = std::vector<std::vector<long long>>;

// Standard output and standard error written while `f` runs.
struct Captured {
    std::string out;
    std::string err;
};

template <class F>
Captured capture(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::forward<F>(f)();
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

inline _4ti2_::Vector vec(std::initializer_list<long long> values) {
    _4ti2_::Vector v(static_cast<int>(values.size()), 0);
    int i = 0;
    for (const long long x : values) {
        v[i++] = x;
    }
    return v;
}

// A matrix from its rows; `cols` gives the column count of a matrix without rows.
inline _4ti2_::VectorArray mat(std::initializer_list<std::initializer_list<long long>> rows,
                               int cols = -1) {
    const int n = cols >= 0 ? cols : (rows.size() > 0 ? static_cast<int>(rows.begin()->size()) : 0);
    _4ti2_::VectorArray a(static_cast<int>(rows.size()), n, 0);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (const long long x : row) {
            a[i][j++] = x;
        }
        ++i;
    }
    return a;
}

inline std::vector<long long> entries(const _4ti2_::Vector& v) {
    std::vector<long long> e;
    for (int i = 0; i < v.get_size(); ++i) {
        e.push_back(v[i]);
    }
    return e;
}

inline std::vector<std::vector<long long>> entries(const _4ti2_::VectorArray& a) {
    std::vector<std::vector<long long>> e;
    for (int i = 0; i < a.get_number(); ++i) {
        e.push_back(entries(a[i]));
    }
    return e;
}

inline std::vector<std::vector<long long>> entries(const std::list<_4ti2_::Vector>& l) {
    std::vector<std::vector<long long>> e;
    for (const auto& v : l) {
        e.push_back(entries(v));
    }
    return e;
}

// `text` as a regular expression that matches it literally, for death-test messages.
inline std::string literal(const std::string& text) {
    std::string re;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            re += '\\';
        }
        re += c;
    }
    return re;
}

// Drops 4ti2's progress report and GLPK's terminal output, so that captured standard output
// holds only what the routines under test write.
inline void silence_4ti2() {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override {
            return traits_type::not_eof(c);
        }
    };
    static NullBuffer buffer;
    static std::ostream null_stream(&buffer);
    _4ti2_::out = &null_stream;
    glp_term_out(GLP_OFF);
}

}  // namespace support

#endif
