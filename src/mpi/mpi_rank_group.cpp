/*
 * Moves byte strings of any length between the ranks of a communicator through MPI calls whose
 * counts are int. Each operation first shares the 64-bit lengths, from which the ranks derive the
 * same number of rounds, then sends piece k of a message in round k, with one collective per
 * round. The collectives start in their nonblocking form and a polling helper waits for them; an
 * error code becomes an exception. MPI matches collectives by their order on the communicator, so
 * all ranks must make the same operations in the same order.
 */
#include "mpi/mpi_rank_group.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace mpi {

namespace {

// Throws for a call that did not succeed, with MPI's words for its error.
void check(int code, const char* call) {
    if (code == MPI_SUCCESS) {
        return;
    }
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS) {
        // Without a text from MPI the buffer holds nothing usable, and a zero length keeps it out
        // of the message.
        length = 0;
    }
    throw std::runtime_error(std::string(call) + ": " + std::string(text, std::size_t(length)));
}

// Waits for `request` of the call `call`. The collectives are started without blocking and
// tested for a moment (most waits inside a cut are short), then between ever longer sleeps,
// up to a millisecond: a rank that waits for the next job, or for the slowest rank, leaves
// its processors to the others' work (MPI's blocking calls would keep polling them).
void finish(MPI_Request& request, const char* call) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::microseconds kPolled{200};
    constexpr std::chrono::microseconds kLongestSleep{1000};
    const Clock::time_point start = Clock::now();
    std::chrono::microseconds sleep{20};
    int done = 0;
    check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), call);
    while (done == 0) {
        // After 200 microseconds of back-to-back tests the sleeps run 20, 40, 80, 160, 320, 640
        // and then 1000 microseconds, since 1280 is cut to the limit.
        if (Clock::now() - start >= kPolled) {
            std::this_thread::sleep_for(sleep);
            sleep = std::min(2 * sleep, kLongestSleep);
        }
        check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), call);
    }
    // Complete, and null: the wait returns at once.
    check(MPI_Wait(&request, MPI_STATUS_IGNORE), call);
}

// Starts a collective (`code` its start's result) and waits for it.
void start_and_finish(int code, MPI_Request& request, const char* call) {
    // The start writes its handle while the arguments are evaluated, and `request` is a reference,
    // so the wait sees that handle in whatever order they were evaluated.
    check(code, call);
    finish(request, call);
}

// Where each rank's piece of one round starts in the round's buffer; the round's total.
int displacements(const std::vector<int>& counts, std::vector<int>& at) {
    at.resize(counts.size());
    // Counts {3, 0, 5} give starts {0, 3, 3} and the total 8. The int sum cannot overflow, because
    // the constructor limits a piece to INT_MAX divided by the number of ranks.
    int total = 0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        at[r] = total;
        total += counts[r];
    }
    return total;
}

}  // namespace

