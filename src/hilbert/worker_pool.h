#ifndef BRENVIK_WORKER_POOL_H
#define BRENVIK_WORKER_POOL_H

// Threads that share the items of one loop at a time, the caller among them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hilbert {

class WorkerPool {
   public:
    // `threads` in all, the caller's included; fewer when the system refuses to start more.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const {
        return static_cast<int>(threads_.size()) + 1;
    }

    // Runs fn(item, thread) for every item in [0, items), each once, on any of the threads
    // (thread 0 is the caller's), and returns when all have run. fn must not throw. `alone`:
    // on the caller's thread only, for a loop too short to be worth waking the others.
    void run(std::size_t items, const std::function<void(std::size_t, int)>& fn,
             bool alone = false);

   private:
    void work(int thread);
    void take_items(int thread);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(std::size_t, int)>* job_ = nullptr;
    std::size_t items_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> generation_{0};
    std::atomic<int> busy_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace hilbert

#endif
