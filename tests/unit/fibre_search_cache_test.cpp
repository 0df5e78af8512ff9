// The shared cache of a run when computing a value throws: nothing is stored, and a thread
// that waited for the value computes it itself instead of waiting for ever.

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "engine/shared_cache.h"

namespace {

TEST(SharedCache, AThrowingComputationStoresNothing) {
    SharedCache<int> cache(100);
    const CacheKey key = make_cache_key({1, 3}, 3);
    EXPECT_THROW(
        cache.get(key,
                  []() -> std::pair<int, std::size_t> { throw std::runtime_error("wrapped"); }),
        std::runtime_error);
    EXPECT_EQ(cache.get(key, [] { return std::make_pair(7, std::size_t{1}); }), 7);
    EXPECT_EQ(cache.get(key, [] { return std::make_pair(8, std::size_t{1}); }), 7);
}

TEST(SharedCache, AWaitingThreadComputesWhatTheFirstCouldNot) {
    SharedCache<int> cache(100);
    const CacheKey key = make_cache_key({0, 2, 5}, 2);
    bool thrown = false;
    int found = 0;
    std::thread first([&] {
        try {
            found = cache.get(key, []() -> std::pair<int, std::size_t> {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                throw std::runtime_error("wrapped");
            });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    });
    // Most often while the first computes; either way the value comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cache.get(key, [] { return std::make_pair(9, std::size_t{1}); }), 9);
    first.join();
    // The first threw, or came after the value was stored.
    EXPECT_TRUE(thrown || found == 9);
}

}  // namespace
