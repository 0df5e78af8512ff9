#ifndef BRENVIK_RELAYED_RANK_GROUP_H
#define BRENVIK_RELAYED_RANK_GROUP_H

// Rank 0's group seen from a child process, over a stream socket to its parent, which makes
// the collective calls. The child runs the driver, so that whatever way it ends (its return,
// an exit of its own, the exact redo replacing it by another program, a signal) the parent
// sees it end and ends the MPI job accordingly.

#include <cstdint>
#include <vector>

#include "hilbert/rank_group.h"

namespace mpi {

// The child's side, rank 0 of `size` ranks; a call throws std::runtime_error when the parent
// is gone.
class RelayedRankGroup : public hilbert::RankGroup {
   public:
    RelayedRankGroup(int fd, int size) : fd_(fd), size_(size) {}
    int rank() const override {
        return 0;
    }
    int size() const override {
        return size_;
    }
    void broadcast(hilbert::Bytes& bytes) override;
    void all_gather(const hilbert::Bytes& mine, std::vector<hilbert::Bytes>& all) override;
    void exchange(const std::vector<hilbert::Bytes>& to_each,
                  std::vector<hilbert::Bytes>& from_each) override;
    // Tells the parent that the other ranks' jobs have ended (end_dual_jobs was called on
    // this group): the job may finish as usual.
    void ended();

   private:
    const int fd_;
    const int size_;
};

// How the child's relaying ended.
enum class RelayEnd {
    ended,  // after RelayedRankGroup::ended: the other ranks wait for no job
    lost    // the child closed its end otherwise (it ended, or became another program)
};

// The parent's side: makes on `group` (rank 0) each call that the child asks for on `fd`,
// until the child closes its end.
RelayEnd relay_calls(int fd, hilbert::RankGroup& group);

}  // namespace mpi

#endif
