#ifndef BRENVIK_TASK_SCHEDULER_H
#define BRENVIK_TASK_SCHEDULER_H

// Worker threads that run groups of search tasks, results in the group's order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "parallel/search_tasks.h"

// Runs groups of search tasks on worker threads. The thread that hands over a group (its
// owner) runs the group's tasks in order itself; idle workers take the next untaken task of
// the shallowest group on offer (the largest subtrees are near the root), so one huge subtree
// does not leave the others idle. An owner whose group has tasks still running elsewhere helps
// with other groups' tasks while it waits. Results come back in the group's order, whoever
// ran them, so that what the search makes of them does not depend on timing.
class TaskScheduler {
   public:
    // Runs a task taken by a worker; `worker` (1 ... workers-1, or the owner's 0 for a task it
    // helps with) tells whose per-thread state to use.
    using Runner = std::function<TaskResult(const SearchTask& task, int worker)>;

    // What each worker thread runs first and last: per-thread settings of the libraries the
    // tasks call.
    struct ThreadHooks {
        std::function<void()> start;
        std::function<void()> end;
    };

    // `workers` threads in all, the caller's included. The others start only after
    // `start_after` seconds, so that short runs start none, and, given `hold`, once it is false;
    // where the system cannot start one, the threads started so far share the tasks.
    TaskScheduler(int workers, double start_after, Runner runner, ThreadHooks hooks = {},
                  const std::atomic<bool>* hold = nullptr);
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs the tasks of one node of the search tree at `depth` and returns their results in
    // order. The owner runs a task with own(index) on its live state; a worker with the
    // runner. Called again from inside own or the runner for deeper groups. When a task
    // throws, the group's untaken tasks are dropped, the running ones awaited, and the first
    // exception is thrown here, on the owner's thread.
    std::vector<TaskResult> run_group(const std::vector<SearchTask>& tasks, std::size_t depth,
                                      const std::function<TaskResult(std::size_t)>& own);

   private:
    struct Group {
        const std::vector<SearchTask>* tasks = nullptr;
        std::vector<TaskResult> results;
        std::size_t next = 0;  // the first task not yet taken
        std::size_t done = 0;
        std::size_t depth = 0;
        std::exception_ptr error;  // the first that a worker's task threw
    };

    // Takes the next task of the shallowest group on offer; false when none. Holds mutex_.
    bool take(Group*& group, std::size_t& index);
    // Runs a taken task with the runner and records its result; called without mutex_.
    void run_taken(Group& group, std::size_t index, int worker);
    void work(int worker);
    void launch(double start_after);

    const int workers_;
    Runner runner_;
    ThreadHooks hooks_;
    const std::atomic<bool>* hold_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    // Groups with untaken tasks, by depth.
    std::vector<std::list<Group*>> offered_;
    std::vector<std::thread> threads_;
    std::thread launcher_;
};

// The number of processors this process may run on (its CPU affinity), at least 1.
int available_processors();

#endif
