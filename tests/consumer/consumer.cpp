// Solves the system on standard input with the installed library, as the README shows, by the
// reference search and by the engine's entry point, which must agree.
#include <glpk.h>
#include <iostream>
#include <list>
#include <sstream>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "engine/fibre_search.h"
#include "inpout.h"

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
    SearchOptions options;
    options.hsize_output = nullptr;
    std::list<_4ti2_::Vector> fibre;
    if (fibre_solve(A, b, flag, nullptr, nullptr, fibre, options) != SearchStatus::Solved ||
        fibre != solutions) {
        return 1;
    }
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << '\n';
    }
    return 0;
}
