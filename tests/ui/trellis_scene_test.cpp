#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/objects/object_load_parameters.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/utils/data_binding.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/action/trellis_animation.h"
#include "ui/visual/trellis_loader.h"

namespace {

using Strings = std::vector<std::string>;

class Scene : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  template <class T = TrellisVisual>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  template <class T = TrellisVisual>
  T* child(TrellisVisual* parent) {
    T* v = make<T>();
    parent->_children->append(v);
    v->release();
    return v;
  }
  // An instance of the template, built.
  TrellisScene* instanceOf(TrellisScene* templateScene) {
    auto* scene = keep(make<TrellisScene>());
    Trellis::replaceRef(scene->_instanceOriginal, templateScene);
    scene->initialize();
    return scene;
  }
  static Utils::kwDataBindingEntity* entity(Core::kwObject* object, const char* field) {
    auto* end = make<Utils::kwDataBindingEntity>();
    end->_object = object;
    end->_fieldName = Core::kwStringRef(field);
    return end;
  }
  std::vector<Core::kwObject*> made;
};

TEST_F(Scene, AnInstanceCopiesItsTemplatesTreeAndItsInnerTemplateScenesBecomeInstances) {
  auto* templateScene = keep(make<TrellisScene>());
  TrellisVisual* a = child(templateScene);
  TrellisVisual* b = child(templateScene);
  TrellisVisual* deep = child(b);
  auto* inner = child<TrellisScene>(templateScene);
  TrellisVisual* innerChild = child(inner);
  a->_x = 7.0f;
  TrellisScene* scene = instanceOf(templateScene);
  ASSERT_EQ(scene->_children->getCount(), 3);
  TrellisVisual* copyOfA = scene->getInstanceOf(a);
  ASSERT_NE(copyOfA, nullptr);
  EXPECT_NE(copyOfA, a);
  EXPECT_EQ(copyOfA->getMeta(), a->getMeta());
  EXPECT_FLOAT_EQ(copyOfA->_x, 7.0f);
  auto* innerCopy = static_cast<TrellisScene*>(scene->_children->getAt(2));
  ASSERT_TRUE(innerCopy->isOfType(TrellisScene::getClassMetaSafe()));
  EXPECT_EQ(innerCopy->_instanceOriginal, inner);
  // Two levels down, in this scene's table and in the inner instance's.
  TrellisVisual* copyOfDeep = scene->lookupInstanceChild(deep);
  ASSERT_NE(copyOfDeep, nullptr);
  EXPECT_EQ(copyOfDeep, scene->_children->getAt(1)->_children->getAt(0));
  TrellisVisual* copyOfInnerChild = scene->lookupInstanceChild(innerChild);
  ASSERT_NE(copyOfInnerChild, nullptr);
  EXPECT_EQ(copyOfInnerChild, innerCopy->_children->getAt(0));
  EXPECT_EQ(scene->getInstanceOf(nullptr), nullptr);
  EXPECT_EQ(templateScene->getInstanceOf(a), a);  // not an instance: the visual itself
}

TEST_F(Scene, ARebuildKeepsTheCopiesItHasAndCopiesTheStoredFieldsAgain) {
  auto* templateScene = keep(make<TrellisScene>());
  TrellisVisual* a = child(templateScene);
  TrellisVisual* b = child(templateScene);
  TrellisScene* scene = instanceOf(templateScene);
  TrellisVisual* copyOfA = scene->getInstanceOf(a);
  TrellisVisual* copyOfB = scene->getInstanceOf(b);
  copyOfA->_cachedAlpha = 0.3f;  // runtime: kept
  a->_width = 55.0f;             // stored: copied again
  TrellisVisual* c = child(templateScene);
  scene->setNeedsInstanceUpdate(true);
  scene->instantiate();
  ASSERT_EQ(scene->_children->getCount(), 3);
  EXPECT_EQ(scene->_children->getAt(0), copyOfA);
  EXPECT_EQ(scene->_children->getAt(1), copyOfB);
  EXPECT_EQ(scene->getInstanceOf(c), scene->_children->getAt(2));
  EXPECT_FLOAT_EQ(copyOfA->_width, 55.0f);
  EXPECT_FLOAT_EQ(copyOfA->_cachedAlpha, 0.3f);
  // Shared, not duplicated: the event lists and animations of the template.
  EXPECT_EQ(copyOfA->_events, a->_events);
  EXPECT_EQ(scene->_animList, templateScene->_animList);
}

