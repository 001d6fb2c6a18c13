#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "tests/ui/ui_menu_fixture.h"

// The UI instance's domain, menu and focus operations, over one domain
// "Main" whose menu file holds standard, system and notification menus.

namespace {

using Strings = std::vector<std::string>;

class InstanceMenus : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    loadDomain(menuText("M1") + menuText("M2") + menuText("M3") + menuText("S1", "eMT_System", "eMP_Med") +
               menuText("S2", "eMT_System", "eMP_Med") + menuText("N1", "eMT_Notification", "eMP_Low", "TrellisNotification") +
               menuText("N2", "eMT_Notification", "eMP_Low", "TrellisNotification") +
               "<object refname=\"T\" type=\"LifeCycleMenu\" root=\"true\">\n"
               "  <var name=\"_menuType\" value=\"eMT_System\"/>\n"
               "  <var name=\"_priority\" value=\"eMP_High\"/>\n"
               "  <var name=\"_associatedScene\" ref=\"this.TScene\"/>\n"
               "  <var name=\"_children\" ref=\"this.TChildren\"/>\n"
               "</object>\n"
               "<object refname=\"TScene\" type=\"TrellisScene\"/>\n"
               "<object refname=\"TChildren\" type=\"TrellisFunctionalList\" count=\"1\">\n"
               "  <listitem ref=\"this.TItem\"/>\n</object>\n"
               "<object refname=\"TItem\" type=\"TrellisFunctional\"/>\n");
  }
  bool open(const char* name) { return ui->isMenuOpen(ui->findMenu(name)); }
};

TEST_F(InstanceMenus, ADomainOpensOnceWhateverTheCaseAndOnlyAnOpenOneCloses) {
  EXPECT_EQ(ui->findMenu("M1"), nullptr);  // a closed domain has no menus
  ui->openDomain("mAIN");
  ASSERT_EQ(ui->_openDomains->getCount(), 1);
  EXPECT_NE(ui->findMenu("m1"), nullptr);
  EXPECT_EQ(uiLog(), (Strings{"Main fire Open", "Main fire Activate"}));
  // Again: nothing, no event.
  uiLog().clear();
  ui->openDomain("Main");
  EXPECT_TRUE(uiLog().empty());
  EXPECT_EQ(ui->_openDomains->getCount(), 1);
  EXPECT_EQ(ui->_eventQueue->getCount(), 2);
  // A name no domain has.
  ui->openDomain("Other");
  ui->closeDomain("Other");
  EXPECT_EQ(ui->_openDomains->getCount(), 1);
  frame();
  // Closed, it is gone from the open domains and its menus are forgotten;
  // closed again, nothing.
  uiLog().clear();
  ui->closeDomain("MAIN");
  EXPECT_EQ(uiLog(), (Strings{"Main fire Deactivate", "Main fire Close"}));
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
  EXPECT_EQ(ui->findMenu("M1"), nullptr);
  uiLog().clear();
  ui->closeDomain("Main");
  EXPECT_TRUE(uiLog().empty());
}

TEST_F(InstanceMenus, AMenuThatIsOpenItselfOrThroughAnInstanceIsNotOpenedAgain) {
  ui->openDomain("Main");
  Core::kwHandle first;
  first.assignObject(ui->findMenu("M2"));
  ui->openMenuByName("M1", first);
  Core::kwHandle second;
  second.assignObject(ui->findMenu("M3"));
  ui->openMenuByName("m1", second);
  EXPECT_EQ(ui->_standardMenuList->getCount(), 1);
  EXPECT_EQ(ui->findMenu("M1")->_externalObject.getObject(), ui->findMenu("M2"));
  // An open instance counts as its template being open.
  TrellisMenu* copy = ui->openMenuInstance("M2", Core::kwHandle());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->_instanced, ui->findMenu("M2"));
  EXPECT_TRUE(open("M2"));
  ui->openMenuByName("M2", Core::kwHandle());
  EXPECT_EQ(ui->_standardMenuList->getCount(), 2);
  EXPECT_FALSE(ui->findMenu("M2")->_active);
  EXPECT_EQ(ui->openMenuInstance("nothing", Core::kwHandle()), nullptr);
  EXPECT_FALSE(ui->isMenuOpen(nullptr));
}

