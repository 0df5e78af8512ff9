#ifndef BRENVIK_RUNTIME_STANDARD_DESCRIPTORS_H
#define BRENVIK_RUNTIME_STANDARD_DESCRIPTORS_H

// Keeps the standard descriptors 0, 1 and 2 from being taken by files the program opens.

// Puts a placeholder on each of the descriptors 0, 1 and 2 that is closed, so that no file,
// pipe or memory file opened later lands there (and receives the solutions, or is read as the
// system). A closed stream stays unusable: the placeholder of standard input is /dev/null open
// for writing only, those of standard output and error /dev/null open for reading only, so
// that reading or writing them fails as on a closed descriptor.
void hold_standard_descriptors();

#endif
