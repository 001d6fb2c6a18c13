#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_menu_fixture.h"
#include "ui/action/trellis_actions.h"
#include "ui/functional/trellis_list.h"

namespace {

using Strings = std::vector<std::string>;

TEST_F(MenuTest, OpeningAndClosingRunTheLifeCycleInOrderAndADomainOpensBeforeItActivates) {
  loadDomain(menuText("first"));
  ui->openDomain("Main");
  frame();
  TrellisMenu* first = menu("first");
  ui->openMenuByName("first", Core::kwHandle());
  frame();
  EXPECT_EQ(ui->_standardActiveMenu, first);
  ASSERT_EQ(first->_activeMenuObjectList->getCount(), 1);
  EXPECT_EQ(first->_activeMenuObjectList->getAt(0), first);
  EXPECT_TRUE(first->_active);
  ui->closeMenu(Trellis::eMT_Default, nullptr);
  frame();
  EXPECT_EQ(uiLog(), (Strings{"Main fire Open", "Main fire Activate", "Main done Open", "Main done Activate",
                              // activate, Activate, Open; the Activate completion gives the focus (GainFocus).
                              "first activate", "first fire Activate", "first fire Open", "first done Activate",
                              "first fire GainFocus", "first done Open", "first done GainFocus",
                              // deactivate, Deactivate, Close.
                              "first deactivate", "first fire Deactivate", "first fire Close", "first done Deactivate",
                              "first done Close"}));
  EXPECT_FALSE(first->_active);
  EXPECT_EQ(ui->_standardMenuList->getCount(), 0);
  EXPECT_EQ(ui->_standardActiveMenu, nullptr);
  EXPECT_EQ(first->_activeMenuObjectList->getCount(), 0);
  EXPECT_EQ(ui->getMenusOpened(), 1);
}

TEST_F(MenuTest, SystemMenusQueueByFallingPriorityAndOnlyTheHeadIsOpened) {
  openDomain(menuText("med1", "eMT_System", "eMP_Med") + menuText("med2", "eMT_System", "eMP_Med") +
             menuText("high", "eMT_System", "eMP_High") + menuText("low", "eMT_System", "eMP_Low"));
  ui->openMenuByName("med1", Core::kwHandle());
  EXPECT_EQ(uiLog(), (Strings{"med1 activate", "med1 fire Activate", "med1 fire Open"}));
  // The later of two of equal priority heads the queue and is opened; the
  // first steps back.
  uiLog().clear();
  ui->openMenuByName("med2", Core::kwHandle());
  EXPECT_EQ(uiLog(), (Strings{"med1 deactivate", "med1 fire Deactivate", "med2 activate", "med2 fire Activate",
                              "med2 fire Open"}));
  EXPECT_EQ(names(ui->_systemMenuQueue), (Strings{"med2", "med1"}));
  EXPECT_EQ(ui->_systemActiveMenu, menu("med2"));
  // A higher priority goes first.
  ui->openMenuByName("high", Core::kwHandle());
  EXPECT_EQ(names(ui->_systemMenuQueue), (Strings{"high", "med2", "med1"}));
  EXPECT_EQ(ui->_systemActiveMenu, menu("high"));
  // A lower one goes last and is not opened (the head is opened again).
  uiLog().clear();
  ui->openMenuByName("low", Core::kwHandle());
  EXPECT_EQ(names(ui->_systemMenuQueue), (Strings{"high", "med2", "med1", "low"}));
  EXPECT_EQ(uiLog(), (Strings{"high activate", "high fire Activate", "high fire Open"}));
  EXPECT_FALSE(menu("low")->_active);
  frame();
  EXPECT_FALSE(menu("low")->_active);
  EXPECT_EQ(ui->getMenusOpened(), 4);
}

TEST_F(MenuTest, AMenuUnderASystemMenuIsOneAndANotificationIsAlwaysANotification) {
  auto* system = make<TrellisMenu>();
  system->_menuType = Trellis::eMT_System;
  auto* middle = make<TrellisFunctional>();
  auto* inner = make<TrellisMenu>();
  system->_children->append(middle);
  system->adoptChildren();
  middle->_children->append(inner);
  middle->adoptChildren();
  // The type comes from the first menu up the parents whatever was loaded.
  inner->_menuType = Trellis::eMT_Default;
  inner->userInstantiate(true);
  EXPECT_EQ(inner->_menuType, Trellis::eMT_System);
  // Without a menu above the type stays.
  auto* alone = make<TrellisMenu>();
  alone->_menuType = Trellis::eMT_System;
  alone->userInstantiate(true);
  EXPECT_EQ(alone->_menuType, Trellis::eMT_System);
  loadDomain("<object refname=\"note\" type=\"TrellisNotification\" root=\"true\">\n"
             "  <var name=\"_menuType\" value=\"eMT_System\"/>\n</object>\n");
  ui->openDomain("Main");
  EXPECT_EQ(menu("note")->_menuType, Trellis::eMT_Notification);
  for (Core::kwObject* object : std::initializer_list<Core::kwObject*>{system, middle, inner, alone}) object->release();
}

TEST_F(MenuTest, FocusGoesToItsSlotAndTheHolderGettingItAgainFiresNothing) {
  ui->initialize(nullptr);
  auto* owner = make<TrellisMenu>();
  auto* a = make<RecordingFunctional>();
  a->tag = "a";
  auto* b = make<RecordingFunctional>();
  b->tag = "b";
  // Player 3 on an empty list: the first entry.
  owner->setActiveObject(a, Trellis::kP3);
  ASSERT_EQ(owner->_activeMenuObjectList->getCount(), 1);
  EXPECT_EQ(owner->_activeMenuObjectList->getAt(0), a);
  frame();
  EXPECT_EQ(uiLog(), (Strings{"a done TrellisFunctionalEventGainFocus"}));
  uiLog().clear();
  owner->setActiveObject(a, Trellis::kP1);
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
  owner->setActiveObject(b, Trellis::kP1);
  frame();
  EXPECT_EQ(uiLog(), (Strings{"a done TrellisFunctionalEventLoseFocus", "b done TrellisFunctionalEventGainFocus"}));
  EXPECT_EQ(owner->_activeMenuObjectList->getAt(0), b);
  // A player that is none of 1 to 4 (nor the object's own) changes nothing.
  a->_playerInputType = Trellis::kNone;
  owner->setActiveObject(a, Trellis::kNone);
  EXPECT_EQ(owner->_activeMenuObjectList->getAt(0), b);
  for (Core::kwObject* object : std::initializer_list<Core::kwObject*>{owner, a, b}) object->release();
}

TEST_F(MenuTest, TheInitialActiveObjectsTakeTheirPlayersAndTheMenusPlayerInputIsEnabled) {
  openDomain("<object refname=\"menu\" type=\"LifeCycleMenu\" root=\"true\">\n"
             "  <var name=\"_children\" ref=\"this.children\"/>\n"
             "  <var name=\"_initialActiveObjectList\" ref=\"this.initial\"/>\n"
             "  <var name=\"_playerInputType\" value=\"kP2\"/>\n"
             "</object>\n"
             "<object refname=\"children\" type=\"TrellisFunctionalList\" count=\"2\">\n"
             "  <listitem ref=\"this.one\"/>\n  <listitem ref=\"this.two\"/>\n</object>\n"
             "<object refname=\"one\" type=\"TrellisFunctional\"/>\n"
             "<object refname=\"two\" type=\"TrellisFunctional\"/>\n"
             "<object refname=\"initial\" type=\"TrellisFunctionalHandleList\" count=\"3\">\n"
             "  <listitem value=\"menus.one\"/>\n  <listitem value=\"menus.nothing\"/>\n"
             "  <listitem value=\"menus.two\"/>\n</object>\n");
  ui->_input->setPlayerEnabled(Trellis::kP2, false);
  TrellisMenu* m = menu("menu");
  ui->openMenu(m, Core::kwHandle(), nullptr);
  frame();
  frame();
  // The menu took player 2's slot, appended as the first entry (the list
  // was shorter); entry 1 then took player 1's (entry 0, the menu losing
  // it), the second names nothing, entry 3 took player 3's, appended.
  ASSERT_EQ(m->_activeMenuObjectList->getCount(), 2);
  EXPECT_STREQ(Trellis::handleNameOf(m->_activeMenuObjectList->getAt(0)), "one");
  EXPECT_STREQ(Trellis::handleNameOf(m->_activeMenuObjectList->getAt(1)), "two");
  EXPECT_NE(std::find(uiLog().begin(), uiLog().end(), "menu done LoseFocus"), uiLog().end());
  EXPECT_TRUE(ui->_input->_playerEnabled[1]);
  // Its Deactivate completion drops them.
  ui->closeOpenMenu(m);
  frame();
  EXPECT_EQ(m->_activeMenuObjectList->getCount(), 0);
}

TEST_F(MenuTest, AFocusOverrideIsHeldUntilTheActivateCompletesAndThenTakesTheFocus) {
  openDomain(menuText("menu"));
  TrellisMenu* m = menu("menu");
  auto* override = make<RecordingFunctional>();
  override->tag = "override";
  override->_parent.assignObject(m);
  const uint32_t before = override->getRefCount();
  ui->openMenu(m, Core::kwHandle(), override);
  EXPECT_EQ(override->getRefCount(), before + 1);
  // The opener lets it go: the menu keeps it alive for its Activate (a
  // plain pointer would have been freed here).
  override->release();
  frame();
  EXPECT_EQ(m->_focusOverride, nullptr);
  ASSERT_EQ(m->_activeMenuObjectList->getCount(), 1);
  EXPECT_EQ(m->_activeMenuObjectList->getAt(0), override);
  frame();
  EXPECT_NE(std::find(uiLog().begin(), uiLog().end(), "override done TrellisFunctionalEventGainFocus"), uiLog().end());
  // An override whose menu closes before its Activate completed is let go.
  ui->closeOpenMenu(m);
  frame();
  auto* late = make<RecordingFunctional>();
  const uint32_t alone = late->getRefCount();
  ui->openMenu(m, Core::kwHandle(), late);
  ui->closeOpenMenu(m);
  frame();
  EXPECT_EQ(m->_focusOverride, nullptr);
  EXPECT_EQ(late->getRefCount(), alone);
  late->release();
}

TEST_F(MenuTest, ANotificationLosesFocusPastItsDisplayTimeAndAsksToGoPastItsPopDelayNeverBothAtOnce) {
  openDomain("<object refname=\"note\" type=\"TrellisNotification\" root=\"true\">\n"
             "  <var name=\"_notificationInfo\" ref=\"this.info\"/>\n"
             "  <var name=\"_associatedScene\" ref=\"this.scene\"/>\n"
             "</object>\n"
             "<object refname=\"info\" type=\"TrellisNotificationInfo\">\n"
             "  <var name=\"_displayTime\" value=\"3\"/>\n</object>\n"
             "<object refname=\"scene\" type=\"TrellisScene\"/>\n");
  auto* note = static_cast<TrellisNotification*>(menu("note"));
  EXPECT_FLOAT_EQ(note->_popDelayTime, 1.0f);
  // Opened in a frame without time: its time starts at 0.
  frame(0.0f);
  ui->openMenu(note, Core::kwHandle(), nullptr);
  EXPECT_EQ(ui->_notificationActiveMenu, note);
  int lostAt = 0;
  int goneAt = 0;
  for (int k = 1; k <= 20 && goneAt == 0; ++k) {
    frame(0.25f);
    if (lostAt == 0 && note->_isDeactivating) {
      lostAt = k;
      EXPECT_FALSE(note->_shouldPop);
      // The scene shows the info.
      EXPECT_EQ(note->_associatedScene->_dataBind, note->_notificationInfo);
    }
    if (ui->_notificationQueue->getCount() == 0) goneAt = k;
  }
  EXPECT_EQ(lostAt, 13);  // 3.25 s: the first frame past 3 s
  EXPECT_EQ(goneAt, 17);  // 4.25 s: the first frame past 4 s
  EXPECT_EQ(ui->_notificationActiveMenu, nullptr);
  // One long frame past both: LoseFocus only; the request comes a frame
  // later.
  note->_time = 0.0f;
  note->_isDeactivating = false;
  note->_shouldPop = false;
  ui->openMenu(note, Core::kwHandle(), nullptr);
  frame(10.0f);
  EXPECT_TRUE(note->_isDeactivating);
  EXPECT_EQ(ui->_notificationQueue->getCount(), 1);
  frame(0.0f);
  EXPECT_EQ(ui->_notificationQueue->getCount(), 0);
}

TEST_F(MenuTest, ANotificationThatRemovesDuplicatesIsDroppedWhileAnyIsQueuedAndIsNotCounted) {
  openDomain("<object refname=\"first\" type=\"TrellisNotification\" root=\"true\">\n"
             "  <var name=\"_notificationInfo\" ref=\"this.info1\"/>\n"
             "  <var name=\"_notificationScene\" ref=\"this.noticeScene\"/>\n</object>\n"
             "<object refname=\"noticeScene\" type=\"TrellisScene\"/>\n"
             "<object refname=\"info1\" type=\"TrellisNotificationInfo\">\n"
             "  <var name=\"_message\" value=\"one\"/>\n</object>\n"
             "<object refname=\"second\" type=\"TrellisNotification\" root=\"true\">\n"
             "  <var name=\"_notificationInfo\" ref=\"this.info2\"/>\n"
             "  <var name=\"_notificationScene\" ref=\"this.noticeScene\"/>\n</object>\n"
             "<object refname=\"info2\" type=\"TrellisNotificationInfo\">\n"
             "  <var name=\"_message\" value=\"another\"/>\n  <var name=\"_removeDuplicates\" value=\"true\"/>\n"
             "</object>\n");
  ui->openMenuByName("first", Core::kwHandle());
  Core::kwHandle external;
  external.assignObject(menu("first"));
  ui->openMenuByName("second", external);
  EXPECT_EQ(names(ui->_notificationQueue), (Strings{"first"}));
  EXPECT_EQ(ui->getMenusOpened(), 1);
  // Dropped, but its external object was set all the same.
  EXPECT_EQ(menu("second")->_externalObject.getObject(), menu("first"));
  // Once the queue is empty it is taken.
  ui->closeMenu(Trellis::eMT_Notification, nullptr);
  ui->openMenuByName("second", Core::kwHandle());
  EXPECT_EQ(names(ui->_notificationQueue), (Strings{"second"}));
}

TEST_F(MenuTest, ADialogsOptionsListCyclesOnUpAndDownAndOnlyRootOptionsBecomeItsKeyEvents) {
  openDomain("<object refname=\"dialog\" type=\"TrellisDialog\" root=\"true\">\n"
             "  <var name=\"_dialogInfo\" ref=\"this.info\"/>\n"
             "  <var name=\"_optionsList\" ref=\"this.options\"/>\n"
             "  <var name=\"_children\" ref=\"this.children\"/>\n"
             "</object>\n"
             "<object refname=\"children\" type=\"TrellisFunctionalList\" count=\"1\">\n"
             "  <listitem ref=\"this.dialog_buttons\"/>\n</object>\n"
             "<object refname=\"dialog_buttons\" type=\"TrellisFunctional\"/>\n"
             "<object refname=\"options\" type=\"TrellisList\">\n"
             "  <var name=\"_events\" ref=\"this.fileEvents\"/>\n</object>\n"
             "<object refname=\"fileEvents\" type=\"TrellisFunctionalEventList\" count=\"1\">\n"
             "  <listitem ref=\"this.fileKey\"/>\n</object>\n"
             "<object refname=\"fileKey\" type=\"TrellisKeyEvent\">\n"
             "  <var name=\"Key\" value=\"kKeyB\"/>\n</object>\n"
             "<object refname=\"info\" type=\"TrellisDialogInfo\">\n"
             "  <var name=\"_title\" value=\"Title\"/>\n  <var name=\"_optionList\" ref=\"this.optionList\"/>\n"
             "</object>\n"
             "<object refname=\"optionList\" type=\"TrellisDialogEventOptionList\" count=\"2\">\n"
             "  <listitem ref=\"this.yes\"/>\n  <listitem ref=\"this.no\"/>\n</object>\n"
             "<object refname=\"yes\" type=\"TrellisDialogEventOption\">\n"
             "  <var name=\"_button\" value=\"kKeyA\"/>\n  <var name=\"_action\" ref=\"this.yesAction\"/>\n</object>\n"
             "<object refname=\"no\" type=\"TrellisDialogEventOption\">\n"
             "  <var name=\"_name\" value=\"other\"/>\n  <var name=\"_button\" value=\"kKeyX\"/>\n"
             "  <var name=\"_action\" ref=\"this.noAction\"/>\n</object>\n"
             "<object refname=\"yesAction\" type=\"TrellisActionClearActivator\"/>\n"
             "<object refname=\"noAction\" type=\"TrellisActionClearActivator\"/>\n"
             "<object refname=\"dialogScene\" type=\"TrellisScene\" root=\"true\">\n"
             "  <var name=\"_children\" ref=\"this.dialogVisuals\"/>\n</object>\n"
             "<object refname=\"dialogVisuals\" type=\"TrellisVisualList\" count=\"1\">\n"
             "  <listitem ref=\"this.panel_buttons\"/>\n</object>\n"
             "<object refname=\"panel_buttons\" type=\"TrellisScene\"/>\n");
  auto* dialog = static_cast<TrellisDialog*>(menu("dialog"));
  TrellisList* options = dialog->_optionsList;
  ASSERT_NE(options, nullptr);
  // The options list: the last initial active object, a child, only the
  // up and down key events (the file's key event is gone), no children.
  ASSERT_GE(dialog->_initialActiveObjectList->getCount(), 1);
  EXPECT_EQ((*dialog->_initialActiveObjectList)[dialog->_initialActiveObjectList->getCount() - 1].getObject(), options);
  EXPECT_GE(dialog->_children->find(options), 0);
  ASSERT_EQ(options->_events->getCount(), 2);
  const struct {
    int key;
    Core::kwMetaObject* action;
  } expected[] = {{Trellis::kKeyUp, TrellisActionCycleNext::getClassMetaSafe()},
                  {Trellis::kKeyDown, TrellisActionCyclePrev::getClassMetaSafe()}};
  for (int i = 0; i < 2; ++i) {
    auto* key = static_cast<TrellisKeyEvent*>(options->_events->getAt(i));
    ASSERT_TRUE(key->isOfType(TrellisKeyEvent::getClassMetaSafe()));
    EXPECT_EQ(key->Key, expected[i].key);
    ASSERT_EQ(key->_successActions->getCount(), 1);
    EXPECT_EQ(key->_successActions->getAt(0)->getMeta(), expected[i].action);
  }
  EXPECT_EQ(options->_children->getCount(), 0);
  // Activated, the dialog is prepared: the shared scene shows its info, the
  // "root" option is its key event of kKeyA, and its descendant named after
  // "buttons" shows in the scene's visual of that name.
  auto* scene = Trellis::resolve<TrellisScene>(Core::kwHandle(Core::kwHandleName("menus.dialogScene")));
  ASSERT_NE(scene, nullptr);
  TrellisDialogInfo::_scene.assignObject(scene);
  ui->openMenu(dialog, Core::kwHandle(), nullptr);
  EXPECT_EQ(dialog->_associatedScene, scene);
  EXPECT_EQ(scene->_dataBind, dialog->_dialogInfo);
  Strings keys;
  for (int i = 0; i < dialog->_events->getCount(); ++i) {
    const auto* key = static_cast<TrellisKeyEvent*>(dialog->_events->getAt(i));
    keys.push_back(std::to_string(key->Key) + ":" + std::to_string(key->_successActions->getCount()));
  }
  EXPECT_EQ(keys, (Strings{std::to_string(Trellis::kKeyA) + ":1"}));
  TrellisFunctional* buttons = dialog->_children->getAt(0);
  EXPECT_STREQ(Trellis::handleNameOf(buttons), "dialog_buttons");
  EXPECT_STREQ(Trellis::handleNameOf(buttons->_associatedScene), "panel_buttons");
  // Prepared again, nothing is added twice.
  dialog->prepareDialog();
  EXPECT_EQ(dialog->_events->getCount(), 1);
  EXPECT_EQ(static_cast<TrellisKeyEvent*>(dialog->_events->getAt(0))->_successActions->getCount(), 1);
  // Without a shared scene (the class-wide handle unset) a dialog keeps
  // the scene its file gave it, and its parts are looked up there.
  TrellisDialogInfo::_scene.release();
  ui->closeOpenMenu(dialog);
  frame();
  Trellis::replaceRef(dialog->_associatedScene, scene);
  Trellis::replaceRef(buttons->_associatedScene, static_cast<TrellisScene*>(nullptr));
  dialog->prepareDialog();
  EXPECT_EQ(dialog->_associatedScene, scene);
  EXPECT_STREQ(Trellis::handleNameOf(buttons->_associatedScene), "panel_buttons");
}

TEST_F(MenuTest, AMenusScriptedWidgetsAreRegisteredOnOpenAndLetGoOnClose) {
  openDomain(menuText("menu"));
  TrellisMenu* m = menu("menu");
  auto* widget = make<TestWidget>();
  m->_scriptedObjects->append(widget);
  ui->openMenu(m, Core::kwHandle(), nullptr);
  EXPECT_TRUE(widget->_activated);
  EXPECT_EQ(widget->_parentMenu, m);
  EXPECT_EQ(ui->_scriptedObjects->find(widget), 0);
  ui->closeOpenMenu(m);
  frame();
  EXPECT_FALSE(widget->_activated);
  EXPECT_EQ(ui->_scriptedObjects->find(widget), -1);
  widget->release();
}

}  // namespace

