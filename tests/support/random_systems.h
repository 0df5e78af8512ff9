#ifndef BRENVIK_TESTS_RANDOM_SYSTEMS_H
#define BRENVIK_TESTS_RANDOM_SYSTEMS_H

// Seeded random systems for the tests that compare solvers, their equation text, and systems
// read back from such text.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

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

// The seeded system profiles of the search's comparisons: each draws systems of one kind.
enum class Profile {
    Small,
    Sparse,
    Wide,
    Homogeneous,
    NegativeRight,
    Large,
    ColumnMultiple,
    Broad,
    Proportional,
    PureMultiple
};

// The system of `profile` drawn from `seed`.
inline System profile_system(Profile profile, unsigned seed) {
    std::mt19937 rng(seed);
    System s;
    switch (profile) {
        case Profile::Small: {
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 3)),
                                static_cast<int>(uniform(rng, 2, 6)), 4, 10);
            for (std::size_t i = 0; i < s.a.size(); ++i) {
                s.b.push_back(uniform(rng, -5, 10));
            }
            break;
        }
        case Profile::Sparse: {
            const int n = static_cast<int>(uniform(rng, 3, 7));
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 2, 3)), n, 3, 60);
            const auto zero_column = static_cast<std::size_t>(uniform(rng, 0, n - 1));
            for (auto& row : s.a) {
                row[zero_column] = 0;
            }
            s.a.push_back(s.a[0]);
            s.b = uniform(rng, 0, 1) == 0 ? image(rng, s.a, 2) : std::vector<long long>{};
            for (std::size_t i = s.b.size(); i < s.a.size(); ++i) {
                s.b.push_back(i + 1 == s.a.size() ? s.b[0] : uniform(rng, -3, 6));
            }
            break;
        }
        case Profile::Wide: {
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 2)),
                                static_cast<int>(uniform(rng, 6, 8)), 3, 15);
            s.b = image(rng, s.a, 2);
            break;
        }
        case Profile::Homogeneous: {
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 3)),
                                static_cast<int>(uniform(rng, 3, 6)), 5, 10);
            s.b.assign(s.a.size(), 0);
            break;
        }
        case Profile::NegativeRight: {
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 3)),
                                static_cast<int>(uniform(rng, 2, 6)), 5, 10);
            for (std::size_t i = 0; i < s.a.size(); ++i) {
                s.b.push_back(uniform(rng, -12, -1));
            }
            break;
        }
        case Profile::Large: {
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 2)),
                                static_cast<int>(uniform(rng, 2, 4)), 150, 0);
            s.b = image(rng, s.a, 3);
            break;
        }
        case Profile::Broad: {
            // Enough unknowns for the driver to take the solution structure; sparse 0/1
            // combinations keep the reference search quick.
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 3, 5)),
                                static_cast<int>(uniform(rng, 12, 14)), 2, 55);
            s.b = uniform(rng, 0, 2) == 0 ? std::vector<long long>(s.a.size(), 0)
                                          : image(rng, s.a, 1);
            break;
        }
        case Profile::Proportional: {
            // Column 1 a multiple of column 0 (or zero): one-unknown reduced systems occur.
            const int n = static_cast<int>(uniform(rng, 2, 4));
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 3)), n, 3, 10);
            const long long p = uniform(rng, -2, 3);
            const long long q = uniform(rng, 1, 2);
            for (auto& row : s.a) {
                row[0] *= q;
                row[1] = row[0] / q * p;
            }
            s.b = uniform(rng, 0, 3) == 0 ? std::vector<long long>(s.a.size(), 0)
                                          : image(rng, s.a, 4);
            break;
        }
        case Profile::PureMultiple: {
            // b = c A_j: a reduced system that fixes unknown j at c would be homogeneous and miss
            // c e_j; the starting solution, least in degree, has entry j at most c, so the
            // search never fixes j below c there.
            const int n = static_cast<int>(uniform(rng, 3, 5));
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 2)), n, 3, 10);
            const auto j = static_cast<std::size_t>(uniform(rng, 0, n - 1));
            const long long c = uniform(rng, 1, 3);
            for (const auto& row : s.a) {
                s.b.push_back(c * row[j]);
            }
            break;
        }
        case Profile::ColumnMultiple: {
            // b = c A_j + A u: fixing unknown j at c leaves a homogeneous reduced system.
            const int n = static_cast<int>(uniform(rng, 3, 6));
            s.a = random_matrix(rng, static_cast<int>(uniform(rng, 1, 2)), n, 3, 10);
            const auto j = static_cast<std::size_t>(uniform(rng, 0, n - 1));
            const long long c = uniform(rng, 1, 3);
            s.b = image(rng, s.a, 1);
            for (std::size_t i = 0; i < s.a.size(); ++i) {
                s.b[i] += c * s.a[i][j];
            }
            break;
        }
    }
    return s;
}

// A table row of seeded systems: `count` systems of `profile` from seed `first_seed` on.
struct ProfileCase {
    std::string name;
    Profile profile;
    unsigned first_seed;
    int count;
};

inline void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

// Systems to draw for the case: its count, or the value of the environment variable
// `variable` for a run at scale by hand.
inline int profile_count(const ProfileCase& c, const char* variable) {
    const char* scale = std::getenv(variable);
    return scale != nullptr ? std::atoi(scale) : c.count;
}

// A system as the reader gives it.
struct ReadSystem {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
};

// The system of `text`; a failure when the reader rejects it.
inline ReadSystem read_system(const std::string& text) {
    ReadSystem r;
    EXPECT_TRUE(read_text(text, r.A, r.b, r.flag)) << text;
    return r;
}

}  // namespace support

#endif
