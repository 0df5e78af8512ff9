// structure_engine SYSTEM [--threads N] [--order given|norm|pairs] [--compare ALGORITHM]
//                         [--seconds S] [--ranks R] [--entries both|narrow|wide]:
// the engine's structure of the system in SYSTEM (the project's equation format), timed, with
// its counters; --compare also computes it by the helper program's ALGORITHM (dual, primal or
// library, on the same threads) and checks that both are the same sets. --ranks shares the cuts
// among R ranks inside this process (N threads each), as MPI ranks share them, and prints per
// rank the bytes it sent, its time in the group's calls and the candidates it tested. Built with
// the project
// (target structure_engine); the helper is the one beside it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hilbert/engine_structure.h"
#include "hilbert/local_ranks.h"
#include "inpout.h"
#include "structure/structure_algorithm.h"
#include "structure/structure_check.h"
#include "structure/structure_process.h"

namespace {

// The steady clock is not moved by changes to the system time, so differences between two readings
// are true elapsed times.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rows are compared by position, row i with row i, so the same rows in another order count as
// different. The row counts are compared first, which keeps b[i] in range in the loop.
bool same_rows(const _4ti2_::VectorArray& a, const _4ti2_::VectorArray& b) {
    if (a.get_number() != b.get_number()) {
        return false;
    }
    for (_4ti2_::Index i = 0; i < a.get_number(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(
            "usage: structure_engine SYSTEM [--threads N] [--order given|norm|pairs] "
            "[--compare dual|primal|library] [--seconds S] [--ranks R] [--entries both|narrow|wide]\n",
            stderr);
        return 2;
    }
    EngineOptions options;
    std::string compare;
    int ranks = 1;
    // Options come as name and value pairs after SYSTEM. A last name without a value is ignored:
    // in "SYSTEM --threads 4 --order", argc is 5, so i = 2 reads the pair and i = 4 ends the loop.
    // Unknown names are skipped together with their value.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--threads") {
            options.threads = std::atoi(value.c_str());
        } else if (option == "--seconds") {
            options.seconds = std::atof(value.c_str());
        } else if (option == "--order") {
            // Any value other than "given" and "norm" selects fewest_pairs, a misspelt one
            // included.
            options.order = value == "given"  ? hilbert::CutOrder::given
                            : value == "norm" ? hilbert::CutOrder::column_norm
                                              : hilbert::CutOrder::fewest_pairs;
        } else if (option == "--compare") {
            compare = value;
        } else if (option == "--entries") {
            options.entries = value == "wide"     ? EngineOptions::Entries::wide
                              : value == "narrow" ? EngineOptions::Entries::narrow
                                                  : EngineOptions::Entries::both;
        } else if (option == "--ranks") {
            // A value that is not a number reads as 0 and is raised to 1, because rank 0 must
            // exist below both in the group and in served.
            ranks = std::max(1, std::atoi(value.c_str()));
        }
    }
    std::ifstream in(argv[1]);
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    if (read_long_equations(in, A, b, flag) == 0) {
        return 2;
    }
    // The group, served and options are declared before the threads that refer to them, and must
    // stay in place until those threads are joined.
    hilbert::LocalRanks group(ranks);
    std::vector<hilbert::DualStats> served(static_cast<std::size_t>(ranks));
    std::vector<std::thread> others;
    // Rank 0 is this thread, so --ranks 3 starts two threads, for ranks 1 and 2. Each writes only
    // its own element of served, whose size no longer changes, and r is captured by value because
    // the loop goes on changing it.
    for (int r = 1; r < ranks; ++r) {
        others.emplace_back([&group, &served, &options, r] {
            hilbert::serve_dual_jobs(group.rank(r), options.threads,
                                     &served[static_cast<std::size_t>(r)]);
        });
    }
    // engine_structure takes no group as an argument, so rank 0 has to be registered before the
    // call. With one rank nothing is registered and no thread waits for jobs.
    if (ranks > 1) {
        set_engine_ranks(&group.rank(0));
    }
    const auto start = std::chrono::steady_clock::now();
    SolutionStructure s;
    hilbert::DualStats stats;
    const EngineOutcome outcome = engine_structure(A, b, flag, options, s, &stats);
    // Taken before the ranks are shut down, so that ending and joining them is not counted as the
    // engine's time.
    const double seconds = seconds_since(start);
    // The jobs are ended before the joins, since the serving threads wait for work until then. All
    // this comes before the outcome is looked at: the early return below would otherwise destroy
    // joinable threads, which ends the process. The joins also make the other ranks' counters
    // complete for printing.
    if (ranks > 1) {
        set_engine_ranks(nullptr);
        hilbert::end_dual_jobs(group.rank(0));
        for (std::thread& t : others) {
            t.join();
        }
    }
    if (outcome != EngineOutcome::done) {
        std::printf("engine outcome %d after %.3f s\n", static_cast<int>(outcome), seconds);
        return 1;
    }
    std::printf("engine hilbert %d minimal %d seconds %.4f threads %d narrow %d\n",
                s.hilbert.get_number(), s.minimal.get_number(), seconds, options.threads,
                stats.narrow ? 1 : 0);
    std::printf(
        "pairs %llu pruned %llu formed %llu visits %llu skips %llu compares %llu "
        "reducible %llu by_recent %llu by_lift %llu accepted %llu rounds %llu peak_bytes %llu\n",
        static_cast<unsigned long long>(stats.pairs), static_cast<unsigned long long>(stats.pruned),
        static_cast<unsigned long long>(stats.formed),
        static_cast<unsigned long long>(stats.reducer_visits),
        static_cast<unsigned long long>(stats.degree_skips),
        static_cast<unsigned long long>(stats.full_compares),
        static_cast<unsigned long long>(stats.reducible),
        static_cast<unsigned long long>(stats.by_recent),
        static_cast<unsigned long long>(stats.by_lift),
        static_cast<unsigned long long>(stats.accepted),
        static_cast<unsigned long long>(stats.rounds),
        static_cast<unsigned long long>(stats.peak_bytes));
    std::printf("cuts");
    // One entry for each cut, its seconds and its element count joined by a colon; both vectors
    // are read with the same index.
    for (std::size_t i = 0; i < stats.cut_seconds.size(); ++i) {
        std::printf(" %.3f:%llu", stats.cut_seconds[i],
                    static_cast<unsigned long long>(stats.cut_elements[i]));
    }
    std::printf("\n");
    if (ranks > 1) {
        // The serving threads fill served from rank 1 on, while rank 0's counters were returned in
        // stats. Copying them lets one loop print all ranks.
        served[0] = stats;
        for (int r = 0; r < ranks; ++r) {
            const hilbert::DualStats& d = served[static_cast<std::size_t>(r)];
            unsigned long long tested = 0;
            // The tested candidates are kept per round, so the rank's total is their sum and the
            // length of the vector is its number of rounds.
            for (const std::uint64_t t : d.round_tested) {
                tested += t;
            }
            std::printf("rank %d sent_bytes %llu group_seconds %.3f tested %llu rounds %zu\n", r,
                        static_cast<unsigned long long>(d.sent_bytes), d.group_seconds, tested,
                        d.round_tested.size());
        }
        std::printf("cut_sent_bytes");
        for (const std::uint64_t bytes : stats.cut_sent_bytes) {
            std::printf(" %llu", static_cast<unsigned long long>(bytes));
        }
        std::printf("\n");
    }
    std::printf("cut_rounds");
    for (const std::uint64_t rounds : stats.cut_rounds) {
        std::printf(" %llu", static_cast<unsigned long long>(rounds));
    }
    std::printf("\n");
    // The check every structure passes before the driver uses it.
    const auto check_start = std::chrono::steady_clock::now();
    // An empty string means that no fault was found; otherwise the text itself is printed in place
    // of "passed". The comparison below still runs after a fault.
    const std::string fault = structure_fault(A, b, flag, s);
    std::printf("check %s seconds %.4f\n", fault.empty() ? "passed" : fault.c_str(),
                seconds_since(check_start));
    std::fflush(stdout);  // read by a caller that may stop the comparison
    if (compare.empty()) {
        return 0;
    }
    // The name is looked up only here, so an unknown algorithm ends with status 2 after the
    // engine's results are already printed.
    const int index = structure_algorithm_index(compare.c_str());
    if (index < 0) {
        return 2;
    }
    const auto helper_start = std::chrono::steady_clock::now();
    SolutionStructure t;
    // The index counts from 0 and the enumeration value used is one higher, so index 0 becomes
    // value 1. A result of 0 means that the helper gave no structure.
    if (solution_structure_by(A, b, flag, static_cast<StructureAlgorithm>(index + 1),
                              options.threads, 0, t) == 0) {
        std::puts("helper failed");
        return 1;
    }
    const double helper_seconds = seconds_since(helper_start);
    // Both the Hilbert rows and the minimal rows must agree. The exit status carries the verdict
    // too, 0 for the same and 1 for different.
    const bool same = same_rows(s.hilbert, t.hilbert) && same_rows(s.minimal, t.minimal);
    std::printf("helper %s hilbert %d minimal %d seconds %.4f %s\n", compare.c_str(),
                t.hilbert.get_number(), t.minimal.get_number(), helper_seconds,
                same ? "same" : "DIFFERENT");
    return same ? 0 : 1;
}
