/*
 * Fires and polls events on functional objects and follows them through the event queue to the
 * log, the parents, the domains and the scenes. fireEvent() and handleEvents() put events in
 * ui->_eventQueue; their actions and completions run when frame() updates the instance, so tests
 * call frame() before they look for those results. State such as _active and the lines of polled
 * key input change at once, without a frame. Objects handed to keep() are released in TearDown(),
 * before the base fixture is torn down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/objects/object_stream_manager.h"
#include "core/object/containers/string_ref_list.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class Functional : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // A null path starts the instance without a root file, so the tests build their objects
    // themselves.
    ui->initialize(nullptr);
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  // Records the reference that make() gave, so it is returned even when an ASSERT ends the test
  // early. Lists that the object is appended to hold references of their own.
  template <class T>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  // The tag opens each log line of the object, as in "owner done ...", which tells several
  // recorders apart in the one shared log.
  RecordingFunctional* recording(const char* tag) {
    auto* object = keep(make<RecordingFunctional>());
    object->tag = tag;
    return object;
  }
  // A functional event of the class whose success list holds one recording
  // action.
  template <class E>
  E* eventRunning(const char* tag) {
    E* event = keep(make<E>());
    auto* action = keep(make<RecordingAction>());
    action->tag = tag;
    event->_successActions = make<TrellisFunctionalActionList>();
    event->_successActions->append(action);
    return event;
  }
  std::vector<Core::kwObject*> made;
};

TEST_F(Functional, AFiredTypeWithoutAnEventOfItsKindStillCompletesOnceOnItsOwner) {
  RecordingFunctional* owner = recording("owner");
  // The owner has no events at all, so a temporary one is queued in their place: hence a count of
  // 1. The second frame() shows that its completion is not repeated.
  owner->fireEvent(TrellisFunctionalEventGainFocus::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getCount(), 1);
  frame();
  frame();
  EXPECT_EQ(uiLog(), (Strings{"owner done TrellisFunctionalEventGainFocus"}));
  // Two matching events (one derived from the fired kind) run, and no
  // temporary one is made.
  uiLog().clear();
  owner->_events->append(eventRunning<TrellisFunctionalEventOpen>("first"));
  owner->_events->append(eventRunning<TrellisFunctionalEventOpen>("second"));
  owner->_events->append(eventRunning<TrellisFunctionalEventClose>("other"));
  owner->fireEvent(TrellisFunctionalEventOpen::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getCount(), 2);
  frame();
  // The queue runs one event to its end before the next: the action, then the owner's completion,
  // then the second event. The Close event is of another kind and stays out.
  EXPECT_EQ(uiLog(), (Strings{"first act", "owner done TrellisFunctionalEventOpen", "second act",
                              "owner done TrellisFunctionalEventOpen"}));
  EXPECT_TRUE(owner->_active);
  // A force-disabled object fires nothing.
  owner->_forceDisabled = true;
  // Close would clear _active if it were let through, so both the empty queue and the unchanged
  // flag show that it was dropped.
  owner->fireEvent(TrellisFunctionalEventClose::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
  EXPECT_TRUE(owner->_active);
}

TEST_F(Functional, AnUnhandledKeyBubblesToAParentOfTheSamePlayerOrFromAnInheritingChild) {
  struct Row {
    int child;
    int parent;
    bool reaches;
  };
  // The child's player must be the parent's, or the child must inherit. kPrimary counts as player
  // 1 in these rows: a kP1 child reaches it and a kP2 child does not.
  const Row rows[] = {{Trellis::kP2, Trellis::kP2, true},       {Trellis::kP2, Trellis::kP1, false},
                      {Trellis::kInherit, Trellis::kP1, true},  {Trellis::kP1, Trellis::kPrimary, true},
                      {Trellis::kP2, Trellis::kPrimary, false}, {Trellis::kNone, Trellis::kP3, false}};
  for (const Row& row : rows) {
    RecordingFunctional* parent = recording("parent");
    auto* child = keep(make<TrellisFunctional>());
    parent->_playerInputType = row.parent;
    child->_playerInputType = row.child;
    parent->_children->append(child);
    // Bubbling follows the child's parent, which is set from the child list here, so this has to
    // come after the append.
    parent->adoptChildren();
    ASSERT_EQ(child->getParent(), parent);
    uiLog().clear();
    // The child has no events of its own, so the key stays unhandled and moves up. Only the parent
    // records, so one log line means that it was reached.
    child->handleEvents(true);
    EXPECT_EQ(uiLog().size(), row.reaches ? 1u : 0u) << row.child << " -> " << row.parent;
    // Without key input nothing bubbles.
    uiLog().clear();
    child->handleEvents(false);
    EXPECT_TRUE(uiLog().empty());
  }
}

TEST_F(Functional, ATriggeringNonKeyEventDoesNotStopTheKeyEventsAfterIt) {
  RecordingFunctional* owner = recording("owner");
  owner->_events->append(eventRunning<AlwaysEvent>("always"));
  auto* emptyKey = keep(make<TrellisKeyEvent>());  // no success actions: never triggered when polled
  emptyKey->Key = Trellis::kKeyA;
  emptyKey->_successActions = make<TrellisFunctionalActionList>();
  owner->_events->append(emptyKey);
  auto* key = eventRunning<TrellisKeyEvent>("key");
  key->Key = Trellis::kKeyA;
  key->PlayerInputType = Trellis::kP1;
  owner->_events->append(key);
  // A press is a pair of button and player; the event named "key" matches on both.
  TestInput::buttons().insert({Trellis::kKeyA, Trellis::kP1});
  // The result is true because of the key event alone. The always-event and that key event are
  // queued, the one with an empty action list is not: 2 in all.
  EXPECT_TRUE(owner->handleEvents(true));
  EXPECT_EQ(ui->_eventQueue->getCount(), 2);
  // Without key input only the non-key event is polled (and never counts).
  EXPECT_FALSE(owner->handleEvents(false));
  EXPECT_EQ(ui->_eventQueue->getCount(), 3);
  frame();
  // The two "keys" lines are written during the polls, the rest when the queue runs, in the order
  // queued: always, key, always.
  EXPECT_EQ(uiLog(), (Strings{"owner keys 1", "owner keys 0", "always act", "owner done AlwaysEvent", "key act",
                              "owner done TrellisKeyEvent", "always act", "owner done AlwaysEvent"}));
}

TEST_F(Functional, ADomainCollectsOnlyTheMenusOfItsFilesAndFindsThemIgnoringCase) {
  addObjectFile("ram:/ui/menus1.kwz",
                "<object refname=\"scene\" type=\"TrellisScene\" root=\"true\"/>\n"
                "<object refname=\"mainmenu\" type=\"TrellisMenu\" root=\"true\"/>\n");
  addObjectFile("ram:/ui/menus2.kwz",
                "<object refname=\"MainMenu\" type=\"TrellisMenu\" root=\"true\"/>\n"
                "<object refname=\"options\" type=\"TrellisDialog\" root=\"true\"/>\n");
  auto* domain = keep(make<TrellisDomain>());
  domain->_menus = make<Core::kwStringRefList>();
  domain->_menus->append(Core::kwStringRef("ram:/ui/menus1.kwz"));
  domain->_menus->append(Core::kwStringRef("ram:/ui/nothing.kwz"));  // loads nothing: skipped
  domain->_menus->append(Core::kwStringRef("ram:/ui/menus2.kwz"));
  domain->loadMenus(nullptr);
  // One menu from the first file and two from the second, in file order; the dialog counts as a
  // menu and the scene does not.
  ASSERT_EQ(domain->_loadedMenus->getCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(domain->_loadedMenus->getAt(i)->getParent(), domain);
  TrellisMenu* found = domain->findMenu("MainMenu");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, domain->_loadedMenus->getAt(0));  // the first of the two of that name
  EXPECT_STREQ(Trellis::handleNameOf(found), "mainmenu");
  EXPECT_EQ(domain->findMenu("OPTIONS"), domain->_loadedMenus->getAt(2));
  EXPECT_EQ(domain->findMenu("scene"), nullptr);
  domain->unloadMenus();
  EXPECT_EQ(domain->_loadedMenus->getCount(), 0);
  // Unloading has to drop the domain's hold on its files as well as the menus. Should a directory
  // still be found, the release gives back the reference the lookup returned.
  for (const char* path : {"ram:/ui/menus1.kwz", "ram:/ui/menus2.kwz"}) {
    Core::kwObjectDirectory* directory = Core::kwObjectStreamManager::getInstance()->findByPath(path);
    EXPECT_EQ(directory, nullptr) << path;
    Core::kwObjectRelease(directory);
  }
}

TEST_F(Functional, WhileTheRootBlocksEventsAKeyBubblingFromADomainEndsUnhandled) {
  auto* root = keep(make<TrellisRoot>());
  auto* domain = keep(make<TrellisDomain>());
  domain->_playerInputType = Trellis::kInherit;
  root->_domainChildren->append(domain);
  root->setParentOf(domain);
  auto* key = eventRunning<TrellisKeyEvent>("root key");
  key->Key = Trellis::kKeyB;
  key->PlayerInputType = Trellis::kP1;
  root->_events->append(key);
  TestInput::buttons().insert({Trellis::kKeyB, Trellis::kP1});
  root->_blockEvents = true;
  // The domain has no key event, so the press moves up to the root, which refuses it while blocked
  // and queues nothing.
  EXPECT_FALSE(domain->handleEvents(true));
  frame();
  EXPECT_TRUE(uiLog().empty());
  root->_blockEvents = false;
  // The button is still held in the test input, so the same call now succeeds.
  EXPECT_TRUE(domain->handleEvents(true));
  frame();
  EXPECT_EQ(uiLog(), (Strings{"root key act"}));
}

TEST_F(Functional, TheSceneFollowsTheEventsItsObjectFires) {
  RecordingFunctional* owner = recording("owner");
  auto* scene = keep(make<TrellisScene>());
  Trellis::replaceRef(owner->_associatedScene, scene);
  // The scene is told during the call itself: it is found below with no frame() in between.
  owner->fireEvent(TrellisFunctionalEventActivate::getClassMetaSafe());
  // The scene's visual Activate put it among the active scenes.
  EXPECT_EQ(ui->_activeSceneList->find(scene), 0);
  owner->fireEvent(TrellisFunctionalEventOpen::getClassMetaSafe());
  EXPECT_TRUE(owner->_active);
  owner->fireEvent(TrellisFunctionalEventClose::getClassMetaSafe());
  EXPECT_FALSE(owner->_active);
  frame();
  // The visual Close completed on the scene: it is queued out and gone at
  // the end of the update.
  frame();
  EXPECT_EQ(ui->_activeSceneList->find(scene), -1);
  // An inherited scene: the nearest ancestor's.
  auto* child = keep(make<TrellisFunctional>());
  owner->_children->append(child);
  owner->adoptChildren();
  // With false only the object's own scene counts, and the child has none; with true the search
  // goes up through the parents.
  EXPECT_EQ(child->getAssociatedScene(false), nullptr);
  EXPECT_EQ(child->getAssociatedScene(true), scene);
}

TEST_F(Functional, ChildListsAndParentHandlesThatCloseARingAreCutOnceAndNoWalkRepeats) {
  Core::kwReportCapture capture;
  auto* a = keep(make<TrellisFunctional>());
  auto* b = keep(make<TrellisFunctional>());
  a->_children->append(b);
  b->_children->append(a);
  a->adoptChildren();
  // Adopting a would make b the parent of its own ancestor, so b's entry is removed with one
  // warning.
  b->adoptChildren();  // a is b's parent: the entry is cut
  EXPECT_EQ(b->_children->getCount(), 0);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  // With the ring cut the walks down the children come to an end; returning at all is the test
  // here and in the next call.
  a->update();
  a->activate();
  // Parent handles in a ring (set directly): the inherited player walk ends
  // and cuts the ring at the repeat, with one report.
  auto* c = keep(make<TrellisFunctional>());
  auto* d = keep(make<TrellisFunctional>());
  c->_playerInputType = Trellis::kInherit;
  d->_playerInputType = Trellis::kInherit;
  // Assigning the handles goes past the check in adoptChildren(), so the ring really exists until
  // something walks it.
  c->_parent.assignObject(d);
  d->_parent.assignObject(c);
  // Both objects inherit, so no player is found on the way and kInherit itself comes back.
  EXPECT_EQ(c->getInheritedPlayerInputType(), Trellis::kInherit);
  EXPECT_EQ(capture.count(Core::kWarning), 2);
  EXPECT_EQ(c->getInheritedPlayerInputType(), Trellis::kInherit);
  EXPECT_EQ(c->getAssociatedScene(true), nullptr);
  // The first walk already cut the ring, so bubbling a key up the same parents finds nothing more
  // to report and the count stays at 2.
  c->handleEvents(true);
  EXPECT_EQ(capture.count(Core::kWarning), 2);
}

}  // namespace
