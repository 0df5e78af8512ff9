/*
 * Checks the helpers that copy, drop, insert, subtract and negate columns or entries, the filter
 * that recognises minimal vectors in a list, and the functions that extend solutions by one value.
 * Targets are often prefilled or have a row to spare, so that writes outside the intended area
 * become visible. Several helpers need a target of the right shape in advance, others reshape it
 * themselves, and the list functions append to what is already there. The death tests match the
 * text of failed assertions and therefore need a build in which assertions are active.
 */
#include "datman.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::entries;
using support::literal;
using support::mat;
using support::vec;
using Rows = std::vector<std::vector<long long>>;
using Entries = std::vector<long long>;

TEST(ReplaceVector, AdoptsLengthAndEntries) {
    // One target goes through a shorter, an empty, a longer and an equally long source in turn, so
    // each kind of length change starts from the result of the one before.
    _4ti2_::Vector target = vec({1, 2, 3});
    replace_vector(target, vec({4, 5}));
    EXPECT_EQ(entries(target), (Entries{4, 5}));
    replace_vector(target, vec({}));
    EXPECT_EQ(target.get_size(), 0);
    replace_vector(target, vec({-7, 8, 9, 10}));
    EXPECT_EQ(entries(target), (Entries{-7, 8, 9, 10}));
    replace_vector(target, vec({1, 1, 1, 1}));
    EXPECT_EQ(entries(target), (Entries{1, 1, 1, 1}));
}

TEST(ReplaceVector, SourceUnchangedAndSelfReplacementKeeps) {
    const _4ti2_::Vector source = vec({3, 1});
    _4ti2_::Vector target;
    replace_vector(target, source);
    // Writing to the target after the copy shows that the two vectors do not share their storage.
    target[0] = 9;
    EXPECT_EQ(entries(source), (Entries{3, 1}));
    // With the same object on both sides, the entries must not be released or overwritten before
    // they have been read.
    replace_vector(target, target);
    EXPECT_EQ(entries(target), (Entries{9, 1}));
}

