// The whole solver (reader, particular solution, search) against 4ti2's zsolve on seeded random
// small systems: the sets of solutions must agree.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glpk.h>
#include <list>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <streambuf>
#include <string>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "inpout.h"
#include "random_systems.h"
#include "scratch_directory.h"
#include "support.h"

namespace {

using Solution = std::vector<long long>;

using support::equation_text;
using support::homogeneous;
using support::System;

// 1 to 3 equations, 2 to 6 unknowns, coefficients -3 ... 3; a quarter of the systems are
// homogeneous, the others have right-hand sides -4 ... 9.
System random_system(unsigned seed) {
    // The standard fixes the output of mt19937, and the draws are reduced with % instead of a
    // library distribution, whose results may differ between implementations, so a seed gives the
    // same system everywhere.
    std::mt19937 rng(seed);
    const int m = 1 + static_cast<int>(rng() % 3);
    const int n = 2 + static_cast<int>(rng() % 5);
    const bool homogeneous = rng() % 4 == 0;
    System s;
    for (int i = 0; i < m; ++i) {
        std::vector<long long> row;
        for (int j = 0; j < n; ++j) {
            // The cast comes before the subtraction because rng() is unsigned: a remainder of 0
            // must give -3, not a wrapped large number.
            row.push_back(static_cast<int>(rng() % 7) - 3);
        }
        s.a.push_back(row);
        // A remainder of 4 gives 0 here too, so a one-row system can end with b = 0 although
        // `homogeneous` is false; zsolve() and the test ask homogeneous(s) about the finished
        // system instead.
        s.b.push_back(homogeneous ? 0 : static_cast<int>(rng() % 14) - 4);
    }
    return s;
}

// What the program prints for the system, read back: the solution list in its order.
std::vector<Solution> solve(const std::string& text) {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    EXPECT_TRUE(support::read_text(text, A, b, flag));
    std::list<_4ti2_::Vector> solutions;
    const support::Captured printed = support::capture([&] {
        _4ti2_::Vector x;
        _4ti2_::Vector bounds(A.get_size(), -1);
        // A result of 0 means there is no solution to start from; the list then stays empty, which
        // must match an empty list from zsolve.
        if (solXIdeal(A, b, flag, x) != 0) {
            brenvik(A, b, x, bounds, solutions);
        }
    });
    // The search prints nothing but its one-unknown notes.
    std::istringstream lines(printed.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line, "Hsize 1");
    }
    EXPECT_EQ(printed.err, "");
    return support::entries(solutions);
}

std::vector<Solution> read_zsolve_matrix(const std::filesystem::path& file) {
    std::ifstream in(file);
    // If the file cannot be opened, the extraction leaves -1 here, the loop below does not run and
    // the result is empty.
    int rows = -1;
    int cols = -1;
    in >> rows >> cols;
    EXPECT_TRUE(in) << "cannot read " << file;
    std::vector<Solution> result;
    for (int i = 0; i < rows; ++i) {
        Solution v(cols, 0);
        for (long long& e : v) {
            in >> e;
        }
        result.push_back(v);
    }
    // After one failed extraction the later ones fail too, so a single check covers all entries.
    // Reaching the end of the file right after the last number is no failure.
    EXPECT_TRUE(in) << "short file " << file;
    return result;
}

