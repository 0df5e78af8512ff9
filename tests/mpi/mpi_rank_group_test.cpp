// MpiRankGroup's collectives under mpirun (three ranks): every rank runs every test, and the
// pieces are made tiny so that a message goes in many rounds.

#include "mpi/mpi_rank_group.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mpi.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hilbert/rank_group.h"

namespace {

using hilbert::Bytes;

// `length` bytes that differ with `seed` and along the message (every byte value occurs).
Bytes pattern(std::uint64_t seed, std::size_t length) {
    Bytes b(length, '\0');
    // A xorshift generator stays at zero forever once its state is zero, so 1 is added: seed 0
    // then starts from state 1 instead of giving a message of zeros only.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top byte of the state is taken; for seed 0 the first state after the shifts is
        // 0x40822041, so the first byte is 0.
        b[i] = static_cast<char>(x >> 56);
    }
    return b;
}

class Collectives : public testing::TestWithParam<std::size_t> {
   protected:
    // GoogleTest builds a new fixture for each test, so the group's counts of calls and bytes
    // start afresh; CountsCallsAndTheBytesSentToOthers relies on this.
    mpi::MpiRankGroup group{MPI_COMM_WORLD, GetParam()};
    // The lengths of the messages: empty, one byte, around tiny pieces, and large: of many
    // pieces, not a whole number of them (bounded so that a byte a piece stays quick).
    const std::vector<std::size_t> lengths = {
        0, 1, 5, 7, 8, 1000, GetParam() < 4096 ? 61 * GetParam() + 3 : std::size_t{300007}};

    std::size_t length_of(int from, int to, std::size_t k) const {
        // Sender and receiver compute the same length without talking to each other, and one round
        // mixes lengths: with k = 0, rank 1 to rank 2 takes index 5 (1000 bytes), while rank 2 to
        // rank 1 takes 7 % 7 = 0, the empty message.
        return lengths[(k + static_cast<std::size_t>(3 * from + to)) % lengths.size()];
    }
};

TEST_P(Collectives, BroadcastReplacesEveryOtherRanksBytes) {
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        // Each rank builds the expected bytes itself, so the check needs no second message.
        const Bytes sent = pattern(k, lengths[k]);
        // What the other ranks hold before is replaced, whatever its length.
        Bytes bytes =
            group.rank() == 0 ? sent : pattern(100 + k, lengths[(k + 3) % lengths.size()] + 1);
        // The receivers' old contents are sometimes longer and sometimes shorter than the message:
        // 8 bytes before the empty one (k = 0), 2 bytes before the 1000 (k = 5).
        group.broadcast(bytes);
        // EXPECT rather than ASSERT: a rank that left the test here would miss the next broadcast
        // and the others would wait for it.
        EXPECT_EQ(bytes, sent) << "length " << lengths[k] << " on rank " << group.rank();
    }
}

TEST_P(Collectives, AllGatherGivesEveryRanksBytesInRankOrder) {
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const Bytes mine = pattern(1000 * k + static_cast<std::size_t>(group.rank()),
                                   length_of(group.rank(), 0, k));
        // The stale entry must go: if results were appended to it, three ranks would give four
        // entries.
        std::vector<Bytes> all = {pattern(7, 3)};
        group.all_gather(mine, all);
        EXPECT_EQ(all.size(), static_cast<std::size_t>(group.size()));
        if (all.size() != static_cast<std::size_t>(group.size())) {
            continue;  // the next collective all the same: no rank is left waiting
        }
        for (int r = 0; r < group.size(); ++r) {
            EXPECT_EQ(all[static_cast<std::size_t>(r)],
                      pattern(1000 * k + static_cast<std::size_t>(r), length_of(r, 0, k)))
                << "rank " << r << " as rank " << group.rank() << " received it, round " << k;
        }
    }
}

TEST_P(Collectives, ExchangeDeliversEachPairsOwnBytes) {
    // The seed names round, sender and receiver, for example 20102 for round 2 from rank 1 to rank
    // 2, so a swapped pair or a message of another round shows up as different bytes.
    const auto message = [this](int from, int to, std::size_t k) {
        return pattern(
            10000 * k + 100 * static_cast<std::size_t>(from) + static_cast<std::size_t>(to),
            length_of(from, to, k));
    };
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        std::vector<Bytes> to_each;
        for (int r = 0; r < group.size(); ++r) {
            to_each.push_back(message(group.rank(), r, k));
        }
        std::vector<Bytes> from_each;
        group.exchange(to_each, from_each);
        EXPECT_EQ(from_each.size(), static_cast<std::size_t>(group.size()));
        if (from_each.size() != static_cast<std::size_t>(group.size())) {
            continue;
        }
        for (int r = 0; r < group.size(); ++r) {
            // The arguments are the other way round than when sending: entry r is what rank r
            // addressed to this rank.
            EXPECT_EQ(from_each[static_cast<std::size_t>(r)], message(r, group.rank(), k))
                << "from rank " << r << " to rank " << group.rank() << ", round " << k;
        }
    }
}

