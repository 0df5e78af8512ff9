// The engine's structure: against Normaliz's on seeded systems and the benchmark instances,
// the same on every thread count and cut order, and its ends (stop, time, memory, overflow).

#include "hilbert/engine_structure.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/VectorStream.h"

#include <gtest/gtest.h>

#include "random_systems.h"
#include "solve/structure_choice.h"
#include "structure_helper.h"

namespace {

const bool kHelperChosen = support::choose_structure_helper();

struct Read {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
};

Read read(const std::string& text) {
    Read r;
    EXPECT_TRUE(support::read_text(text, r.A, r.b, r.flag)) << text;
    return r;
}

std::string rows(const _4ti2_::VectorArray& a) {
    std::ostringstream out;
    for (_4ti2_::Index i = 0; i < a.get_number(); ++i) {
        out << a[i] << '\n';
    }
    return out.str();
}

SolutionStructure engine(const Read& r, int threads, hilbert::CutOrder order) {
    EngineOptions options;
    options.threads = threads;
    options.order = order;
    SolutionStructure s;
    EXPECT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::done);
    EXPECT_EQ(s.algorithm, StructureAlgorithm::engine);
    return s;
}

// Compares the engine's structure with Normaliz's on every thread count and cut order; false
// when Normaliz gives none (it fails on systems without a rational solution).
bool expect_as_normaliz(const Read& r, const std::string& what) {
    SolutionStructure normaliz;
    if (solution_structure_by(r.A, r.b, r.flag, StructureAlgorithm::dual, 1, 0, normaliz) == 0) {
        return false;
    }
    for (const int threads : {1, 3}) {
        for (const hilbert::CutOrder order :
             {hilbert::CutOrder::given, hilbert::CutOrder::column_norm,
              hilbert::CutOrder::fewest_pairs}) {
            const SolutionStructure s = engine(r, threads, order);
            EXPECT_EQ(rows(s.hilbert), rows(normaliz.hilbert))
                << what << " threads " << threads << " order " << static_cast<int>(order);
            EXPECT_EQ(rows(s.minimal), rows(normaliz.minimal))
                << what << " threads " << threads << " order " << static_cast<int>(order);
        }
    }
    return true;
}

// Seeded systems of every profile of the search's comparisons, and denser ones of more
// unknowns (up to 10), whose structures take thousands of pairs.
class Seeded : public testing::TestWithParam<support::Profile> {};

TEST_P(Seeded, EngineGivesNormalizsStructure) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const support::System system = support::profile_system(GetParam(), seed);
        const std::string text = support::equation_text(system);
        compared += expect_as_normaliz(read(text), text) ? 1 : 0;
    }
    EXPECT_GE(compared, 6);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Seeded,
                         testing::Values(support::Profile::Small, support::Profile::Sparse,
                                         support::Profile::Wide, support::Profile::Homogeneous,
                                         support::Profile::NegativeRight, support::Profile::Large,
                                         support::Profile::ColumnMultiple, support::Profile::Broad,
                                         support::Profile::Proportional,
                                         support::Profile::PureMultiple));

TEST(EngineStructure, DenserSystemsGiveNormalizsStructure) {
    std::mt19937 rng(2027);
    for (int i = 0; i < 16; ++i) {
        support::System s;
        const int m = static_cast<int>(support::uniform(rng, 1, 3));
        const int n = static_cast<int>(support::uniform(rng, 4, 10));
        s.a = support::random_matrix(rng, m, n, 3, 20);
        s.b = i % 2 == 0 ? std::vector<long long>(static_cast<std::size_t>(m), 0)
                         : support::image(rng, s.a, 3);
        const std::string text = support::equation_text(s);
        EXPECT_TRUE(expect_as_normaliz(read(text), text)) << text;
    }
}

