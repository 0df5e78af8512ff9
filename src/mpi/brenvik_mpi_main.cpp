// brenvik-mpi: the driver of brenvik on rank 0 of an MPI job, the engine's cuts shared with the
// other ranks, which serve them and print nothing. Rank 0's output and exit status are those
// of brenvik on the same arguments: the driver runs in a child process of rank 0 that is no
// MPI process, so that the job ends as that child ends, whatever the way (its return, an exit
// of its own, the exact redo replacing it by brenvik-exact, a signal); rank 0 itself makes the
// collective calls that the child's engine asks for.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <mpi.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/driver.h"
#include "hilbert/engine_structure.h"
#include "hilbert/rank_group.h"
#include "mpi/mpi_rank_group.h"
#include "mpi/relayed_rank_group.h"
#include "runtime/write_all.h"

namespace {

// The processors of this process. The ranks of one node that were given the same set (all of
// them, without a binding of mpirun's) split it, each keeping a slice of its own (in `mine`,
// which starts as the process's set); the number of processors kept: the threads of this
// rank, and on rank 0 the driver's own count.
int share_of_processors(cpu_set_t& mine) {
    MPI_Comm node = MPI_COMM_NULL;
    if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node) !=
        MPI_SUCCESS) {
        return std::max(CPU_COUNT(&mine), 1);
    }
    int node_rank = 0;
    int node_size = 1;
    MPI_Comm_rank(node, &node_rank);
    MPI_Comm_size(node, &node_size);
    std::vector<cpu_set_t> sets(static_cast<std::size_t>(node_size));
    const int gathered =
        MPI_Allgather(&mine, sizeof mine, MPI_BYTE, sets.data(), sizeof mine, MPI_BYTE, node);
    MPI_Comm_free(&node);
    if (gathered != MPI_SUCCESS) {
        return std::max(CPU_COUNT(&mine), 1);
    }
    int sharing = 0;
    int index = 0;
    for (int r = 0; r < node_size; ++r) {
        if (CPU_EQUAL(&sets[static_cast<std::size_t>(r)], &mine)) {
            if (r < node_rank) {
                ++index;
            }
            ++sharing;
        }
    }
    std::vector<int> processors;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &mine)) {
            processors.push_back(c);
        }
    }
    const auto count = static_cast<int>(processors.size());
    if (sharing <= 1 || count == 0) {
        return std::max(count, 1);
    }
    // Slice `index` of `sharing` near-equal ones; with fewer processors than ranks, one each
    // in turn.
    int from = static_cast<int>(std::int64_t{count} * index / sharing);
    int to = static_cast<int>(std::int64_t{count} * (index + 1) / sharing);
    if (from == to) {
        from = index % count;
        to = from + 1;
    }
    CPU_ZERO(&mine);
    for (int i = from; i < to; ++i) {
        CPU_SET(processors[static_cast<std::size_t>(i)], &mine);
    }
    return to - from;
}

// With BRENVIK_MPI_REPORT naming a file, each rank appends one line to it as it ends: "rank R
// calls C bytes B", its calls of the group and the bytes it sent to the other ranks.
void report(const mpi::MpiRankGroup& g) {
    const char* const file = std::getenv("BRENVIK_MPI_REPORT");
    if (file == nullptr || *file == '\0') {
        return;
    }
    const std::string line = "rank " + std::to_string(g.rank()) + " calls " +
                             std::to_string(g.calls()) + " bytes " +
                             std::to_string(g.sent_bytes()) + "\n";
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static_cast<void>(write_all(fd, line.data(), line.size()));
        close(fd);
    }
}

// A failure of this rank ends the job.
[[noreturn]] void abort_job(int rank, const std::string& what) {
    std::cerr << "Error: el rango " << rank << " de MPI termino: " << what << "\n";
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

// What the parent tells its child once MPI has started: the number of ranks (0: end at once,
// this is not rank 0) and the processors to run on.
struct Start {
    std::int32_t ranks = 0;
    cpu_set_t processors;
};

// The child: waits for its start, then runs the driver, the engine's calls relayed through
// `fd` to the parent; ends as the driver ends, never by the MPI library's exit handlers.
[[noreturn]] void run_child(int fd, pid_t parent, int argc, char** argv) {
    // Ends with its parent, whom mpirun may end.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(1);
    }
    Start start;
    std::size_t got = 0;
    while (got < sizeof start) {
        const ssize_t n = read(fd, reinterpret_cast<char*>(&start) + got, sizeof start - got);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            _exit(1);
        }
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (start.ranks <= 0) {
        _exit(0);
    }
    static_cast<void>(sched_setaffinity(0, sizeof start.processors, &start.processors));
    mpi::RelayedRankGroup relayed(fd, start.ranks);
    if (start.ranks > 1) {
        set_engine_ranks(&relayed);
    }
    const int status = run_driver(argc, argv);
    set_engine_ranks(nullptr);
    if (start.ranks > 1) {
        try {
            hilbert::end_dual_jobs(relayed);
            relayed.ended();
        } catch (const std::exception&) {
            // The parent is gone: so is the job.
        }
    }
    std::cout.flush();
    std::cerr.flush();
    static_cast<void>(std::fflush(nullptr));
    _exit(status);
}