TEST_P(Collectives, ExchangeOfEmptyMessagesOnly) {
    std::vector<Bytes> from_each = {pattern(1, 4)};
    group.exchange(std::vector<Bytes>(static_cast<std::size_t>(group.size())), from_each);
    EXPECT_EQ(from_each, std::vector<Bytes>(static_cast<std::size_t>(group.size())));
}

TEST_P(Collectives, CountsCallsAndTheBytesSentToOthers) {
    Bytes bytes = group.rank() == 0 ? pattern(1, 10) : Bytes();
    group.broadcast(bytes);
    std::vector<Bytes> all;
    group.all_gather(pattern(2, static_cast<std::size_t>(group.rank())), all);
    std::vector<Bytes> to_each;
    for (int r = 0; r < group.size(); ++r) {
        to_each.push_back(pattern(3, static_cast<std::size_t>(r + 1)));
    }
    std::vector<Bytes> from_each;
    group.exchange(to_each, from_each);
    // A rank's message to itself is not counted. With three ranks, rank 0 sends 20 + 0 + (2 + 3) =
    // 25 bytes, rank 1 sends 0 + 2 + (1 + 3) = 6, and rank 2 sends 0 + 4 + (1 + 2) = 7.
    const auto others = static_cast<std::uint64_t>(group.size() - 1);
    const auto rank = static_cast<std::uint64_t>(group.rank());
    std::uint64_t exchanged = 0;
    for (int r = 0; r < group.size(); ++r) {
        exchanged += r == group.rank() ? 0 : static_cast<std::uint64_t>(r + 1);
    }
    // One count per collective, however many pieces it takes; the same totals are expected for
    // every piece size.
    EXPECT_EQ(group.calls(), 3U);
    EXPECT_EQ(group.sent_bytes(), (rank == 0 ? 10 * others : 0) + rank * others + exchanged);
}

TEST_P(Collectives, ExchangeWantsOneMessagePerRank) {
    std::vector<Bytes> from_each;
    // One message is the wrong number only with more than one rank. Every rank makes the same bad
    // call, so none waits for a partner that has thrown.
    EXPECT_THROW(group.exchange(std::vector<Bytes>(1), from_each), std::invalid_argument);
}

// With pieces of 7 bytes the length 7 fills exactly one, while 1000 needs 143, the last holding 6
// bytes.
INSTANTIATE_TEST_SUITE_P(Pieces, Collectives,
                         testing::Values(std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                         mpi::kDefaultPieceBytes));

TEST(MpiRankGroup, RefusesPiecesOfNoBytes) {
    EXPECT_THROW(mpi::MpiRankGroup(MPI_COMM_WORLD, 0), std::invalid_argument);
}

TEST(MpiRankGroup, IsTheWorldsRanks) {
    const mpi::MpiRankGroup group;
    int rank = -1;
    int size = -1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    EXPECT_EQ(group.rank(), rank);
    EXPECT_EQ(group.size(), size);
    // Fails when the program is started without mpirun, where the world has a single rank.
    EXPECT_EQ(size, 3) << "run under mpirun -np 3";
}

}  // namespace

// On ranks other than 0: each failure, with the rank.
class FailurePrinter : public testing::EmptyTestEventListener {
   public:
    explicit FailurePrinter(int rank) : rank_(rank) {}
    void OnTestPartResult(const testing::TestPartResult& result) override {
        // GoogleTest reports successes and skips here too, so they are filtered out.
        if (result.failed()) {
            std::printf("rank %d: %s:%d: %s\n", rank_,
                        result.file_name() != nullptr ? result.file_name() : "?",
                        result.line_number(), result.message());
            // Flushed at once, so the message is not lost in the buffer if this rank later hangs
            // or is aborted.
            std::fflush(stdout);
        }
    }

   private:
    const int rank_;
};

// Every rank runs the tests; rank 0 prints them, the others their failures, and every rank
// exits with the worst result of all.
int main(int argc, char** argv) {
    int provided = 0;
    // MPI must be running before any test builds a group, and so before RUN_ALL_TESTS.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    testing::InitGoogleTest(&argc, argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (rank != 0) {
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        // Release hands the printer over to the caller, who must delete it; Append below gives the
        // new listener to GoogleTest.
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new FailurePrinter(rank));
    }
    int result = RUN_ALL_TESTS();
    int worst = 0;
    // Itself a collective, so each rank must get here, and before MPI_Finalize. Results 0, 1, 0
    // give 1 on all ranks, so a failure on one rank fails the whole run.
    MPI_Allreduce(&result, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return worst;
}
