/*
 * Flattens tasks and results into sequences of 64-bit integers and rebuilds them. Each
 * variable-length part is preceded by its count, so the decoders need no separators and pass one
 * position, `at`, from read to read. Fields must be read in the order they were written, and
 * decoding succeeds only when that position ends exactly at the end of the data.
 */
#include "parallel/search_tasks.h"

#include <cstddef>

#include "numeric/checked_arithmetic.h"

using _4ti2_::Index;
using _4ti2_::Vector;

namespace {

void put_vector(const Vector& v, std::vector<std::int64_t>& data) {
    data.push_back(v.get_size());
    for (Index j = 0; j < v.get_size(); ++j) {
        data.push_back(to_64_bits(v[j]));
    }
}

// Reads a count at `at` that leaves at least `each` entries per item in data.
bool get_count(const std::vector<std::int64_t>& data, std::size_t& at, std::size_t each,
               std::size_t& count) {
    if (at >= data.size() || data[at] < 0) {
        return false;
    }
    count = static_cast<std::size_t>(data[at++]);
    // Dividing the entries left avoids the overflow that count * each could have. With 5 entries
    // left and each = 2, a count of 2 passes and 3 fails.
    return each == 0 || count <= (data.size() - at) / each;
}

bool get_vector(const std::vector<std::int64_t>& data, std::size_t& at, Vector& v) {
    std::size_t size = 0;
    if (!get_count(data, at, 1, size)) {
        return false;
    }
    replace_vector(v, Vector(static_cast<Index>(size), 0));
    for (std::size_t j = 0; j < size; ++j) {
        v[static_cast<Index>(j)] = data[at++];
    }
    return true;
}

}  // namespace

// The path {(2, 5)} with start (1, 0) and bounds (3, 4) becomes 1, 2, 5, 2, 1, 0, 2, 3, 4.
std::vector<std::int64_t> encode_task(const SearchTask& task) {
    std::vector<std::int64_t> data;
    data.push_back(static_cast<std::int64_t>(task.path.size()));
    for (const auto& [column, value] : task.path) {
        data.push_back(column);
        data.push_back(to_64_bits(value));
    }
    put_vector(task.start, data);
    put_vector(task.bounds, data);
    return data;
}

bool decode_task(const std::vector<std::int64_t>& data, SearchTask& task) {
    std::size_t at = 0;
    std::size_t steps = 0;
    // A step takes two entries, so this one check covers both reads in every pass of the loop
    // below.
    if (!get_count(data, at, 2, steps)) {
        return false;
    }
    task.path.clear();
    for (std::size_t s = 0; s < steps; ++s) {
        const std::int64_t column = data[at];
        const std::int64_t value = data[at + 1];
        at += 2;
        // Tested before the cast to Index, while the column still has its full 64-bit value.
        if (column < 0 || column > INT32_MAX) {
            return false;
        }
        task.path.emplace_back(static_cast<Index>(column), value);
    }
    return get_vector(data, at, task.start) && get_vector(data, at, task.bounds) &&
           at == data.size();
}

std::vector<std::int64_t> encode_result(const TaskResult& result) {
    std::vector<std::int64_t> data;
    data.push_back(static_cast<std::int64_t>(result.hsize_lines));
    data.push_back(static_cast<std::int64_t>(result.solutions.size()));
    for (const Vector& v : result.solutions) {
        put_vector(v, data);
    }
    return data;
}

bool decode_result(const std::vector<std::int64_t>& data, TaskResult& result) {
    std::size_t at = 0;
    if (data.size() < 2 || data[0] < 0) {
        return false;
    }
    result.hsize_lines = static_cast<std::uint64_t>(data[at++]);
    std::size_t count = 0;
    // Even an empty solution takes one entry, its length, hence the minimum of 1.
    if (!get_count(data, at, 1, count)) {
        return false;
    }
    result.solutions.clear();
    for (std::size_t s = 0; s < count; ++s) {
        Vector v;
        if (!get_vector(data, at, v)) {
            return false;
        }
        result.solutions.push_back(v);
    }
    return at == data.size();
}
