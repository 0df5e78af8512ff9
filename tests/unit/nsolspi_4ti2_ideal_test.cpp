/*
 * Runs the basis scan, the reduced Groebner basis routine and the ideal-based solver on systems
 * small enough to solve by hand. The scan and the solver are driven by tables whose rows give the
 * input and what must come back. Several Groebner tests start from an output array of another
 * shape or reuse it between calls, so leftovers would show. 4ti2 keeps settings in process-wide
 * globals, so a test that depends on one sets it first.
 */
#include <glpk.h>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "groebner/Feasible.h"
#include "groebner/GeneratingSet.h"
#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "costdef.h"
#include "nsolspi_4ti2.h"
#include "support.h"

namespace {

using _4ti2_::Vector;
using _4ti2_::VectorArray;
using support::entries;
using support::mat;
using support::Rows;
using support::vec;

// Used as the lexicographic order: under it the kernel vector of x1 + x2 = 0 comes back as (1,
// -1), with the first unknown leading.
VectorArray identity(int n) {
    VectorArray cost(n, n, 0);
    cost_definition_right(0, cost);
    return cost;
}

// --- binomial_find_solution -------------------------------------------------------------------

struct ScanCase {
    std::string name;
    VectorArray basis;
    // With 1, entry 0 belongs to the right-hand side and must be 1 or -1, no other entry may share
    // its sign, and x gets the absolute values of the others. With 0, every entry is an unknown;
    // they must agree in sign and not all be zero.
    int no_hom;
    // Mostly of another length than the answer, so a scan that wrote into x without resizing it
    // would be caught.
    Vector x_before;
    int result;
    std::vector<long long> x_after;  // length only when the result is 0 and x was replaced
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class BasisScan : public testing::TestWithParam<ScanCase> {};

TEST_P(BasisScan, ReadsTheFirstQualifyingVector) {
    const ScanCase& c = GetParam();
    Vector x(c.x_before);
    EXPECT_EQ(binomial_find_solution(c.basis, c.no_hom, x), c.result);
    // After a failed scan of a non-empty basis only the length of x is checked, so callers should
    // not rely on its entries. With an empty basis x has to come back unchanged.
    if (c.result == 0 && c.basis.get_number() > 0) {
        EXPECT_EQ(x.get_size(), static_cast<int>(c.x_after.size()));
    } else {
        EXPECT_EQ(entries(x), c.x_after);
    }
}

// In FirstOfTwo, (-1, 0, 2) qualifies and gives (0, 2), although (1, -2, -3) would give (2, 3). In
// SecondAfterSameSign, (1, 1, 0) is passed over because its second entry shares the sign of the
// first, and (-1, 2, 1) gives (2, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, BasisScan,
    testing::Values(
        ScanCase{"EmptyBasisLeavesX", mat({}, 3), 1, vec({7, 7, 7}), 0, {7, 7, 7}},
        ScanCase{"FirstOfTwo", mat({{-1, 0, 2}, {1, -2, -3}}), 1, Vector(0, 0), 1, {0, 2}},
        ScanCase{"SecondAfterSameSign", mat({{1, 1, 0}, {-1, 2, 1}}), 1, vec({5}), 1, {2, 1}},
        ScanCase{"SameSignEntry", mat({{1, 2, -1}}), 1, vec({5}), 0, {0, 0}},
        ScanCase{"LeadingTwo", mat({{2, -1, -1}}), 1, vec({5}), 0, {0, 0}},
        ScanCase{"RightHandSideAlone", mat({{1, 0, 0}}), 1, vec({5}), 1, {0, 0}},
        ScanCase{"NegativeOneSign", mat({{0, -2, 0, -1}}), 0, vec({5}), 1, {0, 2, 0, 1}},
        ScanCase{"PositiveAfterMixed",
                 mat({{1, -1, 0}, {0, 1, 2}, {3, 0, 0}}),
                 0,
                 vec({5}),
                 1,
                 {0, 1, 2}},
        ScanCase{"MixedSigns", mat({{1, -1}}), 0, vec({5}), 0, {0, 0}},
        ScanCase{"ZeroVector", mat({{0, 0}}), 0, vec({5}), 0, {0, 0}},
        ScanCase{"EmptyBasisAnyMode", mat({}, 2), 2, vec({4}), 0, {4}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(BasisScanDeathTest, ModeOtherThanZeroOrOne) {
    // The basis must hold a vector: the EmptyBasisAnyMode case shows that mode 2 on an empty basis
    // returns 0 without reaching the assertion.
    VectorArray basis = mat({{1, -1}});
    Vector x;
    EXPECT_DEATH(binomial_find_solution(basis, 2, x),
                 "nsolspi_4ti2\\.cpp.*no_hom==0 \\|\\| no_hom==1");
}

// --- groebner_reduced_basis -------------------------------------------------------------------

TEST(ReducedBasis, FollowsTheCostMatrix) {
    support::silence_4ti2();
    VectorArray A = mat({{1, 1}});
    VectorArray gb = mat({{5, 5, 5}, {5, 5, 5}});
    VectorArray lex = identity(2);
    EXPECT_EQ(groebner_reduced_basis(A, lex, gb), 1);
    // (1, -1) spans the kernel, and the order decides which of its two signs is kept. Putting the
    // second unknown first therefore gives (-1, 1) below.
    EXPECT_EQ(entries(gb), (Rows{{1, -1}}));
    VectorArray second_first(2, 2, 0);
    cost_definition(1, second_first);
    EXPECT_EQ(groebner_reduced_basis(A, second_first, gb), 1);
    EXPECT_EQ(entries(gb), (Rows{{-1, 1}}));
}

TEST(ReducedBasis, ComesSortedAscending) {
    support::silence_4ti2();
    // ker(x1 - x2) holds (1, 1, 0) and (0, 0, 1): the ideal is (x1 x2 - 1, x3 - 1).
    VectorArray A = mat({{1, -1, 0}});
    VectorArray gb;
    VectorArray lex = identity(3);
    EXPECT_EQ(groebner_reduced_basis(A, lex, gb), 1);
    EXPECT_EQ(entries(gb), (Rows{{0, 0, 1}, {1, 1, 0}}));
}

TEST(ReducedBasis, TrivialKernelGivesEmptyBasisWithoutTouchingMinimal) {
    support::silence_4ti2();
    // Starts as true so that a change is visible: the trivial kernel must return before the flag
    // is touched, while the matrix B, which has a kernel, must clear it.
    _4ti2_::Globals::minimal = true;
    VectorArray A = mat({{1, 0}, {0, 1}});
    VectorArray gb = mat({{5, 5, 5}});
    VectorArray lex = identity(2);
    EXPECT_EQ(groebner_reduced_basis(A, lex, gb), 0);
    EXPECT_EQ(gb.get_number(), 0);
    EXPECT_TRUE(_4ti2_::Globals::minimal);
    VectorArray B = mat({{1, 1}});
    groebner_reduced_basis(B, lex, gb);
    EXPECT_FALSE(_4ti2_::Globals::minimal);
}

TEST(ReducedBasis, RightHandSideForm) {
    support::silence_4ti2();
    // [6 | 2]: ker is spanned by (1, -3), the binomial t - y^3.
    VectorArray A = mat({{2}});
    Vector b = vec({6});
    VectorArray gb;
    VectorArray lex = identity(2);
    EXPECT_EQ(groebner_reduced_basis(A, b, lex, gb), 1);
    EXPECT_EQ(entries(gb), (Rows{{1, -3}}));
    // [b | A] = ((0, 1), (1, 0)) has a trivial kernel: still 1, with an empty basis.
    VectorArray C = mat({{1}, {0}});
    Vector c = vec({0, 1});
    // Unlike the form without b, which returns 0 for a trivial kernel, this one returns 1, so a
    // caller has to look at the number of rows as well.
    EXPECT_EQ(groebner_reduced_basis(C, c, lex, gb), 1);
    EXPECT_EQ(gb.get_number(), 0);
}

TEST(ReducedBasis, GivenGeneratingSetServesSeveralOrders) {
    support::silence_4ti2();
    VectorArray A = mat({{1, 1}});
    _4ti2_::Feasible lattice(nullptr, &A);
    // An earlier test may have left this flag true, so it is set before the generating set is
    // constructed.
    _4ti2_::Globals::minimal = false;
    _4ti2_::GeneratingSet gs(lattice, nullptr);
    // Has three columns while the generating set lives in two dimensions, so a correct result can
    // only come from the set.
    VectorArray unused = mat({{7, 7, 7}});
    VectorArray lex = identity(2);
    VectorArray second_first(2, 2, 0);
    cost_definition(1, second_first);
    VectorArray gb;
    EXPECT_EQ(groebner_reduced_basis(unused, lex, gs, gb), 1);
    EXPECT_EQ(entries(gb), (Rows{{1, -1}}));
    Vector no_rhs;
    // The second call on the same set, through the overload that takes a right-hand side, shows
    // that the first call left the set usable for another order.
    EXPECT_EQ(groebner_reduced_basis(unused, no_rhs, second_first, gs, gb), 1);
    EXPECT_EQ(entries(gb), (Rows{{-1, 1}}));
}

// --- solution_by_ideal ------------------------------------------------------------------------

struct IdealCase {
    std::string name;
    VectorArray A;
    Vector b;
    int no_hom;
    int result;
    std::vector<long long> x_after;  // checked only on result 1, or when x must stay as it was
    // Set where the result is 0 and x must still hold the 4 it was given.
    bool x_kept;
};

void PrintTo(const IdealCase& c, std::ostream* os) {
    *os << c.name;
}

class SolutionByIdeal : public testing::TestWithParam<IdealCase> {};

TEST_P(SolutionByIdeal, FindsTheLexicographicallyLeastSolution) {
    support::silence_4ti2();
    const IdealCase& c = GetParam();
    VectorArray A(c.A);
    Vector b(c.b);
    Vector x = vec({4});
    EXPECT_EQ(solution_by_ideal(A, b, c.no_hom, x), c.result);
    if (c.result == 1 || c.x_kept) {
        EXPECT_EQ(entries(x), c.x_after);
    }
}

// In LeastFirstUnknown, x1 = 0 would need 2 x2 = 5, so x1 = 1 with x2 = 2 is the answer.
// TrivialKernel has only the zero solution, which does not count in homogeneous mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolutionByIdeal,
    testing::Values(
        // x1 + 2 x2 = 5: the least first unknown is 1.
        IdealCase{"LeastFirstUnknown", mat({{1, 2}}), vec({5}), 1, 1, {1, 2}, false},
        IdealCase{"NoIntegerSolution", mat({{2}}), vec({3}), 1, 0, {}, false},
        IdealCase{"NoNonnegativeSolution", mat({{1, 1}}), vec({-1}), 1, 0, {}, false},
        IdealCase{"Homogeneous", mat({{1, -1}}), Vector(0, 0), 0, 1, {1, 1}, false},
        IdealCase{"TrivialKernel", mat({{1, 0}, {0, 1}}), Vector(0, 0), 0, 0, {4}, true}),
    [](const testing::TestParamInfo<IdealCase>& info) { return info.param.name; });

}  // namespace
