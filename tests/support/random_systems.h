#ifndef BRENVIK_TESTS_RANDOM_SYSTEMS_H
#define BRENVIK_TESTS_RANDOM_SYSTEMS_H

// Seeded random systems for the tests that compare solvers, their equation text, and systems
// read back from such text.

#include <algorithm>
#include <cstddef>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "inpout.h"

namespace support {

// A system A x = b as plain numbers: one row of A per equation.
struct System {
    std::vector<std::vector<long long>> a;
    std::vector<long long> b;
};

inline bool homogeneous(const System& s) {
    return std::all_of(s.b.begin(), s.b.end(), [](long long v) { return v == 0; });
}

// The system in the equation text format; `separator` between equations ("," and a line end,
// or ", " for one line), `end` after the last.
inline std::string equation_text(const System& s, const char* separator = ",\n",
                                 const char* end = ".\n") {
    std::ostringstream text;
    for (std::size_t i = 0; i < s.a.size(); ++i) {
        for (const long long v : s.a[i]) {
            text << v << ' ';
        }
        text << "= " << s.b[i] << (i + 1 < s.a.size() ? separator : end);
    }
    return text.str();
}

// A value in lo ... hi.
inline long long uniform(std::mt19937& rng, long long lo, long long hi) {
    return lo + static_cast<long long>(rng() % static_cast<unsigned>(hi - lo + 1));
}

// An m x n matrix with entries in -q ... q, about zero_percent of them 0.
inline std::vector<std::vector<long long>> random_matrix(std::mt19937& rng, int m, int n,
                                                         long long q, int zero_percent) {
    std::vector<std::vector<long long>> a(m, std::vector<long long>(n, 0));
    for (auto& row : a) {
        for (long long& v : row) {
            v = uniform(rng, 0, 99) < zero_percent ? 0 : uniform(rng, -q, q);
        }
    }
    return a;
}

// A u for u = `u`: the right-hand side of a system that u solves.
inline std::vector<long long> image_of(const std::vector<std::vector<long long>>& a,
                                       const std::vector<long long>& u) {
    std::vector<long long> b;
    for (const auto& row : a) {
        long long s = 0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            s += row[j] * u[j];
        }
        b.push_back(s);
    }
    return b;
}

// b = A u for a random u with entries 0 ... top: a system with a solution.
inline std::vector<long long> image(std::mt19937& rng, const std::vector<std::vector<long long>>& a,
                                    long long top) {
    const std::size_t n = a.empty() ? 0 : a[0].size();
    std::vector<long long> u(n, 0);
    for (long long& v : u) {
        v = uniform(rng, 0, top);
    }
    return image_of(a, u);
}

// Reads the system of `text` into A, b and flag; false when the reader rejects it.
inline bool read_text(const std::string& text, _4ti2_::VectorArray& A, _4ti2_::Vector& b,
                      int& flag) {
    std::istringstream in(text);
    return read_long_equations(in, A, b, flag) == 1;
}

}  // namespace support

#endif
