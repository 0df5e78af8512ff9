#ifndef BRENVIK_ENGINE_SHARED_CACHE_H
#define BRENVIK_ENGINE_SHARED_CACHE_H

// The bounded caches of a run, keyed by column sets, that its workers share.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "groebner/Vector.h"

// A set of original columns and one of them: the key of a cached basis (fixed = -1 for a key
// made of the set alone).
struct CacheKey {
    std::vector<std::uint64_t> words;
    _4ti2_::Index fixed = -1;
    bool operator==(const CacheKey& other) const {
        return fixed == other.fixed && words == other.words;
    }
};

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& key) const {
        std::size_t h = std::hash<_4ti2_::Index>()(key.fixed);
        for (const std::uint64_t w : key.words) {
            h ^= std::hash<std::uint64_t>()(w) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

inline CacheKey make_cache_key(const std::vector<_4ti2_::Index>& columns, _4ti2_::Index fixed) {
    CacheKey key;
    key.fixed = fixed;
    for (const _4ti2_::Index c : columns) {
        const auto word = static_cast<std::size_t>(c / 64);
        if (key.words.size() <= word) {
            key.words.resize(word + 1, 0);
        }
        key.words[word] |= std::uint64_t{1} << (c % 64);
    }
    return key;
}

// A least-recently-used map whose values together cost at most `capacity` units; the entry
// just stored always stays, whatever it costs.
template <class Value>
class BoundedCache {
   public:
    explicit BoundedCache(std::size_t capacity) : capacity_(capacity) {}

    // The value of key, or null; a hit becomes the most recent entry.
    const Value* find(const CacheKey& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->value;
    }

    const Value* store(const CacheKey& key, Value value, std::size_t cost) {
        entries_.push_front(Entry{key, std::move(value), cost});
        index_[key] = entries_.begin();
        used_ += cost;
        while (used_ > capacity_ && entries_.size() > 1) {
            const Entry& last = entries_.back();
            used_ -= last.cost;
            index_.erase(last.key);
            entries_.pop_back();
        }
        return &entries_.front().value;
    }

   private:
    struct Entry {
        CacheKey key;
        Value value;
        std::size_t cost;
    };
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::list<Entry> entries_;
    std::unordered_map<CacheKey, typename std::list<Entry>::iterator, CacheKeyHash> index_;
};

// A BoundedCache for several threads, in shards by key so that they seldom wait for one
// another: a value missing is computed once, by the first thread that asks for it, while the
// others that ask for the same key wait for it.
template <class Value>
class SharedCache {
   public:
    explicit SharedCache(std::size_t capacity) {
        for (Shard& shard : shards_) {
            shard.cache = std::make_unique<BoundedCache<Value>>(capacity / kShards + 1);
        }
    }

    // The value of key; on a miss, make() returns the value and its cost. What make() throws
    // passes on, and nothing is stored.
    template <class Make>
    Value get(const CacheKey& key, Make make) {
        Shard& shard = shards_[CacheKeyHash()(key) % kShards];
        std::unique_lock<std::mutex> lock(shard.mutex);
        for (;;) {
            if (const Value* found = shard.cache->find(key)) {
                return *found;
            }
            if (shard.computing.count(key) == 0) {
                break;
            }
            shard.computed.wait(lock);
        }
        shard.computing.insert(key);
        lock.unlock();
        std::pair<Value, std::size_t> made;
        try {
            made = make();
        } catch (...) {
            // The next thread that asks computes it again.
            lock.lock();
            shard.computing.erase(key);
            lock.unlock();
            shard.computed.notify_all();
            throw;
        }
        lock.lock();
        shard.computing.erase(key);
        Value value = *shard.cache->store(key, std::move(made.first), made.second);
        lock.unlock();
        shard.computed.notify_all();
        return value;
    }

   private:
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        std::condition_variable computed;
        std::unique_ptr<BoundedCache<Value>> cache;
        std::unordered_set<CacheKey, CacheKeyHash> computing;
    };
    std::array<Shard, kShards> shards_;
};

#endif
