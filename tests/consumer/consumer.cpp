// Solves the system on standard input with the installed library, as the README shows: by the
// library call on standard types first, with nothing of 4ti2 or GLPK silenced, so that its
// standard output shows whether the call writes there; then by the reference search and by the
// engine's entry point. All three must agree. Standard output: the call's status, then the
// solutions.
#include <cstdint>
#include <glpk.h>
#include <iostream>
#include <list>
#include <sstream>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "api/solve_api.h"
#include "brenvik.h"
#include "engine/fibre_search.h"
#include "inpout.h"

int main() {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    _4ti2_::Vector x;
    int flag = 0;
    if (read_long_equations(std::cin, A, b, flag) == 0) {
        return 1;
    }
    brenvik_api::Rows rows;
    brenvik_api::Row rhs;
    for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
        rows.emplace_back();
        for (_4ti2_::Index j = 0; j < A.get_size(); ++j) {
            rows.back().push_back(A[i][j]);
        }
        rhs.push_back(b[i]);
    }
    brenvik_api::Options options;
    options.threads = 2;
    options.with_hsize = true;
    const brenvik_api::Result called = brenvik_api::solve(rows, rhs, options);
    std::cout << brenvik_api::status_name(called.status) << " " << called.hsize << '\n';

    std::ostringstream discarded;
    _4ti2_::out = &discarded;
    glp_term_out(GLP_OFF);
    std::list<_4ti2_::Vector> solutions;
    if (solXIdeal(A, b, flag, x) == 0) {
        return 1;
    }
    _4ti2_::Vector bounds(A.get_size(), -1);
    brenvik(A, b, x, bounds, solutions);
    SearchOptions search;
    search.hsize_output = nullptr;
    std::list<_4ti2_::Vector> fibre;
    if (fibre_solve(A, b, flag, nullptr, nullptr, fibre, search) != SearchStatus::Solved ||
        fibre != solutions || called.solutions.size() != solutions.size()) {
        return 1;
    }
    auto row = called.solutions.begin();
    for (const _4ti2_::Vector& s : solutions) {
        for (_4ti2_::Index j = 0; j < s.get_size(); ++j) {
            if ((*row)[static_cast<std::size_t>(j)] != s[j]) {
                return 1;
            }
        }
        ++row;
        std::cout << s << '\n';
    }
    return 0;
}
