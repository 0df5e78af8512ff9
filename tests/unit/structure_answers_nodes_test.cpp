#include <vector>

#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "structure/node_structure.h"
#include "support.h"

namespace {

using support::mat;
using Rows = std::vector<int>;

// H and M of no particular system: the rules read entries only.
const _4ti2_::VectorArray kH = mat({{1, 0, 2}, {0, 1, 1}, {2, 1, 0}});
const _4ti2_::VectorArray kM = mat({{1, 1, 0}, {0, 3, 1}, {0, 0, 2}});

TEST(NodeStructure, RootHasEveryRowAndNothingFixed) {
    const NodeStructure root = root_structure(kH, &kM);
    EXPECT_EQ(root.fixed, (std::vector<char>{0, 0, 0}));
    EXPECT_EQ(root.value, (std::vector<IntegerType>{0, 0, 0}));
    EXPECT_EQ(root.total, 0);
    EXPECT_EQ(root.hilbert, (Rows{0, 1, 2}));
    EXPECT_EQ(root.face, (Rows{0, 1, 2}));
    EXPECT_EQ(root.minimal, (Rows{0, 1, 2}));
    EXPECT_EQ(root_structure(kH, nullptr).minimal, Rows{});
}

// Fixing column 2 at 1 keeps the rows at most 1 there, the face rows zero there.
TEST(NodeStructure, ChildKeepsTheRowsBelowItsValue) {
    const NodeStructure child = child_structure(kH, &kM, root_structure(kH, &kM), 2, 1);
    EXPECT_EQ(child.fixed, (std::vector<char>{0, 0, 1}));
    EXPECT_EQ(child.value, (std::vector<IntegerType>{0, 0, 1}));
    EXPECT_EQ(child.total, 1);
    EXPECT_EQ(child.hilbert, (Rows{1, 2}));
    EXPECT_EQ(child.face, (Rows{2}));
    EXPECT_EQ(child.minimal, (Rows{0, 1}));
    EXPECT_EQ(face_without(kH, child, 1), Rows{});
    EXPECT_EQ(face_without(kH, root_structure(kH, nullptr), 1), (Rows{0}));
    const NodeStructure grandchild = child_structure(kH, nullptr, child, 0, 2);
    EXPECT_EQ(grandchild.total, 3);
    EXPECT_EQ(grandchild.hilbert, (Rows{1, 2}));
    EXPECT_EQ(grandchild.minimal, Rows{});
}

// The structure serves values up to kStructureValueSum in all, and any value of a node
// without Hilbert basis rows; it splits into at most kStructureRows rows.
TEST(NodeStructure, ReachesAndSplitsUpToTheThresholds) {
    NodeStructure node = root_structure(kH, &kM);
    EXPECT_TRUE(node.reaches(kStructureValueSum));
    EXPECT_FALSE(node.reaches(kStructureValueSum + 1));
    node.total = 5;
    EXPECT_TRUE(node.reaches(kStructureValueSum - 5));
    EXPECT_FALSE(node.reaches(kStructureValueSum - 4));
    node.hilbert.clear();
    EXPECT_TRUE(node.reaches(1000000));
    EXPECT_TRUE(node.splits());
    node.hilbert.assign(kStructureRows, 0);
    EXPECT_TRUE(node.splits());
    node.hilbert.push_back(0);
    EXPECT_FALSE(node.splits());
}

}  // namespace