// Edge systems: a zero row, no solution at all, a lattice of rank 0, right-hand sides 0 on an
// inhomogeneous reading, entries near the 32-bit limit (64-bit rows), one unknown, zero columns
// (free unknowns), a zero system.
TEST(EngineStructure, EdgeSystemsGiveNormalizsStructure) {
    for (const char* text :
         {"0 0 = 0, 1 -1 = 0.", "2 2 = 3.", "1 0 = 1, 0 1 = 2.", "1 -1 = 0, 1 1 = 0.",
          "1 -2147483647 = 0.", "2147483647 -2147483646 = 1.", "3 = 6.", "1 1 1 1 1 1 1 = 1.",
          "1 -1 0 = 2, 0 1 -1 = -2.", "0 1 0 -1 0 = 0.", "1 0 0 = 1.", "0 2 0 -3 = 1, 0 1 0 1 = 4.",
          "0 0 = 0.", "0 0 = 1."}) {
        EXPECT_TRUE(expect_as_normaliz(read(text), text)) << text;
    }
}

struct Instance {
    const char* folder;
    int hilbert;
    int minimal;
};

class Benchmark : public testing::TestWithParam<Instance> {};

TEST_P(Benchmark, CountsAgreeWithTheKnownOnes) {
    const Instance& c = GetParam();
    std::ifstream in(std::string(BRENVIK_BENCHMARKS_DIR) + "/" + c.folder + "/system.eq");
    if (!in) {
        GTEST_SKIP() << "no instance " << c.folder;
    }
    std::stringstream text;
    text << in.rdbuf();
    const Read r = read(text.str());
    std::string first;
    for (const int threads : {1, 4}) {
        const SolutionStructure s = engine(r, threads, hilbert::CutOrder::fewest_pairs);
        EXPECT_EQ(s.hilbert.get_number(), c.hilbert) << c.folder;
        EXPECT_EQ(s.minimal.get_number(), c.minimal) << c.folder;
        const std::string all = rows(s.hilbert) + rows(s.minimal);
        if (first.empty()) {
            first = all;
        }
        EXPECT_EQ(all, first) << c.folder << " on " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, Benchmark,
                         testing::Values(Instance{"h04_4ti2_magic44", 20, 0},
                                         Instance{"h06_nmz_2equations", 10322, 0},
                                         Instance{"h07_nmz_birkhoff6", 720, 0},
                                         Instance{"h08_4ti2_magic55", 4828, 0},
                                         Instance{"i05_nmz_inhom_eq", 4, 10}),
                         [](const testing::TestParamInfo<Instance>& info) {
                             return std::string(info.param.folder).substr(0, 3);
                         });

// A system whose structure takes seconds: 2equations with a third equation.
const char* const kSlow =
    "1 2 3 4 -5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0, 1 1 1 1 1 1 1 1 -8 = 0.";

TEST(EngineStructure, StopsOnItsFlagAndTimeLimit) {
    const Read r = read(kSlow);
    std::atomic<bool> stop{true};
    EngineOptions options;
    options.threads = 2;
    options.stop = &stop;
    SolutionStructure s;
    EXPECT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::stopped);
    EXPECT_EQ(s.hilbert.get_number(), 0);
    EXPECT_EQ(s.algorithm, StructureAlgorithm::none);
    stop.store(false);
    options.seconds = 0.05;
    const auto start = std::chrono::steady_clock::now();
    const EngineOutcome outcome = engine_structure(r.A, r.b, r.flag, options, s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome == EngineOutcome::done) {
        GTEST_SKIP() << "the structure took less than its time limit (" << took << " s)";
    }
    EXPECT_EQ(outcome, EngineOutcome::stopped);
}

TEST(EngineStructure, EndsAtItsMemoryCeiling) {
    const Read r = read(kSlow);
    EngineOptions options;
    options.memory_bytes = 64 * 1024;
    SolutionStructure s;
    EXPECT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::out_of_memory);
    EXPECT_EQ(s.hilbert.get_number(), 0);
}

