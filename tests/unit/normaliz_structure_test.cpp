#include "structure/normaliz_structure.h"

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libnormaliz/libnormaliz.h"
#include "structure/primal_trust.h"

namespace libnormaliz {
extern long SimplexParallelEvaluationBound;
}  // namespace libnormaliz

namespace {

using Integers = std::vector<mpz_class>;

BigRows rows(const std::vector<std::vector<long long>>& r) {
    BigRows out;
    for (const auto& row : r) {
        Integers v;
        for (const long long x : row) {
            v.emplace_back(std::to_string(x));
        }
        out.push_back(v);
    }
    return out;
}

Integers entries(const std::vector<long long>& r) {
    return rows({r}).front();
}

struct BoundCase {
    std::string name;
    std::vector<std::vector<long long>> generators;
    std::size_t dim;
    long long squared_bound;
};

void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class VolumeBound : public testing::TestWithParam<BoundCase> {};

// The product of the dim largest squared norms, whatever the order of the generators.
TEST_P(VolumeBound, ProductOfTheLargestSquaredNorms) {
    const BoundCase& c = GetParam();
    EXPECT_EQ(squared_simplex_volume_bound(rows(c.generators), c.dim).get_str(),
              std::to_string(c.squared_bound));
}

const BoundCase kBounds[] = {
    {"UnitVectors", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3, 1},
    {"TwoOfThree", {{1, 1}, {3, 4}, {0, 2}}, 2, 25 * 4},
    {"FewerGeneratorsThanDim", {{3, 4}}, 2, 25},
    {"NegativeEntries", {{-2, 1}, {1, -3}}, 2, 5 * 10},
};

INSTANTIATE_TEST_SUITE_P(Generators, VolumeBound, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return info.param.name;
                         });

