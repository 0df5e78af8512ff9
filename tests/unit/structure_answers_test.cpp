#include "structure/structure_answers.h"

#include <ostream>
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

// Selects every row by index, so that no row is ruled out beforehand; an empty array gives an
// empty list. The indices mean positions in the sorted array.
std::vector<int> all_rows(const _4ti2_::VectorArray& rows) {
    std::vector<int> r;
    for (int i = 0; i < rows.get_number(); ++i) {
        r.push_back(i);
    }
    return r;
}

// Sums decide first: (5, 0) comes before (0, 6) as 5 < 6. On equal sums the larger last entry
// comes first, so (0, 1, 1) precedes (1, 1, 0). Equal vectors compare false both ways, as a sort's
// strict ordering requires.
TEST(DegreeOrder, SumFirstThenLargerLastEntry) {
    EXPECT_TRUE(degree_order_less(vec({5, 0}), vec({0, 6})));
    EXPECT_TRUE(degree_order_less(vec({0, 1, 1}), vec({1, 1, 0})));
    EXPECT_TRUE(degree_order_less(vec({1, 0, 2}), vec({2, 1, 0})));
    EXPECT_FALSE(degree_order_less(vec({1, 1}), vec({1, 1})));
    _4ti2_::VectorArray rows = mat({{2, 0, 1}, {1, 1, 0}, {0, 1, 1}});
    sort_by_degree_order(rows);
    EXPECT_EQ(entries(rows),
              (std::vector<std::vector<long long>>{{0, 1, 1}, {1, 1, 0}, {2, 0, 1}}));
}