struct ColumnCase {
    std::string name;
    // Index of the column to leave out, counted from 0.
    int col;
    Rows expected;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(CopyColumns, LeavesOutOneColumn) {
    _4ti2_::VectorArray source = mat({{1, 2, 3}, {4, 5, 6}});
    // One row more than the source: it keeps its content.
    _4ti2_::VectorArray vd = mat({{0, 0}, {0, 0}, {8, 9}});
    // vd must already have one column fewer than the source. Leaving out column 1 turns (1, 2, 3)
    // into (1, 3): the columns behind the gap move one place to the left.
    copy_columns(source, GetParam().col, vd);
    EXPECT_EQ(entries(vd), GetParam().expected);
    EXPECT_EQ(entries(source), (Rows{{1, 2, 3}, {4, 5, 6}}));
}

INSTANTIATE_TEST_SUITE_P(All, CopyColumns,
                         testing::Values(ColumnCase{"First", 0, {{2, 3}, {5, 6}, {8, 9}}},
                                         ColumnCase{"Middle", 1, {{1, 3}, {4, 6}, {8, 9}}},
                                         ColumnCase{"Last", 2, {{1, 2}, {4, 5}, {8, 9}}}),
                         [](const testing::TestParamInfo<ColumnCase>& info) {
                             return info.param.name;
                         });

TEST(CopyElements, LeavesOutOneEntry) {
    _4ti2_::Vector source = vec({1, -2, 3});
    _4ti2_::Vector vd(2, 0);
    copy_elements(source, 0, vd);
    EXPECT_EQ(entries(vd), (Entries{-2, 3}));
    copy_elements(source, 1, vd);
    EXPECT_EQ(entries(vd), (Entries{1, 3}));
    copy_elements(source, 2, vd);
    EXPECT_EQ(entries(vd), (Entries{1, -2}));
    // A vector of length 1 is the smallest that can lose an entry; the matching target has length
    // 0.
    _4ti2_::Vector one = vec({5});
    _4ti2_::Vector none(0, 0);
    copy_elements(one, 0, none);
    EXPECT_EQ(none.get_size(), 0);
}

TEST(CopyColumns, SourceWithoutRowsWritesNothing) {
    _4ti2_::VectorArray source(0, 3, 0);
    _4ti2_::VectorArray vd = mat({{4, 4}});
    // Column 7 lies outside the three columns, but without a row there is no entry for which it
    // would matter. The widths still have to fit: 2 = 3 - 1.
    copy_columns(source, 7, vd);
    EXPECT_EQ(entries(vd), (Rows{{4, 4}}));
}

TEST(InsertFirstColumn, BuildsAugmentedMatrix) {
    const _4ti2_::Vector b = vec({7, -1});
    const _4ti2_::VectorArray A = mat({{2, 3, -1}, {1, 0, 4}});
    _4ti2_::VectorArray M = mat({{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 5, 5}});
    // b goes into column 0 and A moves one column to the right, so row 0 becomes 7 followed by 2,
    // 3, -1. The third row of M has no counterpart in A and stays.
    insert_1st_column(b, A, M);
    EXPECT_EQ(entries(M), (Rows{{7, 2, 3, -1}, {-1, 1, 0, 4}, {5, 5, 5, 5}}));
}

TEST(InsertFirstColumn, NoRowsWritesNothing) {
    // An empty b matches the 0 rows of A, and M has 2 + 1 columns, so the shape conditions hold
    // and there is simply nothing to copy.
    const _4ti2_::Vector b = vec({});
    const _4ti2_::VectorArray A(0, 2, 0);
    _4ti2_::VectorArray M = mat({{1, 2, 3}});
    insert_1st_column(b, A, M);
    EXPECT_EQ(entries(M), (Rows{{1, 2, 3}}));
}

TEST(MoveColumnToRightHandSide, UpdatesColumnZeroAndReportsNonzero) {
    _4ti2_::VectorArray A = mat({{2, 3}, {1, 4}});
    _4ti2_::VectorArray b = mat({{6, 9}, {3, 9}});
    IntegerType x = 3;
    // Subtracts x times column 0 of A from column 0 of b, in place: 6 - 2 * 3 = 0 and 3 - 1 * 3 =
    // 0. The result is 0 because no entry of that column is left nonzero. The 9s in column 1 of b
    // take no part.
    EXPECT_EQ(mA_jxipb(A, 0, x, b), 0);
    EXPECT_EQ(entries(b), (Rows{{0, 9}, {0, 9}}));
    x = -1;
    // Works on the zeros left by the first call: 0 - 3 * (-1) = 3 and 0 - 4 * (-1) = 4, so the
    // result is now 1.
    EXPECT_EQ(mA_jxipb(A, 1, x, b), 1);
    EXPECT_EQ(entries(b), (Rows{{3, 9}, {4, 9}}));
    EXPECT_EQ(x, -1);
}

// 64-bit arithmetic wraps: 1 - 4 * 2^62 = 1 - 2^64 is 1 again, -2^63 - 2^62 is 2^62.
TEST(MoveColumnToRightHandSide, Wraps) {
    _4ti2_::VectorArray A = mat({{4}, {1}});
    _4ti2_::VectorArray b = mat({{1}, {INT64_MIN}});
    IntegerType x = IntegerType{1} << 62;
    EXPECT_EQ(mA_jxipb(A, 0, x, b), 1);
    EXPECT_EQ(entries(b), (Rows{{1}, {IntegerType{1} << 62}}));
}

TEST(MoveColumnToRightHandSide, ZeroValueKeepsRightHandSide) {
    _4ti2_::VectorArray A = mat({{2}, {1}});
    _4ti2_::VectorArray zero = mat({{0}, {0}});
    _4ti2_::VectorArray some = mat({{0}, {5}});
    IntegerType x = 0;
    EXPECT_EQ(mA_jxipb(A, 0, x, zero), 0);
    // The result describes column 0 of b after the call and not whether the call changed it: with
    // x = 0 the 5 stays and gives 1.
    EXPECT_EQ(mA_jxipb(A, 0, x, some), 1);
    EXPECT_EQ(entries(some), (Rows{{0}, {5}}));
    _4ti2_::VectorArray none(0, 1, 0);
    _4ti2_::VectorArray no_rhs(0, 1, 0);
    // Without rows there is no nonzero entry, so the result is 0.
    EXPECT_EQ(mA_jxipb(none, 0, x, no_rhs), 0);
}

TEST(NegateColumnCopy, ReplacesTargetAndTwiceGivesBack) {
    _4ti2_::VectorArray source = mat({{1, -2, 0}, {3, 4, -5}});
    _4ti2_::VectorArray target = mat({{9}});
    // The 1 x 1 target takes the shape of the source, and only column 1 changes its sign: (1, -2,
    // 0) becomes (1, 2, 0).
    grobnerBase_2_generatingSet(source, 1, target);
    EXPECT_EQ(entries(target), (Rows{{1, 2, 0}, {3, -4, -5}}));
    EXPECT_EQ(entries(source), (Rows{{1, -2, 0}, {3, 4, -5}}));
    _4ti2_::VectorArray back;
    // Negating the same column again undoes the first call, so the function converts in both
    // directions.
    grobnerBase_2_generatingSet(target, 1, back);
    EXPECT_EQ(entries(back), entries(source));
}

TEST(ReshapingAssertions, StopWithConditionText) {
    _4ti2_::VectorArray A = mat({{1, 2, 3}});
    _4ti2_::VectorArray wrong = mat({{0, 0, 0}});
    // The pattern asks for the file, the function and the condition in this order. wrong has three
    // columns where two are needed.
    EXPECT_DEATH(copy_columns(A, 0, wrong), literal("src/datman.cpp") + ".*copy_columns.*" +
                                                literal("vd.get_size()==(vosize-1)"));
    _4ti2_::Vector v = vec({1, 2});
    _4ti2_::Vector same = vec({0, 0});
    EXPECT_DEATH(copy_elements(v, 0, same), literal("vd.get_size()==(vosize-1)"));
    const _4ti2_::Vector b = vec({1, 2});
    _4ti2_::VectorArray M(1, 4, 0);
    // M has the right width here, 3 + 1 columns; what does not fit is b, with two entries for the
    // single row of A.
    EXPECT_DEATH(insert_1st_column(b, A, M), literal("vs1.get_size() == vs2.get_number()"));
    const _4ti2_::Vector b1 = vec({1});
    _4ti2_::VectorArray narrow(1, 3, 0);
    // Now b1 fits the single row of A, and the target is one column too narrow.
    EXPECT_DEATH(insert_1st_column(b1, A, narrow), literal("vs.get_size() == vs2.get_size()+1"));
    _4ti2_::VectorArray rhs(2, 1, 0);
    IntegerType x = 1;
    EXPECT_DEATH(mA_jxipb(A, 0, x, rhs), literal("fA == b.get_number()"));
    _4ti2_::VectorArray target;
    // A has columns 0 to 2, so 3 is the first index outside it.
    EXPECT_DEATH(grobnerBase_2_generatingSet(A, 3, target), "src/datman.cpp");
}

TEST(ReshapingAssertions, IndexChecksOfTheVectorTypes) {
    _4ti2_::VectorArray A = mat({{1, 2, 3}});
    _4ti2_::VectorArray vd(1, 2, 0);
    // A column outside the source skips nothing and runs past the end of vd.
    EXPECT_DEATH(copy_columns(A, 3, vd), literal("index >= 0 && index < size"));
    const _4ti2_::Vector b = vec({1, 2});
    const _4ti2_::VectorArray two = mat({{1, 2}, {3, 4}});
    _4ti2_::VectorArray short_target(1, 3, 0);
    // The lengths and widths agree here, so the conditions of insert_1st_column itself hold.
    // Writing row 1 into a target with one row is stopped by the index check of VectorArray.
    EXPECT_DEATH(insert_1st_column(b, two, short_target), literal("index >= 0 && index < number"));
}

// minimal() on a list given by its rows, testing the element at `position`.
struct MinimalCase {
    std::string name;
    Rows list;
    // Index of the tested element in the list, counted from 0.
    int position;
    // 0 if another element differs from the tested one and is nowhere larger, otherwise 1. Equal
    // copies do not count against it.
    int result;
    // The scan runs from front to back, erases copies of the tested element as it meets them and
    // stops at the first smaller one. Copies behind that one therefore stay in the list.
    Rows after;
};

void PrintTo(const MinimalCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows may differ in length, which the test with a shorter second vector relies on.
std::list<_4ti2_::Vector> to_list(const Rows& rows) {
    std::list<_4ti2_::Vector> l;
    for (const auto& r : rows) {
        _4ti2_::Vector v(static_cast<int>(r.size()), 0);
        for (size_t i = 0; i < r.size(); ++i) {
            v[static_cast<int>(i)] = r[i];
        }
        l.push_back(v);
    }
    return l;
}

class MinimalPosition : public testing::TestWithParam<MinimalCase> {};

TEST_P(MinimalPosition, ResultAndErasedCopies) {
    const MinimalCase& c = GetParam();
    std::list<_4ti2_::Vector> l = to_list(c.list);
    auto it = l.begin();
    std::advance(it, c.position);
    // Erasing from a std::list leaves the addresses of the other elements valid, so the address
    // can be compared after the call.
    const _4ti2_::Vector* tested = &*it;
    EXPECT_EQ(minimal(it, l), c.result);
    EXPECT_EQ(entries(l), c.after);
    // Copies may go, but the tested element itself must remain, since callers go on using the
    // iterator.
    EXPECT_EQ(&*it, tested);
}

INSTANTIATE_TEST_SUITE_P(
    All, MinimalPosition,
    testing::Values(
        MinimalCase{"Single", {{1, 2}}, 0, 1, {{1, 2}}},
        MinimalCase{"CopyErased", {{1, 2}, {1, 2}}, 0, 1, {{1, 2}}},
        MinimalCase{"EarlierCopyErased", {{1, 2}, {3, 3}, {1, 2}}, 2, 1, {{3, 3}, {1, 2}}},
        MinimalCase{"BelowAtFront", {{1, 0}, {1, 1}, {0, 1}}, 1, 0, {{1, 0}, {1, 1}, {0, 1}}},
        MinimalCase{
            "IncomparableKept", {{2, 2}, {3, 1}, {2, 2}, {1, 3}}, 0, 1, {{2, 2}, {3, 1}, {1, 3}}},
        MinimalCase{
            "CopyErasedBeforeSmallerFound", {{1, 1}, {1, 1}, {0, 0}}, 0, 0, {{1, 1}, {0, 0}}},
        MinimalCase{
            "CopiesAfterSmallerStay", {{0, 0}, {1, 1}, {1, 1}}, 1, 0, {{0, 0}, {1, 1}, {1, 1}}},
        MinimalCase{"SignedComparison", {{-1, 5}, {0, 5}}, 1, 0, {{-1, 5}, {0, 5}}},
        MinimalCase{"LargerNegativeNotBelow", {{0, 5}, {-1, 6}}, 0, 1, {{0, 5}, {-1, 6}}},
        MinimalCase{"EmptyVectorsAreCopies", {{}, {}, {}}, 1, 1, {{}}}),
    [](const testing::TestParamInfo<MinimalCase>& info) { return info.param.name; });

TEST(MinimalPosition, PositionOfAnotherListSkipsNothing) {
    std::list<_4ti2_::Vector> other = to_list({{2, 2}});
    std::list<_4ti2_::Vector> l = to_list({{2, 2}, {3, 1}, {2, 2}});
    // The tested element is told from its copies by its position and not by its value. Here the
    // position belongs to another list, so both (2, 2) in l count as copies and are erased.
    EXPECT_EQ(minimal(other.begin(), l), 1);
    EXPECT_EQ(entries(l), (Rows{{3, 1}}));
    std::list<_4ti2_::Vector> smaller = to_list({{2, 2}, {1, 1}});
    EXPECT_EQ(minimal(other.begin(), smaller), 0);
}

TEST(MinimalPosition, ShorterOtherVectorStops) {
    std::list<_4ti2_::Vector> l = to_list({{1, 1}, {0}});
    // The vectors are compared entry by entry: 0 does not exceed 1 in the first place, so the
    // comparison moves on to index 1, which the vector of length 1 does not have.
    EXPECT_DEATH(minimal(l.begin(), l), literal("index >= 0 && index < size"));
}

// The search keeps, in order of first appearance, each distinct candidate that no other one
// undercuts.
TEST(MinimalPosition, FilterKeepsFirstAppearances) {
    std::list<_4ti2_::Vector> l =
        to_list({{2, 0, 1}, {1, 1, 1}, {0, 3, 0}, {2, 0, 1}, {1, 1, 0}, {0, 3, 0}, {2, 1, 1}});
    std::list<_4ti2_::Vector> out;
    // minimal() may erase elements of l during this loop. That is allowed because it spares the
    // one at it, so ++it stays valid. Rejected vectors remain in l: (1, 1, 1) fails because of (1,
    // 1, 0), and (2, 1, 1) because of (2, 0, 1).
    for (auto it = l.begin(); it != l.end(); ++it) {
        if (minimal(it, l) != 0) {
            out.push_back(*it);
        }
    }
    EXPECT_EQ(entries(out), (Rows{{2, 0, 1}, {0, 3, 0}, {1, 1, 0}}));
}

struct ExpandCase {
    std::string name;
    // Position of the new value in the longer vector, so for solutions of length 2 it runs from 0
    // to 2.
    int j;
    Rows expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandSolutions : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandSolutions, InsertsValueAfterPriorContents) {
    std::list<_4ti2_::Vector> solutions = to_list({{1, 2}, {3, 4}});
    std::list<_4ti2_::Vector> result = to_list({{9, 9, 9}});
    IntegerType x = 7;
    // Each solution becomes one entry longer: with j = 1, (1, 2) turns into (1, 7, 2). The new
    // vectors go behind the (9, 9, 9) that is already in result.
    expand_solutions(solutions, x, GetParam().j, result);
    Rows expected{{9, 9, 9}};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(entries(result), expected);
    EXPECT_EQ(entries(solutions), (Rows{{1, 2}, {3, 4}}));
}

INSTANTIATE_TEST_SUITE_P(All, ExpandSolutions,
                         testing::Values(ExpandCase{"Front", 0, {{7, 1, 2}, {7, 3, 4}}},
                                         ExpandCase{"Middle", 1, {{1, 7, 2}, {3, 7, 4}}},
                                         ExpandCase{"End", 2, {{1, 2, 7}, {3, 4, 7}}}),
                         [](const testing::TestParamInfo<ExpandCase>& info) {
                             return info.param.name;
                         });

TEST(ExpandSolutions, EmptyInputAndBadPositions) {
    std::list<_4ti2_::Vector> none;
    std::list<_4ti2_::Vector> result = to_list({{1}});
    IntegerType x = 5;
    // With no solutions to extend, the position is not used, so even 3 does no harm and result
    // stays as it is.
    expand_solutions(none, x, 3, result);
    expand_solutions0(none, x, 3, result);
    EXPECT_EQ(entries(result), (Rows{{1}}));
    std::list<_4ti2_::Vector> one = to_list({{1, 2}});
    // A solution of length 2 grows to length 3, whose last index is 2; 3 and -1 lie just outside
    // on either side.
    EXPECT_DEATH(expand_solutions(one, x, 3, result), literal("index >= 0 && index < size"));
    EXPECT_DEATH(expand_solutions(one, x, -1, result), literal("index >= 0 && index < size"));
}

TEST(ExpandSolutionsKeepingSize, DropsEntryZeroAndPlacesValue) {
    std::list<_4ti2_::Vector> solutions = to_list({{1, 2, 3, 4}, {5, 6, 7, 8}});
    std::list<_4ti2_::Vector> result = to_list({{0, 0, 0, 0}});
    IntegerType x = 9;
    // The length stays the same: entry 0 is dropped and x is inserted among the rest, with
    // positions counted from 1. For j = 2, (1, 2, 3, 4) first loses the 1 and then becomes (2, 9,
    // 3, 4).
    expand_solutions0(solutions, x, 2, result);
    EXPECT_EQ(entries(result), (Rows{{0, 0, 0, 0}, {2, 9, 3, 4}, {6, 9, 7, 8}}));
    // The function appends, so the results of the previous call have to be removed first.
    result.clear();
    expand_solutions0(solutions, x, 1, result);
    EXPECT_EQ(entries(result), (Rows{{9, 2, 3, 4}, {9, 6, 7, 8}}));
    result.clear();
    // The largest position for length 4: the value comes last, behind all the entries that were
    // kept.
    expand_solutions0(solutions, x, 4, result);
    EXPECT_EQ(entries(result), (Rows{{2, 3, 4, 9}, {6, 7, 8, 9}}));
}

}  // namespace
