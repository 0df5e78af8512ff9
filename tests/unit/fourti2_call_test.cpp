// The library as a guest in another program's process: its calls write nothing on standard
// output, leave the standard streams to the program's other threads, and report 4ti2's
// wrapped arithmetic by a status or an exception, the process going on.

#include "fourti2/fourti2_call.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "engine/fibre_search.h"
#include "inpout.h"

namespace {

struct System {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
};

System parse(const std::string& text) {
    std::istringstream in(text);
    System s;
    EXPECT_EQ(read_long_equations(in, s.A, s.b, s.flag), 1) << text;
    return s;
}

// What is written on file descriptor 1 while `f` runs, through any stream or none.
template <class F>
std::string written_on_descriptor_1(F&& f) {
    std::cout.flush();
    std::fflush(stdout);
    char path[] = "/tmp/brenvik_descriptor_1_XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    unlink(path);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    f();
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    lseek(file, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t got = 0; (got = read(file, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(file);
    return text;
}

// Systems whose computations make 4ti2 report its progress and call GLPK.
const char* const kSystems[] = {
    "2 3 -1 = 7, 1 0 4 = 8.",       "1 2 -3 = 0.",
    "1 1 -1 -1 = 0, 2 -1 3 0 = 4.", "3 -2 5 -7 1 = 11, -1 4 0 2 -3 = 5, 2 2 -1 0 1 = 6.",
    "1 -1 0 0 = 0, 0 0 1 -1 = 0.",
};

class Silent : public testing::TestWithParam<const char*> {};

TEST_P(Silent, ACallWritesNothingOnStandardOutput) {
    // The capture sees what is written.
    EXPECT_EQ(written_on_descriptor_1([] { std::cout << "seen\n"; }), "seen\n");
    std::ostream* const progress = _4ti2_::out;
    EXPECT_EQ(written_on_descriptor_1([] {
                  System s = parse(GetParam());
                  _4ti2_::Vector x;
                  solXIdeal(s.A, s.b, s.flag, x);
              }),
              "");
    EXPECT_EQ(written_on_descriptor_1([] {
                  System s = parse(GetParam());
                  std::list<_4ti2_::Vector> out;
                  SearchOptions options;
                  options.workers = 4;
                  options.start_delay = 0;
                  options.hsize_output = nullptr;
                  fibre_solve(s.A, s.b, s.flag, nullptr, nullptr, out, options);
              }),
              "");
    // 4ti2's own stream is given back as it was.
    EXPECT_EQ(_4ti2_::out, progress);
}

INSTANTIATE_TEST_SUITE_P(Systems, Silent, testing::ValuesIn(kSystems));

// A thread of the program prints while another computes: every line arrives, in order.
TEST(Guest, EveryLineOfAnotherThreadArrives) {
    constexpr int kLines = 20000;
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        expected += "line " + std::to_string(i) + "\n";
    }
    int calls = 0;
    const std::string written = written_on_descriptor_1([&calls] {
        std::atomic<bool> printing{true};
        std::atomic<bool> computing{false};
        std::thread printer([&] {
            while (!computing.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kLines; ++i) {
                std::cout << "line " << i << '\n';
            }
            printing.store(false);
        });
        do {
            for (const char* text : kSystems) {
                System s = parse(text);
                _4ti2_::Vector x;
                computing.store(true);
                solXIdeal(s.A, s.b, s.flag, x);
                std::list<_4ti2_::Vector> out;
                SearchOptions options;
                options.workers = 3;
                options.start_delay = 0;
                options.hsize_output = nullptr;
                fibre_solve(s.A, s.b, s.flag, nullptr, nullptr, out, options);
                ++calls;
            }
        } while (printing.load());
        printer.join();
    });
    EXPECT_GT(calls, 0);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// Systems with coefficients near 2^31 on which 4ti2's 64-bit arithmetic wraps; the library
// used to end the calling process on each.
const char* const kWrapping[] = {
    "-314485970 0 0 51793217 0 = 0, 321315 2080 2 0 -488 = 0, "
    "-996541784 666220469 -2329217 0 3090 = 0, 57 12 -43411232 2877 344824 = 0.",
    "41 3768406 -33707773 497883591 = 0, -636 9435742 0 0 = 0, -597600 0 -2657932 -8833 = 0.",
    "-947802 0 0 2147483272 668002 0 = 0, 4 341966 2147483647 0 -2147483647 0 = 0, "
    "0 2147483647 -963136 351144 1 -883481 = 0.",
    "6 9 -1901819822 257161 = 0, 0 112 -13561 33 = 0.",
    "4 -459 0 = -918, 11428795 0 -1 = 0.",
    "-2 2 0 -106197 0 450248 = 0, 0 -2 -446172059 879046 0 1014971645 = 0.",
};

class Wrapping : public testing::TestWithParam<const char*> {};

TEST_P(Wrapping, TheSearchAsksForTheExactRedo) {
    for (const int workers : {1, 4}) {
        System s = parse(GetParam());
        std::list<_4ti2_::Vector> out;
        out.push_back(_4ti2_::Vector(1, 7));
        SearchOptions options;
        options.workers = workers;
        options.start_delay = 0;
        EXPECT_EQ(fibre_solve(s.A, s.b, s.flag, nullptr, nullptr, out, options),
                  SearchStatus::NeedsExact)
            << workers;
        EXPECT_EQ(out.size(), 1U);
        int redos = 0;
        options.on_overflow = [&redos] { ++redos; };
        EXPECT_EQ(fibre_solve(s.A, s.b, s.flag, nullptr, nullptr, out, options),
                  SearchStatus::NeedsExact)
            << workers;
        EXPECT_GE(redos, 1) << workers;
        EXPECT_EQ(out.size(), 1U);
    }
}

TEST_P(Wrapping, TheFinderThrows) {
    System s = parse(GetParam());
    _4ti2_::Vector x;
    EXPECT_THROW(solXIdeal(s.A, s.b, s.flag, x), ArithmeticOverflow);
    EXPECT_FALSE(inside_fourti2());
}

INSTANTIATE_TEST_SUITE_P(Systems, Wrapping, testing::ValuesIn(kWrapping));

}  // namespace
