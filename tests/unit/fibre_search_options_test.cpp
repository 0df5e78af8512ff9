// The search options of fibre_solve: stopping, the overflow handler, where the "Hsize 1" lines
// go and where the audit reports; every call leaves the next one as it found it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <list>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "engine/fibre_search.h"
#include "inpout.h"
#include "random_systems.h"
#include "support.h"

namespace {

using Read = support::ReadSystem;

Read read_text(const std::string& text) {
    return support::read_system(text);
}

// Streams the whole file into one string, so a benchmark goes through the same parser as the
// inline systems. If the file cannot be opened, the string stays empty and that is what gets
// parsed.
Read read_benchmark(const std::string& name) {
    std::ifstream in(std::string(BRENVIK_BENCHMARKS_DIR) + "/" + name + "/system.eq");
    std::ostringstream text;
    text << in.rdbuf();
    return read_text(text.str());
}

// The reference run's "Hsize 1" lines and solutions.
struct Expected {
    std::string lines;
    std::vector<std::vector<long long>> solutions;
};

// Takes the system by value, and callers pass a freshly parsed one, so the reference run never
// works on the object the search under test was given.
Expected reference(Read r) {
    Expected e;
    std::list<_4ti2_::Vector> out;
    // One capture spans both calls, so whatever the finder prints lands in `lines` ahead of what
    // the search prints.
    e.lines = support::capture([&] {
                  _4ti2_::Vector x;
                  // One bound per unknown, all starting at -1: for "2 3 5 = 30." that is (-1, -1,
                  // -1).
                  _4ti2_::Vector bounds(r.A.get_size(), -1);
                  // A zero return means there is no particular solution; the search is then
                  // skipped and `solutions` stays empty.
                  if (solXIdeal(r.A, r.b, r.flag, x) != 0) {
                      brenvik(r.A, r.b, x, bounds, out);
                  }
              }).out;
    e.solutions = support::entries(out);
    return e;
}

// A system whose search writes "Hsize 1" lines and branches at the root.
const char kBranching[] = "2 3 5 = 30.";

// One vector put in `out` before a call, to see that a stopped call leaves it.
std::list<_4ti2_::Vector> sentinel() {
    // Two entries, while the systems used with it have three and five unknowns, so it cannot be
    // mistaken for one of their solutions.
    return {support::vec({7, 7})};
}

class StopBeforehand : public testing::TestWithParam<int> {};

TEST_P(StopBeforehand, ReturnsStoppedThenTheNextCallSolves) {
    support::silence_4ti2();
    Read r = read_text(kBranching);
    // Raised before the call, so the search has to notice it before writing a line or touching
    // `out`.
    const std::atomic<bool> stop{true};
    SearchOptions options;
    options.workers = GetParam();
    options.start_delay = 0;
    options.stop = &stop;
    std::list<_4ti2_::Vector> out = sentinel();
    std::ostringstream lines;
    // Both calls write to this stream and it is not cleared in between; the final comparison
    // therefore relies on the stopped call having written nothing.
    options.hsize_output = &lines;
    EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options), SearchStatus::Stopped);
    EXPECT_EQ(support::entries(out), support::entries(sentinel()));
    EXPECT_EQ(lines.str(), "");

    // The flag is still true, so the same options can only solve once the pointer is dropped. The
    // sentinel is cleared too, since `out` is compared whole with the reference solutions.
    options.stop = nullptr;
    out.clear();
    EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options), SearchStatus::Solved);
    const Expected expected = reference(read_text(kBranching));
    EXPECT_EQ(lines.str(), expected.lines);
    EXPECT_EQ(support::entries(out), expected.solutions);
}

INSTANTIATE_TEST_SUITE_P(Workers, StopBeforehand, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             // The worker count becomes the test's suffix, giving Workers1 and
                             // Workers8.
                             return "Workers" + std::to_string(info.param);
                         });

// A stream buffer that sets a stop flag on the first character written to it.
class StoppingBuffer : public std::stringbuf {
   public:
    // Keeps a reference, so the flag must outlive the buffer; the test declares the flag first for
    // that reason.
    explicit StoppingBuffer(std::atomic<bool>& stop) : stop_(stop) {}

   protected:
    // Strings sent to an ostream arrive here in bulk, while single characters reach `overflow`
    // when the put area has no room, so both are overridden. Each still forwards to the base
    // class, which keeps the text readable through `str()`.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        stop_ = true;
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        stop_ = true;
        return std::stringbuf::overflow(c);
    }

   private:
    std::atomic<bool>& stop_;
};

// The search raises its own stop flag by writing its first line, so the stop comes at a fixed
// point without a second thread or any timing.
TEST(StopDuringSearch, EndsAtTheNextNode) {
    support::silence_4ti2();
    Read r = read_text(kBranching);
    std::atomic<bool> stop{false};
    StoppingBuffer buffer(stop);
    std::ostream lines(&buffer);
    SearchOptions options;
    options.hsize_output = &lines;
    options.stop = &stop;
    std::list<_4ti2_::Vector> out = sentinel();
    EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options), SearchStatus::Stopped);
    // The line must be complete, newline included, although the flag went up while it was being
    // written; a second line would mean the search had gone on to another node.
    EXPECT_EQ(buffer.str(), "Hsize 1\n");
    EXPECT_EQ(support::entries(out), support::entries(sentinel()));
}