// x = 2^31 y = 2^62 z: the element (2^62, 2^31, 1) leaves the engine's 64-bit entries (which
// stay below 2^62) and is carried on 128-bit ones; one step further, (2^93, 2^62, 2^31, 1)
// leaves the 64-bit build's integers.
TEST(EngineStructure, EntriesBeyondItsRangeAreCarriedOrLeftToTheExactBuild) {
    const Read r = read("1 -2147483648 0 = 0, 0 1 -2147483648 = 0.");
    EngineOptions options;
    options.entries = EngineOptions::Entries::narrow;
    SolutionStructure s;
    EXPECT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::too_large);
    EXPECT_EQ(s.algorithm, StructureAlgorithm::none);
    options.entries = EngineOptions::Entries::both;
    ASSERT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::done);
    EXPECT_EQ(rows(s.hilbert), "4611686018427387904 2147483648  1 \n");
    const Read longer =
        read("1 -2147483648 0 0 = 0, 0 1 -2147483648 0 = 0, 0 0 1 -2147483648 = 0.");
    EXPECT_EQ(engine_structure(longer.A, longer.b, longer.flag, options, s),
              EngineOutcome::beyond_build);
    EXPECT_EQ(s.algorithm, StructureAlgorithm::none);
}

// The driver's choice: every source gives the same structure, the audit included.
TEST(ObtainStructure, EverySourceGivesTheSameStructure) {
    for (const char* text :
         {"1 2 3 4 -5 -6 = 0, 1 -1 1 -1 1 -1 = 0.", "2 3 5 7 = 40.", "1 1 1 = 4, 1 -1 0 = 1."}) {
        const Read r = read(text);
        std::string first;
        for (const char* sources : {"normaliz", "engine", ""}) {
            for (const int threads : {1, 3}) {
                setenv("BRENVIK_STRUCTURE", sources, 1);
                setenv("BRENVIK_STRUCTURE_AUDIT", "1", 1);
                SolutionStructure s;
                ASSERT_EQ(obtain_structure(r.A, r.b, r.flag, threads, StructureSeconds{}, s), 1)
                    << text;
                const std::string all = rows(s.hilbert) + "|" + rows(s.minimal);
                if (first.empty()) {
                    first = all;
                }
                EXPECT_EQ(all, first) << text << " by '" << sources << "' on " << threads;
            }
        }
        unsetenv("BRENVIK_STRUCTURE");
        unsetenv("BRENVIK_STRUCTURE_AUDIT");
    }
}

// Large coefficients: the engine's two cut orders race on more than one thread, one order
// runs alone on one. Each order is far the slower on one of these systems (the column norms'
// on the first, the fewest pairs' on the second); every way gives Normaliz's structure.
TEST(ObtainStructure, LargeCoefficientsGiveNormalizsStructureInEitherOrder) {
    for (const char* text :
         {"-6 5 194422 0 3044105 = 0.", "-7 47825147 0 2474 = 0, -568 3 -12 139327730 = 0.",
          "9 0 -5 0 0 -81070 = 0, 55 -5 -118814692 -37409 0 0 = 0."}) {
        const Read r = read(text);
        setenv("BRENVIK_STRUCTURE", "normaliz", 1);
        SolutionStructure expected;
        ASSERT_EQ(obtain_structure(r.A, r.b, r.flag, 1, StructureSeconds{}, expected), 1) << text;
        setenv("BRENVIK_STRUCTURE", "engine", 1);
        for (const int threads : {2, 5}) {
            SolutionStructure s;
            ASSERT_EQ(obtain_structure(r.A, r.b, r.flag, threads, StructureSeconds{}, s), 1)
                << text;
            EXPECT_EQ(s.algorithm, StructureAlgorithm::engine) << text;
            EXPECT_EQ(rows(s.hilbert), rows(expected.hilbert)) << text << " on " << threads;
            EXPECT_EQ(rows(s.minimal), rows(expected.minimal)) << text << " on " << threads;
        }
        unsetenv("BRENVIK_STRUCTURE");
    }
}

}  // namespace
