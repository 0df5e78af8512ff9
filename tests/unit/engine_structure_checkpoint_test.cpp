// The engine's checkpoints: a computation stopped after any cut and resumed from its state file
// gives the structure of an uninterrupted one; a damaged file, or one of another system, order
// or version, is refused and left as it is.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "groebner/VectorStream.h"

#include <gtest/gtest.h>

#include "hilbert/engine_structure.h"
#include "random_systems.h"
#include "structure_rows.h"

namespace {

// Turning a structure into one string lets an uninterrupted and a resumed run be compared by plain
// equality.
std::string rows(const SolutionStructure& s) {
    return support::structure_rows(s);
}

// Binary mode keeps the bytes as they are, which the check that a refused file is unchanged
// depends on.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the next run opens it; earlier content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A state file of its own per test, in the build's folder.
std::string state_path() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("checkpoint_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
        // Names of parameterized tests contain slashes, which would otherwise be read as folders.
        // The cast is needed because isalnum is undefined for negative char values.
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    const std::string path = name + ".state";
    // A file left by an earlier run would be resumed instead of starting afresh, so it is removed
    // first.
    std::remove(path.c_str());
    return path;
}

// The cuts that the last run made itself.
std::size_t cuts_made = 0;

// Runs the engine once with the given checkpoint file. A negative after lets it run to the end;
// problem may stay null when the caller does not need the reason for a failure.
EngineOutcome run(const support::ReadSystem& r, const std::string& file, int threads,
                  hilbert::CutOrder order, int after, SolutionStructure& s,
                  CheckpointProblem* problem = nullptr) {
    EngineOptions options;
    options.threads = threads;
    options.order = order;
    options.checkpoint = file;
    options.interrupt_after_cuts = after;
    options.problem = problem;
    hilbert::DualStats stats;
    const EngineOutcome outcome = engine_structure(r.A, r.b, r.flag, options, s, &stats);
    // The statistics start empty for each call and gain an entry per cut of this run, so cuts
    // restored from a file are not counted. The next run overwrites the value, so callers must use
    // or copy it first.
    cuts_made = stats.cut_elements.size();
    return outcome;
}

struct Case {
    std::string name;
    std::string text;
    hilbert::CutOrder order;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A file that cannot be opened yields an empty text, which cases() takes as a sign to leave that
// instance out.
std::string instance(const char* folder) {
    std::ifstream in(std::string(BRENVIK_BENCHMARKS_DIR) + "/" + folder + "/system.eq");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const struct {
        support::Profile profile;
        unsigned seed;
    } seeded[] = {{support::Profile::Broad, 1},
                  {support::Profile::Broad, 2},
                  {support::Profile::NegativeRight, 3},
                  {support::Profile::Homogeneous, 4},
                  {support::Profile::Large, 5}};
    for (const auto& s : seeded) {
        all.push_back(
            {"seeded_" + std::to_string(static_cast<int>(s.profile)) + "_" + std::to_string(s.seed),
             support::equation_text(support::profile_system(s.profile, s.seed)),
             hilbert::CutOrder::fewest_pairs});
    }
    // These two systems bring in the given and column_norm orders; the other cases use
    // fewest_pairs.
    all.push_back({"slow_given",
                   "1 2 3 4 -5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0, 1 1 1 1 1 1 1 1 -8 = 0.",
                   hilbert::CutOrder::given});
    all.push_back({"slow_norm", "1 2 3 4 5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 0.",
                   hilbert::CutOrder::column_norm});
    for (const char* folder :
         {"h04_4ti2_magic44", "h07_nmz_birkhoff6", "h08_4ti2_magic55", "i05_nmz_inhom_eq"}) {
        const std::string text = instance(folder);
        if (!text.empty()) {
            all.push_back({folder, text, hilbert::CutOrder::fewest_pairs});
        }
    }
    return all;
}

class Resume : public testing::TestWithParam<Case> {};

// Stopped after k cuts (k = 0, 1, 3, 7, ... while cuts remain), resumed on another thread count
// and stopped again three cuts later, then resumed to the end: the same structure, each run
// making only the cuts after its file's.
TEST_P(Resume, GivesTheUninterruptedStructure) {
    const Case& c = GetParam();
    const support::ReadSystem r = support::read_system(c.text);
    const std::string file = state_path();
    SolutionStructure whole;
    ASSERT_EQ(run(r, "", 2, c.order, -1, whole), EngineOutcome::done) << c.name;
    const std::string expected = rows(whole);
    // Copied now because the runs below overwrite cuts_made; the total is needed to work out how
    // many cuts a resumed run has left.
    const std::size_t cuts = cuts_made;
    int tried = 0;
    for (const int k : {0, 1, 3, 7, 12, 20, 30, 45}) {
        SolutionStructure s;
        // The thread count is 1 for even k and 2 for odd k, and the second run takes the opposite,
        // so a file is resumed under a count other than the one that wrote it.
        const EngineOutcome first = run(r, file, 1 + k % 2, c.order, k, s);
        if (first == EngineOutcome::done) {
            // Fewer cuts than k: done as from the start, the file gone.
            EXPECT_EQ(rows(s), expected) << c.name << " k " << k;
            EXPECT_FALSE(exists(file)) << c.name;
            break;
        }
        ASSERT_EQ(first, EngineOutcome::interrupted) << c.name << " k " << k;
        EXPECT_EQ(cuts_made, static_cast<std::size_t>(k));
        // An interrupted run hands out no partial basis; its progress lives in the file.
        EXPECT_EQ(s.hilbert.get_number(), 0);
        ASSERT_TRUE(exists(file)) << c.name << " k " << k;
        // The limit counts cuts from the start of the whole computation, not from the resume. With
        // k = 3 the limit is 6, so this run makes 3 cuts and the last one makes the total less 6.
        const EngineOutcome second = run(r, file, 2 - k % 2, c.order, k + 3, s);
        if (second == EngineOutcome::interrupted) {
            EXPECT_EQ(cuts_made, 3U) << c.name << " k " << k;
            EXPECT_EQ(run(r, file, 3, c.order, -1, s), EngineOutcome::done) << c.name;
            EXPECT_EQ(cuts_made, cuts - static_cast<std::size_t>(k) - 3) << c.name << " k " << k;
        } else {
            // The computation ended before reaching the second limit, so this run made the whole
            // remainder after the first k cuts.
            EXPECT_EQ(second, EngineOutcome::done) << c.name << " k " << k;
            EXPECT_EQ(cuts_made, cuts - static_cast<std::size_t>(k)) << c.name << " k " << k;
        }
        EXPECT_EQ(rows(s), expected) << c.name << " stopped after " << k << " cuts";
        EXPECT_EQ(s.algorithm, StructureAlgorithm::engine);
        // A finished run removes its state file. The next k uses the same path and depends on this
        // to begin from nothing.
        EXPECT_FALSE(exists(file)) << c.name;
        ++tried;
    }
    // Guards against a system so small that the loop ends before it has tested resuming: at least
    // k = 0, 1 and 3 must have been interrupted.
    EXPECT_GE(tried, 3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Systems, Resume, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

// Must need more than four cuts, because Refused interrupts it after four to obtain a good state
// file.
const char* const kSystem = "1 2 3 4 5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 3.";

// One change to a good state file, the problem it is refused for, and the system and order it
// is then read for.
struct Damage {
    const char* name;
    // Receives the full text of the good file and returns what is written back in its place.
    std::string (*change)(const std::string& text);
    CheckpointProblem problem;
    const char* system;
    hilbert::CutOrder order;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

std::string flipped_byte(const std::string& text) {
    std::string t = text;
    // A digit within the elements, so that the text still parses.
    std::size_t at = t.find("elements");
    // The search starts on the line after the heading and skips zeros. Swapping one nonzero digit
    // for another keeps the length and the syntax, so the damage has to be noticed from the
    // content: 13 becomes 23, and 40 becomes 10.
    at = t.find_first_of("123456789", t.find('\n', at) + 1);
    t[at] = t[at] == '1' ? '2' : '1';
    return t;
}
std::string truncated(const std::string& text) {
    return text.substr(0, text.size() / 2);
}
std::string last_line_lost(const std::string& text) {
    // Starting the search at size - 2 passes over the final newline. For "a\nb\n" it finds the
    // newline at index 1 and keeps "a\n", so the file still ends in a complete line.
    return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}
std::string other_version(const std::string& text) {
    std::string t = text;
    // The replacement has the same nine characters but for the digit. The text must contain the
    // old version, since replace throws when find comes back without a position.
    t.replace(t.find("version 1"), 9, "version 7");
    return t;
}
std::string empty(const std::string& /*text*/) {
    return "";
}
// Serves the cases where the file is good and the mismatch comes from the system or order it is
// read for.
std::string unchanged(const std::string& text) {
    return text;
}

class Refused : public testing::TestWithParam<Damage> {};

TEST_P(Refused, IsNeverResumed) {
    const Damage& d = GetParam();
    const std::string file = state_path();
    SolutionStructure s;
    ASSERT_EQ(run(support::read_system(kSystem), file, 1, hilbert::CutOrder::fewest_pairs, 4, s),
              EngineOutcome::interrupted);
    const std::string changed = d.change(file_text(file));
    write_text(file, changed);
    // Starting from none means that a run which fails without giving a reason does not pass the
    // comparison below.
    CheckpointProblem problem = CheckpointProblem::none;
    EXPECT_EQ(run(support::read_system(d.system), file, 1, d.order, -1, s, &problem),
              EngineOutcome::checkpoint_failed);
    EXPECT_EQ(problem, d.problem);
    // The refused run must leave the result empty, with no algorithm named, so a caller cannot
    // take it for a solution.
    EXPECT_EQ(s.hilbert.get_number(), 0);
    EXPECT_EQ(s.algorithm, StructureAlgorithm::none);
    // The file must keep its exact bytes: a refusal neither overwrites nor deletes a state that
    // may belong to another computation.
    EXPECT_EQ(file_text(file), changed);
    std::remove(file.c_str());
}

// The last three cases change one thing each: a right-hand side from 3 to 4, the final coefficient
// from 1 to 2, or the order of cuts. Each alone must make the file count as another system's.
INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    testing::Values(Damage{"flipped_byte", flipped_byte, CheckpointProblem::damaged, kSystem,
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"truncated", truncated, CheckpointProblem::damaged, kSystem,
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"last_line_lost", last_line_lost, CheckpointProblem::damaged, kSystem,
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"empty", empty, CheckpointProblem::damaged, kSystem,
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"other_version", other_version, CheckpointProblem::version, kSystem,
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"other_right_side", unchanged, CheckpointProblem::other_system,
                           "1 2 3 4 5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 1 = 4.",
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"other_matrix", unchanged, CheckpointProblem::other_system,
                           "1 2 3 4 5 -6 -7 -8 -9 = 0, 9 -8 7 -6 5 -4 3 -2 2 = 3.",
                           hilbert::CutOrder::fewest_pairs},
                    Damage{"other_order", unchanged, CheckpointProblem::other_system, kSystem,
                           hilbert::CutOrder::given}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A state file that cannot be written ends the computation.
TEST(Checkpoint, UnwritableFileEndsTheComputation) {
    SolutionStructure s;
    CheckpointProblem problem = CheckpointProblem::none;
    // No interruption is asked for, so the failure comes from writing the state itself; the engine
    // must report it rather than carry on without checkpoints.
    EXPECT_EQ(run(support::read_system(kSystem), "no_such_folder/state", 1,
                  hilbert::CutOrder::fewest_pairs, -1, s, &problem),
              EngineOutcome::checkpoint_failed);
    EXPECT_EQ(problem, CheckpointProblem::unwritable);
}

// States whose checksum is right but whose content the engine could not go on from.
TEST(Checkpoint, ImpossibleStatesAreRefused) {
    // Builds the description that ties a state to its matrix, right-hand side, flag and order; the
    // same string is used for writing and for reading, so a mismatch of systems cannot be the
    // cause of a refusal here.
    const std::string system = checkpoint_system({{1, -1, 0}}, {}, 0, hilbert::CutOrder::given);
    hilbert::DualState good;
    good.cuts = 1;
    good.coordinate = {0, 1, 2};
    good.column_norm = {1, 1, 1};
    good.lineality = {{0, 0, 1}};
    good.elements = {{1, 1, 0}};
    hilbert::DualState read_back;
    // The unaltered state must pass first, which shows that the refusals below come from the
    // single change made to each copy.
    ASSERT_EQ(read_checkpoint(checkpoint_text(system, good), system, 3, read_back),
              CheckpointProblem::none);
    EXPECT_EQ(read_back.elements, good.elements);
    EXPECT_EQ(read_back.lineality, good.lineality);
    std::vector<hilbert::DualState> bad(5, good);
    bad[0].elements[0][0] = -1;                     // negative at a cut position
    bad[1].coordinate = {0, 0, 2};                  // not a permutation
    // The 64-bit operand is needed because shifting a plain int by 62 places is undefined.
    bad[2].elements[0][1] = std::int64_t{1} << 62;  // beyond the engine's entries
    bad[3].cuts = 4;                                // more cuts than positions
    bad[4].lineality[0][2] = INT64_MIN;             // beyond the engine's entries
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // The text is generated anew from the altered state, so the refusal has to come from
        // checking the values rather than from a damaged file.
        EXPECT_EQ(read_checkpoint(checkpoint_text(system, bad[i]), system, 3, read_back),
                  CheckpointProblem::damaged)
            << "state " << i;
    }
    // The same good state is refused when four unknowns are expected, since its vectors and its
    // permutation have three entries.
    EXPECT_EQ(read_checkpoint(checkpoint_text(system, good), system, 4, read_back),
              CheckpointProblem::damaged);
}
}  // namespace
