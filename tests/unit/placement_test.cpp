// Placing the search's output from the solution structure against the walk, byte for byte,
// on seeded random systems of several profiles: with the particular-solution finder and with
// the structure's own answers, the audit switched on.

#include "engine/placement.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <list>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include <gtest/gtest.h>

#include "datman.h"
#include "engine/fibre_search.h"
#include "engine/node_answers.h"
#include "random_systems.h"
#include "structure/solution_structure.h"
#include "structure/structure_process.h"
#include "structure_helper.h"
#include "support.h"

namespace {

// The structure's helper program of this build, chosen before any test runs.
const bool kHelperChosen = support::choose_structure_helper();

using support::equation_text;
using support::image;
using support::Profile;
using support::ProfileCase;
using support::random_matrix;
using support::System;
using support::uniform;

// What the driver prints from the walk: its "Hsize 1" lines, then the solutions.
std::string walked_text(support::ReadSystem& r) {
    std::list<_4ti2_::Vector> out;
    const support::Captured printed =
        support::capture([&] { fibre_solve(r.A, r.b, r.flag, nullptr, nullptr, out); });
    std::ostringstream text;
    text << printed.out;
    for (const _4ti2_::Vector& v : out) {
        text << v << "\n";
    }
    return text.str();
}

std::string placed_text(const PlacedOutput& placed) {
    std::ostringstream text;
    for (std::uint64_t line = 0; line < placed.hsize_lines; ++line) {
        text << "Hsize 1\n";
    }
    for (const _4ti2_::Vector& v : placed.solutions) {
        text << v << "\n";
    }
    return text.str();
}

// The answers read off the structure, as the driver takes them.
NodeAnswer structure_answer(const FibreNodeAnswer& fast) {
    return [&fast](const PlacementNode& node, _4ti2_::Vector& x) {
        return fast(node.columns, node.rhs, node.flag, node.fixed_values, x);
    };
}

class PlacementAudit : public testing::TestWithParam<ProfileCase> {};

// Every system is placed (or handed to the walk, -1) with both answer sources on 1 and 3
// workers; the audit's differences are collected, and the placed text is the walk's.
TEST_P(PlacementAudit, PrintsTheWalksOutput) {
    support::silence_4ti2();
    const ProfileCase& c = GetParam();
    const auto count =
        static_cast<unsigned>(support::profile_count(c, "BRENVIK_PLACEMENT_SYSTEMS"));
    std::uint64_t placed_systems = 0;
    std::uint64_t walked_systems = 0;
    std::uint64_t hsize_systems = 0;
    std::uint64_t differences = 0;
    std::uint64_t backtracked = 0;
    for (unsigned seed = c.first_seed; seed < c.first_seed + count; ++seed) {
        const std::string text = equation_text(support::profile_system(c.profile, seed));
        support::ReadSystem r = support::read_system(text);
        SolutionStructure structure;
        ASSERT_EQ(solution_structure(r.A, r.b, r.flag, 1, 0, structure), 1) << text;
        const std::string walked = walked_text(r);
        const _4ti2_::VectorArray* minimal = r.flag != 0 ? &structure.minimal : nullptr;
        const FibreNodeAnswer fast = fibre_node_answers(r.A, r.flag, structure.hilbert, minimal);
        const NodeAnswer sources[] = {finder_node_answer(r.A), structure_answer(fast)};
        for (const NodeAnswer& answer : sources) {
            for (const int workers : {1, 3}) {
                PlacementOptions options;
                options.workers = workers;
                options.audit = true;
                options.on_difference = [&](const char* what) {
                    ++differences;
                    ADD_FAILURE() << what << ", seed " << seed << ": " << text;
                };
                PlacedOutput placed;
                const int found = place_solutions(r.A, r.b, r.flag, structure.hilbert, minimal,
                                                  answer, options, placed);
                if (found == 1) {
                    EXPECT_EQ(placed_text(placed), walked) << "seed " << seed << ": " << text;
                    ++placed_systems;
                    hsize_systems += placed.hsize_lines > 0 ? 1 : 0;
                    backtracked += placed.backtracked > 0 ? 1 : 0;
                } else if (found == 0) {
                    EXPECT_EQ(walked, "") << "seed " << seed << ": " << text;
                    ++placed_systems;
                } else {
                    ++walked_systems;
                }
            }
        }
    }
    EXPECT_EQ(differences, 0U);
    if (c.profile == Profile::Proportional) {
        EXPECT_GT(hsize_systems, 0U);
    }

    // Most systems are placed; the figures are for a run at scale by hand.
    EXPECT_GT(placed_systems, walked_systems);
    std::cout << c.name << ": " << count << " systems, placed " << placed_systems / 4 << ", walked "
              << walked_systems / 4 << ", with Hsize lines " << hsize_systems / 4
              << ", with backtracking paths " << backtracked / 4 << ", differences " << differences
              << "\n";
}

std::vector<ProfileCase> profiles() {
    return {
        {"Small", Profile::Small, 100000, 60},
        {"Sparse", Profile::Sparse, 200000, 40},
        {"Wide", Profile::Wide, 300000, 25},
        {"Homogeneous", Profile::Homogeneous, 400000, 40},
        {"NegativeRight", Profile::NegativeRight, 500000, 30},
        {"ColumnMultiple", Profile::ColumnMultiple, 700000, 40},
        {"Proportional", Profile::Proportional, 900000, 50},
        {"PureMultiple", Profile::PureMultiple, 1000000, 50},
        {"Broad", Profile::Broad, 800000, 4},
    };
}

std::string profile_name(const testing::TestParamInfo<ProfileCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Profiles, PlacementAudit, testing::ValuesIn(profiles()), profile_name);

// Hand-made systems: the placed text, worked out by hand, with the finder's answers.
struct HandCase {
    std::string name;
    std::string system;
    std::string printed;
};

void PrintTo(const HandCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementByHand : public testing::TestWithParam<HandCase> {};

TEST_P(PlacementByHand, PrintsTheSearchsOutput) {
    support::silence_4ti2();
    support::ReadSystem r = support::read_system(GetParam().system);
    SolutionStructure structure;
    ASSERT_EQ(solution_structure(r.A, r.b, r.flag, 1, 0, structure), 1);
    PlacementOptions options;
    options.audit = true;
    PlacedOutput placed;
    const int found = place_solutions(r.A, r.b, r.flag, structure.hilbert,
                                      r.flag != 0 ? &structure.minimal : nullptr,
                                      finder_node_answer(r.A), options, placed);
    EXPECT_EQ(found == 1 ? placed_text(placed) : "", GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementByHand,
    testing::Values(
        // x0 = (0, 1); fixing x2 at 0 leaves the one-unknown system x1 = 1.
        HandCase{"TwoUnknowns", "1 1 = 1.", "Hsize 1\n 0  1 \n 1  0 \n"},
        HandCase{"OneUnknown", "2 = 4.", "Hsize 1\n 2 \n"},
        // Fixing either unknown at 0 leaves x = 0 alone, which the homogeneous finder rejects.
        HandCase{"Homogeneous", "1 -1 = 0.", " 1  1 \n"},
        // Independent columns: the starting solution is the only one.
        HandCase{"Independent", "1 0 = 2, 0 1 = 3.", " 2  3 \n"},
        // Proportional columns in a homogeneous system: x0 = (2, 1); fixing x1 at 0 or 1
        // leaves 2 x2 = 0 or -1 (no solution); fixing x2 at 0 leaves x1 = 0 (none).
        HandCase{"Proportional", "1 -2 = 0.", " 2  1 \n"}, HandCase{"Unsolvable", "2 4 = 3.", ""},
        // A zero column (x0 = e4, fixed at 0 only) and columns 1 and 3 dependent, on the first
        // row alone: rank 2, so no one-unknown node is ever reached and nothing is counted.
        HandCase{"PairOnOneRow", "2 -1 -1 0 -3 = 0, 0 3 0 0 -2 = 0.",
                 " 0  0  0  1  0 \n 1  0  2  0  0 \n11  4  0  0  6 \n 6  2  1  0  3 \n"}),
    [](const testing::TestParamInfo<HandCase>& info) { return info.param.name; });

// Systems with hundreds of minimal solutions, where the structure's answers look up the rows
// of M by their values on the fixed columns: placed on 3 workers with the audit, the walk's
// text. With H empty every answer is such a row; with H the other answers are splittings.
class PlacementFromManyMinimal : public testing::TestWithParam<HandCase> {};

TEST_P(PlacementFromManyMinimal, PrintsTheWalksOutput) {
    support::silence_4ti2();
    support::ReadSystem r = support::read_system(GetParam().system);
    SolutionStructure structure;
    ASSERT_EQ(solution_structure(r.A, r.b, r.flag, 2, 0, structure), 1);
    ASSERT_GE(structure.minimal.get_number(), 256);
    const FibreNodeAnswer fast =
        fibre_node_answers(r.A, r.flag, structure.hilbert, &structure.minimal);
    PlacementOptions options;
    options.workers = 3;
    options.audit = true;
    options.on_difference = [](const char* what) { ADD_FAILURE() << what; };
    PlacedOutput placed;
    ASSERT_EQ(place_solutions(r.A, r.b, r.flag, structure.hilbert, &structure.minimal,
                              structure_answer(fast), options, placed),
              1);
    EXPECT_EQ(placed_text(placed), walked_text(r));
    EXPECT_EQ(placed.hsize_lines > 0, GetParam().printed == "with Hsize lines");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementFromManyMinimal,
    testing::Values(HandCase{"OneRowNoHilbertBasis", "2 3 = 1600.", "with Hsize lines"},
                    HandCase{"ThreeUnknowns", "3 5 7 = 300.", "with Hsize lines"},
                    HandCase{"WithHilbertBasis", "1 2 -3 = 520.", "without"},
                    HandCase{"TwoRows", "1 1 0 = 300, 0 1 1 = 300.", "without"}),
    [](const testing::TestParamInfo<HandCase>& info) { return info.param.name; });

// Where the caller prints no "Hsize 1" lines, they are not counted: a count past its budget
// hands the system to the walk, and without the count the same system is placed, with the
// walk's solutions in the walk's order (the audit compares them) and no line.
TEST(PlacementWithoutLines, PlacedWhereTheCountIsPastItsBudget) {
    support::silence_4ti2();
    support::ReadSystem r = support::read_system("3 5 7 = 300.");
    SolutionStructure structure;
    ASSERT_EQ(solution_structure(r.A, r.b, r.flag, 1, 0, structure), 1);
    const FibreNodeAnswer fast =
        fibre_node_answers(r.A, r.flag, structure.hilbert, &structure.minimal);
    PlacementOptions options;
    options.line_budget = 10;
    options.audit = true;
    options.on_difference = [](const char* what) { ADD_FAILURE() << what; };
    PlacedOutput placed;
    EXPECT_EQ(place_solutions(r.A, r.b, r.flag, structure.hilbert, &structure.minimal,
                              structure_answer(fast), options, placed),
              -1);
    options.count_lines = false;
    ASSERT_EQ(place_solutions(r.A, r.b, r.flag, structure.hilbert, &structure.minimal,
                              structure_answer(fast), options, placed),
              1);
    EXPECT_EQ(placed.hsize_lines, 0U);
    std::string walked = walked_text(r);
    const std::size_t last_line = walked.rfind("Hsize 1\n");
    ASSERT_NE(last_line, std::string::npos);
    walked.erase(0, last_line + 8);
    EXPECT_EQ(placed_text(placed), walked);
}

// A wrong answer source makes the placed output differ from the walk's: the audit reports it
// through the callback, and by default aborts.
TEST(PlacementAuditSwitch, ReportsADifference) {
    support::silence_4ti2();
    support::ReadSystem r = support::read_system("1 1 1 = 2.");
    SolutionStructure structure;
    ASSERT_EQ(solution_structure(r.A, r.b, r.flag, 1, 0, structure), 1);
    const NodeAnswer finder = finder_node_answer(r.A);
    // The root starts from another minimal solution than the finder's.
    const NodeAnswer wrong = [&finder](const PlacementNode& node, _4ti2_::Vector& x) {
        const int found = finder(node, x);
        if (found != 0 && node.columns.size() == 3) {
            replace_vector(x, support::vec({2, 0, 0}));
        }
        return found;
    };
    PlacementOptions options;
    options.audit = true;
    std::vector<std::string> reported;
    options.on_difference = [&reported](const char* what) { reported.emplace_back(what); };
    PlacedOutput placed;
    place_solutions(r.A, r.b, r.flag, structure.hilbert, &structure.minimal, wrong, options,
                    placed);
    EXPECT_FALSE(reported.empty());
    options.on_difference = nullptr;
    EXPECT_DEATH(place_solutions(r.A, r.b, r.flag, structure.hilbert, &structure.minimal, wrong,
                                 options, placed),
                 "auditoria");
}

}  // namespace
