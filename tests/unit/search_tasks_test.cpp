// The flat encodings of tasks and results: what a byte transport would carry.

#include "parallel/search_tasks.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::vec;

// INT64_MAX and INT64_MIN sit beside 0 and -1, so an encoding that narrowed an entry or kept one
// number as a marker would fail the round trip.
SearchTask sample_task() {
    return SearchTask({{3, 0}, {0, INT64_MAX}, {7, 12}}, vec({5, 0, INT64_MIN, 2}),
                      vec({-1, 4, -1, 0}));
}

TEST(SearchTasks, TaskRoundTrip) {
    // The empty task has three parts of length zero, which must decode as empty, not count as
    // missing.
    for (const SearchTask& task : {SearchTask{{}, vec({}), vec({})}, sample_task()}) {
        SearchTask decoded;
        ASSERT_TRUE(decode_task(encode_task(task), decoded));
        EXPECT_EQ(decoded.path, task.path);
        EXPECT_EQ(support::entries(decoded.start), support::entries(task.start));
        EXPECT_EQ(support::entries(decoded.bounds), support::entries(task.bounds));
    }
}

TEST(SearchTasks, ResultRoundTrip) {
    TaskResult result;
    result.hsize_lines = 41;
    // The empty solution between two of length 3 must keep its place; dropping it would leave two
    // solutions instead of three.
    result.solutions = {vec({1, 2, 3}), vec({}), vec({INT64_MAX, 0, -7})};
    TaskResult decoded;
    ASSERT_TRUE(decode_result(encode_result(result), decoded));
    EXPECT_EQ(decoded.hsize_lines, 41U);
    EXPECT_EQ(support::entries(decoded.solutions), support::entries(result.solutions));
}

// Every proper prefix of an encoding, one with an extra entry, and counts that promise more
// than there is, are refused rather than read past the end.
TEST(SearchTasks, IncompleteEncodingsAreRefused) {
    const std::vector<std::int64_t> task = encode_task(sample_task());
    TaskResult result;
    result.solutions = {vec({1, 2}), vec({3})};
    const std::vector<std::int64_t> answer = encode_result(result);
    // Sizes run from 0, the empty input, to one entry short; the full size is left out because
    // that encoding must decode.
    for (std::size_t size = 0; size < task.size(); ++size) {
        SearchTask decoded;
        EXPECT_FALSE(
            decode_task(std::vector<std::int64_t>(task.begin(), task.begin() + size), decoded))
            << size;
    }
    for (std::size_t size = 0; size < answer.size(); ++size) {
        TaskResult decoded;
        EXPECT_FALSE(decode_result(std::vector<std::int64_t>(answer.begin(), answer.begin() + size),
                                   decoded))
            << size;
    }
    std::vector<std::int64_t> longer = task;
    longer.push_back(0);
    SearchTask decoded_task;
    EXPECT_FALSE(decode_task(longer, decoded_task));
    TaskResult decoded_result;
    // INT64_MAX stands before only two more entries, and a length check that added to it would
    // overflow.
    EXPECT_FALSE(decode_result({0, INT64_MAX, 1, 5}, decoded_result));
    // A negative entry is not refused as such, since the -1 in the bounds of sample_task decodes;
    // its place decides.
    EXPECT_FALSE(decode_result({-1, 0}, decoded_result));
    EXPECT_FALSE(decode_task({1, -3, 0, 0, 0}, decoded_task));
}

}  // namespace
