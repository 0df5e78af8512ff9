#ifndef BRENVIK_COMPANION_READ_PROBLEM_H
#define BRENVIK_COMPANION_READ_PROBLEM_H

// The readers of the three input forms: the project's equations, 4ti2's project files and
// Normaliz's input file.

#include <string>

#include "companion/problem.h"

namespace brenvik_solve {

enum class InputFormat { automatic, equations, fourti2, normaliz };

// The system "a11 a12 ... = b1, ... ." (or "row, row, ... = b1 b2 ... ."); every unknown
// nonnegative. `file` names the text in errors.
bool read_equation_text(const std::string& text, const std::string& file, Problem& problem,
                        InputError& error);

// 4ti2's project PROJECT: PROJECT.mat and the optional PROJECT.rhs, .rel, .sign, .lb, .ub.
// Unknowns without a sign are free, as in zsolve.
bool read_fourti2_project(const std::string& project, Problem& problem, InputError& error);

// Normaliz's input: amb_space, equations, inhom_equations, inequalities, inhom_inequalities,
// signs. Without inequalities and signs every unknown is nonnegative, as in Normaliz.
bool read_normaliz_text(const std::string& text, const std::string& file, Problem& problem,
                        InputError& error);

// Reads `name` in `format` (automatic: NAME.in is Normaliz's, NAME.mat or a NAME with a
// NAME.mat beside it 4ti2's, anything else equations); "-" is standard input (equations).
// `project` gets the 4ti2 project name that zsolve would write its files under.
bool read_problem(const std::string& name, InputFormat format, Problem& problem,
                  std::string& project, InputError& error);

}  // namespace brenvik_solve

#endif