// zsolve's answer with every unknown nonnegative: its minimal inhomogeneous solutions for b != 0,
// its Hilbert basis (the minimal nonzero solutions) for b = 0.
std::vector<Solution> zsolve(const System& s) {
    const support::ScratchDirectory dir("brenvik-zsolve");
    EXPECT_FALSE(dir.path().empty());
    const std::size_t m = s.a.size();
    const std::size_t n = s.a[0].size();
    {
        // The inner block closes the three streams, and so writes out their buffers, before the
        // command below reads the files.
        std::ofstream mat(dir.path() / "PROJECT.mat");
        mat << m << ' ' << n << '\n';
        for (const auto& row : s.a) {
            for (const long long v : row) {
                mat << v << ' ';
            }
            mat << '\n';
        }
        std::ofstream rhs(dir.path() / "PROJECT.rhs");
        rhs << "1 " << m << '\n';
        for (const long long v : s.b) {
            rhs << v << ' ';
        }
        rhs << '\n';
        std::ofstream sign(dir.path() / "PROJECT.sign");
        sign << "1 " << n << '\n';
        for (std::size_t j = 0; j < n; ++j) {
            sign << "1 ";
        }
        sign << '\n';
    }
    // The cd makes zsolve's output files land in the scratch directory; a relative BRENVIK_ZSOLVE
    // would be looked up from there.
    const std::string command =
        "cd '" + dir.path().string() + "' && '" BRENVIK_ZSOLVE "' -q PROJECT > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_zsolve_matrix(dir.path() / (homogeneous(s) ? "PROJECT.zhom" : "PROJECT.zinhom"));
}

// Whether y <= z in every entry and y differs from z: (0, 1) is below (1, 1), but neither of (0,
// 1) and (1, 0) is below the other. Both must have the same length.
bool below(const Solution& y, const Solution& z) {
    for (std::size_t j = 0; j < y.size(); ++j) {
        if (y[j] > z[j]) {
            return false;
        }
    }
    return y != z;
}

struct Chunk {
    std::string name;
    unsigned first_seed;
    unsigned count;
};

void PrintTo(const Chunk& c, std::ostream* os) {
    *os << c.name;
}

class DifferentialTest : public testing::TestWithParam<Chunk> {
   protected:
    // solve() accepts only the search's notes on standard output, so 4ti2's progress report has to
    // be off.
    void SetUp() override {
        support::silence_4ti2();
    }
};

TEST_P(DifferentialTest, SolutionsAgreeWithZsolve) {
    const Chunk& c = GetParam();
    int homogeneous_systems = 0;
    int unsolvable_systems = 0;
    int solvable_systems = 0;
    for (unsigned seed = c.first_seed; seed < c.first_seed + c.count; ++seed) {
        const System s = random_system(seed);
        const std::string text = equation_text(s);
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + text);
        const std::vector<Solution> ours = solve(text);
        const std::vector<Solution> theirs = zsolve(s);
        // Each minimal solution once: zsolve's lists are antichains, so this also checks that
        // they hold exactly the minimal solutions.
        for (const Solution& y : theirs) {
            for (const Solution& z : theirs) {
                EXPECT_FALSE(below(y, z));
            }
        }
        // Sets drop the order, in which the two solvers may differ, but also repeats, which is why
        // the sizes are compared as well.
        const std::set<Solution> our_set(ours.begin(), ours.end());
        EXPECT_EQ(our_set.size(), ours.size()) << "a solution is listed twice";
        EXPECT_EQ(our_set, std::set<Solution>(theirs.begin(), theirs.end()));
        // This case comes first because x = 0 solves any system with b = 0: an empty Hilbert basis
        // does not mean unsolvable.
        if (homogeneous(s)) {
            ++homogeneous_systems;
        } else if (theirs.empty()) {
            ++unsolvable_systems;
        } else {
            ++solvable_systems;
        }
    }
    // Every chunk covers the three kinds of system.
    EXPECT_GT(homogeneous_systems, 0);
    // The seeds are fixed, so these counts are too; a change to random_system or to the chunk size
    // can leave a chunk without one of the kinds.
    EXPECT_GT(unsolvable_systems, 0);
    EXPECT_GT(solvable_systems, 0);
}

std::vector<Chunk> chunks() {
    const unsigned size = 60;
    std::vector<Chunk> result;
    for (unsigned k = 0; k < 12; ++k) {
        const unsigned first = k * size;
        // For k = 1 this is Seeds60To119; the chunks cover seeds 0 to 719 without overlap. The
        // name becomes part of the test's name, so it must be unique and hold no spaces.
        result.push_back({"Seeds" + std::to_string(first) + "To" + std::to_string(first + size - 1),
                          first, size});
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(RandomSystems, DifferentialTest, testing::ValuesIn(chunks()),
                         [](const testing::TestParamInfo<Chunk>& info) { return info.param.name; });

}  // namespace
