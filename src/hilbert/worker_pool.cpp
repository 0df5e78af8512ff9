#include "hilbert/worker_pool.h"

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
        stopping_ = true;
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

void WorkerPool::run(std::size_t items, const std::function<void(std::size_t, int)>& fn) {
    if (items == 0) {
        return;
    }
    if (threads_.empty() || items == 1) {
        for (std::size_t i = 0; i < items; ++i) {
            fn(i, 0);
        }
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = &fn;
        items_ = items;
        next_.store(0);
        busy_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    take_items(0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void WorkerPool::work(int thread) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        take_items(thread);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

}  // namespace hilbert
