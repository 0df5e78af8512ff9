#ifndef BRENVIK_WALK_PROCESS_H
#define BRENVIK_WALK_PROCESS_H

// The search without the structure in a process of its own: the driver program run again on
// the same system, beside the structure, where no call into 4ti2 could be stopped in this
// process. Killing it ends it at any point; what it answers is believed only once checked.

#include <chrono>
#include <cstdint>
#include <list>
#include <string>
#include <sys/types.h>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// The environment variable that makes the driver such a walk for the process it names: the
// search alone, niced, ended with its parent.
constexpr const char kWalkParentVariable[] = "BRENVIK_WALK_PARENT";

// The driver program that walks systems beside the structure (the running one); empty, as in
// the library, for none.
void set_walk_program(const std::string& path);
std::string walk_program();

class WalkProcess {
   public:
    // Starts `program` with A x = b as equation text on its standard input, its standard
    // output read here, its standard error dropped. started() tells whether it runs.
    WalkProcess(const std::string& program, const _4ti2_::VectorArray& A, const _4ti2_::Vector& b);
    // Kills the program unless it has ended, and reaps it.
    ~WalkProcess();
    WalkProcess(const WalkProcess&) = delete;
    WalkProcess& operator=(const WalkProcess&) = delete;

    bool started() const {
        return pid_ > 0 || ended_;
    }
    pid_t pid() const {
        return pid_;
    }
    // Reads what the program writes for at most `ms` milliseconds; true once it has ended:
    // exited and reaped, or killed for writing more than `limit` bytes or for living on more
    // than kExitGrace after closing its output.
    bool wait(int ms, std::size_t limit);
    // Once ended: whether it exited with status 0 (after closing its output).
    bool exited_well() const {
        return ended_ && exited_well_;
    }
    const std::string& bytes() const {
        return bytes_;
    }

   private:
    using Clock = std::chrono::steady_clock;
    // How long the program may live once its output is closed, and how often it is looked at.
    static constexpr std::chrono::seconds kExitGrace{2};
    static constexpr std::chrono::milliseconds kExitPoll{2};

    // Closes its output and reaps the program, killed first with `kill_first`.
    void end(bool kill_first);

    pid_t pid_ = -1;
    int fd_ = -1;
    Clock::time_point closed_at_;
    bool ended_ = false;
    bool exited_well_ = false;
    std::string bytes_;
};

// Why `bytes`, as the driver writes the answer of A x = b (flag 0: A x = 0), cannot be
// believed, or "" when nothing was found wrong. The answer is its "Hsize 1" lines, counted into
// `hsize`, then one solution per line, appended to `solutions`. Each solution must be
// nonnegative, solve the system exactly (and be nonzero for flag 0), and appear once; no
// solution may be above another, looked at within about `pair_budget` comparisons of two
// solutions (the pairs of solutions of low degree first). `too_large` is set where an entry is
// beyond the build's integers.
std::string walk_answer_fault(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                              const std::string& bytes, std::uint64_t& hsize,
                              std::list<_4ti2_::Vector>& solutions, bool& too_large,
                              std::uint64_t pair_budget);

#endif
