#ifndef BRENVIK_SOLVE_API_H
#define BRENVIK_SOLVE_API_H

// The solver as one library call on standard types: the command line's run on a system given
// as rows of numbers, its answer returned instead of printed.
//
//     brenvik_api::Options options;
//     options.threads = 4;
//     options.time_limit_seconds = 10;
//     const brenvik_api::Result r = brenvik_api::solve({{2, 3, -1}, {1, 0, 4}}, {7, 8}, options);
//     if (r.status == brenvik_api::Status::solved) { ... r.solutions: {0, 3, 2}, {4, 0, 1} }
//
// The call runs the command line's search in the calling process (threads of its own beside
// the caller's) and returns only a complete answer: a run that cannot finish returns no
// solutions and a status that says why. It writes nothing on standard output or standard
// error: while it runs, 4ti2's report stream (_4ti2_::out) points at a stream that drops
// everything, and GLPK's terminal output is off on the threads that compute; both are
// restored when the last call running in the process returns.
//
// Entries beyond 64 bits: the call computes in 64-bit integers only. A system the 64-bit
// arithmetic cannot carry (4ti2's bases leave the range, which happens with coefficients of
// millions and more) ends with Status::needs_exact; the exact program `brenvik-exact`
// (installed in libexec/brenvik) solves it from the system's text and writes solutions beyond
// 64 bits in full. The call does not start it.
//
// What the process keeps: 4ti2 ends the process it runs in on a few states of its 64-bit
// arithmetic (an arithmetic fault, "Problem is unbounded."). The search detects the wrapping
// it knows of first and returns needs_exact, but a caller that must outlive every input runs
// the call in a child process (as the Python module does). Calls from several threads are
// allowed; they share 4ti2's lock, so that their 4ti2 computations run one at a time. The
// solution structure comes from the program's engine and, where it is found (beside the
// calling program or in ../libexec/brenvik from it), the helper program brenvik-structure.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brenvik_api {

// One row of a matrix, one right-hand side, or one solution.
using Row = std::vector<std::int64_t>;
using Rows = std::vector<Row>;

// How a call ended.
enum class Status {
    solved,         // solutions holds every minimal solution
    no_solution,    // the system has none (homogeneous: none but 0); solutions is empty
    time_limit,     // Options::time_limit_seconds passed first; solutions is empty
    stopped,        // *Options::stop became true first; solutions is empty
    invalid_input,  // the arguments cannot be a system as the command line reads it
    needs_exact,    // the 64-bit arithmetic cannot carry the run (see above)
    out_of_memory,  // the system needs more memory than the machine has, or memory ran out
};

// The status's name as written here ("solved", "time_limit", ...).
const char* status_name(Status status);

// What the run is waiting for.
enum class Phase {
    structure,  // the solution structure (the Hilbert basis and the minimal solutions)
    placing,    // the placing of the structure's solutions in the command line's order
    search,     // the search (nodes visited, solutions found)
};

// What a run knows, passed to Options::on_progress. The counters are process-wide: calls
// running at the same time count together.
struct Progress {
    Phase phase = Phase::search;
    std::uint64_t nodes = 0;         // search nodes visited
    std::uint64_t solutions = 0;     // solutions found by the search, or placed (placing)
    std::uint64_t placed_total = 0;  // solutions to place (placing)
    // The engine's cut k of N (structure phase; 0 of 0: the helper program computes it), its
    // elements and waiting candidates.
    std::uint64_t structure_cut = 0;
    std::uint64_t structure_cuts = 0;
    std::uint64_t structure_elements = 0;
    std::uint64_t structure_candidates = 0;
    double elapsed_seconds = 0;  // since the call started
};

struct Options {
    // Threads in all, the caller's included; 0: one per processor of the process's CPU
    // affinity. The solutions are the same on any number.
    int threads = 0;
    // Wall time after which the call ends with Status::time_limit; 0: none. It is looked at
    // between steps: a 4ti2 computation under way (a Groebner basis) or the placing of the
    // structure's solutions ends before the call returns.
    double time_limit_seconds = 0;
    // Looked at as often as the time: once it is true the call ends with Status::stopped (at
    // once when it is true at the start).
    const std::atomic<bool>* stop = nullptr;
    // Called about every progress_interval_seconds while the call runs, on a thread of the call
    // (never the caller's, never two at once, none after solve returns). An exception it
    // throws ends the call with Status::stopped and its what() as the message.
    std::function<void(const Progress&)> on_progress;
    double progress_interval_seconds = 0.25;
    // Count the command line's "Hsize 1" lines into Result::hsize.
    bool with_hsize = false;
};

struct Result {
    Status status = Status::invalid_input;
    // Empty for solved and no_solution; else one line without its end, in the command line's
    // words where the command line has the same failure ("Error: ...").
    std::string message;
    // The minimal solutions, one row each with one entry per unknown, the rows in the order the
    // command line prints them; empty unless status is solved.
    Rows solutions;
    // The number of "Hsize 1" lines the command line prints before them (with
    // Options::with_hsize; else 0).
    std::uint64_t hsize = 0;
    // How the answer was found, for reports: "search" (the search alone), or the source of the
    // solution structure (the Hilbert basis and the minimal solutions) then "+placing" (its
    // solutions placed in the command line's order) or "+search" (the search over it). The
    // source is "engine" (the program's own) or "normaliz-dual", "normaliz-primal",
    // "normaliz-library" (Normaliz's dual algorithm, its primal one or its own choice, in the
    // helper program). Empty when no search ran: a failure, or no solution proved at once.
    std::string algorithm;
};

// The minimal nonnegative integer solutions of A x = b. A holds one row per equation, every
// row with one entry per unknown; b one entry per row, or none (empty) for A x = 0, as is a b
// of zeros: then the minimal nonzero solutions. Entries are 32-bit signed integers, as the
// command line reads them; A without rows is the one equation 0 = 0 on no unknowns. Ragged
// rows, entries out of that range, a b of another length, a negative thread count or time
// limit (or one not a number) and a progress interval not above 0 give Status::invalid_input
// with a message naming the first fault. Times beyond about 30 years are taken as that long.
Result solve(const Rows& A, const Row& b = {}, const Options& options = {});

}  // namespace brenvik_api

#endif
