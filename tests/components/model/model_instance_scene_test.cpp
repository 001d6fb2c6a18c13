/*
 * Checks the scene a ModelComponent builds for its own entity out of a model scene that several
 * entities can share. buildInstanceScene copies the top nodes that have to differ per entity (an
 * actor, or material nodes wanted for replacement) and hangs the rest under the copies unchanged.
 * Replacement works on two parallel lists left by the build, the copied nodes and their source
 * materials. Some tests call the builder on hand-made nodes; others load a file made from text and
 * let an entity take it. Either way the component is deinitialized before the nodes or directory
 * it uses are released.
 */
#include <string>
#include <vector>

#include "components/animation/animation_component.h"
#include "components/model/model_component.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/handle_name.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/skeleton.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_sequence.h"
#include "tests/framework/entity/entity_fixture.h"

// The entity's own top of a shared model scene: which nodes are copied and
// which shared, and the material replacements acting on the copies.

namespace {

// Handles made from the same name share one record, so a test can name a material twice and
// compare the results; no material has to be loaded for that.
Core::kwHandle material(const char* name) { return Core::kwHandle(Core::kwHandleName(name)); }

class SilentLayer : public RenderLayer {
 public:
  void addModel(Render::kwModel*) override {}
  void removeModel(Render::kwModel*) override {}
};

// Ownership is split: held, from the base, keeps components, while made keeps nodes, lists and
// build results with one reference per entry. An object can be in made twice, once as a test node
// and once as a build result.
class InstanceSceneTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    EntityLifeTest::SetUp();
    setRenderLayer(&layer);
  }
  void TearDown() override {
    // The component lets go first, while the nodes its model and lists refer to still have their
    // references in made. Some tests have called onDeinitialize themselves by now, so it has to
    // bear a second call.
    if (model_ != nullptr) model_->onDeinitialize();
    for (Core::kwObject* o : made) Core::kwObjectRelease(o);
    made.clear();
    setRenderLayer(nullptr);
    EntityLifeTest::TearDown();
  }
  // A node the test keeps until the end.
  template <class T>
  T* node(const char* name = nullptr) {
    // The creation reference goes into made and is dropped in TearDown, so callers must not
    // release the node.
    T* n = T::instantiateFromPool(nullptr);
    if (name != nullptr) n->setName(name);
    made.push_back(n);
    return n;
  }
  // The geometry child gives a copy something to share: comparing child 0 of the copy and the
  // original tells a shared child from a copied one.
  Sg::kwFxMaterialNode* materialNode(const char* name, const char* materialName) {
    auto* m = node<Sg::kwFxMaterialNode>(name);
    m->_materialInstance = material(materialName);
    m->appendChild(node<Sg::kwGeometry>());
    return m;
  }
  // Made on first use and then the same one for the rest of the test, so options and lists set
  // through one call are still there at the next.
  ModelComponent* model() {
    if (model_ == nullptr) {
      model_ = ModelComponent::instantiateFromPool(nullptr);
      held.emplace_back(model_);
      Core::kwObjectRelease(model_);
    }
    return model_;
  }
  // An assignment list the component's handle refers to.
  MaterialSlotAssignmentList* assign(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // Pairs are appended in the order given, which matters when a source occurs twice. The list
    // keeps the assignments, so their creation references are released in the loop.
    auto* list = MaterialSlotAssignmentList::instantiateFromPool(nullptr);
    made.push_back(list);
    for (const auto& [from, to] : pairs) {
      auto* a = MaterialSlotAssignment::instantiateFromPool(nullptr);
      a->_sourceMaterial = material(from);
      a->_targetMaterial = material(to);
      list->append(a);
      Core::kwObjectRelease(a);
    }
    // The handle is pointed at the list object directly, so nothing has to be loaded for the
    // component to find it.
    model()->_materialAssignments.assignObject(list);
    return list;
  }
  // Builds and keeps the result (released at the end).
  Sg::kwNode* build(Sg::kwNode* root, bool& changed) {
    // The builder returns a reference the caller owns, also when it answers the shared root
    // itself. made then holds that root twice and releases it twice, which balances the two
    // references.
    Sg::kwNode* result = model()->buildInstanceScene(root, changed);
    made.push_back(result);
    return result;
  }
  static Sg::kwGroup* group(Sg::kwNode* n) { return static_cast<Sg::kwGroup*>(n); }
  static bool sameRecord(Core::kwHandle a, Core::kwHandle b) { return a.getInternalData() == b.getInternalData(); }

  SilentLayer layer;
  ModelComponent* model_ = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(InstanceSceneTest, ASceneWithoutActorOrMaterialCopiesIsTheSharedRoot) {
  struct Case {
    const char* what;
    bool materialNode;  // the scene has one
    bool overrides;     // copies wanted
  };
  // A copy needs both a wish for it and a material node to apply it to. The second row lacks the
  // wish and the third the node, so both keep the shared root, as does the plain group.
  for (const Case& c : {Case{"plain group", false, false}, Case{"materials, none wanted", true, false},
                        Case{"copies wanted, no material node", false, true}}) {
    SCOPED_TRACE(c.what);
    auto* root = node<Sg::kwGroup>();
    root->appendChild(c.materialNode ? static_cast<Sg::kwNode*>(materialNode("m", "mat.red"))
                                     : node<Sg::kwGeometry>());
    model()->_useMaterialOverrides = c.overrides;
    // Starting from true makes the check below prove that the builder writes false and does not
    // just leave the flag alone.
    bool changed = true;
    EXPECT_EQ(build(root, changed), root);
    EXPECT_FALSE(changed);
    EXPECT_EQ(model()->_actor, nullptr);
    EXPECT_EQ(model()->_materialNodes, nullptr);
  }
}

