/*
 * Packages GLPK's per-thread setup and cleanup as two closures.
 */
#include "fourti2/thread_setup.h"

#include <glpk.h>

Fourti2ThreadSetup fourti2_thread_setup() {
    // glp_term_out reveals the current setting only by replacing it, hence the restore.
    const int terminal_output = glp_term_out(GLP_OFF);
    glp_term_out(terminal_output);
    return {[terminal_output] { glp_term_out(terminal_output); }, [] { glp_free_env(); }};
}
