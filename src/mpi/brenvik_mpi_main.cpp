// brenvik-mpi: the driver of brenvik on rank 0 of an MPI job, the engine's cuts shared with the
// other ranks, which serve them and print nothing. Rank 0's output and exit status are those
// of brenvik on the same arguments.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <mpi.h>
#include <new>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/driver.h"
#include "hilbert/engine_structure.h"
#include "hilbert/rank_group.h"
#include "mpi/mpi_rank_group.h"
#include "runtime/write_all.h"

namespace {

// The processors of this process. The ranks of one node that were given the same set (all of
// them, without a binding of mpirun's) split it, each keeping a slice of its own; the number of
// processors kept: the threads of this rank, and on rank 0 the driver's own count.
int keep_share_of_processors() {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) {
        return 1;
    }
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
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int i = from; i < to; ++i) {
        CPU_SET(processors[static_cast<std::size_t>(i)], &kept);
    }
    if (sched_setaffinity(0, sizeof kept, &kept) != 0) {
        return std::max(count / sharing, 1);
    }
    return to - from;
}

mpi::MpiRankGroup* group = nullptr;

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

// The end of every rank: on rank 0 the other ranks' jobs end first. Called once the driver
// has returned, and from an exit handler where the process ends by exit() before that.
void end_group() {
    if (group == nullptr) {
        return;
    }
    mpi::MpiRankGroup* const g = group;
    group = nullptr;
    if (g->rank() == 0) {
        set_engine_ranks(nullptr);
        try {
            hilbert::end_dual_jobs(*g);
        } catch (const std::exception&) {
            // A lost rank: mpirun ends the others.
        }
    }
    report(*g);
    delete g;
    MPI_Finalize();
}

extern "C" void end_group_at_exit() {
    end_group();
}

// On ranks other than 0: the failure of a rank ends the job.
[[noreturn]] void abort_job(int rank, const char* what) {
    std::cerr << "Error: el rango " << rank << " de MPI termino: " << what << "\n";
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        std::cerr << "Error: no se pudo iniciar MPI.\n";
        return 1;
    }
    int world_rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &world_rank);
    if (provided < MPI_THREAD_SERIALIZED) {
        // The engine calls MPI from a thread that is not the main one.
        if (world_rank == 0) {
            std::cerr << "Error: la biblioteca MPI no admite llamadas desde varios hilos "
                         "(MPI_THREAD_SERIALIZED).\n";
        }
        MPI_Finalize();
        return 1;
    }
    const int threads = keep_share_of_processors();
    try {
        group = new mpi::MpiRankGroup();
    } catch (const std::exception& e) {
        abort_job(world_rank, e.what());
    }
    if (group->rank() != 0) {
        try {
            hilbert::serve_dual_jobs(*group, threads);
        } catch (const std::exception& e) {
            abort_job(group->rank(), e.what());
        }
        end_group();
        return 0;
    }
    set_engine_ranks(group);
    std::atexit(end_group_at_exit);
    const int status = run_driver(argc, argv);
    end_group();
    return status;
}
