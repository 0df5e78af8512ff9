#ifndef BRENVIK_INPOUT_H
#define BRENVIK_INPOUT_H

// The command line, the equation readers and the display of systems, matrices and vectors.

#include <cstdio>
#include <istream>
#include <list>
#include <string>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

// Decides where the system comes from: -1 for standard input (no arguments), 0 when the run
// must stop (a help option or an argument that cannot be opened; the message is written to
// standard output), otherwise the index of the last argument, every argument being readable.
int command_line(int argc, char** argv);

// Appends to `found`, for each of the `nopts` option names in order, the first argument that
// agrees with it in its first 10 characters. Returns -1 without arguments, else the number of
// matches, or argc - 1 when nothing matched.
int command_line_with_args(int argc, char** argv, int nopts, char** opts,
                           std::list<std::string>& found);

// Reads a system "a11 a12 ... = b1, ... ." from `in`. On success replaces A, b and the
// inhomogeneity flag (1 when some b[i] != 0) and returns 1; on failure writes one message to
// standard error, leaves A, b and flag untouched and returns 0.
int read_long_equations(std::istream& in, _4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag);
// The same, reading standard input.
int read_long_equations(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag);

// Reads a system from `in` via two temporary files in the current directory: 1 when all was
// accepted, else 0 with a message; A, b, flag get what was accepted unless a file fails.
int read_equations(FILE* in, _4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag);
// The same, reading standard input.
int read_equations(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int& flag);

// Older reader of long equations from `in`, in chunks of 256 characters, through two temporary
// files, tracing its work on standard output. Results as for read_equations.
int read_long_equations_para_olvidar(FILE* in, _4ti2_::VectorArray& A, _4ti2_::Vector& b,
                                     int& flag);

// Prints A x = b in the equation text format, one equation per line after `indent` blanks.
// Requires one entry of b per row of A.
void display_eqsystem(const _4ti2_::VectorArray& A, const _4ti2_::Vector& b, int indent);
// Prints the system held as [b | A] (right-hand sides in column 0) like display_eqsystem.
void display_ieqsystem(const _4ti2_::VectorArray& Ab, int indent);
// Prints the matrix between bars, one row per line after `indent` blanks.
void display_array(const _4ti2_::VectorArray& M, int indent);
// Prints the vector as a column between bars, one entry per line after `indent` blanks.
void display_vector(const _4ti2_::Vector& v, int indent);

#endif
