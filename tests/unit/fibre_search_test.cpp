// The fibre search against the reference search on seeded random systems of several profiles:
// in process with the audit on (every derived answer and skipped value checked against the
// particular-solution finder), and end to end, the driver binary against the reference binary,
// standard output, standard error and exit status byte for byte.

#include "engine/fibre_search.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "brenvik.h"
#include "inpout.h"
#include "random_systems.h"
#include "scratch_directory.h"
#include "structure/solution_structure.h"
#include "structure/structure_process.h"
#include "structure_helper.h"
#include "support.h"

namespace {

using support::equation_text;
using support::image;
using support::Profile;
using support::ProfileCase;
using support::random_matrix;
using support::System;
using support::uniform;

// The structure's helper program of this build, chosen before any test runs.
const bool kHelperChosen = support::choose_structure_helper();

// Search options with the audit on, its differences collected for the test to check.
class Audit {
   public:
    explicit Audit(int workers = 1, double start_delay = 0.01) {
        options_.workers = workers;
        options_.start_delay = start_delay;
        options_.audit = true;
        options_.on_difference = [this](const char* what) {
            const std::lock_guard<std::mutex> lock(mutex_);
            differences_.emplace_back(what);
        };
    }
    const SearchOptions& options() const {
        return options_;
    }
    std::vector<std::string> differences() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return differences_;
    }

   private:
    SearchOptions options_;
    std::mutex mutex_;
    std::vector<std::string> differences_;
};

// What a search prints and returns for the system read from text.
struct SearchResult {
    std::string out;
    std::vector<std::vector<long long>> solutions;
    std::vector<long long> bounds;
};

template <class Solution, class Search>
SearchResult run(const std::string& text, Solution particular, Search search) {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    EXPECT_TRUE(support::read_text(text, A, b, flag));
    std::list<_4ti2_::Vector> solutions;
    _4ti2_::Vector bounds(A.get_size(), -1);
    const support::Captured printed = support::capture([&] {
        _4ti2_::Vector x;
        if (particular(A, b, flag, x) != 0) {
            search(A, b, x, bounds, solutions);
        }
    });
    EXPECT_EQ(printed.err, "");
    return SearchResult{printed.out, support::entries(solutions), support::entries(bounds)};
}

class FibreAudit : public testing::TestWithParam<ProfileCase> {};

TEST_P(FibreAudit, AgreesWithReferenceSearch) {
    support::silence_4ti2();
    Audit audit;
    const auto particular = [&audit](_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag,
                                     _4ti2_::Vector& x) {
        return fibre_particular_solution(A, b, flag, x, audit.options());
    };
    const auto search = [&audit](_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0,
                                 _4ti2_::Vector& bounds, std::list<_4ti2_::Vector>& out) {
        return fibre_brenvik(A, b, x0, bounds, out, audit.options());
    };
    const ProfileCase& c = GetParam();
    const auto count = static_cast<unsigned>(support::profile_count(c, "BRENVIK_AUDIT_SYSTEMS"));
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const std::string text = equation_text(support::profile_system(c.profile, seed));
        const SearchResult fibre = run(text, particular, search);
        const SearchResult reference = run(text, solXIdeal, brenvik);
        EXPECT_EQ(fibre.out, reference.out) << "seed " << seed << ": " << text;
        EXPECT_EQ(fibre.solutions, reference.solutions) << "seed " << seed << ": " << text;
        EXPECT_EQ(fibre.bounds, reference.bounds) << "seed " << seed << ": " << text;
    }
    EXPECT_EQ(audit.differences(), std::vector<std::string>{});
}

// The minimal solutions as the reference search finds them (for b = 0 the Hilbert basis), as
// rows; no rows when there is no particular solution.
_4ti2_::VectorArray reference_solutions(_4ti2_::VectorArray& A, _4ti2_::Vector& b, int flag) {
    _4ti2_::VectorArray rows(0, A.get_size(), 0);
    _4ti2_::Vector x;
    std::list<_4ti2_::Vector> solutions;
    support::capture([&] {
        if (solXIdeal(A, b, flag, x) != 0) {
            _4ti2_::Vector bounds(A.get_size(), -1);
            brenvik(A, b, x, bounds, solutions);
        }
    });
    for (const _4ti2_::Vector& v : solutions) {
        rows.insert(v);
    }
    return rows;
}

class StructuredAudit : public testing::TestWithParam<ProfileCase> {};