// A search of seconds on several workers, stopped from another thread: the call returns with
// its workers joined, and the next call on the same thread runs as usual.
TEST(StopDuringSearch, StopsEveryWorker) {
    support::silence_4ti2();
    Read r = read_benchmark("h07_nmz_birkhoff6");
    std::atomic<bool> stop{false};
    SearchOptions options;
    options.workers = 4;
    options.start_delay = 0;
    options.hsize_output = nullptr;
    options.stop = &stop;
    std::thread stopper([&stop] {
        // Gives the search time to get under way. The benchmark has to run longer than this, or
        // the call would return Solved and the status check would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    std::list<_4ti2_::Vector> out;
    const SearchStatus status = fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options);
    // Joined before any check: the thread holds a reference to `stop`, and destroying a joinable
    // std::thread terminates the process.
    stopper.join();
    EXPECT_EQ(status, SearchStatus::Stopped);
    EXPECT_TRUE(out.empty());

    Read small = read_text(kBranching);
    // `stop` is still true and would end this call as well. `out` is reused without clearing
    // because the stopped call is expected to leave it empty.
    options.stop = nullptr;
    std::ostringstream lines;
    options.hsize_output = &lines;
    EXPECT_EQ(fibre_solve(small.A, small.b, small.flag, nullptr, nullptr, out, options),
              SearchStatus::Solved);
    EXPECT_EQ(support::entries(out), reference(read_text(kBranching)).solutions);
}

// On a search of seconds that branches at the root, other workers take tasks of the nodes near
// the root; the search is stopped once one has.
TEST(FibreWorkers, TasksRunOnOtherWorkers) {
    support::silence_4ti2();
    Read r = read_benchmark("h07_nmz_birkhoff6");
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> shared{0};
    SearchOptions options;
    options.workers = 4;
    options.start_delay = 0;
    options.hsize_output = nullptr;
    options.stop = &stop;
    options.shared_tasks = &shared;
    std::thread watcher([&] {
        // `done` covers a search that finishes without sharing a task; without it this loop would
        // never end and the join below would hang.
        while (!done && shared == 0) {
            std::this_thread::yield();
        }
        stop = true;
    });
    std::list<_4ti2_::Vector> out;
    const SearchStatus status = fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options);
    done = true;
    watcher.join();
    EXPECT_GT(shared.load(), 0U);
    // Either status is right: the search may finish between the counter rising and the flag being
    // seen.
    EXPECT_TRUE(status == SearchStatus::Stopped || status == SearchStatus::Solved);
}

// Workers held back take no task until released, and the output is the reference's either way.
TEST(FibreWorkers, HeldOnesStartOnlyOnceReleased) {
    support::silence_4ti2();
    for (const bool release : {false, true}) {
        Read r = read_benchmark("h04_4ti2_magic44");
        std::atomic<bool> hold{true};
        std::atomic<std::uint64_t> shared{0};
        std::atomic<int> nodes{0};
        SearchOptions options;
        options.workers = 4;
        options.start_delay = 0;
        options.hsize_output = nullptr;
        options.shared_tasks = &shared;
        options.hold_workers = &hold;
        options.on_node = [&](const _4ti2_::Vector&) {
            if (++nodes == 50 && release) {
                hold = false;
            }
        };
        std::list<_4ti2_::Vector> out;
        EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options),
                  SearchStatus::Solved);
        if (!release) {
            EXPECT_EQ(shared.load(), 0U);
        }
        EXPECT_EQ(support::entries(out), reference(read_benchmark("h04_4ti2_magic44")).solutions);
    }
}

// Every node starts from a solution of the whole system once its fixed unknowns are put back,
// and the nodes are the same on one worker as on several (whose tasks rebuild them).
TEST(FibreNodes, StartFromSolutionsOfTheWholeSystem) {
    support::silence_4ti2();
    for (const char* name : {"h04_4ti2_magic44", "i05_nmz_inhom_eq"}) {
        std::vector<std::vector<std::vector<long long>>> seen;
        for (const int workers : {1, 4}) {
            Read r = read_benchmark(name);
            std::mutex mutex;
            std::list<_4ti2_::Vector> met;
            SearchOptions options;
            options.workers = workers;
            options.start_delay = 0;
            options.hsize_output = nullptr;
            options.on_node = [&](const _4ti2_::Vector& x) {
                const std::lock_guard<std::mutex> lock(mutex);
                met.push_back(x);
            };
            std::list<_4ti2_::Vector> out;
            EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options),
                      SearchStatus::Solved);
            for (const _4ti2_::Vector& x : met) {
                ASSERT_EQ(x.get_size(), r.A.get_size());
                for (_4ti2_::Index i = 0; i < r.A.get_number(); ++i) {
                    long long sum = 0;
                    for (_4ti2_::Index j = 0; j < x.get_size(); ++j) {
                        EXPECT_GE(x[j], 0) << name;
                        sum += static_cast<long long>(r.A[i][j]) * static_cast<long long>(x[j]);
                    }
                    EXPECT_EQ(sum, r.flag != 0 ? r.b[i] : 0) << name;
                }
            }
            std::vector<std::vector<long long>> sorted = support::entries(met);
            std::sort(sorted.begin(), sorted.end());
            seen.push_back(sorted);
        }
        EXPECT_FALSE(seen[0].empty()) << name;
        EXPECT_EQ(seen[0], seen[1]) << name;
    }
}