TEST_F(InstanceMenus, ClosingTheFrontOfAQueueOrTheActiveStandardMenuBringsTheNextForward) {
  ui->openDomain("Main");
  frame();
  // A queued system menu that is not the head is not closed.
  ui->openMenuByName("S1", Core::kwHandle());
  ui->openMenuByName("S2", Core::kwHandle());
  ui->closeMenu(Trellis::eMT_System, ui->findMenu("S1"));
  EXPECT_EQ(names(ui->_systemMenuQueue), (Strings{"S2", "S1"}));
  ui->_systemMenuQueue->removeAll();
  Trellis::releaseAndClear(ui->_systemActiveMenu);
  // M1, M2, M3 opened in order: M3 is active; closing the front closes and
  // removes M3 and M2, last in the list, becomes active with an Activate.
  for (const char* name : {"M1", "M2", "M3"}) {
    ui->openMenuByName(name, Core::kwHandle());
    frame();
  }
  EXPECT_EQ(ui->_standardActiveMenu, ui->findMenu("M3"));
  uiLog().clear();
  ui->closeMenu(Trellis::eMT_Default, nullptr);
  EXPECT_EQ(names(ui->_standardMenuList), (Strings{"M1", "M2"}));
  EXPECT_EQ(ui->_standardActiveMenu, ui->findMenu("M2"));
  EXPECT_EQ(uiLog(), (Strings{"M3 deactivate", "M3 fire Deactivate", "M3 fire Close", "M2 fire Activate"}));
  frame();
  EXPECT_NE(std::find(uiLog().begin(), uiLog().end(), "M2 done Activate"), uiLog().end());
  // Two notifications: the first leaves with Deactivate but no Close, the
  // second becomes the active one.
  ui->openMenuByName("N1", Core::kwHandle());
  ui->openMenuByName("N2", Core::kwHandle());
  frame();
  EXPECT_EQ(ui->_notificationActiveMenu, ui->findMenu("N1"));
  TrellisMenu* n1 = ui->findMenu("N1");
  ui->closeMenu(Trellis::eMT_Notification, nullptr);
  EXPECT_EQ(names(ui->_notificationQueue), (Strings{"N2"}));
  EXPECT_EQ(ui->_notificationActiveMenu, ui->findMenu("N2"));
  EXPECT_TRUE(n1->_active);  // no Close
  EXPECT_EQ(ui->getMenusOpened(), 7);
}

// Closing a domain's menus closes its open ones and drops a system menu
// queued behind the head that was never opened, which would otherwise come
// forward once the head closed, its domain already closed.
TEST_F(InstanceMenus, ClosingADomainsMenusDropsASystemMenuQueuedBehindTheHead) {
  ui->openDomain("Main");
  frame();
  ui->openMenuByName("T", Core::kwHandle());
  ui->openMenuByName("S1", Core::kwHandle());
  frame();
  ASSERT_EQ(names(ui->_systemMenuQueue), (Strings{"T", "S1"}));
  ASSERT_FALSE(ui->findMenu("S1")->_active);
  uiLog().clear();
  ui->closeDomainMenus("Main");
  frame();
  EXPECT_EQ(names(ui->_systemMenuQueue), Strings{});
  EXPECT_NE(std::find(uiLog().begin(), uiLog().end(), "T done Close"), uiLog().end());
  EXPECT_EQ(std::find(uiLog().begin(), uiLog().end(), "S1 activate"), uiLog().end());
}

