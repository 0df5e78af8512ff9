/*
 * Lets a child process take part in collective calls as rank 0 through its parent, over one
 * stream. The child writes a byte naming the call and then its input messages; the parent's loop
 * reads them, makes the call on its group and writes back the resulting messages. Nothing in the
 * stream marks the end of a call, so both sides must keep to the same number and order of
 * messages.
 */
#include "mpi/relayed_rank_group.h"

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <unistd.h>

#include "runtime/write_all.h"

namespace mpi {

namespace {

// The calls: one byte, then the bytes of each message as a 64-bit length and its bytes.
enum class Call : char { broadcast = 'B', all_gather = 'G', exchange = 'X', ended = 'E' };

void send(int fd, const void* data, std::size_t size) {
    if (!write_all(fd, data, size)) {
        throw std::runtime_error("the MPI rank's relay is gone");
    }
}

void send_message(int fd, const hilbert::Bytes& bytes) {
    const std::uint64_t size = bytes.size();
    // The length goes in the machine's own byte order, which parent and child share.
    send(fd, &size, sizeof size);
    send(fd, bytes.data(), bytes.size());
}

// Reads `size` bytes; false at the end of the stream before any of them.
bool receive(int fd, void* data, std::size_t size, bool end_allowed = false) {
    auto* at = static_cast<char*>(data);
    std::size_t done = 0;
    // A stream may deliver fewer bytes than asked for, so reading goes on until `size` are there;
    // a size of 0 reads nothing.
    while (done < size) {
        const ssize_t got = read(fd, at + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 && done == 0 && end_allowed) {
            return false;
        } else if (got == 0 || errno != EINTR) {
            // Reached at an end of the stream that is not allowed here and on a read error. A read
            // interrupted by a signal (EINTR) goes round the loop again.
            throw std::runtime_error("the MPI rank's relay ended in a message");
        }
    }
    return true;
}

hilbert::Bytes receive_message(int fd) {
    std::uint64_t size = 0;
    receive(fd, &size, sizeof size);
    hilbert::Bytes bytes(size, '\0');
    receive(fd, &bytes[0], bytes.size());
    return bytes;
}

void send_call(int fd, Call call) {
    send(fd, &call, 1);
}

}  // namespace

void RelayedRankGroup::broadcast(hilbert::Bytes& bytes) {
    // Rank 0 is the root, so `bytes` stays as it is and no answer comes; this may return before
    // the parent has made the broadcast.
    send_call(fd_, Call::broadcast);
    send_message(fd_, bytes);
}

void RelayedRankGroup::all_gather(const hilbert::Bytes& mine, std::vector<hilbert::Bytes>& all) {
    send_call(fd_, Call::all_gather);
    send_message(fd_, mine);
    all.resize(static_cast<std::size_t>(size_));
    for (hilbert::Bytes& b : all) {
        b = receive_message(fd_);
    }
}

void RelayedRankGroup::exchange(const std::vector<hilbert::Bytes>& to_each,
                                std::vector<hilbert::Bytes>& from_each) {
    // Checked before the first byte goes out, so that a throw leaves the stream between two calls.
    if (to_each.size() != static_cast<std::size_t>(size_)) {
        throw std::invalid_argument("RelayedRankGroup::exchange: not one message per rank");
    }
    send_call(fd_, Call::exchange);
    // All messages go out before any answer is read, and the parent reads them all before it
    // writes, so the two do not block writing to each other.
    for (const hilbert::Bytes& b : to_each) {
        send_message(fd_, b);
    }
    from_each.resize(to_each.size());
    for (hilbert::Bytes& b : from_each) {
        b = receive_message(fd_);
    }
}

void RelayedRankGroup::ended() {
    send_call(fd_, Call::ended);
}

RelayEnd relay_calls(int fd, hilbert::RankGroup& group) {
    // Must equal the child's `size_`, or one side would wait for messages that the other does not
    // send.
    const auto ranks = static_cast<std::size_t>(group.size());
    RelayEnd end = RelayEnd::lost;
    std::vector<hilbert::Bytes> in;
    std::vector<hilbert::Bytes> out;
    try {
        for (;;) {
            Call call{};
            // Only here, between calls, may the stream end without an exception.
            if (!receive(fd, &call, 1, true)) {
                return end;
            }
            switch (call) {
                case Call::broadcast: {
                    hilbert::Bytes bytes = receive_message(fd);
                    group.broadcast(bytes);
                    break;
                }
                case Call::all_gather:
                    group.all_gather(receive_message(fd), out);
                    for (const hilbert::Bytes& b : out) {
                        send_message(fd, b);
                    }
                    break;
                case Call::exchange:
                    in.resize(ranks);
                    for (hilbert::Bytes& b : in) {
                        b = receive_message(fd);
                    }
                    group.exchange(in, out);
                    for (const hilbert::Bytes& b : out) {
                        send_message(fd, b);
                    }
                    break;
                case Call::ended:
                    // Only noted: the loop reads on and returns this value once the child closes
                    // its end.
                    end = RelayEnd::ended;
                    break;
                default:
                    // After an unknown byte there is no telling where the next call starts, so
                    // relaying stops.
                    return RelayEnd::lost;
            }
        }
    } catch (const std::runtime_error&) {
        // The child went in the middle of a call: the other ranks may wait in it.
        return RelayEnd::lost;
    }
}

}  // namespace mpi