// With the structure given (here found by the reference search itself), the answers it gives
// the root and the reduced systems are audited, and the run matches the reference run.
TEST_P(StructuredAudit, AgreesWithReferenceSearch) {
    support::silence_4ti2();
    Audit audit;
    const ProfileCase& c = GetParam();
    const auto count = static_cast<unsigned>(support::profile_count(c, "BRENVIK_AUDIT_SYSTEMS"));
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const std::string text = equation_text(support::profile_system(c.profile, seed + 90000));
        _4ti2_::VectorArray A;
        _4ti2_::Vector b;
        int flag = 0;
        ASSERT_TRUE(support::read_text(text, A, b, flag));
        _4ti2_::Vector zero(b.get_size(), 0);
        const _4ti2_::VectorArray hilbert = reference_solutions(A, zero, 0);
        const _4ti2_::VectorArray minimal = reference_solutions(A, b, flag);
        SolutionStructure computed;
        ASSERT_EQ(solution_structure(A, b, flag, 1, 0, computed), 1) << text;
        const SearchResult reference = run(text, solXIdeal, brenvik);
        // The structure as the reference search finds it, and as Normaliz computes it.
        const _4ti2_::VectorArray* sources[][2] = {{&hilbert, &minimal},
                                                   {&computed.hilbert, &computed.minimal}};
        for (const auto& source : sources) {
            std::list<_4ti2_::Vector> out;
            const support::Captured printed = support::capture(
                [&] { fibre_solve(A, b, flag, source[0], source[1], out, audit.options()); });
            EXPECT_EQ(printed.out, reference.out) << "seed " << seed << ": " << text;
            EXPECT_EQ(support::entries(out), reference.solutions)
                << "seed " << seed << ": " << text;
        }
    }
    EXPECT_EQ(audit.differences(), std::vector<std::string>{});
}

// The profiles with their seeds and counts; `large` systems of large coefficients and `broad`
// ones of many unknowns, on which the reference search takes long.
std::vector<ProfileCase> profiles(int large, int broad) {
    return {
        {"Small", Profile::Small, 100000, 80},
        {"Sparse", Profile::Sparse, 200000, 50},
        {"Wide", Profile::Wide, 300000, 30},
        {"Homogeneous", Profile::Homogeneous, 400000, 50},
        {"NegativeRight", Profile::NegativeRight, 500000, 40},
        {"Large", Profile::Large, 600000, large},
        {"ColumnMultiple", Profile::ColumnMultiple, 700000, 50},
        {"Broad", Profile::Broad, 800000, broad},
    };
}

std::string profile_name(const testing::TestParamInfo<ProfileCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Profiles, FibreAudit, testing::ValuesIn(profiles(30, 10)), profile_name);
INSTANTIATE_TEST_SUITE_P(Profiles, StructuredAudit, testing::ValuesIn(profiles(5, 4)),
                         profile_name);

// The driver's search on 1, 2 and 8 workers, started at once, with the audit on: the same
// "Hsize 1" lines and solutions as the reference search, without the structure and with the
// one Normaliz computes (even and odd seeds).
class FibreWorkers : public testing::TestWithParam<ProfileCase> {};

