#include "hilbert/worker_pool.h"

#include <chrono>
#include <system_error>

namespace hilbert {

WorkerPool::WorkerPool(int threads) {
    for (int t = 1; t < threads; ++t) {
        try {
            threads_.emplace_back([this, t] { work(t); });
        } catch (const std::system_error&) {
            break;  // the threads started so far do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void WorkerPool::take_items(int thread) {
    for (;;) {
        const std::size_t item = next_.fetch_add(1);
        if (item >= items_) {
            return;
        }
        (*job_)(item, thread);
    }
}

namespace {

// How long a waiting thread looks again before it sleeps: longer than most of the engine's
// serial steps between two loops, far shorter than a loop.
constexpr std::chrono::microseconds kSpin{200};

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether ready() became true within kSpin.
template <typename Ready>
bool spin_until(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) {
                return true;
            }
            pause();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return ready();
        }
    }
}

}  // namespace

void WorkerPool::run(std::size_t items, const std::function<void(std::size_t, int)>& fn,
                     bool alone) {
    if (items == 0) {
        return;
    }
    if (alone || threads_.empty() || items == 1) {
        for (std::size_t i = 0; i < items; ++i) {
            fn(i, 0);
        }
        return;
    }
    // The workers read the job once they see the new generation.
    job_ = &fn;
    items_ = items;
    next_.store(0);
    busy_.store(static_cast<int>(threads_.size()));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    take_items(0);
    if (!spin_until([this] { return busy_.load() == 0; })) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return busy_.load() == 0; });
    }
    job_ = nullptr;
}

void WorkerPool::work(int thread) {
    std::size_t seen = 0;
    for (;;) {
        auto ready = [&] { return stopping_.load() || generation_.load() != seen; };
        if (!spin_until(ready)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, ready);
        }
        if (stopping_.load()) {
            return;
        }
        seen = generation_.load();
        take_items(thread);
        if (busy_.fetch_sub(1) == 1) {
            { const std::lock_guard<std::mutex> lock(mutex_); }
            finished_.notify_one();
        }
    }
}

}  // namespace hilbert
