#ifndef BRENVIK_THREAD_SETUP_H
#define BRENVIK_THREAD_SETUP_H

// What a worker thread that calls 4ti2 sets up first and releases last.

#include <functional>

// GLPK, which 4ti2 calls, keeps its settings in an environment per thread; every call into
// 4ti2 turns its terminal output off for itself (Fourti2Call). The start step does nothing
// now; the end step frees the thread's own GLPK environment, if one is left.
struct Fourti2ThreadSetup {
    std::function<void()> start;
    std::function<void()> end;
};
Fourti2ThreadSetup fourti2_thread_setup();

#endif
