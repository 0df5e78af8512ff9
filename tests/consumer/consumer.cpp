// Solves the system on standard input with the installed library, as the README shows.
#include <glpk.h>
#include <iostream>
#include <list>
#include <sstream>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "inpout.h"
#include "progress.h"

int main() {
    std::ostringstream discarded;
    _4ti2_::out = &discarded;
    glp_term_out(GLP_OFF);

    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    _4ti2_::Vector x;
    int flag = 0;
    std::list<_4ti2_::Vector> solutions;
    if (read_long_equations(std::cin, A, b, flag) == 0 || solXIdeal(A, b, flag, x) == 0) {
        return 1;
    }
    _4ti2_::Vector bounds(A.get_size(), -1);
    brenvik(A, b, x, bounds, solutions);
    progress_set_solutions(solutions.size());
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << '\n';
    }
    return 0;
}
