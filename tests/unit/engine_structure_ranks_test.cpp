// The engine's cuts shared among ranks (threads of this process standing for processes): the
// structure of one process alone on 2 and 3 ranks, on seeded systems and the benchmark
// instances; a stop on rank 0 ends every rank's share, a resumed state reaches every rank,
// and the ranks serve one call after another until rank 0 ends them.

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "groebner/VectorStream.h"

#include <gtest/gtest.h>

#include "engine_systems.h"
#include "hilbert/engine_structure.h"
#include "hilbert/local_ranks.h"
#include "hilbert/rank_group.h"
#include "random_systems.h"
#include "structure_rows.h"

namespace {

std::string rows(const SolutionStructure& s) {
    return support::structure_rows(s);
}

// The systems: seeded ones of several profiles, denser ones, and the benchmark instances
// whose structures take a second at most.
std::vector<std::string> systems() {
    using support::Profile;
    return support::engine_systems(
        {Profile::Broad, Profile::NegativeRight, Profile::Homogeneous, Profile::Large,
         Profile::Wide, Profile::ColumnMultiple},
        4,
        {"1 2 3 4 -5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0, 1 1 1 1 1 1 1 1 -8 = 0.",
         "1 -2147483647 = 0.", "0 2 0 -3 = 1, 0 1 0 1 = 4."},
        {"h04_4ti2_magic44", "h07_nmz_birkhoff6", "i05_nmz_inhom_eq"});
}

// Rank 0's engine_structure calls, made by `lead` in this thread, shared with size - 1 ranks
// of `threads` threads each, which serve until lead returns.
template <typename Lead>
void with_ranks(int size, int threads, const Lead& lead,
                const std::atomic<bool>* interrupt = nullptr) {
    hilbert::LocalRanks ranks(size);
    std::vector<std::thread> others;
    for (int r = 1; r < size; ++r) {
        others.emplace_back([&ranks, r, threads, interrupt] {
            hilbert::serve_dual_jobs(ranks.rank(r), threads, nullptr, interrupt);
        });
    }
    set_engine_ranks(&ranks.rank(0));
    lead();
    set_engine_ranks(nullptr);
    hilbert::end_dual_jobs(ranks.rank(0));
    for (std::thread& t : others) {
        t.join();
    }
}

EngineOutcome engine(const support::ReadSystem& r, int threads, SolutionStructure& s,
                     hilbert::DualStats* stats = nullptr) {
    EngineOptions options;
    options.threads = threads;
    return engine_structure(r.A, r.b, r.flag, options, s, stats);
}

class Ranks : public testing::TestWithParam<int> {};

TEST_P(Ranks, GiveTheStructureOfOneProcess) {
    const std::vector<std::string> all = systems();
    std::vector<std::string> alone;
    for (const std::string& text : all) {
        SolutionStructure s;
        EXPECT_EQ(engine(support::read_system(text), 2, s), EngineOutcome::done) << text;
        alone.push_back(rows(s));
    }
    with_ranks(GetParam(), 2, [&] {
        for (std::size_t i = 0; i < all.size(); ++i) {
            SolutionStructure s;
            hilbert::DualStats stats;
            EXPECT_EQ(engine(support::read_system(all[i]), 1, s, &stats), EngineOutcome::done)
                << all[i];
            EXPECT_EQ(rows(s), alone[i]) << all[i] << " on " << GetParam() << " ranks";
        }
    });
}

class SeveralRanks : public Ranks {};

// Rank 0 tests only its share of each round's candidates, and sends the rest to their ranks.
TEST_P(SeveralRanks, SplitTheRounds) {
    const support::ReadSystem r = support::read_system(support::instance_text("h07_nmz_birkhoff6"));
    if (r.A.get_number() == 0) {
        GTEST_SKIP() << "no instance h07_nmz_birkhoff6";
    }
    SolutionStructure s;
    hilbert::DualStats alone;
    ASSERT_EQ(engine(r, 1, s, &alone), EngineOutcome::done);
    hilbert::DualStats shared;
    with_ranks(GetParam(), 1, [&] { EXPECT_EQ(engine(r, 1, s, &shared), EngineOutcome::done); });
    std::uint64_t tested = 0;
    for (const std::uint64_t t : shared.round_tested) {
        tested += t;
    }
    std::uint64_t all = 0;
    for (const std::uint64_t t : alone.round_tested) {
        all += t;
    }
    EXPECT_EQ(alone.round_tested.size(), 0U);  // one process alone keeps no such counts
    EXPECT_GT(tested, 0U);
    EXPECT_LT(tested, alone.formed);
    EXPECT_GT(shared.sent_bytes, 0U);
    EXPECT_EQ(shared.accepted, alone.accepted);
}

// A stop set on rank 0 mid-way ends the call on every rank, which then serve the next one.
TEST_P(Ranks, StopOnRankZeroEndsEveryShare) {
    const support::ReadSystem slow = support::read_system(
        "1 2 3 4 -5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0, 1 1 1 1 1 1 1 1 -8 = 0.");
    const support::ReadSystem small = support::read_system("1 1 -2 = 0, 1 -1 0 = 0.");
    with_ranks(GetParam(), 1, [&] {
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.store(true);
        });
        EngineOptions options;
        options.stop = &stop;
        SolutionStructure s;
        EXPECT_EQ(engine_structure(slow.A, slow.b, slow.flag, options, s), EngineOutcome::stopped);
        stopper.join();
        EXPECT_EQ(engine(small, 1, s), EngineOutcome::done);
        EXPECT_EQ(rows(s), " 1  1  1 \n--\n");
    });
}

// An interrupt on the serving ranks (mpirun passes a signal to every rank) ends rank 0's call
// too, at once.
TEST_P(SeveralRanks, InterruptOnTheOtherRanksEndsTheCall) {
    const support::ReadSystem slow = support::read_system(
        "1 2 3 4 -5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0, 1 1 1 1 1 1 1 1 -8 = 0.");
    std::atomic<bool> interrupt{false};
    with_ranks(
        GetParam(), 1,
        [&] {
            std::thread interrupter([&interrupt] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                interrupt.store(true);
            });
            SolutionStructure s;
            EXPECT_EQ(engine(slow, 1, s), EngineOutcome::stopped);
            interrupter.join();
        },
        &interrupt);
}

// A state saved after some cuts of a run alone, resumed on the ranks: rank 0 hands it to them.
TEST_P(Ranks, ResumeAStateSavedAlone) {
    const support::ReadSystem r =
        support::read_system("1 2 3 4 5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0.");
    SolutionStructure whole;
    ASSERT_EQ(engine(r, 2, whole), EngineOutcome::done);
    const std::string file = "ranks_resume_" + std::to_string(GetParam()) + ".state";
    std::remove(file.c_str());
    EngineOptions options;
    options.checkpoint = file;
    options.interrupt_after_cuts = 4;
    SolutionStructure s;
    ASSERT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::interrupted);
    options.interrupt_after_cuts = -1;
    with_ranks(GetParam(), 2, [&] {
        EXPECT_EQ(engine_structure(r.A, r.b, r.flag, options, s), EngineOutcome::done);
    });
    EXPECT_EQ(rows(s), rows(whole));
}

INSTANTIATE_TEST_SUITE_P(Counts, Ranks, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_ranks";
                         });
INSTANTIATE_TEST_SUITE_P(Counts, SeveralRanks, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_ranks";
                         });

}  // namespace
