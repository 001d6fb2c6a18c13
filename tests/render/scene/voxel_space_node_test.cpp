/*
 * Checks a scene node that sorts its children into a tree of groups by their boxes, and falls back
 * to the plain children while no valid tree exists. Each test builds children, calls rebuild() and
 * then compares two views: the nodes reachable through the tree, and the number of geometry nodes
 * a real walk meets. Both must reach each child once, whether it was grouped, dissolved into a
 * larger cell or left beside the tree. The last test loads a stored tree that refers back to the
 * scene and expects it to be discarded.
 */
#include "render/scene/voxel_space_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <set>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/object/registration/class_registration.h"
#include "render/scene/scene_registration.h"
#include "render/transform/transform_nodes.h"
#include "tests/render/scene/bounds_fixture.h"

namespace Sg {

// Counts the geometry nodes a walk meets.
class kwVoxelTestTraversal : public kwTraversal {
  KW_CLASS(kwVoxelTestTraversal, kwTraversal, KW_NO_FIELDS)
  kwVoxelTestTraversal() = default;
  // Static, since the handler gets no pointer to the test; whoever starts a walk has to reset it
  // first.
  static inline int visits = 0;
};
KW_REGISTER_CLASS(kwVoxelTestTraversal, KW_NO_FIELDS)

namespace {

using Math::kwVec3f;

int countGeometry(kwTraversalInstance*, kwNode*) {
  ++kwVoxelTestTraversal::visits;
  return kTraversalContinue;
}

class VoxelSpace : public BoundsTest {
 protected:
  void SetUp() override {
    BoundsTest::SetUp();
    // Called for their effect: both classes must be registered before a handler is set and a node
    // is created.
    kwVoxelSpaceNode::getClassMetaSafe();
    kwGeometry::getClassMetaSafe();
    kwTraversal::registerNodeHandler(kwGeometry::getClassMetaSafe(), &countGeometry,
                                     kwVoxelTestTraversal::getClassMetaSafe());
    node = make<kwVoxelSpaceNode>();
  }
  // Adds a geometry node whose box is given directly, so a test can choose which cell it falls
  // into.
  kwGeometry* boxed(const kwVec3f& lo, const kwVec3f& hi) {
    auto* g = child<kwGeometry>(node);
    setBound(g, lo, hi);
    return g;
  }
  int walk() {
    kwVoxelTestTraversal::visits = 0;
    auto* t = make<kwVoxelTestTraversal>();
    t->traverse(node);
    return kwVoxelTestTraversal::visits;
  }
  // Leaves under a node, each time it is met.
  static void leaves(kwNode* n, std::multiset<kwNode*>& out) {
    if (!n->isOfType(kwGroup::getClassMetaSafe()) || n->isOfType(kwGeometry::getClassMetaSafe())) {
      out.insert(n);
      return;
    }
    auto* g = static_cast<kwGroup*>(n);
    for (int i = 0; i < g->getChildCount(); ++i) leaves(g->getChild(i), out);
  }
  // A grouped child has two parents, the voxel node and its group. Returns the first one that is
  // not the voxel node, or null if the child is in no group.
  static kwGroup* groupParent(kwNode* child, kwVoxelSpaceNode* besides) {
    for (int i = 0; i < child->getParentCount(); ++i) {
      if (child->getParent(i) != besides) return static_cast<kwGroup*>(child->getParent(i));
    }
    return nullptr;
  }
  kwVoxelSpaceNode* node = nullptr;
};

TEST_F(VoxelSpace, OneChildIsWalkedAloneWithoutGroups) {
  EXPECT_EQ(node->_childCollapseThreshold, 5);
  // Adding children does not build the tree; rebuild() has to be called.
  EXPECT_FALSE(node->_validTree);
  kwGeometry* only = boxed(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  EXPECT_TRUE(node->rebuild());
  EXPECT_TRUE(node->_validTree);
  ASSERT_EQ(node->_traversalNodes->getCount(), 1);
  EXPECT_EQ(node->_traversalNodes->getAt(0), only);
  EXPECT_EQ(node->_groups->getCount(), 0);
  EXPECT_EQ(node->_root->getChildCount(), 0);
  EXPECT_EQ(walk(), 1);
}

TEST_F(VoxelSpace, ChildrenWithoutFiniteBoxesAreWalkedDirectly) {
  kwGeometry* a = boxed(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  kwGeometry* b = boxed(kwVec3f(50, 50, 50), kwVec3f(51, 51, 51));
  kwGeometry* unbounded = child<kwGeometry>(node);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  kwGeometry* notFinite = boxed(kwVec3f(nan, 0, 0), kwVec3f(1, 1, 1));
  kwGeometry* infinite = boxed(kwVec3f(0, 0, 0), kwVec3f(inf, 1, 1));
  // A transform carrying a box far out still counts through its matrix.
  auto* moved = child<kwTransform>(node);
  moved->_m.makeTranslation(kwVec3f(20, 0, 0));
  setBound(moved, kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  points(moved, {kwVec3f(0, 0, 0)});
  EXPECT_TRUE(node->rebuild());
  std::set<kwNode*> direct;
  for (int i = 0; i < node->_traversalNodes->getCount(); ++i) direct.insert(node->_traversalNodes->getAt(i));
  // The three geometries without a usable box stand beside the root. They have no cell, so leaving
  // them off this list would lose them from the walk.
  EXPECT_EQ(direct, (std::set<kwNode*>{unbounded, notFinite, infinite, node->_root}));
  std::multiset<kwNode*> under;
  leaves(node->_root, under);
  EXPECT_EQ(under.count(a), 1u);
  EXPECT_EQ(under.count(b), 1u);
  EXPECT_EQ(under.size(), 3u) << "a, b and the moved transform's geometry";
  for (int i = 0; i < node->_groups->getCount(); ++i) {
    auto* box = static_cast<Math::kwAABox*>(node->_groups->getAt(i)->_bound);
    ASSERT_NE(box, nullptr);
    // One NaN or infinite corner let into the tree would spread to the bounds of the groups above
    // it.
    EXPECT_TRUE(std::isfinite(box->_min.x) && std::isfinite(box->_max.x));
  }
  // Three below the tree's root and three walked directly.
  EXPECT_EQ(walk(), 6) << "every geometry once";
}

TEST_F(VoxelSpace, FullCellKeepsItsGroupSmallerOnesDissolveAndInvalidateUndoes) {
  std::vector<kwGeometry*> crowd, pair;
  // Seven boxes between 0 and 0.65 in a world about 60 wide share a cell, and 7 is above the
  // collapse threshold of 5.
  for (int i = 0; i < 7; ++i) crowd.push_back(boxed(kwVec3f(0.1f * i, 0, 0), kwVec3f(0.1f * i + 0.05f, 0.1f, 0.1f)));
  for (int i = 0; i < 2; ++i) pair.push_back(boxed(kwVec3f(60 + 0.1f * i, 60, 60), kwVec3f(60.05f + 0.1f * i, 60.1f, 60.1f)));
  boxed(kwVec3f(30, -1, -1), kwVec3f(30.1f, -0.9f, -0.9f));  // widens the world box
  EXPECT_TRUE(node->rebuild());

  kwGroup* crowdGroup = groupParent(crowd[0], node);
  ASSERT_NE(crowdGroup, nullptr);
  EXPECT_EQ(crowdGroup->getChildCount(), 7) << "more children than the threshold: kept as a group";
  for (kwGeometry* g : crowd) EXPECT_EQ(groupParent(g, node), crowdGroup);
  EXPECT_GE(node->_groups->find(crowdGroup), 0);
  kwGroup* pairGroup = groupParent(pair[0], node);
  ASSERT_NE(pairGroup, nullptr);
  // The group holds more than the pair itself, so the two were moved up and not kept in a group of
  // their own.
  EXPECT_GT(pairGroup->getChildCount(), 2) << "the cell of two dissolved into the cell above";

  std::multiset<kwNode*> under;
  leaves(node->_root, under);
  EXPECT_EQ(under.size(), 10u);
  // Moving children up must not leave a second reference behind in the cell they came from.
  for (kwNode* n : under) EXPECT_EQ(under.count(n), 1u);
  EXPECT_EQ(walk(), 10);

  node->invalidate();
  EXPECT_FALSE(node->_validTree);
  EXPECT_EQ(node->_groups->getCount(), 0);
  EXPECT_EQ(node->_traversalNodes->getCount(), 0);
  EXPECT_EQ(node->_root->getChildCount(), 0);
  // invalidate() has to detach the children from the groups as well, or the next rebuild would add
  // parents on top of the old ones.
  EXPECT_EQ(crowd[0]->getParentCount(), 1) << "only the voxel node holds it";
  EXPECT_EQ(walk(), 10) << "the plain children";
  // A second rebuild must give the same count, which shows that nothing was left over from the
  // first tree.
  EXPECT_TRUE(node->rebuild());
  EXPECT_EQ(walk(), 10);
}

TEST_F(VoxelSpace, ALoadedTreeIsDroppedSoItCannotLoopBackIntoTheScene) {
  // The fuzz seed: the node's stored root and groups are the scene's own
  // top group, its stored walk list claims a valid tree.
  std::ifstream in(KW_TEST_SOURCE_DIR "/../../../fuzz/corpus/scene_fuzz/voxel_root_loop.kwx", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The classes have to be registered before the load, which creates the objects of the file by
  // their class.
  kwRegisterSceneClasses();
  Math::kwAABox::getClassMetaSafe();
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_EQ(files->addMemoryFile("ram:/voxel_loop.kwx", text.data(), static_cast<uint32_t>(text.size()), false), 0);
  auto* dir = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  held.push_back(dir);
  ASSERT_EQ(dir->load("ram:/voxel_loop.kwx", Core::kBlocking, nullptr), 0);
  auto* info = static_cast<kwSceneInfo*>(dir->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0));
  ASSERT_NE(info, nullptr);
  auto* top = static_cast<kwGroup*>(info->_sceneGraph);
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->getChildCount(), 1);
  ASSERT_EQ(top->getChild(0)->getMeta(), kwVoxelSpaceNode::getClassMetaSafe());
  auto* vox = static_cast<kwVoxelSpaceNode*>(top->getChild(0));
  // The stored flag is not believed: a tree has to be built from the loaded children before it
  // counts as valid.
  EXPECT_FALSE(vox->_validTree);
  EXPECT_EQ(vox->_groups->getCount(), 0);
  EXPECT_EQ(vox->_traversalNodes->getCount(), 0);
  ASSERT_NE(vox->_root, nullptr);
  // Had the stored root been kept, the voxel node would contain the group it is itself a child of.
  EXPECT_NE(vox->_root, top);
  EXPECT_EQ(top->getChildCount(), 1) << "the scene keeps its own child";
  EXPECT_TRUE(vox->rebuild());
  // b's box is not finite, c has none: both walked directly beside the root.
  EXPECT_EQ(vox->_traversalNodes->getCount(), 3);
  kwVoxelTestTraversal::visits = 0;
  auto* t = make<kwVoxelTestTraversal>();
  // Starts at the scene's top group, the path on which such a cycle would keep the walk from
  // ending.
  t->traverse(top);
  EXPECT_EQ(kwVoxelTestTraversal::visits, 2);
  vox->invalidate();
  files->removeMemoryFile("ram:/voxel_loop.kwx");
}

}  // namespace
}  // namespace Sg
