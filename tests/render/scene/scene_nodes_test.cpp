/*
 * Builds small scene graphs and checks what has to stay in step as children come and go: child
 * lists, parent lists, reference counts and traversal weights. Other tests save a graph to a ram:
 * file, load it into a new directory and compare, or expect the scene to be refused because its
 * graph is cyclic, too deep or too heavily shared. Ownership follows two helpers: make gives the
 * test a reference, while child leaves the group as the holder, so releasing the top group usually
 * lets the whole graph go.
 */
#include "render/scene/scene_nodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/meta_object.h"
#include "render/attrs/geometry_attr.h"
#include "render/transform/transform_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class SceneNodes : public Gfx::GfxTest {
 protected:
  // The caller owns the one creation reference. A null name leaves the name as the class sets it.
  template <class T>
  static T* make(const char* name = nullptr) {
    T* node = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    if (name != nullptr) node->setName(name);
    return node;
  }
  // The child joins the group; the test's creation reference is dropped.
  template <class T>
  static T* child(kwGroup* group, const char* name = nullptr) {
    // The returned pointer is borrowed: it stays valid only while the group, or someone else,
    // holds the node. The release has to come after the append, or the node would be gone before
    // the group could take it. appendChild returns the new child count, so anything above 0 means
    // it was accepted.
    T* node = make<T>(name);
    EXPECT_GT(group->appendChild(node), 0);
    node->release();
    return node;
  }
  // Counts entries rather than answering yes or no, because a node lists a group once for each
  // time the group holds it.
  static int parentEntries(const kwNode* node, const kwNode* parent) {
    int n = 0;
    for (int i = 0; i < node->getParentCount(); ++i) n += node->getParent(i) == parent ? 1 : 0;
    return n;
  }
  // Every child lists each group exactly as often as the group lists it.
  static void expectParentListsMatch(kwNode* node) {
    // A node that is not a group has no children, which ends the recursion.
    if (!node->isOfType(kwGroup::getClassMetaSafe())) return;
    auto* group = static_cast<kwGroup*>(node);
    for (int i = 0; i < group->getChildCount(); ++i) {
      kwNode* c = group->getChild(i);
      if (c == nullptr) continue;
      int k = 0;
      // A child held twice gives k = 2 and must list the group twice. It is then met, and checked,
      // once per entry.
      for (int j = 0; j < group->getChildCount(); ++j) k += group->getChild(j) == c ? 1 : 0;
      EXPECT_EQ(parentEntries(c, group), k) << c->getName().c_str();
      // Nothing remembers visited nodes, so this may only be called on graphs without cycles, and
      // shared parts are walked again for each path to them.
      expectParentListsMatch(c);
    }
  }
};

TEST_F(SceneNodes, MetaObjectsRegisterOnFirstUseAndNumberEveryNodeClass) {
  // Has to run before getClassMetaSafe registers the class. No other test here uses this class, so
  // it can still be unregistered at this point.
  EXPECT_EQ(kwModelViewMatrixBoneSelect::getClassMetaBase(), nullptr) << "nothing registered it yet";
  Core::kwMetaObject* meta = kwModelViewMatrixBoneSelect::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(kwModelViewMatrixBoneSelect::getClassMetaBase(), meta);
  EXPECT_EQ(kwGroup::getClassMetaBase(), meta->getParent()) << "the parent registered with it";
  ASSERT_NE(kwNode::getClassMetaBase(), nullptr);

  // Node classes get distinct numbers from 0; a node copies its class's.
  std::vector<int> ids;
  for (Core::kwMetaObject* m : {kwNode::getClassMetaSafe(), kwGroup::getClassMetaSafe(), kwAttrSet::getClassMetaSafe(),
                                kwGeometry::getClassMetaSafe(), meta}) {
    ASSERT_GE(m->_id, 0);
    ASSERT_LT(m->_id, kwNode::_registeredNodeCount);
    for (int id : ids) EXPECT_NE(id, m->_id);
    ids.push_back(m->_id);
  }
  kwGeometry* geometry = make<kwGeometry>();
  EXPECT_EQ(geometry->_handle, kwGeometry::getClassMetaSafe()->_id);
  EXPECT_EQ(geometry->_flags & kGeometryNodeFlag, kGeometryNodeFlag) << "inherent flags";
  EXPECT_TRUE(geometry->_trigger) << "geometry re-registers the trigger default";
  // A node that no group has taken yet carries -1; the weight cases below show it turning into 1
  // once it is appended.
  EXPECT_EQ(geometry->_traversalWeight, -1);
  ASSERT_NE(geometry->_parentList, nullptr);
  ASSERT_NE(geometry->_attributes, nullptr);
  geometry->release();
  kwAttrSet* set = make<kwAttrSet>();
  EXPECT_FALSE(set->_trigger);
  EXPECT_EQ(set->_flags, 0);
  set->release();
}