TEST_F(Scene, TemplateBindingsAreRetargetedToTheInstanceAndItsCopies) {
  auto* templateScene = keep(make<TrellisScene>());
  TrellisVisual* a = child(templateScene);
  auto* elsewhere = keep(make<TrellisVisual>());
  templateScene->_dataBindingList = make<Utils::kwDataBindingList>();
  auto* transforms = make<Utils::kwDataTransformList>();
  struct Row {
    Core::kwObject* source;
    const char* destinationField;
  };
  for (const Row& row : {Row{templateScene, "_y"}, Row{elsewhere, "_width"}}) {
    auto* binding = make<Utils::kwDataBinding>();
    binding->_source = entity(row.source, "_x");
    binding->_destination = entity(a, row.destinationField);
    Trellis::replaceRef(binding->_transformList, transforms);
    templateScene->_dataBindingList->append(binding);
    binding->release();
  }
  transforms->release();
  TrellisScene* scene = instanceOf(templateScene);
  TrellisVisual* copyOfA = scene->getInstanceOf(a);
  ASSERT_NE(scene->_dataBindingList, nullptr);
  ASSERT_EQ(scene->_dataBindingList->getCount(), 2);
  Utils::kwDataBinding* first = scene->_dataBindingList->getBinding(0);
  ASSERT_NE(first->_source, nullptr);
  EXPECT_EQ(first->_source->_object, scene);
  EXPECT_STREQ(first->_source->_fieldName.c_str(), "_x");
  ASSERT_NE(first->_destination, nullptr);
  EXPECT_EQ(first->_destination->_object, copyOfA);
  EXPECT_STREQ(first->_destination->_fieldName.c_str(), "_y");
  EXPECT_EQ(first->_transformList, templateScene->_dataBindingList->getBinding(0)->_transformList);
  Utils::kwDataBinding* second = scene->_dataBindingList->getBinding(1);
  EXPECT_EQ(second->_source, nullptr);  // another object's end is not carried over
  ASSERT_NE(second->_destination, nullptr);
  EXPECT_EQ(second->_destination->_object, copyOfA);
  // The copies are not the manager's to evaluate.
  const Utils::kwNonRefCountedDataBindingList* managed = Utils::kwDataBindingManager::getInstance()->getBindings();
  EXPECT_LT(managed->find(first), 0);
  EXPECT_LT(managed->find(second), 0);
  // The binding works: the scene's field lands in the copy.
  scene->_x = 42.0f;
  EXPECT_EQ(first->update(), 0);
  EXPECT_FLOAT_EQ(copyOfA->_y, 42.0f);
}

TEST_F(Scene, AClosedInstanceThrowsItsCopyAwayAndAnyClosedSceneLeavesTheActiveList) {
  auto* templateScene = keep(make<TrellisScene>());
  child(templateScene);
  TrellisScene* scene = instanceOf(templateScene);
  ui->addActiveScene(scene);
  ui->addActiveScene(templateScene);
  scene->eventComplete(TrellisVisualEventClose::getClassMetaSafe());
  templateScene->eventComplete(TrellisVisualEventClose::getClassMetaSafe());
  EXPECT_EQ(scene->_children->getCount(), 0);
  EXPECT_EQ(templateScene->_children->getCount(), 1);
  EXPECT_EQ(ui->_toRemoveSceneList->getCount(), 2);
  frame();
  EXPECT_EQ(ui->_activeSceneList->getCount(), 0);
  // The next activation rebuilds the copy.
  scene->activate();
  EXPECT_EQ(scene->_children->getCount(), 1);
}