MpiRankGroup::MpiRankGroup(MPI_Comm comm, std::size_t piece_bytes) {
    // Every rank must pass the same `piece_bytes`, as the number of collectives per message
    // follows from it. Zero would make rounds() divide by zero.
    if (piece_bytes == 0) {
        throw std::invalid_argument("MpiRankGroup: pieces of no bytes");
    }
    check(MPI_Comm_dup(comm, &comm_), "MPI_Comm_dup");
    // MPI's default handler aborts the job on an error; with this one the calls return a code that
    // check() can throw.
    check(MPI_Comm_set_errhandler(comm_, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
    check(MPI_Comm_rank(comm_, &rank_), "MPI_Comm_rank");
    check(MPI_Comm_size(comm_, &size_), "MPI_Comm_size");
    // One round's pieces of all ranks together stay below INT_MAX.
    piece_ = std::min(piece_bytes, std::size_t{INT_MAX} / static_cast<std::size_t>(size_));
}

MpiRankGroup::~MpiRankGroup() {
    // Freeing is collective, so every rank has to destroy its group. The result is dropped because
    // a destructor must not throw.
    static_cast<void>(MPI_Comm_free(&comm_));
}

std::uint64_t MpiRankGroup::rounds(std::uint64_t bytes) const {
    // Rounds up: with pieces of 4, 10 bytes take (10 + 3) / 4 = 3 rounds, and 0 bytes take none.
    return (bytes + piece_ - 1) / piece_;
}

int MpiRankGroup::piece(std::uint64_t total, std::uint64_t round) const {
    // With pieces of 4, a part of 10 bytes gives 4, 4 and 2, then 0 from round 3 on. Testing
    // `from` first also keeps the unsigned `total - from` from wrapping.
    const std::uint64_t from = round * piece_;
    return from >= total ? 0 : static_cast<int>(std::min<std::uint64_t>(piece_, total - from));
}

void MpiRankGroup::broadcast(hilbert::Bytes& bytes) {
    MPI_Request request = MPI_REQUEST_NULL;
    ++calls_;
    std::uint64_t total = bytes.size();
    // Rank 0 is the root: its length overwrites `total` on the others, whatever their buffers held
    // before.
    start_and_finish(MPI_Ibcast(&total, 1, MPI_UINT64_T, 0, comm_, &request), request,
                     "MPI_Ibcast");
    if (rank_ != 0) {
        // The pieces are received in place, so the buffer needs its full size before the first
        // round.
        bytes.assign(total, '\0');
    } else {
        // Counts one copy for each other rank, however MPI routes the data.
        sent_bytes_ += total * static_cast<std::uint64_t>(size_ - 1);
    }
    for (std::uint64_t k = 0; k < rounds(total); ++k) {
        start_and_finish(
            MPI_Ibcast(&bytes[k * piece_], piece(total, k), MPI_BYTE, 0, comm_, &request), request,
            "MPI_Ibcast");
    }
}

void MpiRankGroup::all_gather(const hilbert::Bytes& mine, std::vector<hilbert::Bytes>& all) {
    MPI_Request request = MPI_REQUEST_NULL;
    ++calls_;
    const auto ranks = static_cast<std::size_t>(size_);
    std::uint64_t total = mine.size();
    std::vector<std::uint64_t> totals(ranks);
    start_and_finish(
        MPI_Iallgather(&total, 1, MPI_UINT64_T, totals.data(), 1, MPI_UINT64_T, comm_, &request),
        request, "MPI_Iallgather");
    sent_bytes_ += total * (ranks - 1);
    all.assign(ranks, hilbert::Bytes());
    for (std::size_t r = 0; r < ranks; ++r) {
        all[r].reserve(totals[r]);
    }
    // A collective needs every rank, so ranks with shorter messages stay in until the longest is
    // through, with counts of 0.
    const std::uint64_t longest = *std::max_element(totals.begin(), totals.end());
    std::vector<int> counts(ranks);
    std::vector<int> at;
    hilbert::Bytes round_bytes;
    for (std::uint64_t k = 0; k < rounds(longest); ++k) {
        // Lengths 10 and 3 in pieces of 4 give the counts {4, 3}, {4, 0} and {2, 0}.
        for (std::size_t r = 0; r < ranks; ++r) {
            counts[r] = piece(totals[r], k);
        }
        round_bytes.resize(static_cast<std::size_t>(displacements(counts, at)));
        const int own = counts[static_cast<std::size_t>(rank_)];
        // Once this rank's message has run out, `k * piece_` may lie past its end, so no element
        // is addressed.
        start_and_finish(
            MPI_Iallgatherv(own > 0 ? &mine[k * piece_] : nullptr, own, MPI_BYTE, &round_bytes[0],
                            counts.data(), at.data(), MPI_BYTE, comm_, &request),
            request, "MPI_Iallgatherv");
        // Rounds run in ascending order, so appending each rank's slice rebuilds its message.
        for (std::size_t r = 0; r < ranks; ++r) {
            all[r].append(round_bytes, static_cast<std::size_t>(at[r]),
                          static_cast<std::size_t>(counts[r]));
        }
    }
}

void MpiRankGroup::exchange(const std::vector<hilbert::Bytes>& to_each,
                            std::vector<hilbert::Bytes>& from_each) {
    MPI_Request request = MPI_REQUEST_NULL;
    ++calls_;
    const auto ranks = static_cast<std::size_t>(size_);
    if (to_each.size() != ranks) {
        throw std::invalid_argument("MpiRankGroup::exchange: not one message per rank");
    }
    std::vector<std::uint64_t> sent(ranks);
    // Covers both what this rank sends and what it receives, the only lengths it knows; the
    // maximum over all ranks therefore takes a reduction below, which all_gather does without.
    std::uint64_t most = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
        sent[r] = to_each[r].size();
        most = std::max(most, sent[r]);
        // The message to this rank itself passes through the same collectives but is not counted
        // as sent.
        if (r != static_cast<std::size_t>(rank_)) {
            sent_bytes_ += sent[r];
        }
    }
    std::vector<std::uint64_t> received(ranks);
    // Afterwards received[r] is the length of the message that rank r holds for this rank.
    start_and_finish(MPI_Ialltoall(sent.data(), 1, MPI_UINT64_T, received.data(), 1, MPI_UINT64_T,
                                   comm_, &request),
                     request, "MPI_Ialltoall");
    from_each.assign(ranks, hilbert::Bytes());
    for (std::size_t r = 0; r < ranks; ++r) {
        from_each[r].reserve(received[r]);
        most = std::max(most, received[r]);
    }
    // Every rank takes part in as many rounds as the longest message of all needs.
    std::uint64_t longest = 0;
    start_and_finish(MPI_Iallreduce(&most, &longest, 1, MPI_UINT64_T, MPI_MAX, comm_, &request),
                     request, "MPI_Iallreduce");
    std::vector<int> send_counts(ranks);
    std::vector<int> receive_counts(ranks);
    std::vector<int> send_at;
    std::vector<int> receive_at;
    hilbert::Bytes out;
    hilbert::Bytes in;
    for (std::uint64_t k = 0; k < rounds(longest); ++k) {
        for (std::size_t r = 0; r < ranks; ++r) {
            send_counts[r] = piece(sent[r], k);
            receive_counts[r] = piece(received[r], k);
        }
        // The pieces are packed in rank order without gaps, which is the layout that `send_at`
        // describes.
        out.clear();
        out.reserve(static_cast<std::size_t>(displacements(send_counts, send_at)));
        for (std::size_t r = 0; r < ranks; ++r) {
            // The start is held at the message's end: for a message used up in earlier rounds `k *
            // piece_` lies beyond it, and its count is 0.
            out.append(to_each[r], std::min<std::size_t>(k * piece_, to_each[r].size()),
                       static_cast<std::size_t>(send_counts[r]));
        }
        in.resize(static_cast<std::size_t>(displacements(receive_counts, receive_at)));
        start_and_finish(
            MPI_Ialltoallv(&out[0], send_counts.data(), send_at.data(), MPI_BYTE, &in[0],
                           receive_counts.data(), receive_at.data(), MPI_BYTE, comm_, &request),
            request, "MPI_Ialltoallv");
        for (std::size_t r = 0; r < ranks; ++r) {
            from_each[r].append(in, static_cast<std::size_t>(receive_at[r]),
                                static_cast<std::size_t>(receive_counts[r]));
        }
    }
}

}  // namespace mpi
