#include "structure/structure_answers.h"

#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::entries;
using support::mat;
using support::vec;

std::vector<int> all_rows(const _4ti2_::VectorArray& rows) {
    std::vector<int> r;
    for (int i = 0; i < rows.get_number(); ++i) {
        r.push_back(i);
    }
    return r;
}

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

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class FixedLeastPoint : public testing::TestWithParam<SplitCase> {};

TEST_P(FixedLeastPoint, TakesTheLeastSplitting) {
    const SplitCase& c = GetParam();
    _4ti2_::VectorArray H(c.hilbert);
    _4ti2_::VectorArray M(c.minimal);
    sort_by_degree_order(H);
    sort_by_degree_order(M);
    _4ti2_::Vector x = vec({-7});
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
            "OverBudget", true, mat({}, 2), mat({{1, 1}, {2, 5}}), {1, 0}, {2, 0}, 0, -1, {-7}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(FaceHomogeneousAnswer, TakesTheFirstRowThatOwnsItsSupport) {
    _4ti2_::VectorArray H = mat({{1, 1, 0}, {0, 1, 1}, {2, 0, 1}});
    sort_by_degree_order(H);
    _4ti2_::Vector x;
    EXPECT_EQ(face_homogeneous_answer(H, support_rows(H), all_rows(H), {0, 1, 2}, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{0, 1, 1}));
}

TEST(FaceHomogeneousAnswer, LexicographicallyLeastOfTheOwners) {
    // Both rows own their supports; (0, 0, 1) is lexicographically least.
    _4ti2_::VectorArray H = mat({{1, 0, 0}, {0, 0, 1}});
    sort_by_degree_order(H);
    _4ti2_::Vector x;
    EXPECT_EQ(face_homogeneous_answer(H, support_rows(H), all_rows(H), {0, 1, 2}, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{0, 0, 1}));
}

TEST(FaceHomogeneousAnswer, EmptyFaceLeavesTheSolution) {
    const _4ti2_::VectorArray H = mat({{1, 1}});
    _4ti2_::Vector x = vec({4});
    EXPECT_EQ(face_homogeneous_answer(H, support_rows(H), {}, {1}, x), 0);
    EXPECT_EQ(entries(x), (std::vector<long long>{4}));
}

TEST(FaceHomogeneousAnswer, ReadsTheSetsColumns) {
    const _4ti2_::VectorArray H = mat({{0, 2, 0, 1}});
    _4ti2_::Vector x;
    EXPECT_EQ(face_homogeneous_answer(H, support_rows(H), {0}, {1, 3}, x), 1);
    EXPECT_EQ(entries(x), (std::vector<long long>{2, 1}));
}

}  // namespace
