#ifndef BRENVIK_MAIN_BRENVIK_H
#define BRENVIK_MAIN_BRENVIK_H

// Reads one system A x = b from the file named by the first argument (standard input without
// arguments) and writes its minimal nonnegative solutions, one per line.
int main(int argc, char** argv);

#endif
