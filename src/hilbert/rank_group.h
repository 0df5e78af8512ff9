#ifndef BRENVIK_RANK_GROUP_H
#define BRENVIK_RANK_GROUP_H

// The processes (ranks) that share the cuts of one dual computation. Every rank holds the same
// elements; each round's pairs are split among the ranks, each candidate is tested by the rank
// that its entries name, and the new elements are gathered by all in one order, so that the
// result does not depend on the number of ranks. Rank 0 leads: its dual_hilbert_basis calls are
// the group's jobs, which the other ranks take in serve_dual_jobs.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hilbert {

using Bytes = std::string;

// Collective calls: every rank of the group makes the same ones in the same order. A call
// that fails (a lost peer) throws; the group cannot be used after that.
class RankGroup {
   public:
    virtual ~RankGroup() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // On rank 0 `bytes` is sent to the others; on each of them it is replaced by what rank 0
    // sent.
    virtual void broadcast(Bytes& bytes) = 0;
    // Every rank's `mine`, in rank order, on every rank.
    virtual void all_gather(const Bytes& mine, std::vector<Bytes>& all) = 0;
    // to_each[r] (size() of them) to rank r; from_each[r] is what rank r sent to this one.
    virtual void exchange(const std::vector<Bytes>& to_each, std::vector<Bytes>& from_each) = 0;
};

struct DualStats;

// On ranks other than 0: computes, on `threads` threads, the share of this rank in every
// dual_hilbert_basis call that rank 0 makes with the group, until rank 0 calls end_dual_jobs.
// `stats`, when given, holds the counters of the last call. Once `interrupt` (when given) is
// set, this rank ends its share of the current round at once, and with it every rank the
// call (rank 0 then sees its call stopped).
void serve_dual_jobs(RankGroup& group, int threads, DualStats* stats = nullptr,
                     const std::atomic<bool>* interrupt = nullptr);

// On rank 0: ends serve_dual_jobs on the other ranks.
void end_dual_jobs(RankGroup& group);

}  // namespace hilbert

#endif
