/*
 * Each collective call comes down to one exchange through a shared table of messages: a rank fills
 * its own row, waits for the others, then copies its own column. Two barriers frame the copying,
 * so every rank's thread must make the same calls in the same order; a rank that stays away leaves
 * the others waiting.
 */
#ifndef BRENVIK_LOCAL_RANKS_H
#define BRENVIK_LOCAL_RANKS_H

// A group of ranks inside one process, one thread each: the collective calls of RankGroup
// over shared memory, for tests of the split without MPI.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "hilbert/rank_group.h"

namespace hilbert {

class LocalRanks {
   public:
    explicit LocalRanks(int size)
        : slots_(static_cast<std::size_t>(size),
                 std::vector<Bytes>(static_cast<std::size_t>(size))) {
        for (int r = 0; r < size; ++r) {
            members_.push_back(std::make_unique<Member>(*this, r));
        }
    }
    RankGroup& rank(int r) {
        return *members_[static_cast<std::size_t>(r)];
    }
    int size() const {
        return static_cast<int>(members_.size());
    }

   private:
    class Member : public RankGroup {
       public:
        Member(LocalRanks& all, int rank) : all_(all), rank_(rank) {}
        int rank() const override {
            return rank_;
        }
        int size() const override {
            return all_.size();
        }
        // Ranks other than 0 send empty messages; every rank then keeps only what came from rank
        // 0, which gets its own bytes back.
        void broadcast(Bytes& bytes) override {
            std::vector<Bytes> to_each(static_cast<std::size_t>(size()));
            if (rank_ == 0) {
                for (Bytes& b : to_each) {
                    b = bytes;
                }
            }
            std::vector<Bytes> from_each;
            exchange(to_each, from_each);
            bytes = from_each[0];
        }
        void all_gather(const Bytes& mine, std::vector<Bytes>& all) override {
            exchange(std::vector<Bytes>(static_cast<std::size_t>(size()), mine), all);
        }
        void exchange(const std::vector<Bytes>& to_each, std::vector<Bytes>& from_each) override {
            const auto me = static_cast<std::size_t>(rank_);
            // Needs no lock: only this thread writes row me, and the mutex inside the barrier
            // makes the row visible to the readers.
            all_.slots_[me] = to_each;
            all_.barrier();
            from_each.resize(to_each.size());
            for (std::size_t r = 0; r < to_each.size(); ++r) {
                from_each[r] = all_.slots_[r][me];
            }
            // Keeps a rank from overwriting its row in its next call while others still read it.
            all_.barrier();
        }

       private:
        LocalRanks& all_;
        const int rank_;
    };

    void barrier() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waiters watch the generation because arrived_ is already reset when they wake. With
        // three ranks, the third arrival sets arrived_ to 0, moves the generation from 0 to 1 and
        // releases the two waiting.
        const std::uint64_t generation = generation_;
        if (++arrived_ == size()) {
            arrived_ = 0;
            ++generation_;
            all_arrived_.notify_all();
            return;
        }
        all_arrived_.wait(lock, [&] { return generation_ != generation; });
    }

    std::vector<std::vector<Bytes>> slots_;  // [from][to]
    std::vector<std::unique_ptr<Member>> members_;
    std::mutex mutex_;
    std::condition_variable all_arrived_;
    int arrived_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace hilbert

#endif