TEST_F(InstanceSceneTest, AStaticGroupRootCopiesItselfAndItsMaterialNodesAndSharesTheRest) {
  auto* root = node<Sg::kwGroup>("root");
  auto* bound = Math::kwAABox::instantiateFromPool(nullptr);
  made.push_back(bound);
  root->_bound = bound;
  // Plain assignment to _bound takes no reference, so one is added for the node; made holds the
  // other.
  Core::kwObjectAddRef(bound);
  auto* red = materialNode("red", "mat.red");
  auto* plain = node<Sg::kwGeometry>("plain");
  auto* blue = materialNode("blue", "mat.blue");
  // A material node deeper down stays shared.
  auto* deep = materialNode("deep", "mat.deep");
  blue->appendChild(deep);
  root->appendChild(red);
  root->appendChild(plain);
  root->appendChild(blue);
  // Assignments alone make the component want copies; _useMaterialOverrides is not touched here.
  assign({{"mat.red", "mat.green"}});

  bool changed = false;
  Sg::kwNode* result = build(root, changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(result, root);
  ASSERT_EQ(result->getMeta(), Sg::kwGroup::getClassMetaSafe());
  EXPECT_STREQ(result->getName().c_str(), "") << "the root copy has no name";
  EXPECT_EQ(result->_bound, bound) << "the copy answers for the shared bounds";
  ASSERT_EQ(group(result)->getChildCount(), 3);
  auto* redCopy = static_cast<Sg::kwFxMaterialNode*>(group(result)->getChild(0));
  auto* blueCopy = static_cast<Sg::kwFxMaterialNode*>(group(result)->getChild(2));
  EXPECT_NE(redCopy, red);
  EXPECT_NE(blueCopy, blue);
  EXPECT_EQ(group(result)->getChild(1), plain);
  EXPECT_STREQ(redCopy->getName().c_str(), "red");
  // Building copies the source material as it is. Turning mat.red into mat.green is a separate
  // step, reloadMaterialAssignments, which has not run at this point.
  EXPECT_TRUE(sameRecord(redCopy->_materialInstance, red->_materialInstance));
  ASSERT_EQ(redCopy->getChildCount(), 1);
  EXPECT_EQ(redCopy->getChild(0), red->getChild(0));
  ASSERT_EQ(blueCopy->getChildCount(), 2);
  // blue has two children, its geometry and deep. Copying stops at the material node, so both go
  // under the copy as they are and deep gets no entry in the lists, hence two entries and not
  // three.
  EXPECT_EQ(blueCopy->getChild(1), deep);
  // The parallel lists.
  ASSERT_NE(model()->_materialNodes, nullptr);
  ASSERT_NE(model()->_materialNodeSourceHandles, nullptr);
  ASSERT_EQ(model()->_materialNodes->getCount(), 2);
  ASSERT_EQ(model()->_materialNodeSourceHandles->getCount(), 2);
  EXPECT_EQ(model()->_materialNodes->getAt(0), redCopy);
  EXPECT_EQ(model()->_materialNodes->getAt(1), blueCopy);
  // Entry i holds the material that copy i came with; blue is the third child but the second
  // material node, hence index 1.
  EXPECT_TRUE(sameRecord((*model()->_materialNodeSourceHandles)[1], material("mat.blue")));
  // The shared scene is untouched.
  ASSERT_EQ(root->getChildCount(), 3);
  EXPECT_EQ(root->getChild(0), red);
  EXPECT_EQ(red->getChildCount(), 1);
  EXPECT_EQ(model()->_actor, nullptr);
}

TEST_F(InstanceSceneTest, ATransformRootCopyKeepsItsNameMatrixAndSharedInputs) {
  auto* root = node<Sg::kwTransform>("pivot");
  root->_m.m[3][0] = 5.0f;
  auto* source = Sg::kwTransformSource3::instantiateFromPool(nullptr);
  made.push_back(source);
  root->_transformInput3 = source;
  Core::kwObjectAddRef(source);
  root->appendChild(materialNode("m", "mat.red"));
  // No assignment exists in this test, so the flag alone asks for the copies.
  model()->_useMaterialOverrides = true;
  bool changed = false;
  Sg::kwNode* result = build(root, changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(result, root);
  ASSERT_EQ(result->getMeta(), Sg::kwTransform::getClassMetaSafe());
  auto* copy = static_cast<Sg::kwTransform*>(result);
  EXPECT_STREQ(copy->getName().c_str(), "pivot");
  EXPECT_EQ(copy->_m.m[3][0], 5.0f);
  // The input object is shared by pointer while the matrix is copied by value, so copy and
  // original are driven by the same source.
  EXPECT_EQ(copy->_transformInput3, source);
  ASSERT_EQ(copy->getChildCount(), 1);
  EXPECT_NE(copy->getChild(0), root->getChild(0));
  EXPECT_EQ(model()->_materialNodes->getCount(), 1);
}

TEST_F(InstanceSceneTest, AnActorRootIsReplacedByTheEntitysOwnActorSharingItsChildren) {
  auto* actor = node<Anim::kwActor2>("hero");
  actor->_flags = 6;
  auto* bound = Math::kwAABox::instantiateFromPool(nullptr);
  made.push_back(bound);
  actor->_bound = bound;
  Core::kwObjectAddRef(bound);
  auto* system = Anim::kwAnimationCombiner2::instantiateFromPool(nullptr);
  actor->setAnimationSystem(system);
  Core::kwObjectRelease(system);
  auto* body = node<Sg::kwGeometry>("body");
  auto* cloth = materialNode("cloth", "mat.cloth");
  actor->appendChild(body);
  actor->appendChild(cloth);
  // changed speaks of material copies, not of the actor: it comes back false here although the
  // result is a new node.
  bool changed = true;
  Sg::kwNode* result = build(actor, changed);
  EXPECT_FALSE(changed) << "materials are off";
  ASSERT_NE(result, actor);
  ASSERT_EQ(result->getMeta(), Anim::kwActor2::getClassMetaSafe());
  EXPECT_EQ(model()->_actor, result);
  auto* own = static_cast<Anim::kwActor2*>(result);
  EXPECT_STREQ(own->getName().c_str(), "hero");
  EXPECT_EQ(own->_flags, 6);
  EXPECT_EQ(own->_bound, bound);
  ASSERT_NE(own->getCombiner(), nullptr);
  // A shared combiner would tie together the animation of the entities that use the file, so the
  // new actor must get another object.
  EXPECT_NE(own->_animationSystem, system) << "an animation state of its own";
  ASSERT_EQ(own->getChildCount(), 2);
  EXPECT_EQ(own->getChild(0), body);
  EXPECT_EQ(own->getChild(1), cloth) << "shared with materials off";
  EXPECT_EQ(model()->_materialNodes, nullptr);

  // With copies wanted the material node under the actor is copied.
  model()->_useMaterialOverrides = true;
  // The component holds its own reference to the actor of the first build. It is given up by hand
  // so that the second build starts without one; made still keeps the old result alive.
  Core::kwObjectReleaseAndClear(model()->_actor);
  result = build(actor, changed);
  EXPECT_TRUE(changed);
  own = static_cast<Anim::kwActor2*>(result);
  ASSERT_EQ(own->getChildCount(), 2);
  EXPECT_EQ(own->getChild(0), body);
  EXPECT_NE(own->getChild(1), cloth);
  // The list names the very node that hangs in the scene, so a material changed through the list
  // changes the entity's scene.
  EXPECT_EQ(model()->_materialNodes->getAt(0), own->getChild(1));
}

TEST_F(InstanceSceneTest, AnActorWithASkinningGroupGetsANewSkinningGroupHoldingTheMaterialCopies) {
  auto* root = node<Sg::kwGroup>();
  auto* actor = node<Anim::kwActor2>("rig");
  auto* skin = node<Sg::kwBlendMatrixSelect>("skin");
  // Unsorted indices show that the order is kept: entry 2 of the copy has to be 7.
  for (int index : {4, 1, 7}) skin->_blendMatrixIndices->append(index);
  skin->_usePrevious = true;
  skin->_skeletonTransform.m[3][1] = 2.0f;
  auto* shirt = materialNode("shirt", "mat.shirt");
  auto* boots = materialNode("boots", "mat.boots");
  skin->appendChild(shirt);
  skin->appendChild(boots);
  // The skinning group sits between the actor and the material nodes, so it has to be copied too:
  // sharing it would leave the original shirt and boots below the new actor.
  actor->appendChild(skin);
  root->appendChild(actor);
  auto* prop = node<Sg::kwGeometry>("prop");
  root->appendChild(prop);
  assign({{"mat.shirt", "mat.red"}});

  bool changed = false;
  // Three levels are new here, root, actor and skinning group, with the material copies below
  // them; prop is the sibling that is left out.
  Sg::kwNode* result = build(root, changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(result, root);
  ASSERT_EQ(result->getMeta(), Sg::kwGroup::getClassMetaSafe());
  ASSERT_EQ(group(result)->getChildCount(), 1) << "only the new actor: the root's other children are not shared";
  auto* own = group(result)->getChild(0);
  ASSERT_EQ(own->getMeta(), Anim::kwActor2::getClassMetaSafe());
  EXPECT_NE(own, actor);
  EXPECT_EQ(model()->_actor, own);
  ASSERT_EQ(group(own)->getChildCount(), 1);
  auto* ownSkin = static_cast<Sg::kwBlendMatrixSelect*>(group(own)->getChild(0));
  ASSERT_EQ(ownSkin->getMeta(), Sg::kwBlendMatrixSelect::getClassMetaSafe());
  EXPECT_NE(ownSkin, skin);
  ASSERT_EQ(ownSkin->_blendMatrixIndices->getCount(), 3);
  EXPECT_EQ((*ownSkin->_blendMatrixIndices)[2], 7);
  EXPECT_NE(ownSkin->_blendMatrixIndices, skin->_blendMatrixIndices) << "a copy of the indices";
  EXPECT_TRUE(ownSkin->_usePrevious);
  EXPECT_EQ(ownSkin->_skeletonTransform.m[3][1], 2.0f);
  ASSERT_EQ(ownSkin->getChildCount(), 2);
  EXPECT_NE(ownSkin->getChild(0), shirt);
  EXPECT_EQ(group(ownSkin->getChild(0))->getChild(0), shirt->getChild(0)) << "the geometry is shared";
  EXPECT_EQ(model()->_materialNodes->getCount(), 2);
  EXPECT_EQ(skin->getChildCount(), 2);
  EXPECT_EQ(skin->getChild(0), shirt);
}

TEST_F(InstanceSceneTest, ShapesThatDoNotFitGiveUpActorInstancingForTheSharedRoot) {
  // An actor below the root but not its first child, copies wanted.
  {
    // The geometry in front makes the actor the second child, which rules out the instancing that
    // the skinning test gets with the actor first.
    auto* root = node<Sg::kwGroup>();
    root->appendChild(node<Sg::kwGeometry>());
    auto* actor = node<Anim::kwActor2>();
    actor->appendChild(materialNode("m", "mat.red"));
    root->appendChild(actor);
    model()->_useMaterialOverrides = true;
    bool changed = true;
    EXPECT_EQ(build(root, changed), root);
    EXPECT_FALSE(changed);
    EXPECT_EQ(model()->_actor, nullptr);
  }
  // An actor first child of a root that is no plain group (no copy to hold it).
  {
    // The root's class is what differs here: this kwModelNode gets no copy, so there is nothing a
    // new actor could hang under without changing the shared scene.
    auto* root = node<Sg::kwModelNode>();
    auto* actor = node<Anim::kwActor2>();
    actor->appendChild(node<Sg::kwGeometry>());
    root->appendChild(actor);
    model()->_useMaterialOverrides = false;
    bool changed = true;
    EXPECT_EQ(build(root, changed), root);
    EXPECT_FALSE(changed);
    EXPECT_EQ(model()->_actor, nullptr);
  }
  // An actor root whose material nodes sit deeper: the shared root, and the
  // entity's actor (that the animation component binds) holds nothing.
  {
    auto* actor = node<Anim::kwActor2>();
    auto* inner = node<Sg::kwGroup>();
    inner->appendChild(materialNode("m", "mat.red"));
    actor->appendChild(inner);
    model()->_useMaterialOverrides = true;
    bool changed = true;
    EXPECT_EQ(build(actor, changed), actor);
    EXPECT_FALSE(changed);
    ASSERT_NE(model()->_actor, nullptr);
    EXPECT_NE(model()->_actor, actor);
    EXPECT_EQ(model()->_actor->getChildCount(), 0);
    // The actor is released by hand so that it does not carry over into the next block.
    Core::kwObjectReleaseAndClear(model()->_actor);
  }
  // A material node as the root is copied itself.
  {
    // Overrides are still on from the block before, which is why this root is copied.
    auto* root = materialNode("top", "mat.top");
    bool changed = false;
    Sg::kwNode* result = build(root, changed);
    EXPECT_TRUE(changed);
    ASSERT_NE(result, root);
    ASSERT_EQ(result->getMeta(), Sg::kwFxMaterialNode::getClassMetaSafe());
    EXPECT_EQ(group(result)->getChild(0), root->getChild(0));
    ASSERT_EQ(model()->_materialNodes->getCount(), 1);
    EXPECT_EQ(model()->_materialNodes->getAt(0), result);
  }
}

TEST_F(InstanceSceneTest, OverridesRetargetEveryCopyOfTheMaterialAndClearingKeepsWhatNoAssignmentNames) {
  // Two nodes use "mat.red", one "mat.blue".
  auto* root = node<Sg::kwGroup>();
  auto* a = materialNode("a", "mat.red");
  auto* b = materialNode("b", "mat.red");
  auto* c = materialNode("c", "mat.blue");
  root->appendChild(a);
  root->appendChild(b);
  root->appendChild(c);
  auto* list = assign({{"mat.red", "mat.green"}, {"mat.red", "mat.gold"}});
  (void)list;
  bool changed = false;
  Sg::kwNode* result = build(root, changed);
  ASSERT_TRUE(changed);
  auto copyMaterial = [&](int i) { return group(result)->getChild(i) != nullptr
                                              ? static_cast<Sg::kwFxMaterialNode*>(group(result)->getChild(i))->_materialInstance
                                              : Core::kwHandle(); };
  // The later assignment wins for the same source.
  model()->_model = Render::kwModel::instantiateFromPool(nullptr);
  // No entity initializes the component in this test, so the model is made by hand and given the
  // build result as its scene before materials are applied.
  model()->_model->setNode(result);
  model()->reloadMaterialAssignments();
  EXPECT_FALSE(model()->_dirtyMaterialSlots);
  EXPECT_TRUE(sameRecord(copyMaterial(0), material("mat.gold")));
  EXPECT_TRUE(sameRecord(copyMaterial(1), material("mat.gold")));
  EXPECT_TRUE(sameRecord(copyMaterial(2), material("mat.blue")));
  EXPECT_TRUE(sameRecord(a->_materialInstance, material("mat.red"))) << "the shared nodes keep theirs";

  // An override of a material both nodes use changes both copies.
  model()->setMaterialOverride(material("mat.red"), material("mat.white"));
  // The match goes by the recorded source, not by what is shown: both copies showed mat.gold
  // before the call, yet mat.red found them.
  EXPECT_TRUE(sameRecord(copyMaterial(0), material("mat.white")));
  EXPECT_TRUE(sameRecord(copyMaterial(1), material("mat.white")));
  model()->setMaterialOverride(material("mat.blue"), material("mat.black"));
  EXPECT_TRUE(sameRecord(copyMaterial(2), material("mat.black")));
  // A source no copy came from changes nothing.
  model()->setMaterialOverride(material("mat.none"), material("mat.pink"));
  // An empty source handle matches no copy either, so copy 2 has to stay black.
  model()->setMaterialOverride(Core::kwHandle(), material("mat.pink"));
  EXPECT_TRUE(sameRecord(copyMaterial(2), material("mat.black")));

  // Clearing with assignments: the assigned material goes back to its
  // assignment, the override no assignment names stays.
  model()->clearMaterialOverrides();
  // Red has assignments, so copies 0 and 1 fall back from mat.white to mat.gold. Blue has none, so
  // copy 2 keeps mat.black and does not return to mat.blue.
  EXPECT_TRUE(sameRecord(copyMaterial(0), material("mat.gold")));
  EXPECT_TRUE(sameRecord(copyMaterial(1), material("mat.gold")));
  EXPECT_TRUE(sameRecord(copyMaterial(2), material("mat.black")));
  model()->_model->setNode(nullptr);
}

// ---- Through a loaded model file

// A model file whose root group holds two material nodes on one material
// and one on another.
char kPaintedText[] =
    "<kwx>\n"
    "<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.root\"/></object>\n"
    "<object refname=\"root\" type=\"kwGroup\"><var name=\"_childList\" ref=\"this.kids\"/></object>\n"
    "<object refname=\"kids\" type=\"kwNodeList\" count=\"3\">"
    "<listitem ref=\"this.a\"/><listitem ref=\"this.b\"/><listitem ref=\"this.c\"/></object>\n"
    "<object refname=\"a\" type=\"kwFxMaterialNode\"><var name=\"_materialInstance\" value=\"paint.red\"/></object>\n"
    "<object refname=\"b\" type=\"kwFxMaterialNode\"><var name=\"_materialInstance\" value=\"paint.red\"/></object>\n"
    "<object refname=\"c\" type=\"kwFxMaterialNode\"><var name=\"_materialInstance\" value=\"paint.blue\"/></object>\n"
    "</kwx>\n";

// Made from text, saved as KWZ and loaded as the level would load it.
Core::kwObjectDirectory* loadModelText(const char* name, char* text, size_t size) {
  // The text gives types by name, so the classes it uses are set up before anything is read.
  Sg::kwSceneInfo::getClassMetaSafe();
  Sg::kwGeometry::getClassMetaSafe();
  Sg::kwFxMaterialNode::getClassMetaSafe();
  Sg::kwNodeList::getClassMetaSafe();
  Anim::kwActor2::getClassMetaSafe();
  const std::string kwx = std::string("ram:/") + name + ".kwx";
  const std::string kwz = std::string("ram:/") + name + ".kwz";
  // Null stands for a failure at this or a later step, so callers check the result before using
  // the directory.
  if (Core::kwFileContext::getInstance()->addMemoryFile(kwx.c_str(), text, size, true) != 0) return nullptr;
  Core::kwObjectDirectory* source = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  const bool read = source->load(kwx.c_str(), Core::kBlocking, nullptr) == 0 &&
                    Core::kwObjectSaver::findSaverByExtension("kwz")->write(source, kwz.c_str(), nullptr) == 0;
  Core::kwObjectRelease(source);
  // source is released before this load, so the directory comes from the saved KWZ and the tests
  // cover the whole round trip.
  return read ? loadObjectDirectory(kwz.c_str(), nullptr, true) : nullptr;
}

// Loads the file and checks it before the entity is flushed, because the component takes its scene
// during the flush. A failed ASSERT in SetUp makes GoogleTest skip the test body but TearDown
// still runs, which is why model_ is checked for null there.
class LoadedInstanceSceneTest : public InstanceSceneTest {
 protected:
  void SetUp() override {
    InstanceSceneTest::SetUp();
    directory = loadModelText("painted", kPaintedText, sizeof(kPaintedText) - 1);
    ASSERT_NE(directory, nullptr);
    info = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->_sceneGraph, nullptr);
    ASSERT_EQ(group(info->_sceneGraph)->getChildCount(), 3);
    model()->_modelFilename = Core::kwStringRef("ram:/painted.kwz");
    Entity* e = fresh();
    e->addComponent(model());
    sub.add(e);
    sub.flush();
  }
  void TearDown() override {
    // The component gives up the scene before the directory goes. The base TearDown then
    // deinitializes it a second time.
    if (model_ != nullptr) model_->onDeinitialize();
    unloadObjectDirectory("ram:/painted.kwz");
    InstanceSceneTest::TearDown();
  }
  // Valid once the material copies exist, when child i of the model's scene is a material node.
  // Before that the scene has a single child, the shared root, and the cast would be wrong.
  Core::kwHandle shown(int i) {
    auto* scene = group(model()->_model->_scene);
    return static_cast<Sg::kwFxMaterialNode*>(scene->getChild(i))->_materialInstance;
  }
  Core::kwObjectDirectory* directory = nullptr;
  Sg::kwSceneInfo* info = nullptr;
};

TEST_F(LoadedInstanceSceneTest, AnOverrideMakesTheCopiesAndClearingWithoutAssignmentsSharesTheFileAgain) {
  // Nothing wanted yet: the shared scene under the model's own group.
  Sg::kwNode* scene = model()->_model->_scene;
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(group(scene)->getChildCount(), 1);
  EXPECT_EQ(group(scene)->getChild(0), info->_sceneGraph);
  EXPECT_EQ(model()->_materialNodes, nullptr);

  // The first override has no copies to act on, so the scene is taken again with copies wanted.
  // That is why _scene is read anew below: the group counted above has been replaced.
  model()->setMaterialOverride(material("paint.red"), material("paint.white"));
  EXPECT_TRUE(model()->_useMaterialOverrides);
  scene = model()->_model->_scene;
  ASSERT_EQ(group(scene)->getChildCount(), 3) << "the root copied, its material nodes too";
  EXPECT_TRUE(sameRecord(shown(0), material("paint.white")));
  EXPECT_TRUE(sameRecord(shown(1), material("paint.white")));
  EXPECT_TRUE(sameRecord(shown(2), material("paint.blue")));
  auto* shared = group(info->_sceneGraph);
  EXPECT_TRUE(sameRecord(static_cast<Sg::kwFxMaterialNode*>(shared->getChild(0))->_materialInstance,
                         material("paint.red")));

  // With no assignment to fall back to, nothing needs a copy any more. The lists are dropped and
  // the scene returns to the form it had at the start: one own group with the shared root below
  // it.
  model()->clearMaterialOverrides();
  EXPECT_FALSE(model()->_useMaterialOverrides);
  EXPECT_EQ(model()->_materialNodes, nullptr);
  scene = model()->_model->_scene;
  ASSERT_EQ(group(scene)->getChildCount(), 1);
  EXPECT_EQ(group(scene)->getChild(0), info->_sceneGraph);
}

TEST_F(LoadedInstanceSceneTest, AssignmentsSetOnATakenSceneAreAppliedAtTheNextUpdate) {
  assign({{"paint.blue", "paint.green"}});
  // The test marks the slots dirty itself after swapping the list; the next onUpdate then does the
  // work, and a time step of 0 is enough.
  model()->_dirtyMaterialSlots = true;
  model()->onUpdate(0.0f);
  EXPECT_FALSE(model()->_dirtyMaterialSlots);
  ASSERT_EQ(group(model()->_model->_scene)->getChildCount(), 3);
  EXPECT_TRUE(sameRecord(shown(2), material("paint.green")));
  EXPECT_TRUE(sameRecord(shown(0), material("paint.red")));
  // A second model of the same file shows the file's materials.
  auto* other = ModelComponent::instantiateFromPool(nullptr);
  held.emplace_back(other);
  Core::kwObjectRelease(other);
  other->_modelFilename = Core::kwStringRef("ram:/painted.kwz");
  Entity* e = fresh();
  e->addComponent(other);
  sub.add(e);
  sub.flush();
  // other has no assignments, so it takes the shared root, whose nodes the first model's green did
  // not reach.
  EXPECT_EQ(group(other->_model->_scene)->getChild(0), info->_sceneGraph);
  // TearDown deinitializes model_ and not other, so this one has to let go of the scene here,
  // before the directory is unloaded.
  other->onDeinitialize();
}

// An animated model: the actor is the root.
char kRiggedText[] =
    "<kwx>\n"
    "<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.rig\"/></object>\n"
    "<object refname=\"rig\" type=\"kwActor2\"><var name=\"_childList\" ref=\"this.kids\"/></object>\n"
    "<object refname=\"kids\" type=\"kwNodeList\" count=\"1\"><listitem ref=\"this.body\"/></object>\n"
    "<object refname=\"body\" type=\"kwGeometry\"/>\n"
    "</kwx>\n";

TEST_F(InstanceSceneTest, TheAnimationComponentBindsTheActorEachModelMakes) {
  // This test uses components of its own and not model(), so it also has to deinitialize them and
  // unload the directory itself.
  Core::kwObjectDirectory* directory = loadModelText("rigged", kRiggedText, sizeof(kRiggedText) - 1);
  ASSERT_NE(directory, nullptr);
  auto* info = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
  ASSERT_NE(info, nullptr);
  auto* shared = info->_sceneGraph;
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->getMeta(), Anim::kwActor2::getClassMetaSafe());
  ASSERT_EQ(group(shared)->getChildCount(), 1);
  ASSERT_NE(group(shared)->getChild(0), nullptr);
  std::vector<ModelComponent*> models;
  std::vector<AnimationComponent*> animations;
  for (int i = 0; i < 2; ++i) {
    auto* m = ModelComponent::instantiateFromPool(nullptr);
    auto* a = AnimationComponent::instantiateFromPool(nullptr);
    held.emplace_back(m);
    held.emplace_back(a);
    Core::kwObjectRelease(m);
    Core::kwObjectRelease(a);
    m->_modelFilename = Core::kwStringRef("ram:/rigged.kwz");
    Entity* e = fresh();
    e->addComponent(m);
    e->addComponent(a);
    sub.add(e);
    sub.flush();
    models.push_back(m);
    animations.push_back(a);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ModelComponent* m = models[static_cast<size_t>(i)];
    ASSERT_NE(m->_actor, nullptr);
    EXPECT_NE(m->_actor, shared);
    // An actor root is replaced outright and no extra group goes above it, unlike the plain shared
    // scenes.
    EXPECT_EQ(m->_model->_scene, m->_actor) << "the entity's actor in the root's place";
    ASSERT_EQ(m->_actor->getChildCount(), 1);
    EXPECT_EQ(m->_actor->getChild(0), group(shared)->getChild(0));
    ASSERT_NE(m->_actor->getCombiner(), nullptr);
    // The animation component has to bind the combiner of the entity's own actor; taking the
    // shared actor's instead would leave this one undriven.
    EXPECT_EQ(animations[static_cast<size_t>(i)]->_combiner, m->_actor->getCombiner());
  }
  EXPECT_NE(models[0]->_actor, models[1]->_actor);
  // A bone of the actor's skeleton gives its current matrix; other names none.
  {
    Math::kwMatrix44f m;
    EXPECT_FALSE(models[0]->tryGetBoneTransform(m, "hand", TES_LOCAL)) << "no skeleton yet";
    auto* skeleton = static_cast<Anim::kwSkeleton2*>(Anim::kwSkeleton2::getClassMetaSafe()->createInstance(nullptr));
    for (const char* name : {"root", "hand"}) {
      auto* bone = static_cast<Anim::kwSkeletonBone*>(Anim::kwSkeletonBone::getClassMetaSafe()->createInstance(nullptr));
      bone->setName(name);
      // The count is taken before the append, so the first bone gets 0 - 1 = -1, no parent, and
      // the second 1 - 1 = 0, which makes root its parent.
      bone->_parentIndex = skeleton->getBoneCount() - 1;
      bone->_blendMatrixIndex = -1;
      skeleton->_boneList->append(bone);
      bone->release();
    }
    Anim::kwAnimationSystem2* system = models[0]->_actor->_animationSystem;
    ASSERT_NE(system, nullptr);
    system->setSkeleton(skeleton);
    skeleton->release();
    // Setting the skeleton gives the system a matrix per bone, here two, so it comes before the
    // matrices are written.
    ASSERT_EQ(system->getBoneMatrixCount(), 2);
    // Index 1 is hand, the second bone appended. The lookup of HAND below has to find it whatever
    // the case and answer this translation.
    system->getBoneMatrices()[1].makeTranslation(Math::kwVec3f(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(models[0]->tryGetBoneTransform(m, "HAND", TES_LOCAL));
    EXPECT_EQ(m.m[3][0], 1.0f);
    EXPECT_EQ(m.m[3][1], 2.0f);
    EXPECT_EQ(m.m[3][2], 3.0f);
    EXPECT_FALSE(models[0]->tryGetBoneTransform(m, "foot", TES_LOCAL));
    EXPECT_FALSE(models[0]->tryGetBoneTransform(m, nullptr, TES_LOCAL));
  }
  // Taking the scene again makes a new actor, which the animation follows.
  Anim::kwAnimationCombiner2* before = animations[0]->_combiner;
  // The extra reference keeps the old combiner alive. Without it the new one could be put at the
  // freed address, and comparing the pointers would say nothing.
  Core::kwObjectAddRef(before);
  models[0]->setModel("ram:/rigged.kwz", true);
  ASSERT_NE(models[0]->_actor, nullptr);
  EXPECT_NE(models[0]->_actor->getCombiner(), before);
  EXPECT_EQ(animations[0]->_combiner, models[0]->_actor->getCombiner());
  Core::kwObjectRelease(before);
  for (ModelComponent* m : models) m->onDeinitialize();
  EXPECT_EQ(models[0]->_actor, nullptr);
  unloadObjectDirectory("ram:/rigged.kwz");
}

// A damaged file: the child list names an object that is not there and a
// node of a class no one registered (both read back as empty entries).
char kDamagedText[] =
    "<kwx>\n"
    "<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.root\"/></object>\n"
    "<object refname=\"root\" type=\"kwGroup\"><var name=\"_childList\" ref=\"this.kids\"/></object>\n"
    "<object refname=\"kids\" type=\"kwNodeList\" count=\"3\">"
    "<listitem ref=\"this.missing\"/><listitem ref=\"this.odd\"/><listitem ref=\"this.m\"/></object>\n"
    "<object refname=\"odd\" type=\"NoSuchNodeClass\"/>\n"
    "<object refname=\"m\" type=\"kwFxMaterialNode\"><var name=\"_materialInstance\" value=\"paint.red\"/></object>\n"
    "</kwx>\n";

TEST_F(InstanceSceneTest, EmptyEntriesOfADamagedFileAreSkipped) {
  Core::kwObjectDirectory* directory = loadModelText("damaged", kDamagedText, sizeof(kDamagedText) - 1);
  // Refusing the damaged file outright is an accepted result too, and then there is nothing
  // further to check.
  if (directory == nullptr) GTEST_SKIP() << "the file is refused as a whole";
  model()->_modelFilename = Core::kwStringRef("ram:/damaged.kwz");
  Entity* e = fresh();
  e->addComponent(model());
  sub.add(e);
  sub.flush();
  // The override asks for copies, so the builder has to get past the two empty entries in the
  // child list. One node is left to copy, m, and it gets the white paint.
  model()->setMaterialOverride(material("paint.red"), material("paint.white"));
  Sg::kwNode* scene = model()->_model->_scene;
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(model()->_materialNodes, nullptr);
  ASSERT_EQ(model()->_materialNodes->getCount(), 1);
  EXPECT_TRUE(sameRecord(model()->_materialNodes->getAt(0)->_materialInstance, material("paint.white")));
  // Empty entries must not be passed on to the copy, where later walks over the children would
  // meet them.
  for (int i = 0; i < group(scene)->getChildCount(); ++i) EXPECT_NE(group(scene)->getChild(i), nullptr);
  Math::kwMatrix44f m;
  EXPECT_FALSE(model()->tryGetNodeTransform(m, "missing", TES_LOCAL));
  model()->onDeinitialize();
  unloadObjectDirectory("ram:/damaged.kwz");
}

// ---- The tint and the fixed animation time

TEST_F(InstanceSceneTest, TheTintIsTheModelNodesColourAttributeAndTheTimeAFrozenTimeTransform) {
  model()->setTimeSeconds(2.0f);  // no model yet: nothing
  Entity* e = fresh();
  e->addComponent(model());
  sub.add(e);
  sub.flush();
  ASSERT_NE(model()->_model, nullptr);
  auto* modelNode = model()->_model->_transform;
  // Placing may already have put attributes on the node, such as the static-entity one, so the
  // checks count from here.
  const int before = modelNode->_attributes->getCount();
  EXPECT_EQ(model()->getColor().x, 1.0f);
  ASSERT_EQ(modelNode->_attributes->getCount(), before + 1) << "reading makes the attribute";
  model()->setColor(255, 128, 0, 255);
  model()->setColor(255, 128, 0, 255);
  EXPECT_EQ(modelNode->_attributes->getCount(), before + 1) << "one colour attribute";
  // The colour attribute was appended last, so its index equals the earlier count.
  Attrs::kwAttr* attr = modelNode->_attributes->getAt(before);
  ASSERT_TRUE(attr->isOfType(Attrs::kwColorAttr::getClassMetaSafe()));
  EXPECT_EQ(attr->_cachedUnitID, 0);
  EXPECT_NEAR(static_cast<Attrs::kwColorAttr*>(attr)->_color.y, 0.50196f, 1e-5f);

  // A scene is taken: the time transform sits between the model node and it.
  auto* scene = node<Sg::kwGroup>();
  model()->_model->setNode(scene);
  model()->setTimeSeconds(2.5f);
  ASSERT_EQ(modelNode->getChildCount(), 1);
  auto* time = modelNode->getChild(0);
  ASSERT_EQ(time->getMeta(), Sg::kwTimeTransform::getClassMetaSafe());
  EXPECT_EQ(static_cast<Sg::kwTimeTransform*>(time)->_scale, 0.0f);
  EXPECT_EQ(static_cast<Sg::kwTimeTransform*>(time)->_bias, 2.5f);
  EXPECT_EQ(group(time)->getChild(0), scene);
  float local = 0.0f;
  // With scale 0 the input of 100 drops out and the bias of 2.5 is what is left.
  static_cast<Sg::kwTimeTransform*>(time)->getLocalTime(local, 100.0f);
  EXPECT_FLOAT_EQ(local, 2.5f) << "every moment shows 2.5 s";
  // A new time changes the existing transform in place; adding another would nest one time
  // transform in the other.
  model()->setTimeSeconds(1.0f);
  EXPECT_EQ(modelNode->getChild(0), time) << "the same time transform";
  model()->_model->setNode(nullptr);
}

TEST_F(InstanceSceneTest, NodeTransformsComposeTheTransformsOnTheWayUp) {
  Entity* e = fresh();
  e->addComponent(model());
  sub.add(e);
  sub.flush();
  auto* top = node<Sg::kwGroup>();
  auto* outer = node<Sg::kwTransform>("outer");
  // The two translations use different axes, so the composed result of x = 10 and y = 3 shows that
  // both were counted.
  outer->_m.m[3][0] = 10.0f;
  auto* inner = node<Sg::kwTransform>("inner");
  inner->_m.m[3][1] = 3.0f;
  auto* tip = node<Sg::kwGroup>("tip");
  inner->appendChild(tip);
  outer->appendChild(inner);
  top->appendChild(outer);
  model()->_model->setNode(top);
  Math::kwMatrix44f m;
  ASSERT_TRUE(model()->tryGetNodeTransform(m, "TIP", TES_LOCAL));
  EXPECT_EQ(m.m[3][0], 10.0f);
  EXPECT_EQ(m.m[3][1], 3.0f);
  // Here the walk starts at inner itself, whose own y of 3 has to be included and not just what
  // lies above it.
  ASSERT_TRUE(model()->tryGetNodeTransform(m, "inner", TES_LOCAL));
  EXPECT_EQ(m.m[3][1], 3.0f) << "the node's own transform counts";
  EXPECT_FALSE(model()->tryGetBoneTransform(m, "spine", TES_LOCAL)) << "no actor, no bone";
  model()->_model->setNode(nullptr);
}

}  // namespace
