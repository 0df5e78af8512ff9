#ifndef BRENVIK_ENGINE_CHECKPOINT_H
#define BRENVIK_ENGINE_CHECKPOINT_H

// The engine's state between two cuts in a text file: a magic line, the format's version, the
// system it belongs to (a hash, then the system itself and the cut order), the state, and a
// checksum over all the lines before it.

#include <string>

#include "hilbert/dual_cone.h"

enum class CheckpointProblem { none, damaged, version, other_system, unwritable };

// The lines that name the system: the rows of A, b, the flag and the cut order, as text.
std::string checkpoint_system(const std::vector<hilbert::Row>& A, const hilbert::Row& b, int flag,
                              hilbert::CutOrder order);

// The file's whole text for `system` (as checkpoint_system gives it) and `state`.
std::string checkpoint_text(const std::string& system, const hilbert::DualState& state);

// Reads the state of `system` from `text`, checking it against `width` (the engine's positions).
CheckpointProblem read_checkpoint(const std::string& text, const std::string& system,
                                  std::size_t width, hilbert::DualState& state);

// Writes `text` to `path` atomically: a temporary file in the same folder, flushed to disk,
// renamed over `path`, then the folder flushed. False when any step fails.
bool write_file_atomically(const std::string& path, const std::string& text);

#endif
