#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "engine/answers/lattice_source.h"
#include "engine/unit_row.h"
#include "support.h"

namespace {

using support::entries;
using support::mat;
using support::vec;

struct LatticeCase {
    std::string name;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    _4ti2_::Index i;
    bool none;
    long long k0;
    long long g;
};

void PrintTo(const LatticeCase& c, std::ostream* os) {
    *os << c.name;
}

class LatticeValuesOf : public testing::TestWithParam<LatticeCase> {};

// The values of the fixed unknown whose reduced system has an integer solution: k0 + g Z, in
// [0, g) when g > 0.
TEST_P(LatticeValuesOf, NodeAndUnknown) {
    const LatticeCase& c = GetParam();
    LatticeValues values;
    ASSERT_TRUE(lattice_values(c.a, c.b, c.i, values));
    EXPECT_EQ(values.none, c.none);
    if (!c.none) {
        EXPECT_EQ(values.k0, c.k0);
        EXPECT_EQ(values.g, c.g);
    }
}

const LatticeCase kLattice[] = {
    {"EveryValue", mat({{1, 1}}), vec({5}), 0, false, 0, 1},
    // 6 - 2k in 4Z: k odd.
    {"OddValues", mat({{2, 4}}), vec({6}), 0, false, 1, 2},
    {"NoValue", mat({{2, 4}}), vec({5}), 0, true, 0, 0},
    // The other column leaves the first row to k alone: k = 3.
    {"OneValue", mat({{1, 0}, {1, 1}}), vec({3, 5}), 0, false, 3, 0},
    // x4 of -191774790 x1 - 743829 x3 = -384293409, -179502174 x2 - 2 x4 = -1615519566: 2 x4
    // must be 1615519566 = 9 * 179502174 modulo 179502174, so x4 runs over 89751087 Z.
    {"TwoRowsTen", mat({{-191774790, 0, -743829, 0}, {0, -179502174, 0, -2}}),
     vec({-384293409, -1615519566}), 3, false, 0, 89751087},
    // Its x1: -191774790 k - 743829 x3 = -384293409 has a solution for k = 2 mod 743829 / 3.
    {"TwoRowsTenFirst", mat({{-191774790, 0, -743829, 0}, {0, -179502174, 0, -2}}),
     vec({-384293409, -1615519566}), 0, false, 2, 247943},
};

INSTANTIATE_TEST_SUITE_P(Systems, LatticeValuesOf, testing::ValuesIn(kLattice),
                         [](const testing::TestParamInfo<LatticeCase>& info) {
                             return info.param.name;
                         });

struct UnitRowCase {
    std::string name;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    bool answered;
    std::vector<std::vector<long long>> solutions;
    std::uint64_t hsize;
};

void PrintTo(const UnitRowCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitRow : public testing::TestWithParam<UnitRowCase> {};

// The search's answer on one row of 0 and c = b: its unit vectors, last first, and one
// "Hsize 1" line without zero columns (the reference search prints the same on each row).
TEST_P(UnitRow, AnswersAsTheSearch) {
    const UnitRowCase& c = GetParam();
    std::list<_4ti2_::Vector> out;
    std::uint64_t hsize = 7;
    EXPECT_EQ(unit_row_answer(c.a, c.b, out, hsize), c.answered);
    EXPECT_EQ(entries(out), c.solutions);
    EXPECT_EQ(hsize, c.answered ? c.hsize : 7U);
}

const UnitRowCase kUnitRows[] = {
    {"OneUnknown", mat({{1}}), vec({1}), true, {{1}}, 1},
    {"Ones", mat({{1, 1, 1}}), vec({1}), true, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, 1},
    {"ZeroColumns",
     mat({{0, 5, 0, 5, 5}}),
     vec({5}),
     true,
     {{0, 0, 0, 0, 1}, {0, 0, 0, 1, 0}, {0, 1, 0, 0, 0}},
     0},
    {"Negative", mat({{-3, 0}}), vec({-3}), true, {{1, 0}}, 0},
    {"OtherCoefficient", mat({{1, 2}}), vec({1}), false, {}, 0},
    {"Homogeneous", mat({{0, 0}}), vec({0}), false, {}, 0},
    {"ZeroRow", mat({{0, 0}}), vec({1}), false, {}, 0},
    {"TwoRows", mat({{1, 0}, {0, 1}}), vec({1, 1}), false, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Systems, UnitRow, testing::ValuesIn(kUnitRows),
                         [](const testing::TestParamInfo<UnitRowCase>& info) {
                             return info.param.name;
                         });

}  // namespace