// One call of fixed_least_point and its outcome. Columns with `fixed` 1 must add up to their
// `value`, and `x` lists the free columns only. `result` is 1 for an answer, 0 for none and -1
// when the budget runs out; in the last two `x` stays at the -7 it was given.
struct SplitCase {
    std::string name;
    bool homogeneous;
    _4ti2_::VectorArray minimal;
    _4ti2_::VectorArray hilbert;
    std::vector<char> fixed;
    std::vector<IntegerType> value;
    long budget;
    int result;
    std::vector<long long> x;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failure would dump the raw bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class FixedLeastPoint : public testing::TestWithParam<SplitCase> {};

TEST_P(FixedLeastPoint, TakesTheLeastSplitting) {
    const SplitCase& c = GetParam();
    // The parameter is const and sorting works in place, hence the copies.
    _4ti2_::VectorArray H(c.hilbert);
    _4ti2_::VectorArray M(c.minimal);
    sort_by_degree_order(H);
    sort_by_degree_order(M);
    _4ti2_::Vector x = vec({-7});
    // A null M marks the homogeneous system, where rows of H alone make up the sum; otherwise one
    // row of M has to take part.
    const int result = fixed_least_point(c.homogeneous ? nullptr : &M, all_rows(M), H, all_rows(H),
                                         c.fixed, c.value, c.budget, x);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(entries(x), c.x);
}

INSTANTIATE_TEST_SUITE_P(
    Splittings, FixedLeastPoint,
    testing::Values(
        // (1, 1) as one part costs 5 on the free unknown, as two parts 2 + 1.
        SplitCase{"CombinesTwoParts",
                  true,
                  mat({}, 3),
                  mat({{1, 0, 2}, {0, 1, 1}, {1, 1, 5}}),
                  {1, 1, 0},
                  {1, 1, 0},
                  1000,
                  1,
                  {3}},
        SplitCase{
            "SamePartTwice", true, mat({}, 2), mat({{1, 1}, {2, 5}}), {1, 0}, {2, 0}, 1000, 1, {2}},
        SplitCase{"NoSplitting", true, mat({}, 2), mat({{2, 1}}), {1, 0}, {1, 0}, 1000, 0, {-7}},
        // The zero-valued fixed unknown rules out rows with an entry there.
        SplitCase{"ZeroValueExcludes",
                  true,
                  mat({}, 3),
                  mat({{1, 0, 1}, {1, 1, 0}}),
                  {1, 1, 0},
                  {1, 0, 0},
                  1000,
                  1,
                  {1}},
        // m alone costs 3; the other minimal solution plus a Hilbert basis element 1 + 1.
        SplitCase{"MinimalPlusHilbert",
                  false,
                  mat({{1, 0, 3}, {0, 0, 1}}),
                  mat({{1, 0, 1}}),
                  {1, 1, 0},
                  {1, 0, 0},
                  1000,
                  1,
                  {2}},
        SplitCase{
            "NoMinimalFits", false, mat({{2, 0}}), mat({{1, 3}}), {1, 0}, {1, 0}, 1000, 0, {-7}},
        SplitCase{
            "OverBudget", true, mat({}, 2), mat({{1, 1}, {2, 5}}), {1, 0}, {2, 0}, 0, -1, {-7}},
        // Parts (1, 5) come first in degree order but cost 5 a unit on the free column, (3, 3)
        // 1: 7 = 1 + 3 + 3 at 18, met after 1 + ... + 1 at 42 and 1 + 1 + 1 + 1 + 3 at 30. A
        // bound that cut the search short would keep one of those.
        SplitCase{"CheaperSplittingMetLater",
                  true,
                  mat({}, 2),
                  mat({{1, 5}, {3, 3}}),
                  {1, 0},
                  {7, 0},
                  1000,
                  1,
                  {11}},
        // Twelve parts (1, 1) cost 24; a splitting with a costlier part is left as soon as its
        // degree passes that: 80 steps, where walking all 34 splittings takes more than 100.
        SplitCase{"CostlierBranchesLeftEarly",
                  true,
                  mat({}, 2),
                  mat({{1, 1}, {2, 98}, {3, 97}, {4, 96}}),
                  {1, 0},
                  {12, 0},
                  80,
                  1,
                  {12}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// A small homogeneous system and its Hilbert basis, worked out by hand.
struct FaceCase {
    std::string name;
    _4ti2_::VectorArray A;
    // Must be complete: without (3, 0, 2) in UnevenCoefficients, columns 0 and 2 would have an
    // empty face although 2*3 = 3*2.
    _4ti2_::VectorArray H;
};

void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.name;
}

class FaceHomogeneousAnswers : public testing::TestWithParam<FaceCase> {};

// For every nonempty set of columns the face rule (the rows of H supported in the set) gives
// what the particular-solution finder gives for A restricted to those columns, b = 0.
TEST_P(FaceHomogeneousAnswers, AreTheFindersOnEveryColumnSet) {
    support::silence_4ti2();
    const FaceCase& c = GetParam();
    _4ti2_::VectorArray H(c.H);
    sort_by_degree_order(H);
    // Taken after the sort, because supports[r] has to describe row r of the sorted H.
    const SupportRows supports = support_rows(H);
    const int n = c.A.get_size();
    // Bit j of `set` stands for column j. Starting at 1 skips the empty set; four columns give 15
    // sets.
    for (unsigned set = 1; set < (1U << n); ++set) {
        std::vector<int> columns;
        for (int j = 0; j < n; ++j) {
            if ((set >> j & 1U) != 0) {
                columns.push_back(j);
            }
        }
        // In UnevenCoefficients, set 5 is columns 0 and 2: (1, 1, 1) and (0, 3, 1) need column 1,
        // so only (3, 0, 2) stays.
        std::vector<int> face;
        for (int r = 0; r < H.get_number(); ++r) {
            bool inside = true;
            for (const int j : supports[static_cast<std::size_t>(r)]) {
                inside = inside && (set >> j & 1U) != 0;
            }
            if (inside) {
                face.push_back(r);
            }
        }
        // Column k here is column columns[k] of A, so entry k of both answers belongs to the same
        // unknown.
        _4ti2_::VectorArray reduced(c.A.get_number(), static_cast<int>(columns.size()), 0);
        for (int i = 0; i < c.A.get_number(); ++i) {
            for (std::size_t k = 0; k < columns.size(); ++k) {
                reduced[i][static_cast<int>(k)] = c.A[i][columns[k]];
            }
        }
        _4ti2_::Vector zero(c.A.get_number(), 0);
        _4ti2_::Vector expected;
        const int expected_found = solXIdeal(reduced, zero, 0, expected);
        _4ti2_::Vector x;
        SCOPED_TRACE("columns " + testing::PrintToString(columns));
        ASSERT_EQ(face_homogeneous_answer(H, supports, face, columns, x), expected_found);
        // Without a solution there is no vector to compare: for Diagonal with column 0 alone, x =
        // 0 is all that remains, and the face is empty.
        if (expected_found != 0) {
            EXPECT_EQ(entries(x), entries(expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaceHomogeneousAnswers,
    testing::Values(
        FaceCase{"Diagonal", mat({{1, -1}}), mat({{1, 1}})},
        // x + y = 2z.
        FaceCase{"TwoOwnersOfOneColumn", mat({{1, 1, -2}}), mat({{2, 0, 1}, {1, 1, 1}, {0, 2, 1}})},
        // 2x + y = 3z: (1, 1, 1), first in the degree order, owns every column.
        FaceCase{"UnevenCoefficients", mat({{2, 1, -3}}), mat({{0, 3, 1}, {1, 1, 1}, {3, 0, 2}})},
        // y = 0, x and z free: two owners, the lexicographically least one answers.
        FaceCase{"LexicographicallyLeastOwner", mat({{0, 1, 0}}), mat({{1, 0, 0}, {0, 0, 1}})},
        // x + y = z + w: four rows of one degree.
        FaceCase{"TwoByTwo", mat({{1, 1, -1, -1}}),
                 mat({{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}})},
        // Two equations: x = y and y + z = 2w.
        FaceCase{"TwoEquations", mat({{1, -1, 0, 0}, {0, 1, 1, -2}}),
                 mat({{0, 0, 2, 1}, {1, 1, 1, 1}, {2, 2, 0, 1}})}),
    [](const testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

// The one row of H also needs column 0, so no row lies within column 1. The 4 must survive, as
// callers may pass a vector already in use.
TEST(FaceHomogeneousAnswer, EmptyFaceLeavesTheSolution) {
    const _4ti2_::VectorArray H = mat({{1, 1}});
    _4ti2_::Vector x = vec({4});
    EXPECT_EQ(face_homogeneous_answer(H, support_rows(H), {}, {1}, x), 0);
    EXPECT_EQ(entries(x), (std::vector<long long>{4}));
}

}  // namespace
