/*
 * Takes the UI instance through start-up, updates and shut-down, and checks what each leaves in
 * its lists, its root and its objects' lifetimes. Screen size, profile, settings and files are set
 * before ui->initialize(), which reads them; frame() then runs one update, in which queued events,
 * removals, input and the click chain are worked off. A test that needs a second clean start shuts
 * the instance down, releases it and puts a new one in ui, which the fixture goes on using.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/objects/object_stream_manager.h"
#include "core/object/handles/handle.h"
#include "core/runtime/settings/registry.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/visual/trellis_loader.h"

namespace {

using Strings = std::vector<std::string>;

TEST_F(UITest, TheScreenFormatIsTheFirstWhoseSizeMatchesInEitherOrientation) {
  struct Row {
    float width;
    float height;
    const char* format;
  };
  // The first two rows are one size turned round and must give the same format. The last, a screen
  // without a size, ends at hiDef720.
  const Row rows[] = {{768, 1024, "iPadStdDef"}, {1024, 768, "iPadStdDef"}, {1280, 800, "hiDef720"},
                      {720, 1280, "hiDef720"},   {640, 1136, "iPhone5Def"}, {2048, 1536, "iPadRetinaDef"},
                      {0, 0, "hiDef720"}};
  for (const Row& row : rows) {
    screen(row.width, row.height);
    ui->initialize(nullptr);
    ASSERT_NE(ui->_format, nullptr);
    EXPECT_STREQ(ui->_format->_name.c_str(), row.format) << row.width << " x " << row.height;
    // The whole list is built whichever format is chosen.
    ASSERT_EQ(ui->_formatList->getCount(), 7);
    // Each format is bound to its "dynamic" handle.
    Core::kwHandle handle(Core::kwHandleName(Core::kwName("dynamic"), Core::kwName(row.format)));
    EXPECT_EQ(handle.getObject(), ui->_format);
    // The next row gets a new instance, so neither the format nor the handle bindings of this row
    // can make it pass.
    ui->shutdown();
    Core::kwObjectRelease(ui);
    ui = make<TrellisInstance>();
  }
}

TEST_F(UITest, OnlyTheEditorClientsProfileSetsItsSwitch) {
  struct Row {
    const char* profile;
    bool running;
  };
  // The name is compared exactly: a capital S is enough to fail. Null and the empty string are
  // both valid input and leave the switch off.
  for (const Row& row : {Row{nullptr, false}, Row{"saffrelClient", true}, Row{"SaffrelClient", false}, Row{"", false}}) {
    Core::kwGetCoreStartupValues().configurationProfile = row.profile;
    // The same instance is initialised again for each row, so the third row also shows the switch
    // going back from true to false.
    ui->initialize(nullptr);
    EXPECT_EQ(ui->_saffrelIsRunning, row.running) << (row.profile != nullptr ? row.profile : "(none)");
  }
  // The start-up values outlive this test, so the profile is put back to none for the tests that
  // follow.
  Core::kwGetCoreStartupValues().configurationProfile = nullptr;
}

TEST_F(UITest, SettingsReplaceOnlyWhatTheyNameAndNothingIsWrittenBack) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  // The registry calls return 0 on success, which is why the lookups at the end of the test expect
  // something other than 0.
  ASSERT_EQ(registry->setFloat("Trellis/@expectedResolutionX", 2048.0f), 0);
  ASSERT_EQ(registry->setFloat("Trellis/@minAutoscaleAspectRatio", 1.25f), 0);
  // Set by hand and not named in the registry, to show that an absent setting leaves the member as
  // it was rather than resetting it.
  ui->_expectedResolutionY = 600.0f;
  ui->initialize(nullptr);
  EXPECT_FLOAT_EQ(ui->_expectedResolutionX, 2048.0f);
  EXPECT_FLOAT_EQ(ui->_expectedResolutionY, 600.0f);  // absent: the current value stays
  EXPECT_FLOAT_EQ(TrellisVisual::_minAutoscaleAspectRatio, 1.25f);
  EXPECT_FLOAT_EQ(TrellisVisual::_maxAutoscaleAspectRatio, 1.777778f);
  float probe = -1.0f;
  // Start-up used its own values for these two settings; the failing lookups show that it did not
  // store them.
  EXPECT_NE(registry->getFloat("Trellis/@expectedResolutionY", probe, 0), 0);
  EXPECT_NE(registry->getFloat("Trellis/@maxAutoscaleAspectRatio", probe, 0), 0);
  EXPECT_TRUE(ui->_initialized);
  EXPECT_NE(ui->_debugMenu, nullptr);
  // The handle carries a name, so it is not null, although no object answers to that name yet.
  EXPECT_FALSE(ui->_preview.isNull());
  EXPECT_EQ(ui->_preview.getObject(), nullptr);  // nobody bound the preview
}

TEST_F(UITest, TheRootIsTheFilesFirstRootAndShutDownUnloadsTheFile) {
  // The scene comes first and is marked as a root object too, so the choice has to go by type: the
  // first TrellisRoot is taken, not the first root object.
  addObjectFile("ram:/ui/root.kwz",
                "<object refname=\"scene\" type=\"TrellisScene\" root=\"true\"/>\n"
                "<object refname=\"root\" type=\"TrellisRoot\" root=\"true\"/>\n");
  ui->initialize("ram:/ui/root.kwz");
  ASSERT_NE(ui->_rootDir, nullptr);
  ASSERT_NE(ui->_root, nullptr);
  EXPECT_EQ(ui->_root, ui->_rootDir->getObjectByName("root"));
  frame();
  ui->shutdown();
  EXPECT_FALSE(ui->_initialized);
  EXPECT_EQ(ui->_root, nullptr);
  EXPECT_EQ(ui->_rootDir, nullptr);
  EXPECT_EQ(ui->_sceneRoot, nullptr);
  EXPECT_EQ(ui->_debugMenu, nullptr);
  EXPECT_EQ(ui->_loader->_directories->getCount(), 0);
  // A null result shows that the instance held the last reference to the directory and let it go.
  Core::kwObjectDirectory* still = Core::kwObjectStreamManager::getInstance()->findByPath("ram:/ui/root.kwz");
  EXPECT_EQ(still, nullptr);
  Core::kwObjectRelease(still);
}

TEST_F(UITest, ARootFileThatIsMissingOrDamagedLeavesAnEmptyRoot) {
  ui->initialize("ram:/ui/missing.kwz");
  ASSERT_NE(ui->_root, nullptr);
  // No directory but a root all the same: the instance made an empty one itself, so later code can
  // rely on _root.
  EXPECT_EQ(ui->_rootDir, nullptr);
  EXPECT_EQ(ui->_root->_domainChildren->getCount(), 0);
  ui->shutdown();
  Core::kwObjectRelease(ui);
  ui = make<TrellisInstance>();
  // The length is given because the text has a zero byte after "KWZ", where a C string would end.
  // The literal has 35 characters, and 36 takes in its closing zero.
  addFile("ram:/ui/damaged.kwz", std::string("KWZ\0\x07garbage that is no object file", 36));
  // Must exist before initialize(), which is the call that reports the damaged file.
  Core::kwReportCapture capture;
  ui->initialize("ram:/ui/damaged.kwz");
  ASSERT_NE(ui->_root, nullptr);
  EXPECT_EQ(ui->_rootDir, nullptr);
  bool named = false;
  for (const auto& report : capture.reports()) named = named || report.text.find("damaged") != std::string::npos;
  EXPECT_TRUE(named);
  frame();  // the UI runs closed
}

TEST_F(UITest, WithoutAThreadedRendererTheReaperKeepsNothing) {
  ui->initialize(nullptr);
  ReapProbe::released() = 0;
  ReapProbe* probe = make<ReapProbe>();
  ui->addToReaperList(probe);
  // This is the last reference, so the count of 1 right after it shows that the reaper took none.
  probe->release();
  EXPECT_EQ(ReapProbe::released(), 1);
  EXPECT_EQ(ui->_reaperList1->getCount() + ui->_reaperList2->getCount(), 0);
}

TEST_F(UITest, WithAThreadedRendererAnObjectAddedInFrameNGoesAtTheStartOfFrameNPlusTwo) {
  ui->initialize(nullptr);
  // Switched on by hand after start-up, so the test needs no threaded renderer.
  ui->_threadedRender = true;
  ReapProbe::released() = 0;
  frame();  // frame n - 1
  ReapProbe* probe = make<ReapProbe>();
  ui->addToReaperList(probe);  // during frame n (after its update)
  // From here only the reaper keeps the probe alive: through the whole next update, until the one
  // after it.
  probe->release();
  EXPECT_EQ(ReapProbe::released(), 0);
  frame();  // n + 1
  EXPECT_EQ(ReapProbe::released(), 0);
  frame();  // n + 2
  EXPECT_EQ(ReapProbe::released(), 1);
  // Before initialisation (or after shut-down) nothing is kept.
  ui->shutdown();
  ReapProbe* late = make<ReapProbe>();
  ui->addToReaperList(late);
  late->release();
  // The counter was not reset: 1 from the first probe and 1 from this one, released at once.
  EXPECT_EQ(ReapProbe::released(), 2);
}

// The menus and objects of the routing cases.
class Routing : public UITest {
 protected:
  // Makes an object that logs under the tag and leaves its release to TearDown(), so the tests can
  // put it in the instance's lists without tracking it.
  template <class T>
  T* tagged(const char* tag) {
    T* object = make<T>();
    object->tag = tag;
    made.push_back(object);
    return object;
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  std::vector<Core::kwObject*> made;
};

TEST_F(Routing, InputGoesToTheSystemMenuAloneElseTheNotificationFirstThenTheStandardMenuOrTheDomains) {
  ui->initialize(nullptr);
  RecordingMenu* system = tagged<RecordingMenu>("system");
  RecordingMenu* note = tagged<RecordingMenu>("note");
  RecordingMenu* standard = tagged<RecordingMenu>("standard");
  RecordingFunctional* object = tagged<RecordingFunctional>("object");
  standard->_activeMenuObjectList->append(object);
  // The cast gives both arguments the member's pointer type, which the template needs to agree on
  // one.
  Trellis::replaceRef(ui->_standardActiveMenu, static_cast<TrellisMenu*>(standard));
  ui->_notificationQueue->append(note);
  // A system menu with an empty active list: only it is updated.
  ui->_systemMenuQueue->append(system);
  // The standard menu and the notification are both in place, so their silence in the log is due
  // to the system menu alone.
  frame();
  EXPECT_EQ(uiLog(), (Strings{"system update"}));
  // A notification that handles the key: the standard menu's objects get
  // the call without key input.
  ui->_systemMenuQueue->removeAll();
  note->handles = true;
  uiLog().clear();
  frame();
  // The object is still called after the notification took the key, but with 0, so its events
  // other than keys go on being polled.
  EXPECT_EQ(uiLog(), (Strings{"note update", "note keys 1", "standard update", "object keys 0"}));
  // No standard menu: the open domains get it in opening order (and are
  // not updated).
  ui->_notificationQueue->removeAll();
  Trellis::releaseAndClear(ui->_standardActiveMenu);
  ui->_openDomains->append(tagged<RecordingDomain>("first"));
  ui->_openDomains->append(tagged<RecordingDomain>("second"));
  uiLog().clear();
  frame();
  EXPECT_EQ(uiLog(), (Strings{"first keys 1", "second keys 1"}));
}

// A sequence whose entries run the actions at their times.
TrellisActionSequence* sequenceOf(std::initializer_list<std::pair<float, TrellisVisualAction*>> entries) {
  // The caller owns the sequence and releases it. An entry belongs to the list once appended, so
  // its own reference is given back in the loop; an action may be shared between sequences.
  auto* sequence = make<TrellisActionSequence>();
  sequence->_actionEntryList = make<TrellisActionSequenceEntryList>();
  for (const auto& [time, action] : entries) {
    auto* entry = make<TrellisActionSequenceEntry>();
    entry->_time = time;
    Trellis::replaceRef(entry->_action, action);
    sequence->_actionEntryList->append(entry);
    entry->release();
  }
  return sequence;
}

TEST_F(Routing, OnlyTheHeadEventAdvancesAndTheNextStartsInTheFrameTheHeadCompletes) {
  ui->initialize(nullptr);
  RecordingFunctional* owner = tagged<RecordingFunctional>("owner");
  auto* step = make<RecordingVisualAction>();
  step->tag = "step";
  TrellisActionSequence* second = sequenceOf({{0.0f, step}});
  TrellisActionSequence* first = sequenceOf({{1.0f, step}});
  std::vector<TrellisFunctionalEvent*> events;
  for (int i = 0; i < 3; ++i) events.push_back(make<TrellisFunctionalEvent>());
  // The events refer to their sequences through handles, which keep nothing alive, so the test
  // holds both sequences until the queue is empty. The third event gets no sequence.
  events[0]->_successActionSequence.assignObject(first);
  events[1]->_successActionSequence.assignObject(second);
  for (TrellisFunctionalEvent* event : events) {
    // No object fires these events, so the sender that hears their completion is set by hand.
    event->_sender.assignObject(owner);
    event->trigger();
  }
  EXPECT_EQ(ui->_eventQueue->getCount(), 3);
  frame(0.5f);
  EXPECT_EQ(uiLog(), Strings{});  // the second waits behind the first
  // Only the head's clock has moved. The second sequence is due at time 0 and would have run
  // already if it were not waiting.
  EXPECT_FLOAT_EQ(first->_time, 0.5f);
  EXPECT_FLOAT_EQ(second->_time, 0.0f);
  // 0.5 + 0.5 reaches the entry at 1.0 and the head completes. The second, due at 0, then runs in
  // the same frame, and the third, with nothing to play, completes straight after it.
  frame(0.5f);
  EXPECT_EQ(uiLog(), (Strings{"step prepare", "step act", "owner done TrellisFunctionalEvent", "step prepare",
                              "step act", "owner done TrellisFunctionalEvent", "owner done TrellisFunctionalEvent"}));
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
  for (TrellisFunctionalEvent* event : events) event->release();
  first->release();
  second->release();
  step->release();
}

TEST_F(UITest, AScenePutBackInTheFrameOfItsRemovalStaysActive) {
  ui->initialize(nullptr);
  TrellisScene* kept = make<TrellisScene>();
  TrellisScene* dropped = make<TrellisScene>();
  ui->addActiveScene(kept);
  ui->addActiveScene(dropped);
  ui->addActiveScene(kept);  // once only
  EXPECT_EQ(ui->_activeSceneList->getCount(), 2);
  // Removal is only noted here and carried out in the update, which is why adding the scene again
  // before frame() can still cancel it.
  ui->removeActiveScene(kept);
  ui->removeActiveScene(dropped);
  ui->addActiveScene(kept);
  frame();
  ASSERT_EQ(ui->_activeSceneList->getCount(), 1);
  EXPECT_EQ(ui->_activeSceneList->getAt(0), kept);
  EXPECT_EQ(ui->_toRemoveSceneList->getCount(), 0);
  kept->release();
  dropped->release();
}

TEST_F(UITest, AnOverrideReplacesOnlyItsOwnSide) {
  screen(1024.0f, 768.0f);
  // Set before start-up; the height then comes from the override and the width still from the
  // screen.
  ui->_overrideResolutionY = 600.0f;
  EXPECT_FLOAT_EQ(ui->getScreenWidth(), 1024.0f);
  EXPECT_FLOAT_EQ(ui->getScreenHeight(), 600.0f);
  ui->_overrideResolutionX = 1e-7f;  // at most 5e-7: no override
  EXPECT_FLOAT_EQ(ui->getScreenWidth(), 1024.0f);
  ui->initialize(nullptr);
  frame();
  // The override also decides the size of the root scene's box, which is read after an update.
  EXPECT_FLOAT_EQ(ui->_sceneRoot->_box->_height, 600.0f);
  EXPECT_FLOAT_EQ(ui->_sceneRoot->_box->_width, 1024.0f);
}

TEST_F(UITest, TheClickChainIsOrderedByDepthAndEndsAtTheFirstWidgetThatStopsClicks) {
  ui->initialize(nullptr);
  TrellisVisual* tree = make<TrellisVisual>();
  std::vector<TestWidget*> widgets;
  std::vector<TrellisVisual*> visuals;
  // (depth, pierces, hangs in the tree)
  struct Row {
    float depth;
    bool pierces;
    bool inTree;
  };
  const Row rows[] = {{0.0f, true, true}, {0.0f, true, true}, {2.0f, false, true},
                      {1.0f, false, false}, {3.0f, false, true}, {2.0f, false, true}};
  for (const Row& row : rows) {
    auto* widget = make<TestWidget>();
    auto* visual = make<TrellisVisual>();
    // The chain sorts by this element of the transform, smaller values first, so it is written
    // directly instead of laying the visuals out.
    visual->_box->_fullTransform.m[3][2] = row.depth;
    widget->visual = visual;
    widget->_clicksCanPierce = row.pierces;
    if (row.inTree) {
      tree->_children->append(visual);
    } else {
      // A parent that went away: the handle no longer resolves.
      TrellisVisual* gone = make<TrellisVisual>();
      visual->_parent.assignObject(gone);
      gone->release();
    }
    widgets.push_back(widget);
    visuals.push_back(visual);
    ui->addScriptedObject(widget);
  }
  // Gives the appended visuals their parent. It has to run before frame(), as a visual without one
  // counts as hanging nowhere and its widget would let clicks pass.
  tree->linkChildren();
  // At depth 2 and registered after widgets[2] it would come before that one and end the chain
  // itself if it were under the pointer.
  widgets[5]->inside = false;  // not under the pointer
  frame();
  // Equal depths: the later registered first; the widget hanging nowhere
  // lets clicks pass; the first that stops them ends the chain.
  const std::vector<TestWidget*> expected = {widgets[1], widgets[0], widgets[3], widgets[2]};
  ASSERT_EQ(ui->_clickableObjects->getCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ui->_clickableObjects->getAt(i), expected[static_cast<size_t>(i)]) << i;
  EXPECT_TRUE(ui->isClickable(widgets[2]));
  EXPECT_FALSE(ui->isClickable(widgets[4]));
  // Registration does not keep a widget alive: this release is the last, and both lists are empty
  // afterwards. The widgets go before the visuals they point to.
  for (TestWidget* widget : widgets) widget->release();  // they leave the instance's lists
  EXPECT_EQ(ui->_scriptedObjects->getCount(), 0);
  EXPECT_EQ(ui->_clickableObjects->getCount(), 0);
  for (TrellisVisual* visual : visuals) visual->release();
  tree->release();
}

}  // namespace