TEST_F(InstanceMenus, FocusLandsInTheActiveMenuOfTheOwnersType) {
  ui->openDomain("Main");
  ui->openMenuByName("S1", Core::kwHandle());
  ui->openMenuByName("T", Core::kwHandle());
  frame();
  EXPECT_EQ(ui->_systemActiveMenu, ui->findMenu("T"));
  // An object of S1, a system menu that is not the active one: the active
  // system menu T's slot receives it.
  auto* object = make<RecordingFunctional>();
  object->tag = "object";
  ui->findMenu("S1")->_children->append(object);
  ui->findMenu("S1")->adoptChildren();
  ui->giveFocus(object, nullptr, Trellis::kP2);
  TrellisMenu* t = ui->findMenu("T");
  ASSERT_EQ(t->_activeMenuObjectList->getCount(), 2);
  EXPECT_EQ(t->_activeMenuObjectList->getAt(1), object);
  EXPECT_EQ(ui->findMenu("S1")->_activeMenuObjectList->getCount(), 0);
  // Without a menu up the parents nothing happens.
  auto* stray = make<RecordingFunctional>();
  ui->giveFocus(stray, nullptr, Trellis::kP1);
  EXPECT_EQ(t->_activeMenuObjectList->getAt(0), t);
  // No active scene: no point is inside a menu.
  ui->_activeSceneList->removeAll();
  EXPECT_FALSE(ui->isPointInsideAnyMenu(Math::kwVec3f(1.0f, 1.0f, 0.0f), true));
  object->release();
  stray->release();
}

// A menu still open when the instance shuts down holds its focus, itself
// among its holders; it goes with the instance all the same.
TEST_F(InstanceMenus, AMenuLeftOpenAtShutDownGoesWithTheInstance) {
  auto* menu = make<TrellisMenu>();
  ui->openMenu(menu, Core::kwHandle(), nullptr);
  frame();
  ASSERT_EQ(ui->_standardActiveMenu, menu);
  ASSERT_EQ(menu->_activeMenuObjectList->getCount(), 1);
  ui->shutdown();
  EXPECT_EQ(menu->_activeMenuObjectList->getCount(), 0);  // no longer its own holder
  menu->release();
}

TEST_F(InstanceMenus, AnInstanceOfASystemTemplateGoesToTheStandardListWithItsOwnSceneAndWidgets) {
  ui->openDomain("Main");
  TrellisMenu* t = ui->findMenu("T");
  auto* widget = make<TestWidget>();
  t->_scriptedObjects->append(widget);
  widget->release();
  TrellisMenu* copy = ui->openMenuInstance("T", Core::kwHandle());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(names(ui->_standardMenuList).size(), 1u);
  EXPECT_EQ(ui->_standardMenuList->getAt(0), copy);
  EXPECT_EQ(ui->_systemMenuQueue->getCount(), 0);
  // A scene of its own instancing the template's.
  ASSERT_NE(copy->_associatedScene, nullptr);
  EXPECT_NE(copy->_associatedScene, t->_associatedScene);
  EXPECT_EQ(copy->_associatedScene->_instanceOriginal, t->_associatedScene);
  // Widgets of its own, copies of the template's, registered on Open.
  ASSERT_EQ(copy->_scriptedObjects->getCount(), 1);
  TrellisScriptedCommon* own = copy->_scriptedObjects->getAt(0);
  EXPECT_NE(own, widget);
  EXPECT_EQ(own->getMeta(), widget->getMeta());
  EXPECT_TRUE(own->_activated);
  EXPECT_FALSE(widget->_activated);
  EXPECT_EQ(own->_parentMenu, copy);
  EXPECT_EQ(ui->_scriptedObjects->find(own), 0);
  EXPECT_EQ(t->_scriptedObjects->getCount(), 1);
  // closeMenuInstances closes the instances of the standard list (a
  // standard template's: the open test looks in the list of its type);
  // their Close completions take them out.
  Core::kwSmartPointer<TrellisMenu> standard = ui->openMenuInstance("M1", Core::kwHandle());
  frame();
  ui->closeMenuInstances();
  frame();
  EXPECT_FALSE(standard->_active);
  EXPECT_EQ(ui->_standardMenuList->find(standard.get()), -1);
}

}  // namespace
