// Seeded random systems: the completion-based solvers and the two search variants must find
// exactly the minimal solutions that brenvik finds. Each system runs in a child process: a
// fault there (a SIGFPE inside 4ti2, say) fails the test instead of ending the test program,
// and a child that runs past its processor-time limit is stopped and fails it as stalled.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <glpk.h>
#include <iostream>
#include <list>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "groebner/Globals.h"
#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "datman.h"
#include "nsolspi_4ti2.h"
#include "random_systems.h"
#include "support.h"

namespace {

using _4ti2_::Vector;
using _4ti2_::VectorArray;

class NullBuffer : public std::streambuf {
   protected:
    int overflow(int c) override {
        return traits_type::not_eof(c);
    }
};

using support::homogeneous;
using support::System;

// The system on one line, for messages.
std::string text(const System& s) {
    return support::equation_text(s, ", ", ".");
}

std::string text(const std::list<Vector>& l) {
    std::ostringstream t;
    for (const auto& v : support::entries(l)) {
        t << '(';
        for (size_t j = 0; j < v.size(); ++j) {
            t << (j > 0 ? "," : "") << v[j];
        }
        t << ')';
    }
    return t.str();
}

struct Profile {
    const char* name;
    int min_rows, max_rows, min_cols, max_cols, min_coef, max_coef;
    unsigned seed;
    int chunks, per_chunk;
    // Systems whose reference list is longer are skipped: they cost the completion solvers
    // far more time than a test run affords.
    size_t max_solutions;
};

// System k of a profile: the kind cycles through homogeneous, solvable by construction (b = A x
// for x with entries 0 ... 3) and a random right-hand side (mostly without solution).
System draw(const Profile& p, int k) {
    std::mt19937 g(p.seed + 7919U * static_cast<unsigned>(k));
    std::uniform_int_distribution<int> rows(p.min_rows, p.max_rows);
    std::uniform_int_distribution<int> cols(p.min_cols, p.max_cols);
    std::uniform_int_distribution<int> coef(p.min_coef, p.max_coef);
    const int m = rows(g);
    const int n = cols(g);
    System s;
    s.a.assign(m, std::vector<long long>(n, 0));
    for (auto& row : s.a) {
        for (auto& a : row) {
            a = coef(g);
        }
    }
    s.b.assign(m, 0);
    if (k % 3 == 1) {
        std::uniform_int_distribution<int> entry(0, 3);
        for (int j = 0; j < n; ++j) {
            const int x = entry(g);
            for (int i = 0; i < m; ++i) {
                s.b[i] += s.a[i][j] * x;
            }
        }
    } else if (k % 3 == 2) {
        std::uniform_int_distribution<int> rhs(-6, 12);
        for (auto& x : s.b) {
            x = rhs(g);
        }
    }
    return s;
}

// What the child reports: "skip" for a system beyond the profile's size limit, otherwise "ok"
// or the disagreements found, then " hom", " none" (no solution) or " some".
std::string cross_check(const System& s, size_t max_solutions) {
    static NullBuffer null_buffer;
    static std::ostream null_stream(&null_buffer);
    _4ti2_::out = &null_stream;
    glp_term_out(GLP_OFF);
    std::cout.rdbuf(&null_buffer);

    const int m = static_cast<int>(s.a.size());
    const int n = static_cast<int>(s.a[0].size());
    VectorArray A(m, n, 0);
    Vector b(m, 0);
    for (int i = 0; i < m; ++i) {
        b[i] = s.b[i];
        for (int j = 0; j < n; ++j) {
            A[i][j] = s.a[i][j];
        }
    }
    const int flag = homogeneous(s) ? 0 : 1;
    std::list<Vector> plain;
    std::list<Vector> no;
    std::list<Vector> ord;
    Vector plain_bounds(n, -1);
    Vector no_bounds(n, -1);
    Vector ord_bounds(n, -1);
    Vector x0;
    if (solXIdeal(A, b, flag, x0) != 0) {
        Vector x1(x0);
        Vector x2(x0);
        brenvik(A, b, x0, plain_bounds, plain);
        if (plain.size() > max_solutions) {
            return "skip";
        }
        brenvikno(A, b, x1, no_bounds, no);
        brenvikord(A, b, x2, ord_bounds, ord);
    }
    std::list<Vector> completion;
    Vector v(n, -1);
    if (flag != 0) {
        VectorArray M(m, n + 1, 0);
        insert_1st_column(b, A, M);
        brenvikcompl(M, v, completion);
    } else {
        hom_brenvikcompl(A, v, completion);
    }

    std::string report;
    if (support::entries(no) != support::entries(plain)) {
        report += " brenvikno " + text(no);
    }
    if (support::entries(ord) != support::entries(plain)) {
        report += " brenvikord " + text(ord);
    }
    if (support::entries(ord_bounds) != support::entries(plain_bounds)) {
        report += " brenvikord bounds differ";
    }
    auto sorted = [](const std::list<Vector>& l) {
        auto e = support::entries(l);
        std::sort(e.begin(), e.end());
        return e;
    };
    if (sorted(completion) != sorted(plain)) {
        report += " completion " + text(completion);
    }
    if (report.empty()) {
        report = "ok";
    } else {
        report += " brenvik " + text(plain);
    }
    return report + (flag == 0 ? " hom" : (plain.empty() ? " none" : " some"));
}

// Processor seconds a child may take; a build under AddressSanitizer runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kCpuSeconds = 180;
#else
constexpr rlim_t kCpuSeconds = 20;
#endif

// Runs cross_check in a child process; returns its report, "fpe" when 4ti2 raised SIGFPE, or
// "stalled" when the child ran out of processor time.
std::string isolated(const System& s, size_t max_solutions) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Far above what a system of the profiles takes when 4ti2's linear programs terminate.
        const rlimit cpu{kCpuSeconds, kCpuSeconds + 10};
        setrlimit(RLIMIT_CPU, &cpu);
        const std::string report = cross_check(s, max_solutions);
        const ssize_t written = write(fds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE) {
        return "fpe";
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        return "stalled";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child ended abnormally (status " + std::to_string(status) + ")";
    }
    return report;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Chunk {
    std::string name;
    Profile profile;
    int index;
};

void PrintTo(const Chunk& c, std::ostream* os) {
    *os << c.name;
}

class CrossCheck : public testing::TestWithParam<Chunk> {};

TEST_P(CrossCheck, SolversAgreeWithBrenvik) {
    const Chunk& c = GetParam();
    int fpe = 0;
    int stalled = 0;
    int skipped = 0;
    int hom = 0;
    int none = 0;
    int some = 0;
    for (int k = c.index * c.profile.per_chunk; k < (c.index + 1) * c.profile.per_chunk; ++k) {
        const System s = draw(c.profile, k);
        const std::string report = isolated(s, c.profile.max_solutions);
        if (report == "fpe") {
            ++fpe;
            ADD_FAILURE() << "system " << k << ": " << text(s) << " ends by SIGFPE";
            continue;
        }
        if (report == "stalled") {
            ++stalled;
            ADD_FAILURE() << "system " << k << ": " << text(s) << " stalls past its time limit";
            continue;
        }
        if (report == "skip") {
            ++skipped;
            continue;
        }
        hom += ends_with(report, " hom") ? 1 : 0;
        none += ends_with(report, " none") ? 1 : 0;
        some += ends_with(report, " some") ? 1 : 0;
        EXPECT_EQ(report.substr(0, 3), "ok ") << "system " << k << ": " << text(s) << report;
    }
    RecordProperty("homogeneous", hom);
    RecordProperty("without_solution", none);
    RecordProperty("with_solutions", some);
    RecordProperty("skipped_large", skipped);
    RecordProperty("failed_sigfpe", fpe);
    RecordProperty("stalled", stalled);
    std::cout << c.name << ": " << hom << " homogeneous, " << none << " without solution, " << some
              << " with solutions; skipped " << skipped << " large; " << fpe << " SIGFPE (failed), "
              << stalled << " stalled (failed)\n";
}

std::vector<Chunk> chunks() {
    const Profile small{"Small", 1, 2, 2, 5, -3, 4, 20240601U, 10, 30, 1000};
    const Profile wide{"Wide", 2, 2, 5, 6, -6, 6, 20240602U, 10, 20, 16};
    std::vector<Chunk> all;
    for (const Profile& p : {small, wide}) {
        for (int i = 0; i < p.chunks; ++i) {
            all.push_back({std::string(p.name) + "Chunk" + std::to_string(i), p, i});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Profiles, CrossCheck, testing::ValuesIn(chunks()),
                         [](const testing::TestParamInfo<Chunk>& info) { return info.param.name; });

}  // namespace
