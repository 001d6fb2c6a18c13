#pragma once

#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

// A UI whose root has one domain, "Main" (a LifeCycleDomain), with one menu
// file holding the objects a test gives; the objects keep their refnames
// as handle names.
class MenuTest : public UITest {
 protected:
  using Strings = std::vector<std::string>;

  void SetUp() override {
    UITest::SetUp();
    // The recording classes the files name.
    LifeCycleMenu::getClassMetaSafe();
    LifeCycleDomain::getClassMetaSafe();
  }

  // openActions, when given, are the refs of the domain's Open event's
  // actions (objects of the root file, in rootObjects).
  void loadDomain(const std::string& objects, const std::string& openActions = "",
                  const std::string& rootObjects = "") {
    addObjectFile("ram:/ui/menus.kwz", objects);
    std::string events;
    if (!openActions.empty()) {
      events = "<object refname=\"mainEvents\" type=\"TrellisFunctionalEventList\" count=\"1\">\n"
               "  <listitem ref=\"this.mainOpen\"/>\n"
               "</object>\n"
               "<object refname=\"mainOpen\" type=\"TrellisFunctionalEventOpen\">\n"
               "  <var name=\"_successActions\" ref=\"this.mainOpenActions\"/>\n"
               "</object>\n"
               "<object refname=\"mainOpenActions\" type=\"TrellisFunctionalActionList\" count=\"1\">\n"
               "  <listitem ref=\"" + openActions + "\"/>\n"
               "</object>\n" + rootObjects;
    }
    addObjectFile("ram:/ui/root.kwz",
                  "<object refname=\"root\" type=\"TrellisRoot\" root=\"true\">\n"
                  "  <var name=\"_domainChildren\" ref=\"this.domains\"/>\n"
                  "</object>\n"
                  "<object refname=\"domains\" type=\"TrellisDomainList\" count=\"1\">\n"
                  "  <listitem ref=\"this.Main\"/>\n"
                  "</object>\n"
                  "<object refname=\"Main\" type=\"LifeCycleDomain\">\n"
                  "  <var name=\"_menus\" ref=\"this.files\"/>\n" +
                      (events.empty() ? std::string() : "  <var name=\"_events\" ref=\"this.mainEvents\"/>\n") +
                      "</object>\n"
                      "<object refname=\"files\" type=\"kwStringRefList\" count=\"1\">\n"
                      "  <listitem value=\"ram:/ui/menus.kwz\"/>\n"
                      "</object>\n" +
                      events);
    ui->initialize("ram:/ui/root.kwz");
  }
  // The collections let go of the files' menus and domains before the
  // files are unloaded.
  void TearDown() override {
    if (ui != nullptr) {
      for (Core::kwObjectList* list :
           {static_cast<Core::kwObjectList*>(ui->_standardMenuList), static_cast<Core::kwObjectList*>(ui->_systemMenuQueue),
            static_cast<Core::kwObjectList*>(ui->_notificationQueue), static_cast<Core::kwObjectList*>(ui->_openDomains)}) {
        if (list != nullptr) list->removeAll();
      }
    }
    UITest::TearDown();
  }
  // Loads the domain and opens it (its events run out).
  void openDomain(const std::string& objects) {
    loadDomain(objects);
    ui->openDomain("Main");
    frame();
    uiLog().clear();
  }
  TrellisMenu* menu(const char* name) {
    TrellisMenu* found = ui->findMenu(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // A plain menu of the type (and priority) in the menu file, showing an
  // empty scene of its own.
  static std::string menuText(const char* name, const char* type = "eMT_Default", const char* priority = "eMP_Low",
                              const char* cls = "LifeCycleMenu") {
    return std::string("<object refname=\"") + name + "\" type=\"" + cls + "\" root=\"true\">\n  <var name=\"_menuType\" value=\"" +
           type + "\"/>\n  <var name=\"_priority\" value=\"" + priority + "\"/>\n  <var name=\"_associatedScene\" ref=\"this." +
           name + "Scene\"/>\n</object>\n<object refname=\"" + name + "Scene\" type=\"TrellisScene\"/>\n";
  }
  // The names of the menus of a collection, in order.
  static Strings names(const TrellisMenuList* list) {
    Strings out;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
      const char* name = Trellis::handleNameOf(list->getAt(i));
      out.push_back(name != nullptr ? name : "?");
    }
    return out;
  }
};
