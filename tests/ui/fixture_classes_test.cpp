// The test classes of the UI tests (ui_fixture.h), registered once for the
// program.

#include "tests/ui/ui_fixture.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/script_meta_object.h"

// Registers the UI test classes and defines their methods, most of which add a line to one shared
// log and then pass the call on to the base class. The line is written before the base call, so
// whatever the base call logs in turn comes after it, and tests can read the order of nested calls
// from the log. The log, the simulated input and the release counters are function statics: they
// last from test to test in one program, so a test that depends on them has to reset them first.
KW_REGISTER_CLASS(TestInput, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingFunctional, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingMenu, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingDomain, KW_NO_FIELDS)
KW_REGISTER_CLASS(LifeCycleMenu, KW_NO_FIELDS)
KW_REGISTER_CLASS(LifeCycleDomain, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingVisual, KW_NO_FIELDS)
KW_REGISTER_CLASS(TestWidget, KW_NO_FIELDS, Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{}, Core::kwOwnMetaField{})
KW_REGISTER_CLASS(AlwaysEvent, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingVisualAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(ReapProbe, KW_NO_FIELDS)
KW_REGISTER_CLASS(DroppingVisual, KW_NO_FIELDS)

std::vector<std::string>& uiLog() {
  // Returned by reference, so a test can clear it as well as read it.
  static std::vector<std::string> log;
  return log;
}

namespace {

std::string typeName(const Core::kwMetaObject* type) { return type != nullptr ? type->getName().c_str() : "(null)"; }

}  // namespace

// The first argument is ignored. A button counts as active just for the player it was stored with:
// {3, 0} in the set answers for button 3 of player 0, not of player 1.
bool TestInput::isButtonActive(int, int button, int player) { return buttons().count({button, player}) > 0; }
int TestInput::getActivator(int, int) { return activator(); }
std::set<std::pair<int, int>>& TestInput::buttons() {
  static std::set<std::pair<int, int>> held;
  return held;
}
int& TestInput::activator() {
  // No activator until a test writes one through the returned reference.
  static int value = Trellis::kNone;
  return value;
}
Math::kwVec2f& TestInput::pointer() {
  static Math::kwVec2f at{0.0f, 0.0f};
  return at;
}
bool& TestInput::down() {
  static bool value = false;
  return value;
}

void RecordingFunctional::update() {
  uiLog().push_back(tag + " update");
  TrellisFunctional::update();
}
bool RecordingFunctional::handleEvents(bool keyInput) {
  uiLog().push_back(tag + " keys " + (keyInput ? "1" : "0"));
  // The base call stands first, so handles never short-circuits it; handles can turn a false
  // result into true, not the reverse.
  return TrellisFunctional::handleEvents(keyInput) || handles;
}
void RecordingFunctional::eventComplete(const Core::kwMetaObject* type) {
  uiLog().push_back(tag + " done " + typeName(type));
  TrellisFunctional::eventComplete(type);
}

void RecordingMenu::update() {
  uiLog().push_back(tag + " update");
  TrellisMenu::update();
}
bool RecordingMenu::handleEvents(bool keyInput) {
  uiLog().push_back(tag + " keys " + (keyInput ? "1" : "0"));
  return TrellisMenu::handleEvents(keyInput) || handles;
}
void RecordingMenu::eventComplete(const Core::kwMetaObject* type) {
  uiLog().push_back(tag + " done " + typeName(type));
  TrellisMenu::eventComplete(type);
}

void RecordingDomain::update() {
  uiLog().push_back(tag + " update");
  TrellisDomain::update();
}
bool RecordingDomain::handleEvents(bool keyInput) {
  uiLog().push_back(tag + " keys " + (keyInput ? "1" : "0"));
  // Unlike the functional and the menu above, the domain returns the base result unchanged.
  return TrellisDomain::handleEvents(keyInput);
}

namespace {

// "Activate" for TrellisFunctionalEventActivate.
std::string kindName(const Core::kwMetaObject* type) {
  std::string name = typeName(type);
  const std::string prefix = "TrellisFunctionalEvent";
  // rfind from position 0 matches at the start only; a name without the prefix, "(null)" included,
  // is kept whole.
  return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// Prefers the tag, then the object's handle name, and falls back to "?" so that a log line always
// has a subject.
std::string nameOf(const Core::kwObject* object, const std::string& tag) {
  if (!tag.empty()) return tag;
  const char* name = Trellis::handleNameOf(object);
  return name != nullptr ? name : "?";
}

}  // namespace

void LifeCycleMenu::activate() {
  uiLog().push_back(nameOf(this, tag) + " activate");
  TrellisMenu::activate();
}
void LifeCycleMenu::deactivate() {
  uiLog().push_back(nameOf(this, tag) + " deactivate");
  TrellisMenu::deactivate();
}
void LifeCycleMenu::onEvent(const Core::kwMetaObject* type) {
  uiLog().push_back(nameOf(this, tag) + " fire " + kindName(type));
  TrellisMenu::onEvent(type);
}
void LifeCycleMenu::eventComplete(const Core::kwMetaObject* type) {
  uiLog().push_back(nameOf(this, tag) + " done " + kindName(type));
  TrellisMenu::eventComplete(type);
}
void LifeCycleDomain::onEvent(const Core::kwMetaObject* type) {
  // The empty tag makes nameOf go straight to the handle name.
  uiLog().push_back(nameOf(this, "") + " fire " + kindName(type));
  TrellisDomain::onEvent(type);
}
void LifeCycleDomain::eventComplete(const Core::kwMetaObject* type) {
  uiLog().push_back(nameOf(this, "") + " done " + kindName(type));
  TrellisDomain::eventComplete(type);
}

void RecordingVisual::eventComplete(const Core::kwMetaObject* type) {
  uiLog().push_back(tag + " done " + typeName(type));
  TrellisVisual::eventComplete(type);
}


// The actions log and stop there, without calling a base version.
void RecordingVisualAction::prepare(Core::kwSmartPointer<Core::kwObject>&) { uiLog().push_back(tag + " prepare"); }
void RecordingVisualAction::act() { uiLog().push_back(tag + " act"); }
void RecordingAction::act() { uiLog().push_back(tag + " act"); }

void ReapProbe::userRelease() {
  // Counted before the base call, which may end the object's life; the static counter can be read
  // without the object.
  ++released();
  Core::kwObject::userRelease();
}
int& ReapProbe::released() {
  static int count = 0;
  return count;
}

// Empties the grandparent's list of children, which takes this visual's own parent out, from
// inside an update. Without a parent, a grandparent or a list it is a plain update.
void DroppingVisual::update() {
  TrellisVisual* parent = getParent();
  TrellisVisual* grandparent = parent != nullptr ? parent->getParent() : nullptr;
  if (grandparent != nullptr && grandparent->_children != nullptr) {
    // The base update below still uses this object, so it must outlive the removal; the pin has to
    // come before removeAll.
    pinUpdateWalk();
    grandparent->_children->removeAll();
  }
  TrellisVisual::update();
}
void DroppingVisual::userRelease() {
  ++released();
  TrellisVisual::userRelease();
}
int& DroppingVisual::released() {
  static int count = 0;
  return count;
}