namespace {

int countHolding(const std::vector<Core::kwReportCapture::Report>& reports, const std::vector<std::string>& parts) {
  int n = 0;
  for (const auto& report : reports) {
    bool all = true;
    for (const std::string& part : parts) all = all && report.text.find(part) != std::string::npos;
    n += all ? 1 : 0;
  }
  return n;
}

}  // namespace

// A menu whose scene reference names an object no file holds (of another
// file that is not loaded, or of its own file) opens showing nothing: each
// is said once as the menu file loads, naming the file, the menu and the
// field, and neither counts as opened; a menu with a scene does.
TEST_F(MenuTest, AMenuWhoseSceneIsMissingIsReportedAndNotCountedAsOpened) {
  Core::kwReportCapture capture;
  openDomain("<object refname=\"elsewhere\" type=\"LifeCycleMenu\" root=\"true\">\n"
             "  <var name=\"_associatedScene\" ref=\"nosuchfile.scene\"/>\n</object>\n"
             "<object refname=\"dangling\" type=\"LifeCycleMenu\" root=\"true\">\n"
             "  <var name=\"_associatedScene\" ref=\"this.noSuchScene\"/>\n</object>\n" +
             menuText("shown"));
  const auto reports = capture.reports();
  EXPECT_EQ(countHolding(reports, {"ram:/ui/menus.kwz", "_associatedScene", "'elsewhere'", "shows nothing"}), 1);
  // The reader's report of the dangling name, and the loader's of the menu.
  EXPECT_EQ(countHolding(reports, {"_associatedScene", "'dangling'", "noSuchScene"}), 1);
  EXPECT_EQ(countHolding(reports, {"ram:/ui/menus.kwz", "_associatedScene", "'dangling'", "shows nothing"}), 1);
  EXPECT_EQ(countHolding(reports, {"'shown'"}), 0);
  capture.clear();
  for (const char* name : {"elsewhere", "dangling"}) {
    ui->openMenuByName(name, Core::kwHandle());
    frame();
    EXPECT_TRUE(ui->isMenuOpen(menu(name))) << name;  // its events still run
  }
  EXPECT_EQ(ui->getMenusOpened(), 0);
  EXPECT_EQ(capture.count(Core::kWarning), 0);  // said once, at the load
  ui->openMenuByName("shown", Core::kwHandle());
  EXPECT_EQ(ui->getMenusOpened(), 1);
}
