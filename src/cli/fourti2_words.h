#ifndef BRENVIK_CLI_FOURTI2_WORDS_H
#define BRENVIK_CLI_FOURTI2_WORDS_H

// 4ti2 writes on std::cout and std::cerr directly only where it then ends the process
// ("Problem is unbounded." and the vector). For a program's main, before any thread starts:
// puts a filter between std::cout, std::cerr and their buffers that drops what a thread writes
// while it is inside a call into 4ti2 (inside_fourti2) and passes the rest on unchanged,
// unbuffered. Installed once and never removed; the program's exit handler then tells 4ti2's
// end of the process from its own.
void drop_fourti2_words();

#endif