TEST_F(SceneNodes, StructuralEdgeCases) {
  // The lambdas capture nothing and so convert to plain function pointers. A failing ASSERT
  // returns from its own lambda only, and the remaining cases still run.
  struct Case {
    const char* name;
    void (*run)(SceneNodes*);
  };
  static const Case cases[] = {
      {"append gives the new count, null is refused",
       [](SceneNodes*) {
         kwGroup* g = make<kwGroup>("g");
         for (int i = 0; i < 3; ++i) child<kwNode>(g);
         kwNode* n = make<kwNode>();
         EXPECT_EQ(g->appendChild(n), 4);
         EXPECT_EQ(g->appendChild(nullptr), -1);
         EXPECT_EQ(g->getChildCount(), 4);
         EXPECT_FALSE(g->insertChild(0, nullptr));
         // By index, removeChild returns the removed node, or null when the index is out of range.
         // By node, it returns the index the node was found at, or -1.
         EXPECT_EQ(g->removeChild(9), nullptr);
         EXPECT_EQ(g->setChild(0, nullptr), nullptr);
         EXPECT_EQ(g->getChild(3), n);
         n->release();
         g->release();
       }},
      {"a node inserted twice and removed once",
       [](SceneNodes*) {
         kwGroup* g = make<kwGroup>("g");
         kwNode* n = make<kwNode>("n");
         g->appendChild(n);
         g->appendChild(n);
         EXPECT_EQ(g->getChildCount(), 2);
         EXPECT_EQ(parentEntries(n, g), 2);
         EXPECT_EQ(g->removeChild(n), 0);
         EXPECT_EQ(g->getChildCount(), 1);
         EXPECT_EQ(parentEntries(n, g), 1);
         kwNode* a = make<kwNode>("a");
         kwNode* b = make<kwNode>("b");
         // The group holds [n] here and [n, a, n, b] after the loop. Removing a gives index 1 and
         // leaves [n, n, b]; removing n then takes the first entry, index 0, and leaves [n, b].
         for (kwNode* c : {a, n, b}) g->appendChild(c);
         EXPECT_EQ(g->removeChild(a), 1) << "held once, found from either end";
         EXPECT_EQ(g->removeChild(n), 0) << "held twice: the first entry";
         EXPECT_EQ(g->getChild(0), n);
         EXPECT_EQ(g->getChild(1), b);
         a->release();
         b->release();
         kwNode* stranger = make<kwNode>();
         EXPECT_EQ(g->removeChild(stranger), -1);
         EXPECT_FALSE(stranger->removeParent(g));
         stranger->release();
         g->release();
         // The test still has its own reference to n, so n can be read after the group is gone.
         EXPECT_EQ(n->getParentCount(), 0) << "a released group leaves its children's parent lists";
         n->release();
       }},
      {"weights 1, 2 and the outer group's growth up every path",
       [](SceneNodes*) {
         kwGroup* outer = make<kwGroup>("outer");
         kwGroup* other = make<kwGroup>("other");
         kwGroup* inner = child<kwGroup>(outer, "inner");
         other->appendChild(inner);
         // Taken after inner has joined both groups, so the differences below show the leaf alone.
         const int outerBefore = outer->_traversalWeight;
         const int otherBefore = other->_traversalWeight;
         EXPECT_EQ(inner->_traversalWeight, 1);
         kwNode* leaf = child<kwNode>(inner, "leaf");
         EXPECT_EQ(leaf->_traversalWeight, 1);
         EXPECT_EQ(inner->_traversalWeight, 2);
         EXPECT_EQ(inner->_traversalSpuWeight, 2);
         // inner sits under two groups, and a change in its weight must reach both. The leaf adds
         // 1 to inner and the same 1 to each group above it.
         EXPECT_EQ(outer->_traversalWeight, outerBefore + 1);
         EXPECT_EQ(other->_traversalWeight, otherBefore + 1);
         // Removal by index hands the group's reference to the caller, so the returned node must
         // be released here or it would leak.
         kwObjectRelease(inner->removeChild(0));
         EXPECT_EQ(inner->_traversalWeight, 1);
         EXPECT_EQ(outer->_traversalWeight, outerBefore);
         outer->release();
         other->release();
       }},
      {"weights saturate at 32767",
       [](SceneNodes*) {
         kwGroup* g = make<kwGroup>("g");
         kwGroup* heavy = make<kwGroup>("heavy");
         // Written by hand in the negative form of a node that no group has taken yet. g counts 1
         // for itself, so it goes to 30001 with heavy and would reach 35001 with more, which is
         // past the limit of 32767.
         heavy->_traversalWeight = -30000;
         heavy->_traversalSpuWeight = -30000;
         g->appendChild(heavy);
         kwGroup* more = make<kwGroup>("more");
         more->_traversalWeight = -5000;
         more->_traversalSpuWeight = -5000;
         g->appendChild(more);
         EXPECT_EQ(g->_traversalWeight, kMaxTraversalWeight);
         // One more child on a full weight must leave it at the limit and not wrap it to a
         // negative number.
         child<kwNode>(g);
         EXPECT_EQ(g->_traversalWeight, kMaxTraversalWeight);
         EXPECT_EQ(g->_traversalSpuWeight, kMaxTraversalWeight);
         heavy->release();
         more->release();
         g->release();
       }},
      {"setChild swaps the child and both parent lists",
       [](SceneNodes*) {
         kwGroup* g = make<kwGroup>("g");
         kwNode* a = child<kwNode>(g, "a");
         // setChild returns the old child together with the reference the group had. This extra
         // one keeps a readable until both are dropped at the end of the case.
         kwObjectAddRef(a);
         kwNode* b = make<kwNode>("b");
         kwNode* old = g->setChild(0, b);
         EXPECT_EQ(old, a);
         EXPECT_EQ(g->getChild(0), b);
         EXPECT_EQ(a->getParentCount(), 0);
         EXPECT_EQ(parentEntries(b, g), 1);
         // The group's own 1 plus 1 for its child: a's share went out as b's came in.
         EXPECT_EQ(g->_traversalWeight, 2);
         kwObjectRelease(old);
         a->release();
         b->release();
         g->release();
       }},
      {"insertGroupAbove under two parents",
       [](SceneNodes*) {
         kwGroup* p = make<kwGroup>("p");
         kwGroup* q = make<kwGroup>("q");
         child<kwNode>(p, "first");
         kwNode* n = child<kwNode>(p, "n");
         q->appendChild(n);
         kwGroup* r = make<kwGroup>("r");
         // r takes n's place wherever n was held: p goes from [first, n] to [first, r] and q from
         // [n] to [r]. Although two slots were replaced, r must hold n just once, which leaves r
         // as n's only parent.
         n->insertGroupAbove(r);
         EXPECT_EQ(p->getChild(1), r);
         EXPECT_EQ(q->getChild(0), r);
         EXPECT_EQ(p->getChildCount(), 2);
         EXPECT_EQ(q->getChildCount(), 1);
         ASSERT_EQ(r->getChildCount(), 1);
         EXPECT_EQ(r->getChild(0), n);
         EXPECT_EQ(n->getParentCount(), 1);
         EXPECT_EQ(parentEntries(r, p) + parentEntries(r, q), 2);
         // p and q hold r by now, so the creation reference can go first.
         r->release();
         p->release();
         q->release();
       }},
      {"isTransformable of a shared child and of its groups",
       [](SceneNodes*) {
         kwGroup* top = make<kwGroup>("top");
         kwGroup* a = child<kwGroup>(top, "a");
         kwGroup* b = child<kwGroup>(top, "b");
         EXPECT_TRUE(top->isTransformable());
         kwNode* shared = child<kwNode>(a, "shared");
         b->appendChild(shared);
         // Two parents rule out the shared node itself, and the answer carries upwards: a and top
         // are refused because of what lies below them, though top was accepted before the node
         // was shared.
         EXPECT_FALSE(shared->isTransformable());
         EXPECT_FALSE(a->isTransformable());
         EXPECT_FALSE(top->isTransformable());
         top->release();
       }},
      {"findNode skips other classes and searches below them",
       [](SceneNodes*) {
         kwGroup* root = make<kwGroup>("root");
         kwGroup* named = child<kwGroup>(root, "x");
         kwGeometry* deeper = child<kwGeometry>(named, "x");
         child<kwGeometry>(root, "x");
         // The search goes depth first. The group named x has the wrong class but is still
         // entered, so the geometry inside it is found before the one that follows it under root.
         // Asked for kwNode, the group itself matches, since derived classes count.
         EXPECT_EQ(kwNode::findNode(root, "x", kwGeometry::getClassMetaSafe()), deeper);
         EXPECT_EQ(kwNode::findNode(root, "x", kwNode::getClassMetaSafe()), named);
         EXPECT_EQ(kwNode::findNode(root, "X", kwNode::getClassMetaSafe()), nullptr) << "exact case";
         EXPECT_EQ(kwNode::findNode(root, "", kwNode::getClassMetaSafe()), nullptr);
         root->release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(this);
  }
}

// Saves the info and loads it back: the loaded directory (counted).
Core::kwObjectDirectory* saveAndLoad(kwSceneInfo* info, const char* extension) {
  Core::kwObjectDirectory* out =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  out->addObject(info, nullptr, "scene");
  const std::string file = std::string("ram:/scene_nodes.") + extension;
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
  // EXPECT and a null check are used instead of ASSERT, which cannot be used in a function that
  // returns a value.
  EXPECT_NE(saver, nullptr);
  if (saver != nullptr) {
    EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
  }
  Core::kwObjectRelease(out);
  Core::kwObjectDirectory* in =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  // The load is expected to return 0 even for a graph that is refused. Callers see the refusal in
  // the captured errors and in the null scene graph. They must also release the directory returned
  // here.
  EXPECT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
  return in;
}

TEST_F(SceneNodes, GraphsWithCyclesOrTooDeepAreRefusedOnLoad) {
  for (const char* extension : {"kwx", "kwb"}) {
    // Together with the outer loop this gives four runs: each file format with a cyclic graph and
    // with one that is too deep.
    for (bool cycle : {true, false}) {
      SCOPED_TRACE(std::string(extension) + (cycle ? " cycle" : " deep"));
      kwSceneInfo* info = make<kwSceneInfo>("scene");
      kwGroup* root = make<kwGroup>("root");
      info->setSceneGraph(root);
      root->release();
      kwGroup* a = child<kwGroup>(root, "a");
      child<kwNode>(a, "leaf");
      kwGroup* last = a;
      if (cycle) {
        kwGroup* b = child<kwGroup>(a, "b");
        // The direct append also leaves root's parent list alone: root does not know b as a
        // parent, so the entry has to be taken out the same way.
        b->_childList->append(root);  // past the checks: only a file can hold this
        last = b;
      } else {
        // The new groups hang below root and a, so the chain passes the depth limit by more than
        // the four added here.
        for (int i = 0; i < kDefaultMaxGraphDepth + 4; ++i) last = child<kwGroup>(last, "deep");
      }
      Core::kwObjectDirectory* in = nullptr;
      {
        // The capture lives only for the save and the load, so errors reported elsewhere are not
        // counted.
        Core::kwReportCapture capture;
        in = saveAndLoad(info, extension);
        EXPECT_GE(capture.count(Core::kError), 2);
      }
      // Must happen before info is released. Otherwise root, a and b would go on holding each
      // other and never be freed. Entry 0 is root, the only child b was given.
      if (cycle) last->_childList->remove(0);  // the source's own cycle
      info->release();
      auto* loaded = static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0));
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->_sceneGraph, nullptr) << "the scene is refused";
      // What was loaded holds no cycle any more (the leak check sees the
      // groups go) and can be walked.
      for (int i = 0; i < in->getObjectCount(); ++i) {
        Core::kwObject* object = in->getObject(i);
        if (object != nullptr && object->isOfType(kwGroup::getClassMetaSafe())) {
          EXPECT_TRUE(kwCheckLoadedGraph(static_cast<kwNode*>(object)));
        }
      }
      Core::kwObjectRelease(in);
    }
  }
}

