#ifndef BRENVIK_THREAD_SETUP_H
#define BRENVIK_THREAD_SETUP_H

// What a worker thread that calls 4ti2 sets up first and releases last.

#include <functional>

// GLPK, which 4ti2 calls, keeps its settings per thread. The start step gives a new thread
// the terminal-output setting the calling thread has now; the end step frees the thread's
// own GLPK environment, if 4ti2 made one.
struct Fourti2ThreadSetup {
    std::function<void()> start;
    std::function<void()> end;
};
Fourti2ThreadSetup fourti2_thread_setup();

#endif
