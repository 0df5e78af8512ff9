/*
 * Runs groups of search tasks on the calling thread together with a pool that starts after a
 * delay. An owner offers its group in run_group and takes tasks from it itself, while pool workers
 * and waiting owners claim others through take. One mutex guards the offers, the groups' counters
 * and the stop flag, and one condition variable announces every change to them. Tasks run with the
 * mutex released, and each result goes into the slot of its task's index, so the order of
 * completion does not matter.
 */
#include "parallel/task_scheduler.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <system_error>
#include <utility>

namespace {

// A thread that waits for its group helps with other tasks only up to this depth of nesting,
// which bounds its stack.
constexpr int kMaxHelpNesting = 8;

// How often held workers look whether they may start.
constexpr std::chrono::milliseconds kHoldPoll{10};

// Counts the run_taken calls made while waiting that are now on this thread's stack, across nested
// groups.
thread_local int help_nesting = 0;
// The worker number of the current thread in the scheduler that runs it.
thread_local const void* current_scheduler = nullptr;
thread_local int current_worker = 0;

}  // namespace

TaskScheduler::TaskScheduler(int workers, double start_after, Runner runner, ThreadHooks hooks,
                             const std::atomic<bool>* hold)
    : workers_(std::max(workers, 1)),
      runner_(std::move(runner)),
      hooks_(std::move(hooks)),
      hold_(hold) {
    if (workers_ > 1) {
        try {
            // The launcher later becomes worker 1, and number 0 stands for a thread outside the
            // pool. With 4 workers it therefore starts only workers 2 and 3.
            launcher_ = std::thread([this, start_after] { launch(start_after); });
        } catch (const std::system_error&) {
            // The owners run every task themselves.
        }
    }
}

TaskScheduler::~TaskScheduler() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (launcher_.joinable()) {
        // The launcher is joined first because it may still be adding to threads_.
        launcher_.join();
    }
    for (std::thread& t : threads_) {
        t.join();
    }
}

void TaskScheduler::launch(double start_after) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(start_after));
        if (changed_.wait_until(lock, until, [this] { return stopping_; })) {
            return;
        }
        while (hold_ != nullptr && hold_->load()) {
            if (changed_.wait_for(lock, kHoldPoll, [this] { return stopping_; })) {
                return;
            }
        }
        // Only this thread touches threads_ until the destructor joins it.
        for (int w = 2; w < workers_; ++w) {
            try {
                threads_.emplace_back([this, w] { work(w); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    work(1);
}

void TaskScheduler::work(int worker) {
    current_scheduler = this;
    current_worker = worker;
    if (hooks_.start) {
        hooks_.start();
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The flag is read only between tasks, so a task already running is finished before the
        // worker leaves.
        while (!stopping_) {
            Group* group = nullptr;
            std::size_t index = 0;
            if (take(group, index)) {
                lock.unlock();
                run_taken(*group, index, worker);
                lock.lock();
            } else {
                changed_.wait(lock);
            }
        }
    }
    if (hooks_.end) {
        hooks_.end();
    }
}

// The caller must hold mutex_. Smaller depths are served first, and within a depth the group
// offered earliest. A group leaves its list when its last index is taken, so an offered group has
// an untaken task.
bool TaskScheduler::take(Group*& group, std::size_t& index) {
    for (std::list<Group*>& level : offered_) {
        if (!level.empty()) {
            group = level.front();
            index = group->next++;
            if (group->next == group->tasks->size()) {
                level.pop_front();
            }
            return true;
        }
    }
    return false;
}

void TaskScheduler::run_taken(Group& group, std::size_t index, int worker) {
    TaskResult result;
    std::exception_ptr error;
    try {
        result = runner_((*group.tasks)[index], worker);
    } catch (...) {
        error = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (error && !group.error) {
            group.error = error;
        }
        group.results[index] = std::move(result);
        // A failed task counts as done too, otherwise its owner would wait forever. Once the lock
        // is released the owner may return and destroy the group, so nothing after this block may
        // touch it.
        ++group.done;
    }
    // Idle workers and owners of different groups share this condition, so waking just one could
    // miss the owner concerned.
    changed_.notify_all();
}

std::vector<TaskResult> TaskScheduler::run_group(
    const std::vector<SearchTask>& tasks, std::size_t depth,
    const std::function<TaskResult(std::size_t)>& own) {
    if (workers_ == 1 || tasks.size() < 2) {
        std::vector<TaskResult> results;
        results.reserve(tasks.size());
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            results.push_back(own(t));
        }
        return results;
    }
    // The group lives on this stack frame and workers hold pointers to it, so the function must
    // not leave before done reaches the number of tasks, even after an exception.
    Group group;
    group.tasks = &tasks;
    group.results.resize(tasks.size());
    group.depth = depth;
    std::unique_lock<std::mutex> lock(mutex_);
    if (offered_.size() <= depth) {
        offered_.resize(depth + 1);
    }
    offered_[depth].push_back(&group);
    changed_.notify_all();
    std::exception_ptr error;
    while (group.next < tasks.size() && !error && !group.error) {
        const std::size_t index = group.next++;
        if (group.next == tasks.size()) {
            offered_[depth].remove(&group);
        }
        lock.unlock();
        TaskResult result;
        try {
            result = own(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        group.results[index] = std::move(result);
        ++group.done;
    }
    if (group.next < tasks.size()) {
        // A task threw: the untaken ones are dropped.
        offered_[depth].remove(&group);
        // Dropped tasks count as done, so the wait below covers only those already taken: with 10
        // tasks and next at 4, done grows by 6.
        group.done += tasks.size() - group.next;
        group.next = tasks.size();
    }
    const int worker = current_scheduler == this ? current_worker : 0;
    while (group.done < tasks.size()) {
        Group* other = nullptr;
        std::size_t index = 0;
        // Helping keeps a waiting thread busy, but the task taken may open a group and wait in
        // turn, deepening the stack. At the limit the thread sleeps instead.
        if (help_nesting < kMaxHelpNesting && take(other, index)) {
            lock.unlock();
            ++help_nesting;
            run_taken(*other, index, worker);
            --help_nesting;
            lock.lock();
        } else {
            changed_.wait(lock);
        }
    }
    if (!error) {
        // An exception from the owner's own task takes precedence over one recorded by a worker.
        error = group.error;
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(group.results);
}

int available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread may run on, which can be fewer than the machine has.
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return std::max(CPU_COUNT(&set), 1);
}