TEST_F(SceneNodes, AGraphWhoseSharingWouldMakeWalksExplodeIsRefused) {
  // Each level holds the next one twice: 2^30 paths through 31 groups.
  kwGroup* next = make<kwGroup>("bottom");
  child<kwNode>(next, "leaf");
  // Each round doubles the number of ways down to the bottom group: 2 after one round, 8 after
  // three, 1,073,741,824 after thirty. The graph itself stays tiny, at 31 groups and one leaf, so
  // a limit on node count would not catch it.
  for (int level = 0; level < 30; ++level) {
    kwGroup* up = make<kwGroup>("level");
    up->appendChild(next);
    up->appendChild(next);
    // The two entries in up keep the lower group alive, and next then moves on to the group the
    // test still owns.
    next->release();
    next = up;
  }
  kwSceneInfo* info = make<kwSceneInfo>("scene");
  info->setSceneGraph(next);
  next->release();
  Core::kwObjectDirectory* in = nullptr;
  {
    Core::kwReportCapture capture;
    in = saveAndLoad(info, "kwb");
    EXPECT_GE(capture.count(Core::kError), 2);
  }
  info->release();
  auto* loaded = static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->_sceneGraph, nullptr);
  Core::kwObjectRelease(in);
}

TEST_F(SceneNodes, ABareRootNodeOfAnOldFileIsWrappedInAGeneratedSceneInfo) {
  ASSERT_NE(kwSceneInfo::getClassMetaSafe(), nullptr);
  kwGroup* root = make<kwGroup>("root");
  kwSceneInfo* info = kwSceneInfo::wrapBareRoot(root);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->getName().c_str(), "Generated kwSceneInfo for out-of-date kwb with no kwSceneInfo");
  EXPECT_EQ(info->_sceneGraph, root);
  // The root is expected in two places: as the scene graph and as the single entry of the scene
  // graph list.
  ASSERT_EQ(info->_sceneGraphList->getCount(), 1);
  EXPECT_EQ(info->_sceneGraphList->getAt(0), root);
  info->release();
  // A meta object serves as a handy object that is not a node; the answer must be null.
  EXPECT_EQ(kwSceneInfo::wrapBareRoot(kwSceneInfo::getClassMetaSafe()), nullptr) << "only nodes are wrapped";
  // The test's reference is separate from those the info took, so root is released after the info
  // is gone.
  root->release();
}

