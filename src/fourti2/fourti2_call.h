#ifndef BRENVIK_FOURTI2_CALL_H
#define BRENVIK_FOURTI2_CALL_H

// The one place that holds 4ti2's lock and silences its standard streams.

#include <mutex>
#include <ostream>

// 4ti2 keeps process-wide state (its globals, its output stream, static members used during
// reduction): every call into its algorithms holds this lock. The routines below take it
// themselves; a caller that uses 4ti2's algorithms directly from several threads takes it too.
std::recursive_mutex& fourti2_mutex();

// One call into 4ti2's algorithms: holds the lock and, while the outermost call lasts, drops
// what is written to std::cout and std::cerr. 4ti2 writes there only on the paths where it
// then ends the process (a wrapped vector on std::cout, "Problem is unbounded." on std::cerr),
// which the program reports in its own words instead (see inside_fourti2).
class Fourti2Call {
   public:
    Fourti2Call();
    ~Fourti2Call();
    Fourti2Call(const Fourti2Call&) = delete;
    Fourti2Call& operator=(const Fourti2Call&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> lock_;
};

// A stream that accepts and drops everything, for libraries' output that nobody reads.
std::ostream& discarding_stream();

// Whether a call into 4ti2 is open: for an exit handler, to tell 4ti2's own end of the
// process from the program's.
bool inside_fourti2();

#endif
