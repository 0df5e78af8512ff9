#ifndef BRENVIK_HELPER_PROGRAM_H
#define BRENVIK_HELPER_PROGRAM_H

// Where the helper programs are found.

#include <string>

// The path of the helper program `name` (brenvik-exact, brenvik-structure): next to the
// running program, else in ../libexec/brenvik/ from it, as installed. Empty when neither is
// an executable file.
std::string helper_program(const std::string& name);

#endif