TEST_F(SceneNodes, SkinnedGeometryMovesUnderATransformInsteadOfBeingBaked) {
  using namespace Gfx;
  // The blend indices make these vertices skinned, which is why transform must leave them alone
  // and work through a node above the geometry.
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                           {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 1}});
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(buffer->allocateData(buffer->configure(3, format, KW_GFX_DRAW_TRIANGLES)), 0);
  format->release();
  {
    // Positions of their own: a new buffer's bytes are whatever its block
    // held, and a NaN among them never compares equal to itself.
    kwVertexLock lock;
    ASSERT_EQ(buffer->lock(lock, kwVertexLock::kLockWrite), 0);
    const kwVertexFormat* f = buffer->_format;
    const kwVertexElement* e = f->findElement(KW_VERTEX_USAGE_POSITION);
    ASSERT_NE(e, nullptr);
    for (unsigned v = 0; v < 3; ++v) {
      // Gives (0,1,2), (1,1,2) and (2,1,2), the nine floats expected from the read further down.
      const float xyz[3] = {static_cast<float>(v), 1.0f, 2.0f};
      // The element's address is worked out from its own stream's locked memory, so the code does
      // not assume how the format lays out its streams.
      std::memcpy(f->getElementPointer(e, v, lock._streams[e->_stream]), xyz, sizeof xyz);
    }
    buffer->unlock(lock);
  }
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr));
  attr->_vertexBuffer = buffer;  // the attribute takes the creation reference
  const std::vector<float> before = Attrs::Geo::read(buffer, KW_VERTEX_USAGE_POSITION);
  ASSERT_EQ(before, (std::vector<float>{0, 1, 2, 1, 1, 2, 2, 1, 2}));

  // Two parents, one of them holding a sibling after the geometry.
  kwGroup* a = make<kwGroup>("a");
  kwGroup* b = make<kwGroup>("b");
  kwGeometry* g = child<kwGeometry>(a, "g");
  kwNode* sibling = child<kwNode>(a, "sibling");
  ASSERT_GT(b->appendChild(g), 0);
  g->_attributes->append(attr);
  // From here the geometry holds the attribute and the attribute holds the buffer, so buffer can
  // be read until a and b are released at the end.
  attr->release();
  // Being held by two groups is enough for a refusal here. Even so, transform is called on this
  // node and has to cope with both parents.
  EXPECT_FALSE(g->isTransformable());

  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(5.0f, 0.0f, 0.0f));
  g->transform(shift);

  // One new transform, last child of both former parents, the geometry its only child.
  ASSERT_EQ(a->getChildCount(), 2);
  ASSERT_EQ(b->getChildCount(), 1);
  // The geometry was at index 0. It is removed and the transform is appended, so the sibling moves
  // down to 0, unlike insertGroupAbove, which keeps the slot.
  EXPECT_EQ(a->getChild(0), sibling);
  kwNode* t = a->getChild(1);
  ASSERT_NE(t, nullptr);
  // Guards the cast to kwTransform below.
  ASSERT_TRUE(t->isOfType(kwTransform::getClassMetaSafe()));
  EXPECT_EQ(b->getChild(0), t);
  auto* transform = static_cast<kwTransform*>(t);
  ASSERT_EQ(transform->getChildCount(), 1);
  EXPECT_EQ(transform->getChild(0), g);
  EXPECT_EQ(g->getParentCount(), 1);
  EXPECT_EQ(g->getParent(0), t);
  EXPECT_EQ(parentEntries(t, a), 1);
  EXPECT_EQ(parentEntries(t, b), 1);
  for (int r = 0; r < 4; ++r) {
    // Compared exactly, since the matrix is to be taken over as it is and not recalculated.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(transform->_m.m[r][c], shift.m[r][c]) << r << "," << c;
  }
  // The vertices are untouched.
  EXPECT_EQ(Attrs::Geo::read(buffer, KW_VERTEX_USAGE_POSITION), before);
  expectParentListsMatch(a);
  expectParentListsMatch(b);
  a->release();
  b->release();
}

