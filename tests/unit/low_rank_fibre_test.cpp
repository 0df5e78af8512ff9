// The least point of a fibre of rank at most 2 against solXIdeal's starting solution, on seeded
// random systems, and the cases it leaves to solXIdeal.

#include "engine/low_rank_fibre.h"

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "support.h"

namespace {

using support::entries;
using support::mat;
using support::vec;

struct Shape {
    int rows;
    int columns;
    int coefficient;  // entries in [-coefficient, coefficient]
    int seeds;
    bool bounded = true;  // the first row positive; else of both signs
};

void PrintTo(const Shape& s, std::ostream* out) {
    *out << s.rows << "x" << s.columns << ", entries up to " << s.coefficient
         << (s.bounded ? "" : ", unbounded");
}

std::string shape_name(const testing::TestParamInfo<Shape>& info) {
    const Shape& s = info.param;
    return std::to_string(s.rows) + "x" + std::to_string(s.columns) + "_c" +
           std::to_string(s.coefficient) + (s.bounded ? "" : "_unbounded");
}

// A bounded fibre: the first row has positive entries only (unless the shape says otherwise,
// when a line of solutions can run to infinity). The right-hand side is A y for a
// random y >= 0, or (one time in four) a random one, often without solution. A and b come in
// with their sizes, b zero.
void random_fibre(const Shape& s, unsigned seed, _4ti2_::VectorArray& A, _4ti2_::Vector& b) {
    std::mt19937 rng(seed);
    for (int i = 0; i < s.rows; ++i) {
        for (int j = 0; j < s.columns; ++j) {
            const auto range = static_cast<unsigned>(2 * s.coefficient + 1);
            A[i][j] = i == 0 && s.bounded
                          ? 1 + static_cast<int>(rng() % static_cast<unsigned>(s.coefficient))
                          : static_cast<int>(rng() % range) - s.coefficient;
        }
    }
    const bool any = rng() % 4 == 0;
    for (int j = 0; j < s.columns; ++j) {
        const int y = static_cast<int>(rng() % 6);
        for (int i = 0; i < s.rows; ++i) {
            b[i] += A[i][j] * y;
        }
    }
    if (any) {
        for (int i = 0; i < s.rows; ++i) {
            b[i] += static_cast<int>(rng() % 5) - 2;
        }
    }
}

// The rank of A's rows, by fraction-free elimination (small entries).
int rank(const _4ti2_::VectorArray& A) {
    std::vector<std::vector<long long>> rows = entries(A);
    int r = 0;
    for (std::size_t c = 0; c < rows.front().size() && r < static_cast<int>(rows.size()); ++c) {
        std::size_t pivot = static_cast<std::size_t>(r);
        while (pivot < rows.size() && rows[pivot][c] == 0) {
            ++pivot;
        }
        if (pivot == rows.size()) {
            continue;
        }
        std::swap(rows[pivot], rows[static_cast<std::size_t>(r)]);
        const std::vector<long long>& p = rows[static_cast<std::size_t>(r)];
        for (std::size_t i = static_cast<std::size_t>(r) + 1; i < rows.size(); ++i) {
            const long long f = rows[i][c];
            for (std::size_t j = 0; j < p.size(); ++j) {
                rows[i][j] = rows[i][j] * p[c] - p[j] * f;
            }
        }
        ++r;
    }
    return r;
}

class LowRankFibre : public testing::TestWithParam<Shape> {
   protected:
    void SetUp() override {
        support::silence_4ti2();
    }
};

// Where the kernel's rank is at most 2 the answer is solXIdeal's, point for point; where it
// is 3 nothing is decided. Unbounded fibres are lines here (kernels of rank 1).
TEST_P(LowRankFibre, AgreesWithTheFinder) {
    const Shape s = GetParam();
    int decided = 0;
    for (int seed = 0; seed < s.seeds; ++seed) {
        _4ti2_::VectorArray A(s.rows, s.columns, 0);
        _4ti2_::Vector b(s.rows, 0);
        random_fibre(s, static_cast<unsigned>(seed), A, b);
        _4ti2_::Vector x;
        const int found = low_rank_least_point(A, b, kLowRankLineBudget, x);
        if (s.columns - s.rows > 2) {
            EXPECT_EQ(found, -1) << "seed " << seed;
            continue;
        }
        if (!s.bounded && rank(A) < s.rows) {
            // Dependent rows (a zero one): an unbounded kernel of rank 2 or more.
            continue;
        }
        ASSERT_GE(found, 0) << "seed " << seed;
        ++decided;
        _4ti2_::VectorArray A2(A);
        _4ti2_::Vector b2(b);
        _4ti2_::Vector y;
        const int expected = solXIdeal(A2, b2, 1, y);
        ASSERT_EQ(found, expected) << "seed " << seed;
        if (found == 1) {
            EXPECT_EQ(entries(x), entries(y)) << "seed " << seed;
        }
    }
    if (s.columns - s.rows <= 2) {
        EXPECT_GE(decided, s.bounded ? s.seeds : s.seeds * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LowRankFibre,
                         testing::Values(Shape{1, 1, 5, 40}, Shape{1, 2, 6, 150},
                                         Shape{1, 3, 6, 200}, Shape{2, 3, 5, 200},
                                         Shape{2, 4, 5, 200}, Shape{3, 5, 4, 150},
                                         Shape{4, 6, 3, 100}, Shape{2, 5, 4, 20},
                                         Shape{1, 2, 6, 150, false}, Shape{2, 3, 5, 200, false},
                                         Shape{3, 4, 4, 150, false}),
                         shape_name);

// Left to solXIdeal: an unbounded polygon (x1 - x2 = 1 with x3 free) and a fibre of rank 3.
// Decided: no integer solution, no nonnegative one, and unbounded lines (x1 - x2 = 1 holds
// x + t (1, 1) for every t), at their least end.
TEST(LowRankFibreCases, UndecidedAndEmpty) {
    _4ti2_::Vector x = vec({7});
    EXPECT_EQ(low_rank_least_point(mat({{1, -1, 0}}), vec({1}), 100, x), -1);
    EXPECT_EQ(low_rank_least_point(mat({{1, 1, 1, 1}}), vec({3}), 100, x), -1);
    EXPECT_EQ(entries(x), (std::vector<long long>{7}));
    EXPECT_EQ(low_rank_least_point(mat({{1, -1, 0}, {0, 0, 1}}), vec({1, 2}), 100, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{1, 0, 2}));
    EXPECT_EQ(low_rank_least_point(mat({{1, -1}}), vec({-3}), 100, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{0, 3}));
    // x2 = 2 x1 + 5: (0, 5), then (1, 7), ...
    EXPECT_EQ(low_rank_least_point(mat({{-2, 1}}), vec({5}), 100, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{0, 5}));
    EXPECT_EQ(low_rank_least_point(mat({{2, 4, 6}}), vec({3}), 100, x), 0);
    EXPECT_EQ(low_rank_least_point(mat({{1, 1, 1}}), vec({-1}), 100, x), 0);
    EXPECT_EQ(low_rank_least_point(mat({{3, 5}}), vec({7}), 100, x), 0);
    EXPECT_EQ(low_rank_least_point(mat({{3, 5}}), vec({8}), 100, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{1, 1}));
}

// A polygon of more lines than the budget is left to solXIdeal; within it, decided.
TEST(LowRankFibreCases, LineBudget) {
    _4ti2_::Vector x;
    const _4ti2_::VectorArray A = mat({{1, 1, 1}});
    EXPECT_EQ(low_rank_least_point(A, vec({1000}), 10, x), -1);
    EXPECT_EQ(low_rank_least_point(A, vec({1000}), 2000, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{0, 0, 1000}));
}

}  // namespace
