#ifndef BRENVIK_STRUCTURE_PROCESS_H
#define BRENVIK_STRUCTURE_PROCESS_H

// The client of the helper program brenvik-structure: its runs, their answers and their end.

#include <cstddef>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "structure/solution_structure.h"

// The helper program that computes the structure with Normaliz.
constexpr const char kStructureHelperName[] = "brenvik-structure";

// How one run of the helper ended: with the structure, at its time limit or abandoned, with a
// failure (Normaliz failed, the helper crashed or is missing, its answer is malformed), or
// with an entry that IntegerType cannot hold (the 64-bit build only) or a goal that Normaliz
// dropped on numbers too large for it.
enum class HelperOutcome { done, interrupted, failed, too_large };

// One run of the helper on A x = b (flag != 0: inhomogeneous; A with at least one column) by
// `algorithm` (not `none`) on `threads` threads, given `seconds` of wall time (0: no limit) or
// until `abandon` is abandoned (`interrupted`; `failed` at once when it already is).
// On `done` s holds the sorted rows and the algorithm whose result they are; else s is left
// alone. The helper is started with posix_spawn, its standard error on /dev/null. Its answer
// is taken only after the protocol's version line (kStructureProtocolLine) and once it passes
// structure_fault. Each helper has one deadline, from its start to its reaping: its seconds
// and 2 more, or 2 seconds after it closed its output if that comes first; it is then killed
// (SIGKILL) and reaped, and a run that had not answered is `interrupted`, one that had, failed.
HelperOutcome run_structure_helper(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                                   StructureAlgorithm algorithm, int threads, double seconds,
                                   const StructureAbandon& abandon, SolutionStructure& s);

// One run of run_structure_helpers: its algorithm (not `none`), its threads, and when it
// starts, in seconds after the call.
struct StagedRun {
    StructureAlgorithm algorithm;
    int threads;
    double start_after;
};

// Runs one helper per entry of `staged`, each started at its time (or at once when every
// earlier one has failed) and running beside the others, and takes the first structure:
// `done` with s as above, `too_large` as soon as one finds such an entry, `interrupted` at the
// time limit or on abandonment, `failed` when every one failed.
HelperOutcome run_structure_helpers(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag,
                                    const std::vector<StagedRun>& staged, double seconds,
                                    const StructureAbandon& abandon, SolutionStructure& s);

// Uses the helper at `path` instead of the one found beside the program (the tests, whose
// executables live elsewhere); empty: found beside the program again.
void set_structure_helper(const std::string& path);

// The most bytes a helper may answer before it is killed and its run fails (0: the default,
// an eighth of the machine's memory, which no structure the driver can hold needs).
void set_structure_output_limit(std::size_t bytes);

#endif