TEST_F(SceneNodes, BuiltSceneRoundTripsThroughTextAndBinaryFiles) {
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    kwSceneInfo* info = make<kwSceneInfo>("scene");
    kwGroup* root = make<kwGroup>("root");
    info->setSceneGraph(root);
    root->release();
    kwModelNode* model = child<kwModelNode>(root, "model");
    model->_matrix.m[3][0] = 5.0f;
    model->setVisibleCull(false);
    // Set to 1 so that the 2 expected after loading can only be the default and not the saved
    // value.
    model->setVisibleDebug(1);
    kwGeometry* geometry = child<kwGeometry>(model, "cube");
    // An extra bit beside the flags the class sets itself; both must be there after loading.
    geometry->_flags |= 0x20;
    root->appendChild(geometry);  // shared by two groups
    root->appendChild(geometry);  // and twice by one
    // Larger than 32 bits can hold (4,294,967,296 values), so a field cut short on the way through
    // the file would show.
    info->_animationEnd = 1234567890123LL;

    Core::kwObjectDirectory* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(info, nullptr, "scene");
    // The directory holds the info from here on, and through it the whole graph.
    info->release();
    const std::string file = std::string("ram:/scene_nodes.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    Core::kwObjectRelease(out);

    Core::kwObjectDirectory* in =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
    auto* loaded = static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->_sceneGraph, nullptr);
    ASSERT_TRUE(loaded->_sceneGraph->isOfType(kwGroup::getClassMetaSafe()));
    auto* r = static_cast<kwGroup*>(loaded->_sceneGraph);
    EXPECT_STREQ(r->getName().c_str(), "root");
    // The model and the geometry twice: a child listed twice must come back as two entries.
    ASSERT_EQ(r->getChildCount(), 3);
    auto* m = static_cast<kwModelNode*>(kwNode::findNode(r, "model", kwModelNode::getClassMetaSafe()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->_matrix.m[3][0], 5.0f);
    EXPECT_TRUE(m->isVisibleGame());
    EXPECT_FALSE(m->isVisibleCull());
    EXPECT_EQ(m->getVisibleDebug(), 2u) << "debug visibility is not kept";
    ASSERT_EQ(m->getChildCount(), 1);
    kwNode* g = m->getChild(0);
    // The same pointer is expected, not an equal copy: sharing survives only if the geometry is
    // created once and referred to from each place.
    EXPECT_EQ(r->getChild(1), g);
    EXPECT_EQ(r->getChild(2), g);
    EXPECT_EQ(g->_flags, 0x20 | kGeometryNodeFlag);
    EXPECT_EQ(g->_handle, kwGeometry::getClassMetaSafe()->_id);
    EXPECT_EQ(g->_traversalWeight, -1) << "weights are not stored";
    // One entry for the model and two for root. The parent lists must be complete after loading,
    // with repeats included.
    EXPECT_EQ(g->getParentCount(), 3);
    expectParentListsMatch(r);
    EXPECT_EQ(loaded->_animationEnd, 1234567890123LL);
    // The test never sets the up vector, so this checks that a default comes through as well.
    EXPECT_EQ(loaded->_upVector.y, 1.0f);
    Core::kwObjectRelease(in);
  }
}

