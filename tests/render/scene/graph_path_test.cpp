/*
 * Exercises the depth-first node iterator and the graph path classes on small hand-built trees.
 * begin sets the walk's root and returns the first accepted node, next and nextOfType move on from
 * there, and isValid turns false once the walk is over. The iterator's name filter is state that
 * outlives a walk, so a test that changes it affects its later calls. Root nodes stay in the
 * fixture until TearDown, and children live through their parent's reference.
 */
#include "render/scene/graph_path.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/text/string_ref.h"
#include "render/transform/transform_nodes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class GraphIterator : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    it = static_cast<kwGraphIterator*>(kwGraphIterator::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(it, nullptr);
  }
  void TearDown() override {
    it->release();
    // Releasing a root also lets go of the subtree below it, as child gave up its own references.
    for (kwNode* n : roots) n->release();
    GfxTest::TearDown();
  }
  template <class T>
  T* root(const char* name) {
    T* n = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    n->setName(name);
    roots.push_back(n);
    return n;
  }
  template <class T>
  static T* child(kwGroup* group, const char* name) {
    T* n = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    n->setName(name);
    group->appendChild(n);
    // The group keeps its own reference, so the returned pointer stays usable as long as the group
    // holds the node.
    n->release();
    return n;
  }
  // Every node of the walk, by name.
  std::string walk(kwNode* r) {
    std::string out;
    // Names are joined with a trailing space, so the expected strings end in one too.
    for (kwNode* n = it->begin(r); n != nullptr; n = it->next()) out += std::string(n->getName().c_str()) + " ";
    EXPECT_FALSE(it->isValid());
    return out;
  }
  kwGraphIterator* it = nullptr;
  std::vector<kwNode*> roots;
};

TEST_F(GraphIterator, LeafRootAndEmptyGroupEndAfterTheRoot) {
  kwNode* leaf = root<kwGeometry>("leaf");
  EXPECT_EQ(it->begin(leaf), leaf);
  EXPECT_TRUE(it->isValid());
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(it->isValid());
  EXPECT_EQ(it->next(), nullptr) << "over stays over";

  kwGroup* empty = root<kwGroup>("empty");
  EXPECT_EQ(it->begin(empty), empty);
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(it->isValid());
  EXPECT_EQ(it->begin(nullptr), nullptr);
}

TEST_F(GraphIterator, WalksDepthFirstInPreOrderAndResetsOnBegin) {
  kwGroup* r = root<kwGroup>("R");
  kwGroup* a = child<kwGroup>(r, "A");
  child<kwGeometry>(a, "A1");
  kwGroup* b = child<kwGroup>(r, "B");
  kwGroup* b1 = child<kwGroup>(b, "B1");
  child<kwGeometry>(b1, "B11");
  child<kwGeometry>(r, "C");
  EXPECT_EQ(walk(r), "R A A1 B B1 B11 C ");
  // B has a parent and a following sibling C, yet after B11 the walk ends instead of climbing out
  // to R and on to C.
  EXPECT_EQ(walk(b), "B B1 B11 ") << "a subtree walk stops at its root";
  it->begin(r);
  it->next();
  EXPECT_EQ(walk(r), "R A A1 B B1 B11 C ") << "begin resets a walk half done";
}

TEST_F(GraphIterator, NameFilterWithAndWithoutCaseAndExactClass) {
  // The tree is root, then a transform "lamp" holding a group "lamp" holding a geometry "LAMP",
  // with a group "other" as second child of root. Names and classes overlap so that each filter
  // picks a different node.
  kwGroup* r = root<kwGroup>("root");
  kwTransform* t = child<kwTransform>(r, "lamp");
  kwGroup* g = child<kwGroup>(t, "lamp");
  kwGeometry* geo = child<kwGeometry>(g, "LAMP");
  child<kwGroup>(r, "other");

  it->_matchName = Core::kwStringRef("LAMP");
  // root and both nodes named "lamp" are passed over, so begin can return a node deep below the
  // one it was given.
  EXPECT_EQ(it->begin(r), geo) << "case-sensitive by default";
  EXPECT_EQ(it->next()->getName().c_str(), std::string("other")) << "next alone does not filter";
  it->_matchNameCaseSensitive = false;
  EXPECT_EQ(it->begin(r), t);
  EXPECT_EQ(it->beginOfType(r, kwGroup::getClassMetaSafe()), g) << "a transform is not exactly a group";
  // After g come the geometry, which has the wrong class, and "other", which is a group but has
  // the wrong name. The null result shows that nextOfType applies the name filter as well as the
  // class.
  EXPECT_EQ(it->nextOfType(kwGroup::getClassMetaSafe()), nullptr);
  EXPECT_FALSE(it->isValid());

  // With the name filter reset, the class alone decides. The transform is still left out of the
  // count, because the metas are compared for identity and not for inheritance.
  it->_matchName = Core::kwStringRef();
  int groups = 0;
  for (kwNode* n = it->beginOfType(r, kwGroup::getClassMetaSafe()); it->isValid();
       n = it->nextOfType(kwGroup::getClassMetaSafe())) {
    EXPECT_EQ(n->getMeta(), kwGroup::getClassMetaSafe());
    ++groups;
  }
  EXPECT_EQ(groups, 3) << "root, lamp group and other";
  EXPECT_EQ(it->beginOfType(r, kwTransform::getClassMetaSafe()), t);
}

TEST_F(GraphIterator, GraphPathDefaultsAndListHoldsPaths) {
  auto* path = static_cast<kwGraphPath*>(kwGraphPath::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->_path, nullptr);
  EXPECT_FLOAT_EQ(path->_length, 1.0f);
  EXPECT_FLOAT_EQ(path->_center.x, 0.0f);
  // The node belongs to the fixture's roots, so the path only has to add a reference of its own.
  path->_path->append(root<kwGroup>("cam"));
  auto* list = static_cast<kwGraphPathList*>(kwGraphPathList::getClassMetaSafe()->createInstance(nullptr));
  list->append(path);
  // The list took its own reference on append, so the path and its node array must survive this
  // release until the list goes.
  path->release();
  EXPECT_EQ(list->getAt(0)->_path->getAt(0)->getName().c_str(), std::string("cam"));
  list->release();
}

}  // namespace
}  // namespace Sg
