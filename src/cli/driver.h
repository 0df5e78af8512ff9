#ifndef BRENVIK_DRIVER_H
#define BRENVIK_DRIVER_H

// The program's run, for the thin main of each of its builds.

// Reads one system from the file named by the first argument (standard input without
// arguments), solves it and writes its minimal solutions; returns the exit status.
int run_driver(int argc, char** argv);

#endif
