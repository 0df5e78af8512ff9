#ifndef BRENVIK_STRUCTURE_CHOICE_H
#define BRENVIK_STRUCTURE_CHOICE_H

// How the driver obtains the solution structure: the engine in this process, Normaliz's
// helper program, or both side by side.

#include <atomic>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "structure/solution_structure.h"

// The wall time a structure may take, in seconds (0: no limit): the engine's, which shows its
// progress and keeps within its memory ceiling, and the helper's, a black box that cannot.
struct StructureSeconds {
    double engine = 0;
    double helper = 0;
};

// The structure of A x = b as solution_structure defines it, on about `threads` threads within
// `seconds`, ended early (0) once `abandon` is abandoned. The engine
// computes it in this process; on systems whose rows bound every unknown, where Normaliz's
// primal algorithm or its own choice is often far faster, that algorithm runs in its helper
// beside the engine on one of the threads (or alone, on one processor, for systems of many
// equations), and the first structure wins. Where the engine cannot carry the numbers (an
// entry beyond 64 bits) or reaches its memory ceiling, the helper's algorithms answer as
// solution_structure runs them. Returns 1 and fills s, or 0 with s empty.
//
// BRENVIK_STRUCTURE=normaliz in the environment leaves the structure to the helper alone (as
// before the engine), BRENVIK_STRUCTURE=engine to the engine alone.
//
// With BRENVIK_STRUCTURE_AUDIT=1 in the environment every structure of the engine is also
// computed by Normaliz's dual algorithm; a difference is written as the line
// "auditoria: ..." on standard error and the process aborts.
int obtain_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag, int threads,
                     StructureSeconds seconds, const StructureAbandon& abandon,
                     SolutionStructure& s);

// Drops a structure that failed a check for `fault`: counted on the progress line. With
// BRENVIK_STRUCTURE_AUDIT=1 the engine's is an error of this program (the line "auditoria: la
// estructura del motor no pasa la comprobacion: ..." on standard error, then the process
// aborts), a helper's is reported on one line "auditoria: estructura de Normaliz rechazada: ...".
void reject_structure(const SolutionStructure& s, const std::string& fault);

// The brenvik command's part in the engine's checkpoints. With BRENVIK_CHECKPOINT=FILE in the
// environment and a control set, the engine keeps its state in FILE (see EngineOptions) and
// stops at the next safe point once `interrupt` is true (the flag of the program's SIGTERM and
// SIGINT handlers), counting itself in `running` while it runs; then `interrupted` ends the
// run. A state file it cannot use (damaged, of another system or version, unwritable) ends the
// run by `refused` with the message. Neither returns.
struct CheckpointControl {
    const std::atomic<bool>* interrupt = nullptr;
    std::atomic<int>* running = nullptr;
    void (*interrupted)() = nullptr;
    void (*refused)(const std::string& message) = nullptr;
};
void set_checkpoint_control(const CheckpointControl& control);

// In the 64-bit build, called where the engine's lattice basis leaves 64 bits, before the
// helper goes on: the driver passes the exact redo, which replaces the process (the exact build's
// engine computes on 128-bit entries); where it returns, the helper answers as before. Null,
// the default: none.
void set_structure_overflow(void (*redo)());

// The same without an abandonment token.
int obtain_structure(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int flag, int threads,
                     StructureSeconds seconds, SolutionStructure& s);

#endif
