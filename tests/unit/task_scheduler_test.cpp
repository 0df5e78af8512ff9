// The scheduler: results in each group's order whoever ran the tasks, nested groups, idle
// workers taking tasks, a fault in a worker thread ending the process as in the owner's, and an
// exception passed on to the owner.

#include "parallel/task_scheduler.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using support::vec;

// Tasks whose start vector holds their number.
std::vector<SearchTask> numbered(int count) {
    std::vector<SearchTask> tasks;
    for (int t = 0; t < count; ++t) {
        tasks.emplace_back(SearchTask::Path{}, vec({t}), vec({}));
    }
    return tasks;
}

TaskResult answer(long long value) {
    TaskResult result;
    result.solutions.push_back(vec({value}));
    result.hsize_lines = static_cast<std::uint64_t>(value);
    return result;
}

// A task's answer: its number squared, after a pause that lets the others take tasks.
TaskResult slow_square(const SearchTask& task) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return answer(task.start[0] * task.start[0]);
}

TEST(TaskScheduler, ResultsInOrderAndWorkersTakeTasks) {
    for (const int workers : {1, 2, 8}) {
        std::atomic<int> by_others{0};
        std::mutex seen_mutex;
        std::set<int> seen;
        TaskScheduler scheduler(workers, 0, [&](const SearchTask& task, int worker) {
            if (worker != 0) {
                ++by_others;
            }
            const std::lock_guard<std::mutex> lock(seen_mutex);
            seen.insert(worker);
            return slow_square(task);
        });
        const std::vector<SearchTask> tasks = numbered(200);
        // The owner's first task waits for another worker's (at most 30 s), so that a loaded
        // machine's late threads still find tasks left.
        bool first = true;
        const std::vector<TaskResult> results = scheduler.run_group(tasks, 0, [&](std::size_t t) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (first && workers > 1 && by_others.load() == 0 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            first = false;
            return slow_square(tasks[t]);
        });
        ASSERT_EQ(results.size(), tasks.size());
        for (std::size_t t = 0; t < results.size(); ++t) {
            EXPECT_EQ(support::entries(results[t].solutions),
                      (std::vector<std::vector<long long>>{{static_cast<long long>(t * t)}}));
        }
        if (workers == 1) {
            EXPECT_EQ(by_others, 0);
        } else {
            EXPECT_GT(by_others, 0) << workers;
            for (const int worker : seen) {
                EXPECT_GE(worker, 0);
                EXPECT_LT(worker, workers);
            }
        }
    }
}

// Each task of the top group hands a group of its own; the workers' runner does the same, so
// groups nest on every thread.
TEST(TaskScheduler, NestedGroups) {
    TaskScheduler* self = nullptr;
    const auto inner = [&self](long long outer) {
        const std::vector<SearchTask> tasks = numbered(12);
        const std::vector<TaskResult> results =
            self->run_group(tasks, 1, [&](std::size_t t) { return slow_square(tasks[t]); });
        long long sum = outer * 1000;
        for (const TaskResult& r : results) {
            sum += r.solutions.front()[0];
        }
        return answer(sum);
    };
    TaskScheduler scheduler(8, 0, [&](const SearchTask& task, int /*worker*/) {
        return task.start.get_size() == 1 && task.bounds.get_size() == 1 ? inner(task.start[0])
                                                                         : slow_square(task);
    });
    self = &scheduler;
    std::vector<SearchTask> tasks = numbered(30);
    for (SearchTask& task : tasks) {
        task = SearchTask({}, task.start, vec({0}));
    }
    const std::vector<TaskResult> results =
        scheduler.run_group(tasks, 0, [&](std::size_t t) { return inner(tasks[t].start[0]); });
    ASSERT_EQ(results.size(), tasks.size());
    for (std::size_t t = 0; t < results.size(); ++t) {
        // 0^2 + ... + 11^2 = 506.
        EXPECT_EQ(results[t].solutions.front()[0], static_cast<long long>(t) * 1000 + 506);
    }
}

extern "C" void fault_message(int /*signal*/) {
    static const char message[] = "fault\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    _exit(1);
}

// Faults on task 5 of 40: on the owner (one worker) or, with eight, on another thread; the process
// ends the same way both times, by the signal's handler or by the abort.
void faulting_run(int workers, int signal) {
    struct sigaction fault {};
    fault.sa_handler = fault_message;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    const auto run = [signal](const SearchTask& task) {
        if (task.start[0] == 5) {
            if (signal == SIGABRT) {
                std::abort();
            }
            std::raise(signal);
        }
        return slow_square(task);
    };
    TaskScheduler scheduler(workers, 0,
                            [&](const SearchTask& task, int /*worker*/) { return run(task); });
    const std::vector<SearchTask> tasks = numbered(40);
    scheduler.run_group(tasks, 0, [&](std::size_t t) {
        // With others to run it, the owner is still on task 0 when task 5 faults.
        if (workers > 1 && t == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        return run(tasks[t]);
    });
    std::_Exit(0);
}

TEST(TaskSchedulerDeathTest, WorkerFaultEndsTheProcessAsTheOwnersWould) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int workers : {1, 8}) {
        EXPECT_EXIT(faulting_run(workers, SIGFPE), testing::ExitedWithCode(1), "^fault\n$")
            << workers;
        EXPECT_EXIT(faulting_run(workers, SIGABRT), testing::KilledBySignal(SIGABRT), "")
            << workers;
    }
}

// Throws on the task numbered `thrown` (of 40) at depth 1, inside a group of the outer group's
// task 3: the exception reaches the caller of the outer group, on the caller's thread,
// whichever thread ran the task, and the scheduler ends cleanly.
void throwing_run(int workers, long long thrown) {
    TaskScheduler* self = nullptr;
    const auto leaf = [thrown](const SearchTask& task) {
        if (task.start[0] == thrown) {
            throw std::runtime_error("task " + std::to_string(thrown));
        }
        return slow_square(task);
    };
    const auto inner = [&] {
        const std::vector<SearchTask> tasks = numbered(40);
        self->run_group(tasks, 1, [&](std::size_t t) { return leaf(tasks[t]); });
        return answer(0);
    };
    // The outer group's tasks are told by their one-entry bounds.
    TaskScheduler scheduler(workers, 0, [&](const SearchTask& task, int /*worker*/) {
        if (task.bounds.get_size() == 0) {
            return leaf(task);
        }
        return task.start[0] == 3 ? inner() : slow_square(task);
    });
    self = &scheduler;
    std::vector<SearchTask> tasks = numbered(8);
    for (SearchTask& task : tasks) {
        task = SearchTask({}, task.start, vec({0}));
    }
    scheduler.run_group(tasks, 0, [&](std::size_t t) {
        return tasks[t].start[0] == 3 ? inner() : slow_square(tasks[t]);
    });
}

TEST(TaskScheduler, ATaskThrowsOnTheOwnersThread) {
    for (const int workers : {1, 2, 8}) {
        for (const long long thrown : {0LL, 5LL, 39LL}) {
            try {
                throwing_run(workers, thrown);
                ADD_FAILURE() << workers << " workers, task " << thrown << ": nothing thrown";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "task " + std::to_string(thrown)) << workers;
            }
        }
    }
}

TEST(TaskScheduler, AvailableProcessors) {
    EXPECT_GE(available_processors(), 1);
    EXPECT_LE(available_processors(), static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace
