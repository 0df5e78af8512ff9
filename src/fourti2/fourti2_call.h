#ifndef BRENVIK_FOURTI2_CALL_H
#define BRENVIK_FOURTI2_CALL_H

// The one place that holds 4ti2's lock and silences its output and GLPK's.

#include <mutex>
#include <ostream>

// 4ti2 keeps process-wide state (its globals, its output stream, static members used during
// reduction): every call into its algorithms holds this lock. The routines below take it
// themselves; a caller that uses 4ti2's algorithms directly from several threads takes it too.
std::recursive_mutex& fourti2_mutex();

// One call into 4ti2's algorithms: holds the lock and, while the outermost call lasts, points
// 4ti2's progress stream `_4ti2_::out` at a discarding stream and turns GLPK's terminal output
// off on the calling thread; both are given back as they were when it ends. The process's
// standard streams are never touched: 4ti2 writes on std::cout and std::cerr directly only on
// the paths where it then ends the process, and a program that wants those words dropped
// asks inside_fourti2() on the writing thread.
class Fourti2Call {
   public:
    Fourti2Call();
    ~Fourti2Call();
    Fourti2Call(const Fourti2Call&) = delete;
    Fourti2Call& operator=(const Fourti2Call&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> lock_;
    std::ostream* saved_out_ = nullptr;
    int saved_terminal_ = 0;
    bool made_environment_ = false;
};

// A stream that accepts and drops everything, for libraries' output that nobody reads.
std::ostream& discarding_stream();

// Whether the calling thread is inside a call into 4ti2: for a program's exit handler, to tell
// 4ti2's own end of the process from the program's, and for a filter on its standard streams.
bool inside_fourti2();

#endif