// A geometry node's trigger is the attribute set's field described again
// with the default true: one field, written once, read back as it was.
TEST_F(SceneNodes, AGeometryHoldsItsTriggerOnceWithTheDefaultTrue) {
  Core::kwMetaObject* geometryClass = kwGeometry::getClassMetaSafe();
  // Equal counts show that describing the trigger again replaced the inherited field. A second
  // field would make the geometry class one longer.
  EXPECT_EQ(geometryClass->getMetaFieldCount(), kwAttrSet::getClassMetaSafe()->getMetaFieldCount());
  kwGeometry* on = make<kwGeometry>("on");
  kwGeometry* off = make<kwGeometry>("off");
  EXPECT_TRUE(on->_trigger);
  off->setTriggerState(false);
  kwAttrSet* set = make<kwAttrSet>("set");
  EXPECT_FALSE(set->_trigger);
  Core::kwObjectDirectory* out =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  // The casts give the list a single element type, which the loop needs to deduce it.
  for (kwNode* node : {static_cast<kwNode*>(on), static_cast<kwNode*>(off), static_cast<kwNode*>(set)}) {
    out->addObject(node, nullptr, node->getName().c_str());
    // The directory keeps the node alive until it has been written.
    node->release();
  }
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, "ram:/trigger.kwx", nullptr), 0);
  Core::kwObjectRelease(out);
  Core::kwFile file;
  ASSERT_EQ(file.open("ram:/trigger.kwx", Core::kwFile::kModeRead), 0);
  std::string text(static_cast<size_t>(file.getSize()), '\0');
  ASSERT_EQ(file.read(text.data(), text.size()), text.size());
  file.close();
  int written = 0;
  // Searching on from at + 1 moves past each hit, so every occurrence is counted once and the loop
  // ends.
  for (size_t at = text.find("\"_trigger\""); at != std::string::npos; at = text.find("\"_trigger\"", at + 1)) ++written;
  // One for each of the three nodes, so a value equal to its default is written too. A geometry
  // that wrote the field twice would push the count above 3.
  EXPECT_EQ(written, 3) << text;

  Core::kwObjectDirectory* in =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(in->load("ram:/trigger.kwx", Core::kBlocking, nullptr), 0);
  auto* onBack = static_cast<kwGeometry*>(in->getObjectByName("on"));
  auto* offBack = static_cast<kwGeometry*>(in->getObjectByName("off"));
  ASSERT_NE(onBack, nullptr);
  ASSERT_NE(offBack, nullptr);
  EXPECT_TRUE(onBack->_trigger);
  // The stored false has to win over the class default of true, which the new object starts with.
  EXPECT_FALSE(offBack->_trigger);
  Core::kwObjectRelease(in);
}

}  // namespace
}  // namespace Sg
