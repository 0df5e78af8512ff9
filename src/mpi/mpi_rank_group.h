#ifndef BRENVIK_MPI_RANK_GROUP_H
#define BRENVIK_MPI_RANK_GROUP_H

// The ranks of an MPI job as a RankGroup, on a communicator of their own.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <mpi.h>
#include <vector>

#include "hilbert/rank_group.h"

namespace mpi {

// The most bytes that one MPI call carries from one rank by default: MPI's counts and
// displacements are int, and a message of any size goes in pieces of at most this many.
constexpr std::size_t kDefaultPieceBytes = std::size_t{1} << 30;

// Every collective of the group on a duplicate of `comm` (MPI_COMM_WORLD by default), whose
// errors are returned and thrown as std::runtime_error with MPI's message. A message goes in
// rounds of pieces of at most `piece_bytes` (a rank's part of one call, and the whole of one
// call together, stay below INT_MAX). MPI must be initialised before and finalised after the
// group's life.
class MpiRankGroup : public hilbert::RankGroup {
   public:
    explicit MpiRankGroup(MPI_Comm comm = MPI_COMM_WORLD,
                          std::size_t piece_bytes = kDefaultPieceBytes);
    ~MpiRankGroup() override;
    MpiRankGroup(const MpiRankGroup&) = delete;
    MpiRankGroup& operator=(const MpiRankGroup&) = delete;

    int rank() const override {
        return rank_;
    }
    int size() const override {
        return size_;
    }
    void broadcast(hilbert::Bytes& bytes) override;
    void all_gather(const hilbert::Bytes& mine, std::vector<hilbert::Bytes>& all) override;
    void exchange(const std::vector<hilbert::Bytes>& to_each,
                  std::vector<hilbert::Bytes>& from_each) override;

    // The group's calls made so far (broadcasts, gathers and exchanges), and the bytes this
    // rank sent in them to the other ranks (without the sizes).
    std::uint64_t calls() const {
        return calls_;
    }
    std::uint64_t sent_bytes() const {
        return sent_bytes_;
    }

   private:
    // The rounds in which a part of `bytes` bytes goes.
    std::uint64_t rounds(std::uint64_t bytes) const;
    // The piece of a `total`-byte part sent in round `round`.
    int piece(std::uint64_t total, std::uint64_t round) const;

    MPI_Comm comm_ = MPI_COMM_NULL;
    int rank_ = 0;
    int size_ = 1;
    std::size_t piece_ = kDefaultPieceBytes;
    std::uint64_t calls_ = 0;
    std::uint64_t sent_bytes_ = 0;
};

}  // namespace mpi

#endif
