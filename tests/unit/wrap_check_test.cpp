/*
 * Checks that kernel bases spoiled by 64-bit wraparound are recognised, and that a computation
 * resting on one throws instead of giving a wrong answer. Small hand-made bases and one really
 * wrapped vector go through plausible_kernel_basis, and inside_kernel is tried on products too
 * large for 64 bits. The system from wide_kernel_system serves both the direct check and the
 * solXIdeal test.
 */
#include "fourti2/wrap_check.h"

#include <string>
#include <thread>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "support.h"

namespace {

using support::vec;

// A 4 x 5 system whose kernel is spanned by one vector with 98-bit entries: 4ti2's 64-bit
// lattice basis of it holds this wrapped vector.
_4ti2_::VectorArray wide_kernel_system() {
    _4ti2_::VectorArray A(4, 5, 0);
    // The coefficients are small, but the kernel vector comes from 4 x 4 minors, which multiply
    // four of them together, and that is where the width arises.
    const std::vector<std::vector<long long>> rows{{-314485970, 0, 0, 51793217, 0},
                                                   {321315, 2080, 2, 0, -488},
                                                   {-996541784, 666220469, -2329217, 0, 3090},
                                                   {57, 12, -43411232, 2877, 344824}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) {
            A[i][j] = rows[i][j];
        }
    }
    return A;
}

// The width is passed in because vectors may be empty, as the basis of TrivialKernel is, and the
// array still needs its column count.
_4ti2_::VectorArray rows_of(const std::vector<_4ti2_::Vector>& vectors, int width) {
    _4ti2_::VectorArray a(0, width, 0);
    for (const _4ti2_::Vector& v : vectors) {
        a.insert(v);
    }
    return a;
}

struct BasisCase {
    std::string name;
    std::vector<_4ti2_::Vector> matrix;
    std::vector<_4ti2_::Vector> basis;
    bool plausible;
};

void PrintTo(const BasisCase& c, std::ostream* os) {
    *os << c.name;
}

class PlausibleKernelBasis : public testing::TestWithParam<BasisCase> {};

TEST_P(PlausibleKernelBasis, TellsWrappedBasesFromSoundOnes) {
    const BasisCase& c = GetParam();
    const int width = c.matrix.front().get_size();
    EXPECT_EQ(plausible_kernel_basis(rows_of(c.matrix, width), rows_of(c.basis, width)),
              c.plausible);
}

// A basis needs as many independent vectors as the width less the rank, each inside the kernel.
// For 1 1 -2 that is 3 - 1 = 2, so OneMissing fails by count, Dependent because 2 2 2 is twice 1 1
// 1, and OutsideKernel because 2 + 1 - 2 = 1. RedundantRows has two rows but rank 1, so two
// vectors are right: counting rows instead of rank would reject it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlausibleKernelBasis,
    testing::Values(
        BasisCase{"Sound", {vec({1, 1, -2})}, {vec({1, 1, 1}), vec({2, 0, 1})}, true},
        BasisCase{"Dependent", {vec({1, 1, -2})}, {vec({1, 1, 1}), vec({2, 2, 2})}, false},
        BasisCase{"OneMissing", {vec({1, 1, -2})}, {vec({1, 1, 1})}, false},
        BasisCase{"OutsideKernel", {vec({1, 1, -2})}, {vec({1, 1, 1}), vec({2, 1, 1})}, false},
        BasisCase{"TrivialKernel", {vec({1, 0}), vec({0, 1})}, {}, true},
        BasisCase{"RedundantRows",
                  {vec({1, -1, 0}), vec({2, -2, 0})},
                  {vec({1, 1, 0}), vec({0, 0, 1})},
                  true}),
    [](const testing::TestParamInfo<BasisCase>& info) { return info.param.name; });

TEST(PlausibleKernelBasis, RejectsTheWrappedBasisOfAWideKernel) {
    const _4ti2_::VectorArray A = wide_kernel_system();
    _4ti2_::VectorArray wrapped(0, 5, 0);
    // One nonzero vector is the right count for this kernel, so only the products can give it
    // away: taken exactly, the first row yields about 3.57 times 10 to the 26th instead of 0.
    wrapped.insert(vec({-1698746202135445232LL, -3926783382561271558LL, 4607896387903460908LL,
                        -3416087218213505248LL, -7330286702370126067LL}));
    EXPECT_FALSE(plausible_kernel_basis(A, wrapped));
}

TEST(InsideKernel, ChecksEveryVectorExactly) {
    _4ti2_::VectorArray M(1, 2, 0);
    M[0][0] = 3000000000LL;
    M[0][1] = -1;
    _4ti2_::VectorArray in(0, 2, 0);
    // 3000000000 * 1 - 3000000000 = 0. This vector stays in the array for the second check, where
    // a single bad one must be enough for false.
    in.insert(vec({1, 3000000000LL}));
    EXPECT_TRUE(inside_kernel(M, in));
    // Its products leave 64 bits; exactly, it is not in the kernel.
    in.insert(vec({6148914691236517206LL, 2}));
    EXPECT_FALSE(inside_kernel(M, in));
}

// The particular-solution finder no longer reads "no solution" off the wrapped basis: the
// computation throws, and the process goes on.
TEST(WrappedLattice, ThrowsInsteadOfAnsweringNoSolution) {
    _4ti2_::VectorArray A = wide_kernel_system();
    // With a zero right-hand side the zero vector solves the system, so "no solution" would be
    // plainly wrong.
    _4ti2_::Vector b(4, 0);
    _4ti2_::Vector x;
    EXPECT_THROW(solXIdeal(A, b, 0, x), ArithmeticOverflow);
    // 4ti2's lock was given back: a call from another thread gets it.
    std::thread other([] {
        _4ti2_::VectorArray one(1, 2, 0);
        one[0][0] = 1;
        one[0][1] = -1;
        _4ti2_::Vector zero(1, 0);
        _4ti2_::Vector y;
        EXPECT_EQ(solXIdeal(one, zero, 0, y), 1);
    });
    other.join();
}

}  // namespace