TEST_P(FibreWorkers, PrintTheReferenceOutput) {
    support::silence_4ti2();
    const ProfileCase& c = GetParam();
    const auto count = static_cast<unsigned>(support::profile_count(c, "BRENVIK_AUDIT_SYSTEMS"));
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const std::string text = equation_text(support::profile_system(c.profile, seed + 70000));
        const SearchResult reference = run(text, solXIdeal, brenvik);
        _4ti2_::VectorArray A;
        _4ti2_::Vector b;
        int flag = 0;
        ASSERT_TRUE(support::read_text(text, A, b, flag));
        SolutionStructure structure;
        const bool structured =
            seed % 2 == 0 && solution_structure(A, b, flag, 1, 0, structure) == 1;
        for (const int workers : {1, 2, 8}) {
            Audit audit(workers, 0);
            std::list<_4ti2_::Vector> out;
            const support::Captured printed = support::capture([&] {
                fibre_solve(A, b, flag, structured ? &structure.hilbert : nullptr,
                            structured ? &structure.minimal : nullptr, out, audit.options());
            });
            EXPECT_EQ(printed.out, reference.out)
                << workers << " workers, seed " << seed << ": " << text;
            EXPECT_EQ(support::entries(out), reference.solutions)
                << workers << " workers, seed " << seed << ": " << text;
            EXPECT_EQ(audit.differences(), std::vector<std::string>{})
                << workers << " workers, seed " << seed << ": " << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, FibreWorkers, testing::ValuesIn(profiles(4, 2)), profile_name);

// Hand-made calls at the edges, fibre search and reference search on the same arguments.
struct EdgeCase {
    std::string name;
    _4ti2_::VectorArray a;
    _4ti2_::Vector b;
    _4ti2_::Vector x0;
    _4ti2_::Vector bounds;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

struct EdgeRun {
    int result = -1;
    std::string printed;
    std::vector<std::vector<long long>> out;
    std::vector<long long> bounds;
};

template <class Search>
EdgeRun edge_run(const EdgeCase& c, Search search) {
    _4ti2_::VectorArray A(c.a);
    _4ti2_::Vector b(c.b);
    _4ti2_::Vector x0(c.x0);
    _4ti2_::Vector bounds(c.bounds);
    std::list<_4ti2_::Vector> out;
    EdgeRun r;
    r.printed = support::capture([&] { r.result = search(A, b, x0, bounds, out); }).out;
    r.out = support::entries(out);
    r.bounds = support::entries(bounds);
    return r;
}

class FibreEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(FibreEdges, MatchReferenceSearch) {
    support::silence_4ti2();
    Audit audit;
    const EdgeRun fibre =
        edge_run(GetParam(), [&audit](_4ti2_::VectorArray& A, _4ti2_::Vector& b, _4ti2_::Vector& x0,
                                      _4ti2_::Vector& bounds, std::list<_4ti2_::Vector>& out) {
            return fibre_brenvik(A, b, x0, bounds, out, audit.options());
        });
    const EdgeRun reference = edge_run(GetParam(), brenvik);
    EXPECT_EQ(audit.differences(), std::vector<std::string>{});
    EXPECT_EQ(fibre.result, reference.result);
    EXPECT_EQ(fibre.printed, reference.printed);
    EXPECT_EQ(fibre.out, reference.out);
    EXPECT_EQ(fibre.bounds, reference.bounds);
}

using support::mat;
using support::vec;

INSTANTIATE_TEST_SUITE_P(
    Calls, FibreEdges,
    testing::Values(
        EdgeCase{"NoUnknownZeroRight", mat({{}}, 0), vec({0}), vec({}), vec({})},
        EdgeCase{"NoUnknownNonzeroRight", mat({{}, {}}, 0), vec({0, 3}), vec({}), vec({})},
        EdgeCase{"OneUnknown", mat({{2}}), vec({4}), vec({2}), vec({-1})},
        EdgeCase{"OneUnknownRejected", mat({{2}, {1}}), vec({4, 3}), vec({2}), vec({-1})},
        EdgeCase{"ZeroColumnHomogeneous", mat({{0, 1, -1}}), vec({0}), vec({1, 0, 0}),
                 vec({-1, -1, -1})},
        EdgeCase{"ZeroColumnInhomogeneous", mat({{0, 1, 2}}), vec({4}), vec({3, 0, 2}),
                 vec({-1, -1, -1})},
        EdgeCase{"BoundsAboveStart", mat({{1, 1}}), vec({1}), vec({1, 0}), vec({5, -1})},
        EdgeCase{"LargeStartValue", mat({{1, -1000}}), vec({0}), vec({1000, 1}), vec({-1, -1})},
        EdgeCase{"HomogeneousValueInsideJump", mat({{1, 2, 3}}), vec({6}), vec({6, 0, 0}),
                 vec({-1, -1, -1})}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// Standard output, standard error and exit status of a binary on the given standard input.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    bool operator==(const Outcome& o) const {
        return out == o.out && err == o.err && status == o.status;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "status " << o.status << "\nstdout:\n" << o.out << "stderr:\n" << o.err;
}

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run_binary(const std::string& binary, const std::filesystem::path& dir,
                   const std::string& input) {
    const std::filesystem::path in = dir / "in.eq";
    std::ofstream(in) << input;
    const std::string command = "'" + binary + "' < '" + in.string() + "' > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    o.out = slurp(dir / "out");
    o.err = slurp(dir / "err");
    return o;
}

// Runs two binaries on the profile's systems (seeds offset by `offset`) and expects the same
// standard output, standard error and status of both.
void expect_same_outcomes(const ProfileCase& c, unsigned offset, const std::string& binary,
                          const std::string& other) {
    const support::ScratchDirectory scratch("brenvik-e2e");
    ASSERT_FALSE(scratch.path().empty());
    const std::filesystem::path& dir = scratch.path();
    const auto count = static_cast<unsigned>(support::profile_count(c, "BRENVIK_AUDIT_SYSTEMS"));
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const std::string text = equation_text(support::profile_system(c.profile, seed + offset));
        EXPECT_EQ(run_binary(binary, dir, text), run_binary(other, dir, text))
            << "seed " << seed << ": " << text;
    }
}

class FibreDriver : public testing::TestWithParam<ProfileCase> {};

TEST_P(FibreDriver, PrintsTheReferenceBytes) {
    expect_same_outcomes(GetParam(), 50000, BRENVIK_BINARY, BRENVIK_REFERENCE_BINARY);
}

INSTANTIATE_TEST_SUITE_P(Profiles, FibreDriver, testing::ValuesIn(profiles(30, 20)), profile_name);

// The exact build, which a run whose 64-bit arithmetic fails is redone with, prints the same
// bytes as the driver wherever the driver gets through.
class ExactDriver : public testing::TestWithParam<ProfileCase> {};

TEST_P(ExactDriver, PrintsTheDriversBytes) {
    expect_same_outcomes(GetParam(), 70000, BRENVIK_EXACT_BINARY, BRENVIK_BINARY);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ExactDriver, testing::ValuesIn(profiles(10, 4)), profile_name);

}  // namespace