struct TrustCase {
    std::string name;
    std::vector<std::vector<long long>> a;
    std::vector<long long> b;
    bool inhomogeneous;
    bool trusted;
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class PrimalTrust : public testing::TestWithParam<TrustCase> {};

// The primal algorithm is believed exactly when the extreme rays keep every simplex below the
// volume at which libnormaliz 3.9.4 postpones it.
TEST_P(PrimalTrust, FollowsTheExtremeRays) {
    const TrustCase& c = GetParam();
    EXPECT_EQ(primal_trusted_on(rows(c.a), entries(c.b), c.a.front().size(), c.inhomogeneous),
              c.trusted);
}

const TrustCase kTrust[] = {
    {"SmallCone", {{2, 1, -3}}, {0}, false, true},
    {"SmallPolytope", {{1, 1}}, {2}, true, true},
    // x + y = N z: the simplex spanned by (N, 0, 1) and (0, N, 1) has volume N = 2 * 10^7 in
    // the lattice of solutions, which 3.9.4 would postpone at its own bound; at the raised
    // bound it is evaluated at once.
    {"LargeSimplex", {{1, 1, -20000000}}, {0}, false, true},
    {"LargePolytope", {{1, 1}}, {20000000}, true, true},
    {"ManyModerateRays", {{1, 1, 1, -3000}}, {0}, false, true},
    // x1 + x2 + x3 + x4 = 10^6 x5: the simplex of the four rays has volume 10^18, above the
    // raised bound, so that no bound can keep it below.
    {"HugeSimplex", {{1, 1, 1, 1, -1000000}}, {0}, false, false},
    // Rays of norm up to 3.7 * 10^14, far above Hadamard's bound, yet the five simplices of
    // four of them have volumes whose sum is about 10^6: each is computed.
    {"LargeRaysSmallSimplices",
     {{563042693, 436954, -1, 2, 0, 0}, {1, -662284, 0, -1, 359853, 0}},
     {0, 0},
     false,
     true},
    // Rays of norm about 2^31 in both the ambient and the lattice's coordinates.
    {"LongRaysInBothCoordinates",
     {{2147483647, 2147483646, -1, 0, 0}, {0, 0, 2147483647, -2147483646, -1}},
     {0, 0},
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Systems, PrimalTrust, testing::ValuesIn(kTrust),
                         [](const testing::TestParamInfo<TrustCase>& info) {
                             return info.param.name;
                         });

// Asked for the primal algorithm or Normaliz's own choice where they can be believed, they
// answer, with the whole structure.
TEST(NormalizStructure, PrimalWhereTrusted) {
    NormalizStructure s;
    // x = 2^31 y, y = 2^31 z: one extreme ray, of norm above 2^62, but a single simplex of
    // volume 1 in the lattice's coordinates.
    ASSERT_TRUE(normaliz_structure(rows({{1, -2147483648LL, 0}, {0, 1, -2147483648LL}}),
                                   entries({0, 0}), 3, false, NormalizAlgorithm::primal, s));
    EXPECT_EQ(s.algorithm, NormalizAlgorithm::primal);
    EXPECT_EQ(s.hilbert, rows({{4611686018427387904LL, 2147483648LL, 1}}));
    EXPECT_EQ(s.minimal, BigRows{});
    ASSERT_TRUE(
        normaliz_structure(rows({{1, 1}}), entries({2}), 2, true, NormalizAlgorithm::library, s));
    EXPECT_EQ(s.algorithm, NormalizAlgorithm::library);
    EXPECT_EQ(s.hilbert, BigRows{});
    EXPECT_EQ(s.minimal.size(), 3U);
    ASSERT_TRUE(normaliz_structure(rows({{2, 1, -3}}), entries({0}), 3, false,
                                   NormalizAlgorithm::primal, s));
    EXPECT_EQ(s.algorithm, NormalizAlgorithm::primal);
    EXPECT_EQ(s.hilbert.size(), 3U);
}

// N x1 = (N - 1) x2 + x3 with N = 1.2 * 10^7: a two-dimensional cone whose one simplex, spanned
// by (1, 0, N) and (N - 1, N, 0), has volume N, above the 10^7 at which libnormaliz 3.9.4
// postpones a simplex and may lose the elements of its subdivision. Believed now, the primal
// algorithm must give the whole Hilbert basis: the two rays and (1, 1, 1), as the cone's
// continued fraction shows.
TEST(NormalizStructure, PrimalCompleteAboveThePostponedVolume) {
    NormalizStructure s;
    ASSERT_TRUE(normaliz_structure(rows({{12000000, -11999999, -1}}), entries({0}), 3, false,
                                   NormalizAlgorithm::primal, s));
    EXPECT_EQ(s.algorithm, NormalizAlgorithm::primal);
    EXPECT_EQ(s.hilbert, rows({{1, 0, 12000000}, {1, 1, 1}, {11999999, 12000000, 0}}));
    // The computation ran with the bound raised: no simplex of such a volume was postponed.
    EXPECT_EQ(libnormaliz::SimplexParallelEvaluationBound, std::numeric_limits<long>::max());
}

struct WatchCase {
    std::string name;
    std::string log;
    bool small;
};

void PrintTo(const WatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Subdivisions : public testing::TestWithParam<WatchCase> {};

// A log of libnormaliz's verbose output, at a limit of 1000: believed only when every attempted
// subdivision reported a sum within the limit, or no point to subdivide by.
TEST_P(Subdivisions, BelievedWhenEverySumIsSmall) {
    const WatchCase& c = GetParam();
    SubdivisionWatch watch(1000);
    std::ostream out(&watch);
    out << c.log << std::flush;
    EXPECT_EQ(watch.every_subdivision_small(), c.small);
}

const std::string kAttempt = "Try to decompose the simplex into smaller simplices.\n";
const std::string kSum = "The sum of determinants of the stellar subdivision is ";

const WatchCase kWatch[] = {
    {"NoSubdivision", "evaluating 14 simplices\n||||||||||\n14 simplices accumulated.\n", true},
    {"SmallSum", kAttempt + "3 bottom points accumulated in total.\n" + kSum + "1000\n", true},
    {"LargeSum", kAttempt + "3 bottom points accumulated in total.\n" + kSum + "1001\n", false},
    {"NoPoint", kAttempt + "0 bottom points accumulated in total.\n" + kSum + "9409\n", true},
    {"SumMissing", kAttempt + "Bottom points took 0 sec\n", false},
    {"OneOfTwoLarge", kAttempt + kSum + "10\n" + kAttempt + kSum + "312520\n", false},
    {"SumBeyond18Digits", kAttempt + kSum + "0000000000000000001\n", false},
    {"SumNotANumber", kAttempt + kSum + "12 \n", false},
    {"SumWithoutAttempt", kSum + "10\n", false},
    {"LineCutInTheMiddle", kAttempt + std::string(200, '|') + kSum + "10\n", false},
};

INSTANTIATE_TEST_SUITE_P(Logs, Subdivisions, testing::ValuesIn(kWatch),
                         [](const testing::TestParamInfo<WatchCase>& info) {
                             return info.param.name;
                         });

// 31 x1 + 37 x2 + 41 x3 = 50000 x4: one simplex of volume 2.5 * 10^9, subdivided into simplices
// whose volumes sum to 312,520. At an evaluation bound of 10^5 libnormaliz 3.9.4 postpones
// some of them and loses their elements; at its own bound of 10^8 none. The watched
// computation refuses the first and answers the second with the whole Hilbert basis (the dual
// algorithm's 26,680 elements), leaving the bound raised and the verbosity as it was.
TEST(NormalizStructure, SubdividedWhereNoSimplexIsLost) {
    const BigRows a = rows({{31, 37, 41, -50000}});
    NormalizStructure s;
    EXPECT_FALSE(
        subdivided_structure(a, entries({0}), 4, false, NormalizAlgorithm::primal, 100000, s));
    ASSERT_TRUE(subdivided_structure(a, entries({0}), 4, false, NormalizAlgorithm::primal,
                                     kLibraryEvaluationBound, s));
    EXPECT_EQ(s.algorithm, NormalizAlgorithm::primal);
    EXPECT_EQ(s.hilbert.size(), 26680U);
    EXPECT_EQ(libnormaliz::SimplexParallelEvaluationBound, std::numeric_limits<long>::max());
    EXPECT_FALSE(libnormaliz::verbose);
    ASSERT_TRUE(normaliz_structure(a, entries({0}), 4, false, NormalizAlgorithm::library, s));
    EXPECT_EQ(s.hilbert.size(), 26680U);
}

// Entries beyond 64 bits come through whole: x = 2^40 y, y = 2^40 z.
TEST(NormalizStructure, EntriesOfAnySize) {
    NormalizStructure s;
    ASSERT_TRUE(normaliz_structure(rows({{1, -1099511627776LL, 0}, {0, 1, -1099511627776LL}}),
                                   entries({0, 0}), 3, false, NormalizAlgorithm::dual, s));
    ASSERT_EQ(s.hilbert.size(), 1U);
    EXPECT_EQ(s.hilbert[0][0].get_str(), "1208925819614629174706176");
}

}  // namespace
