#ifndef BRENVIK_GMP_MEMORY_H
#define BRENVIK_GMP_MEMORY_H

// GMP aborts the process where an allocation of its integers fails. A program (never the
// library, which leaves process-wide settings to its host) routes them through malloc with its
// own ending instead.

// From now on GMP's allocations that fail call `on_failure`, which must not return; one that
// does ends the process by abort, as GMP would.
void route_gmp_memory(void (*on_failure)());

#endif
