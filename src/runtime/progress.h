#ifndef BRENVIK_PROGRESS_H
#define BRENVIK_PROGRESS_H

// The progress line of a long run: counters and the reporter thread that shows them.

#include <cstdint>

// Counters of the running search, shown by the progress line. Each call is one relaxed atomic
// operation on process-wide counters: cheap, callable from any thread, and harmless when no
// progress line runs (library use, tests). A forked process counts in its own copy.

// Adds n to the number of search nodes visited.
void progress_add_nodes(std::uint64_t n);
// Sets the number of solutions found so far.
void progress_set_solutions(std::uint64_t n);

// What the run is waiting for, shown by the progress line: the search's nodes and solutions
// (the default), the solution structure, or the placing of its solutions (k of N).
enum class ProgressPhase { search, structure, placing };
void progress_set_phase(ProgressPhase phase);
// Sets the engine's cut (1 ... cuts), its elements and its waiting candidates, shown in the
// structure phase; cuts 0: the structure is computed elsewhere and shown without them.
void progress_set_structure(std::uint64_t cut, std::uint64_t cuts, std::uint64_t elements,
                            std::uint64_t candidates);
// Counts a solution structure that failed its check and was dropped: shown on the line from
// then on.
void progress_structure_rejected();
// Sets the solutions placed so far and their number, in the placing phase.
void progress_set_placed(std::uint64_t placed, std::uint64_t total);

// The counters and the phase as they stand, for a caller that shows them its own way (the
// library's solve passes them to its progress callback).
struct ProgressCounters {
    ProgressPhase phase = ProgressPhase::search;
    std::uint64_t nodes = 0;
    std::uint64_t solutions = 0;  // found by the search, or placed in the placing phase
    std::uint64_t placed_total = 0;
    std::uint64_t structure_cut = 0;
    std::uint64_t structure_cuts = 0;
    std::uint64_t structure_elements = 0;
    std::uint64_t structure_candidates = 0;
    std::uint64_t structures_rejected = 0;
};
ProgressCounters progress_counters();

// Resets the counters and the phase, as progress_start does, without a reporter.
void progress_reset();

// Resets the counters and the phase and, when standard error is a terminal, starts a reporter
// thread that from the first second on keeps one self-overwriting line on standard error with the
// nodes, the solutions and the elapsed time, redrawn at most four times a second. Does nothing when
// standard error is a pipe or a file, or when a reporter already runs. Text written through
// std::cerr meanwhile erases the line first and ends it. The reporter takes no locks, so the
// process may fork while it runs; a forked child has no reporter, and progress_stop does
// nothing there.
void progress_start();
// Stops the reporter and erases its line, leaving the cursor at the start of that line; to be
// called before anything else is written to the terminal. Does nothing when none runs.
void progress_stop();
// Erases the line for a signal handler that writes a message and ends the process: only
// async-signal-safe calls. The reporter draws nothing afterwards.
void progress_abandon();

#endif
