/*
 * Builds capture-free steps; the end one must run on the worker itself.
 */
#include "fourti2/thread_setup.h"

#include <glpk.h>

Fourti2ThreadSetup fourti2_thread_setup() {
    return {[] {}, [] { glp_free_env(); }};
}