// Rank 0's child, to which SIGINT and SIGTERM are passed on: the driver ends as brenvik does
// on them (with its state saved where BRENVIK_CHECKPOINT names a file), and the job with it.
volatile pid_t driver_child = 0;

void pass_on(int signal_number) {
    if (driver_child > 0) {
        static_cast<void>(kill(driver_child, signal_number));
    }
}

// Set on the other ranks by SIGINT and SIGTERM.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void note_interrupt(int /*signal_number*/) {
    interrupted.store(true);
}

// SIGINT and SIGTERM, which mpirun passes on to every rank (and ends the job by force if they
// are not gone soon): rank 0 passes them to the driver; the other ranks end their share of the
// round at once, so that every rank meets the driver's engine at its next safe point, where
// all end together at the cut whose state is saved.
void handle_interrupts(bool rank_zero) {
    struct sigaction action {};
    action.sa_handler = rank_zero ? pass_on : note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    static_cast<void>(sigaction(SIGINT, &action, nullptr));
    static_cast<void>(sigaction(SIGTERM, &action, nullptr));
}

// The status the shell would see for the child's end.
int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    if (WIFSIGNALED(wait_status)) {
        return 128 + WTERMSIG(wait_status);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The child starts before MPI does: it holds nothing of the library.
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::cerr << "Error: no se pudo iniciar el proceso del programa.\n";
        return 1;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::cerr << "Error: no se pudo iniciar el proceso del programa.\n";
        return 1;
    }
    if (child == 0) {
        close(sockets[0]);
        run_child(sockets[1], parent, argc, argv);
    }
    close(sockets[1]);
    const int fd = sockets[0];
    // A child that is gone is seen as the end of its stream, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);

    int provided = MPI_THREAD_SINGLE;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        std::cerr << "Error: no se pudo iniciar MPI.\n";
        return 1;
    }
    int world_rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &world_rank);
    if (provided < MPI_THREAD_SERIALIZED) {
        // The engine's calls come from a thread that is not the main one.
        if (world_rank == 0) {
            std::cerr << "Error: la biblioteca MPI no admite llamadas desde varios hilos "
                         "(MPI_THREAD_SERIALIZED).\n";
        }
        MPI_Finalize();
        return 1;
    }
    Start start;
    CPU_ZERO(&start.processors);
    int threads = 1;
    if (sched_getaffinity(0, sizeof start.processors, &start.processors) == 0) {
        threads = share_of_processors(start.processors);
        static_cast<void>(sched_setaffinity(0, sizeof start.processors, &start.processors));
    }
    mpi::MpiRankGroup* group = nullptr;
    try {
        group = new mpi::MpiRankGroup();
    } catch (const std::exception& e) {
        abort_job(world_rank, e.what());
    }
    start.ranks = group->rank() == 0 ? group->size() : 0;
    static_cast<void>(write_all(fd, &start, sizeof start));
    driver_child = group->rank() == 0 ? child : 0;
    handle_interrupts(group->rank() == 0);
    if (group->rank() != 0) {
        close(fd);
        int ignored = 0;
        while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
        }
        try {
            hilbert::serve_dual_jobs(*group, threads, nullptr, &interrupted);
        } catch (const std::exception& e) {
            abort_job(group->rank(), e.what());
        }
        report(*group);
        delete group;
        MPI_Finalize();
        return 0;
    }
    const mpi::RelayEnd end = mpi::relay_calls(fd, *group);
    close(fd);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    const int status = status_of(wait_status);
    report(*group);
    if (end != mpi::RelayEnd::ended && group->size() > 1) {
        // The other ranks may wait inside a job: the job ends with the child's status.
        MPI_Abort(MPI_COMM_WORLD, status);
    }
    delete group;
    MPI_Finalize();
    return status;
}
