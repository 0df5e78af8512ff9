#ifndef BRENVIK_SEARCH_TASKS_H
#define BRENVIK_SEARCH_TASKS_H

// The tasks a search hands to other workers, and their results, with flat encodings.

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "groebner/Vector.h"

#include "datman.h"

// The unit of work of a parallel search: the sub-search at one node of the search tree. A
// task names its node by the unknowns fixed on the way from the root, so that whoever holds
// the system (and its solution structure, when there is one) can rebuild the node; it assumes
// nothing shared with the process that made it.
struct SearchTask {
    using Path = std::vector<std::pair<_4ti2_::Index, IntegerType>>;
    // (original column, value) of each unknown fixed from the root down, in order.
    Path path;
    // The node's starting solution and bounds, one entry per unknown left (ascending).
    _4ti2_::Vector start;
    _4ti2_::Vector bounds;

    SearchTask() = default;
    SearchTask(Path p, const _4ti2_::Vector& s, const _4ti2_::Vector& b)
        : path(std::move(p)), start(s), bounds(b) {}
    SearchTask(const SearchTask&) = default;
    // 4ti2's vectors assign only between equal lengths.
    SearchTask& operator=(const SearchTask& other) {
        path = other.path;
        replace_vector(start, other.start);
        replace_vector(bounds, other.bounds);
        return *this;
    }
    ~SearchTask() = default;
};

// What a task returns: its node's minimal solutions, in the order the search gives them, and
// the number of "Hsize 1" lines its sub-search wrote.
struct TaskResult {
    std::list<_4ti2_::Vector> solutions;
    std::uint64_t hsize_lines = 0;

    TaskResult() = default;
    TaskResult(const TaskResult&) = default;
    TaskResult(TaskResult&&) = default;
    // A list assigns element by element, which 4ti2's vectors allow only between equal
    // lengths: the copy replaces the list as a whole.
    TaskResult& operator=(const TaskResult& other) {
        solutions = std::list<_4ti2_::Vector>(other.solutions);
        hsize_lines = other.hsize_lines;
        return *this;
    }
    TaskResult& operator=(TaskResult&&) = default;
    ~TaskResult() = default;
};

// Flat encodings for a transport that moves bytes (pipes, messages between machines); decode
// returns false, the target unspecified, for a sequence that is not a whole encoding. Every
// entry must have a 64-bit value (in the exact build they may be larger: no such transport).
std::vector<std::int64_t> encode_task(const SearchTask& task);
bool decode_task(const std::vector<std::int64_t>& data, SearchTask& task);
std::vector<std::int64_t> encode_result(const TaskResult& result);
bool decode_result(const std::vector<std::int64_t>& data, TaskResult& result);

#endif