class HsizeOutput : public testing::TestWithParam<int> {};

TEST_P(HsizeOutput, TakesTheLinesAndStandardOutputNone) {
    support::silence_4ti2();
    Read r = read_text(kBranching);
    SearchOptions options;
    options.workers = GetParam();
    options.start_delay = 0;
    std::ostringstream lines;
    options.hsize_output = &lines;
    std::list<_4ti2_::Vector> out;
    // Only the tested call is inside this capture; the reference run prints into its own, so its
    // lines cannot show up in `printed`.
    const support::Captured printed = support::capture([&] {
        EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options),
                  SearchStatus::Solved);
    });
    const Expected expected = reference(read_text(kBranching));
    EXPECT_EQ(printed.out, "");
    // Keeps the next comparison meaningful, since two empty strings would also be equal.
    EXPECT_NE(expected.lines, "");
    EXPECT_EQ(lines.str(), expected.lines);
    EXPECT_EQ(support::entries(out), expected.solutions);
}

INSTANTIATE_TEST_SUITE_P(Workers, HsizeOutput, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Workers" + std::to_string(info.param);
                         });

// Normal forms of this system leave 64 bits.
const char kWideNormalForms[] = "45841 6455063 -97132 -14295177 0 = 0, 0 0 2 -9530780 138746 = 0.";

TEST(Overflow, WithoutHandlerNeedsExactArithmetic) {
    support::silence_4ti2();
    Read r = read_text(kWideNormalForms);
    SearchOptions options;
    options.hsize_output = nullptr;
    std::list<_4ti2_::Vector> out = sentinel();
    // With `on_overflow` unset, the failure comes back as a status, and `out` is left as it was,
    // just as after a stop.
    EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options),
              SearchStatus::NeedsExact);
    EXPECT_EQ(support::entries(out), support::entries(sentinel()));
}

TEST(Overflow, CallsTheHandler) {
    support::silence_4ti2();
    Read r = read_text(kWideNormalForms);
    std::atomic<bool> stop{false};
    int calls = 0;
    SearchOptions options;
    options.hsize_output = nullptr;
    options.stop = &stop;
    // The handler here ends the run; the driver's replaces the process. The lattice's own
    // certificate leaves 64 bits first, where the search cannot go on.
    options.on_overflow = [&] {
        ++calls;
        stop = true;
    };
    std::list<_4ti2_::Vector> out;
    EXPECT_EQ(fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out, options),
              SearchStatus::NeedsExact);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(out.empty());
}

// A Hilbert basis that is not the system's: the root's answer differs from the finder's.
SearchStatus solve_with_wrong_structure(const SearchOptions& options) {
    Read r = read_text("1 -1 = 0.");
    // The solutions of x - y = 0 are the multiples of (1, 1), which is its Hilbert basis. (2, 2)
    // also solves the system but cannot generate (1, 1), so answers derived from it go wrong.
    const _4ti2_::VectorArray wrong = support::mat({{2, 2}});
    std::list<_4ti2_::Vector> out;
    return fibre_solve(r.A, r.b, r.flag, &wrong, nullptr, out, options);
}

TEST(Audit, ReportsDifferencesToTheHandler) {
    support::silence_4ti2();
    std::mutex mutex;
    std::vector<std::string> differences;
    SearchOptions options;
    options.audit = true;
    options.hsize_output = nullptr;
    options.on_difference = [&](const char* what) {
        // Differences may be reported from a worker thread, so the vector is guarded.
        const std::lock_guard<std::mutex> lock(mutex);
        differences.emplace_back(what);
    };
    // With a handler set, a difference is only reported: the search carries on and still returns
    // Solved.
    EXPECT_EQ(solve_with_wrong_structure(options), SearchStatus::Solved);
    // An ASSERT rather than an EXPECT, because `front()` on an empty vector is undefined.
    ASSERT_FALSE(differences.empty());
    EXPECT_EQ(differences.front(), "solucion particular distinta");
}

TEST(AuditDeathTest, WithoutHandlerAborts) {
    support::silence_4ti2();
    SearchOptions options;
    options.audit = true;
    options.hsize_output = nullptr;
    // The call runs in a child process, whose standard error is matched against this text; the
    // "auditoria: " prefix belongs to the printed message and is not in the string a handler
    // receives.
    EXPECT_DEATH(solve_with_wrong_structure(options), "auditoria: solucion particular distinta");
}

}  // namespace