TEST_F(Scene, AnimationsOfOneCategoryReplaceEachOtherAndTheEndDefaultsToTheLength) {
  auto* scene = keep(make<TrellisScene>());
  auto* inner = child<TrellisScene>(scene);
  auto* moves = keep(make<TrellisAnimationCategory>());
  auto animation = [&](TrellisScene* owner, TrellisAnimationCategory* category, float length) {
    auto* a = make<TrellisAnimation>();
    a->_lengthFloat = length;
    Trellis::replaceRef(a->_category, category);
    owner->_animList->append(a);
    a->release();
    return a;
  };
  TrellisAnimation* walk = animation(scene, moves, 2.0f);
  TrellisAnimation* run = animation(scene, moves, 1.0f);
  TrellisAnimation* blink = animation(scene, nullptr, 0.5f);
  TrellisAnimation* nod = animation(scene, nullptr, 0.5f);
  TrellisAnimation* wave = animation(inner, nullptr, 3.0f);
  TrellisAnimationInstance* walking = scene->playAnimation(walk, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(walking, nullptr);
  EXPECT_FLOAT_EQ(walking->_endTime, 2.0f);
  TrellisAnimationInstance* blinking = scene->playAnimation(blink, 0.0f, 0.25f, 1.0f);
  EXPECT_FLOAT_EQ(blinking->_endTime, 0.25f);
  scene->playAnimation(run, 0.0f, -1.0f, 1.0f);  // same category: walking stops
  EXPECT_TRUE(walking->_isStale);
  EXPECT_FALSE(blinking->_isStale);
  scene->playAnimation(nod, 0.0f, -1.0f, 1.0f);  // both uncategorised: they replace each other
  EXPECT_TRUE(blinking->_isStale);
  // Owned by a child scene: played there; owned by none: nothing.
  TrellisAnimationInstance* waving = scene->playAnimation(wave, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(waving, nullptr);
  EXPECT_EQ(waving->_scene, inner);
  auto* stranger = keep(make<TrellisAnimation>());
  EXPECT_EQ(scene->playAnimation(stranger, 0.0f, -1.0f, 1.0f), nullptr);
  frame();
  scene->update();
  EXPECT_EQ(scene->_activeAnims->getCount(), 2);  // the stale ones went
  EXPECT_TRUE(scene->isAnimating());
  // Holding at a percentage plays once per new value, frozen.
  Trellis::replaceRef(scene->_anim, walk);
  Core::kwMetaField* hold = TrellisScene::getClassMetaSafe()->getMetaFieldByName("_animHoldPercent");
  ASSERT_NE(hold, nullptr);
  const int before = scene->_activeAnims->getCount();
  for (float percent : {50.0f, 50.0f, 60.0f}) {
    scene->_animHoldPercent = percent;
    hold->getInvFunction()(scene);
  }
  ASSERT_EQ(scene->_activeAnims->getCount(), before + 2);
  const TrellisAnimationInstance* held = scene->_activeAnims->getAt(before + 1);
  EXPECT_FLOAT_EQ(held->_time, 1.2f);
  EXPECT_FLOAT_EQ(held->_speed, 0.0f);
}

TEST_F(Scene, UnloadingAllDropsEveryLoadTheLoaderMadeAndRunsOutTheEventsOfItsObjects) {
  RecordingFunctional::getClassMetaSafe();
  addObjectFile("ram:/ui/owner.kwz", "<object refname=\"owner\" type=\"RecordingFunctional\" root=\"true\"/>\n");
  TrellisLoader* loader = ui->_loader;
  loader->_fileExtension = Core::kwStringRef(".kwz");
  Core::kwObjectDirectory* first = loader->load("ram:/ui/owner.kwx", nullptr, 0);  // the extension is replaced
  Core::kwObjectDirectory* second = loader->load("ram:/ui/owner.kwz", nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first, second);
  EXPECT_EQ(loader->_directories->getCount(), 2);
  EXPECT_EQ(loader->load("", nullptr, 0), nullptr);
  // A third load that is not the loader's.
  Core::kwObjectLoadParameters parameters;
  Core::kwObjectDirectory* outside =
      Core::kwObjectStreamManager::getInstance()->load("ram:/ui/owner.kwz", Core::kBlocking, &parameters);
  ASSERT_EQ(outside, first);
  const int loads = first->_loadCount;
  // An event of one of its objects, with a second-long sequence and no time
  // passing.
  auto* owner = static_cast<RecordingFunctional*>(first->getObjectByName("owner"));
  ASSERT_NE(owner, nullptr);
  owner->tag = "owner";
  auto* step = make<RecordingVisualAction>();
  step->tag = "late step";
  auto* sequence = make<TrellisActionSequence>();
  sequence->_actionEntryList = make<TrellisActionSequenceEntryList>();
  auto* entry = make<TrellisActionSequenceEntry>();
  entry->_time = 1.0f;
  Trellis::replaceRef(entry->_action, static_cast<TrellisVisualAction*>(step));
  sequence->_actionEntryList->append(entry);
  auto* event = make<TrellisFunctionalEvent>();
  event->_successActionSequence.assignObject(sequence);
  event->_sender.assignObject(owner);
  event->trigger();
  ui->update(0.0f);
  EXPECT_TRUE(uiLog().empty());
  loader->unloadAll();
  // Ended in one call although no time passes: its entry, then the sender.
  EXPECT_EQ(uiLog(), (Strings{"late step prepare", "late step act", "owner done TrellisFunctionalEvent"}));
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
  EXPECT_EQ(loader->_directories->getCount(), 0);
  EXPECT_EQ(first->_loadCount, loads - 2);  // exactly the loader's two
  // A directory the loader did not load is not its to drop.
  loader->unload(first);
  EXPECT_EQ(first->_loadCount, loads - 2);
  Core::kwObjectStreamManager::getInstance()->unload(outside);
  for (Core::kwObject* object : {static_cast<Core::kwObject*>(first), static_cast<Core::kwObject*>(second),
                                 static_cast<Core::kwObject*>(outside), static_cast<Core::kwObject*>(event),
                                 static_cast<Core::kwObject*>(sequence), static_cast<Core::kwObject*>(entry),
                                 static_cast<Core::kwObject*>(step)}) {
    object->release();
  }
}

TEST_F(Scene, ATemplateChainThatLeadsBackToASceneBeingBuiltIsCutOnce) {
  Core::kwReportCapture capture;
  // A scene that is its own template.
  auto* self = keep(make<TrellisScene>());
  Trellis::replaceRef(self->_instanceOriginal, self);
  self->initialize();
  EXPECT_FALSE(self->isInstance());
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  // A scene instancing a template that holds it.
  auto* holder = keep(make<TrellisScene>());
  auto* held = child<TrellisScene>(holder);
  child(holder);
  Trellis::replaceRef(held->_instanceOriginal, holder);
  held->initialize();
  EXPECT_FALSE(held->isInstance());
  EXPECT_EQ(capture.count(Core::kWarning), 2);
  // Two templates holding instances of each other.
  auto* one = keep(make<TrellisScene>());
  auto* two = keep(make<TrellisScene>());
  auto* inOne = child<TrellisScene>(one);
  auto* inTwo = child<TrellisScene>(two);
  Trellis::replaceRef(inOne->_instanceOriginal, two);
  Trellis::replaceRef(inTwo->_instanceOriginal, one);
  TrellisScene* outer = instanceOf(one);
  // The link that led back (met while both templates were being copied) is
  // the one cut; the builds after it are finite and report nothing more.
  EXPECT_TRUE(outer->isInstance());
  EXPECT_TRUE(inOne->isInstance());
  EXPECT_FALSE(inTwo->isInstance());
  EXPECT_EQ(capture.count(Core::kWarning), 3);
  for (int i = 0; i < 3; ++i) {
    outer->activate();
    outer->update();
  }
  EXPECT_EQ(capture.count(Core::kWarning), 3);
  Trellis::releaseAndClear(inOne->_instanceOriginal);
}

// The visuals of a tree, counted (the walk stops at 10,000).
int countVisuals(const TrellisVisual* visual, int depth = 0) {
  if (visual == nullptr || depth > 64) return 0;
  int n = 1;
  for (int i = 0; visual->_children != nullptr && i < visual->_children->getCount() && n < 10000; ++i) {
    n += countVisuals(visual->_children->getAt(i), depth + 1);
  }
  return n;
}

// A scene instancing the scene it lies in, through a plain scene between
// them: M holds C, C holds S, S is an instance of M. Each activation used to
// build M inside S once more (the ring seen by no single build).
TEST_F(Scene, AnInstanceOfAnEnclosingSceneThroughAPlainSceneIsCutOnce) {
  struct Case {
    const char* what;
    bool linkedFirst;  // the tree linked (as a loaded file's) before S's first build
    bool instanceOfM;  // an instance of M is built (S not built before)
  };
  for (const Case& c : {Case{"built before the tree is linked", false, false}, Case{"linked first", true, false},
                        Case{"inside an instance of the enclosing scene", true, true}}) {
    SCOPED_TRACE(c.what);
    Core::kwReportCapture capture;
    auto* m = keep(make<TrellisScene>());
    child(m);
    auto* plain = child<TrellisScene>(m);
    auto* s = child<TrellisScene>(plain);
    child(s);
    Trellis::replaceRef(s->_instanceOriginal, m);
    if (c.linkedFirst) {
      m->initialize();
      plain->initialize();
    }
    if (!c.instanceOfM) s->initialize();
    TrellisScene* top = c.instanceOfM ? instanceOf(m) : m;
    for (int i = 0; i < 3; ++i) {
      top->activate();
      top->update();
      top->deactivate();
    }
    EXPECT_EQ(capture.count(Core::kWarning), 1);
    EXPECT_FALSE(s->isInstance());
    // M, its plain child, the plain scene, S and S's own child at most (an
    // instance of M copies those once).
    EXPECT_LE(countVisuals(top), 5);
  }
}

}  // namespace
