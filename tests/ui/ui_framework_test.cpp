#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "core/object/containers/smart_pointer.h"
#include "core/utils/data_binding.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_menu_fixture.h"
#include "ui/action/trellis_animation.h"
#include "ui/instance/trellis_enums.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/framework/trellis_material.h"
#include "ui/framework/ui_input.h"
#include "ui/framework/ui_script_interface.h"
#include "framework/bindings/system_bindings.h"
#include "ui/framework/ui_system.h"
#include "ui/visual/trellis_2d_visuals.h"

// The framework side of the UI: the framework's input, the UI system's
// domain operations and notification, the domain loader and the scripts'
// interface, over the recording UI of the UI tests.

// The framework's inputs by id, and the pointer, as the test sets them.
class FeedTouch : public TouchInputResolver {
  KW_CLASS(FeedTouch, TouchInputResolver, KW_NO_FIELDS)
 public:
  explicit FeedTouch(Core::kwMemoryPool* pool = nullptr) : TouchInputResolver(pool) {}
  void registerInputs(InputManager*) override {}
  void getValue(const InputLookupEntry& entry, int, float& value, bool& changed) override {
    value = values[entry._userdata0];
    changed = pressed[entry._userdata0];
  }
  Math::kwVec4f getDevicePosition(int) override { return Math::kwVec4f(pointer.x, pointer.y, 0.0f, 1.0f); }
  std::map<int, float> values;
  std::map<int, bool> pressed;
  Math::kwVec2f pointer{0.0f, 0.0f};
};
KW_REGISTER_CLASS(FeedTouch, KW_NO_FIELDS)

// A scripted button that records its deinitialise hook.
class DeinitButton : public TrellisScriptedButton {
  KW_CLASS_MEMBERS(DeinitButton, TrellisScriptedButton, TrellisScriptedButton, KW_NO_FIELDS)
  void onDeinitialize() override { uiLog().push_back(tag + " deinitialize"); }
  std::string tag;
};
KW_REGISTER_CLASS(DeinitButton, KW_NO_FIELDS)

namespace {

using Strings = std::vector<std::string>;

class UIFramework : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    UIExampleContainer::getClassMetaSafe();
    TrellisScriptInterfaceBindings::getClassMetaSafe();
  }
  void TearDown() override {
    if (names != nullptr) Core::kwObjectRelease(names);
    if (input != nullptr) {
      Core::kwObjectReleaseAndClear(input->_touchResolver);
      input->release();
    }
    if (feed != nullptr) feed->release();
    MenuTest::TearDown();
  }
  // A manager whose inputs and pointer come from the feed.
  void feedInput() {
    input = Core::kwTSingleton<InputManager>::getInstance();
    Core::kwObjectAddRef(input);
    feed = FeedTouch::instantiateFromPool(nullptr);
    for (int id : {47, 48, 73, 74, 75, 76, 137}) input->registerInput(nullptr, id, id, feed);
    Core::kwObjectAddRef(feed);
    input->_touchResolver = feed;
  }
  Core::kwStringRefList* list(Strings items) {
    if (names == nullptr) names = Core::kwStringRefList::instantiateFromPool(nullptr);
    names->removeAll();
    for (const std::string& n : items) names->append(Core::kwStringRef(n.c_str()));
    return names;
  }
  static std::string menus() {
    return menuText("M1") + menuText("M2") + menuText("N1", "eMT_Notification", "eMP_Low", "TrellisNotification");
  }
  NativeAnswer native(const char* name, std::vector<DotNet::DotNetData> slots) {
    slots.insert(slots.begin(), objectSlot(nullptr));  // the interface object is not used
    return callNative(TrellisScriptInterfaceBindings::getClassMetaSafe(), name, slots);
  }

  InputManager* input = nullptr;
  FeedTouch* feed = nullptr;
  Core::kwStringRefList* names = nullptr;
};

TEST_F(UIFramework, UIInputAnswersEveryButtonFromItsMappedKeyOfPlayerZero) {
  feedInput();
  Core::kwSmartPointer<UIInput> ui_input(make<UIInput>());
  ui_input->release();
  struct Case {
    int button;
    int id;  // -1: no key
  };
  const Case cases[] = {
      {Trellis::kKeyAny, -1},  {Trellis::kUp, 74},       {Trellis::kDown, 76},        {Trellis::kLeft, 73},
      {Trellis::kRight, 75},   {Trellis::kKeyNone, -1},  {Trellis::kKeyA, 47},        {Trellis::kKeyB, 48},
      {Trellis::kKeyX, -1},    {Trellis::kKeyY, -1},     {Trellis::kKeyL, -1},        {Trellis::kKeyR, -1},
      {Trellis::kKeyLeft, 73}, {Trellis::kKeyRight, 75}, {Trellis::kKeyUp, 74},       {Trellis::kKeyDown, 76},
      {Trellis::kKeySelect, -1}, {Trellis::kKeyStart, -1}, {Trellis::kKeyLeftStick, -1}, {Trellis::kKeyRightStick, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UIInput::inputOf(c.button), c.id) << c.button;
    // Everything held and pressed: only a mapped button answers.
    for (int id : {47, 48, 73, 74, 75, 76}) {
      feed->values[id] = 1.0f;
      feed->pressed[id] = true;
    }
    EXPECT_EQ(ui_input->isButtonActive(Trellis::kTrigger, c.button, 3), c.id >= 0) << c.button;
    if (c.id < 0) continue;
    // A value of 0 answers false even when flagged; a held key without its
    // pressed flag too.
    feed->values[c.id] = 0.0f;
    EXPECT_FALSE(ui_input->isButtonActive(Trellis::kTrigger, c.button, 0)) << c.button;
    feed->values[c.id] = 0.5f;
    feed->pressed[c.id] = false;
    EXPECT_FALSE(ui_input->isButtonActive(Trellis::kTrigger, c.button, 0)) << c.button;
  }
  // The repeat query keeps the caller's duration and info for the query
  // (the default info when none is given) and hands the duration back.
  feed->values[74] = 1.0f;
  feed->pressed[74] = true;
  float hold = 0.25f;
  EXPECT_TRUE(ui_input->isButtonActiveWithRepeat(Trellis::kHoldRepeat, Trellis::kKeyUp, 0, hold, nullptr));
  EXPECT_EQ(hold, 0.25f);
  EXPECT_EQ(ui_input->_currentRepeatInfo, ui_input->_defaultRepeatInfo);
}

// A window of a known size for the pointer's conversion, the input's
// devices while it lives.
class SizedWindow : public InputDevices {
 public:
  SizedWindow() { setInputDevices(this); }
  ~SizedWindow() override { setInputDevices(nullptr); }
  Math::kwVec2f windowSize() const override { return size; }
  Math::kwVec2f size{0.0f, 0.0f};
};

TEST_F(UIFramework, UIInputPointerQueries) {
  feedInput();
  SizedWindow window;
  window.size = Math::kwVec2f(1024.0f, 768.0f);
  ui->_overrideResolutionX = 1024.0f;
  ui->_overrideResolutionY = 768.0f;
  Core::kwSmartPointer<UIInput> ui_input(make<UIInput>());
  ui_input->release();
  feed->pointer = Math::kwVec2f(12.0f, 34.0f);
  // Touch up: getPointer writes the position and answers false;
  // getPointerOnPress leaves it.
  Math::kwVec2f at(-1.0f, -1.0f);
  EXPECT_FALSE(ui_input->getPointer(at));
  EXPECT_EQ(at.x, 12.0f);
  EXPECT_EQ(at.y, 768.0f - 34.0f);
  at = Math::kwVec2f(-1.0f, -1.0f);
  EXPECT_FALSE(ui_input->getPointerOnPress(at));
  EXPECT_EQ(at.x, -1.0f);
  // Down but not just pressed: still no press.
  feed->values[137] = 1.0f;
  EXPECT_FALSE(ui_input->getPointerOnPress(at));
  EXPECT_EQ(at.x, -1.0f);
  EXPECT_TRUE(ui_input->getPointer(at));
  feed->pressed[137] = true;
  at = Math::kwVec2f(-1.0f, -1.0f);
  EXPECT_TRUE(ui_input->getPointerOnPress(at));
  EXPECT_EQ(at.y, 768.0f - 34.0f);
  bool down = false, pressed = false;
  ui_input->getPointerState(at, down, pressed);
  EXPECT_TRUE(down);
  EXPECT_TRUE(pressed);
  feed->values[137] = 0.9f;  // not 1
  ui_input->getPointerState(at, down, pressed);
  EXPECT_FALSE(down);
  EXPECT_TRUE(pressed);
}

// The pointer arrives in window pixels, y down from the top; every query
// answers in the UI's screen space, y up from the bottom, at the UI's
// resolution.
TEST_F(UIFramework, UIInputTurnsThePointerIntoTheUIsScreenSpace) {
  feedInput();
  SizedWindow window;
  Core::kwSmartPointer<UIInput> ui_input(make<UIInput>());
  ui_input->release();
  struct Case {
    const char* what;
    Math::kwVec2f window, screen;  // window size, UI resolution
    Math::kwVec2f pointer, expected;
  };
  const Case cases[] = {
      {"top row", {1024, 768}, {1024, 768}, {100, 0}, {100, 768}},
      {"bottom row", {1024, 768}, {1024, 768}, {100, 767}, {100, 1}},
      {"bottom edge", {1024, 768}, {1024, 768}, {0, 768}, {0, 0}},
      {"centre", {1024, 768}, {1024, 768}, {512, 384}, {512, 384}},
      {"top row, UI at twice the window", {1024, 768}, {2048, 1536}, {100, 0}, {200, 1536}},
      {"bottom row, UI at twice the window", {1024, 768}, {2048, 1536}, {100, 767}, {200, 2}},
      {"centre, UI at twice the window", {1024, 768}, {2048, 1536}, {512, 384}, {1024, 768}},
      {"phone-shaped window, UI at its size", {1136, 640}, {1136, 640}, {1000, 40}, {1000, 600}},
  };
  feed->values[137] = 1.0f;
  feed->pressed[137] = true;
  for (const Case& c : cases) {
    window.size = c.window;
    ui->_overrideResolutionX = c.screen.x;
    ui->_overrideResolutionY = c.screen.y;
    feed->pointer = c.pointer;
    Math::kwVec2f state, held, press;
    bool down = false, pressed = false;
    ui_input->getPointerState(state, down, pressed);
    ASSERT_TRUE(ui_input->getPointer(held)) << c.what;
    ASSERT_TRUE(ui_input->getPointerOnPress(press)) << c.what;
    for (const Math::kwVec2f& got : {state, held, press}) {
      EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.what;
      EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.what;
    }
  }
  // A window without size hands the position on as it is.
  window.size = Math::kwVec2f(0.0f, 0.0f);
  feed->pointer = Math::kwVec2f(7.0f, 9.0f);
  Math::kwVec2f at;
  ui_input->getPointer(at);
  EXPECT_EQ(at.x, 7.0f);
  EXPECT_EQ(at.y, 9.0f);
}

TEST_F(UIFramework, DomainsWithoutAnInstanceOrBeforeInitialisationAreLeftAlone) {
  // Before initialisation: opening reaches the instance (no domain has the
  // name yet), closing does nothing.
  UISystem::openDomains(nullptr);
  UISystem::openDomains(list({}));
  UISystem::closeDomains(list({"Main"}));
  EXPECT_TRUE(uiLog().empty());
  // Without an instance nothing happens at all.
  ui->shutdown();
  Core::kwObjectReleaseAndClear(ui);
  UISystem::openDomains(list({"Main"}));
  UISystem::closeDomains(list({"Main"}));
  UISystem::createNotification("x", 1.0f);
  TrellisScriptInterface::openDomain("Main");
  EXPECT_FALSE(TrellisScriptInterface::isMenuOpen("M1"));
  EXPECT_TRUE(uiLog().empty());
}

TEST_F(UIFramework, ClosingADomainClosesItsMenusBeforeTheDomain) {
  loadDomain(menus());
  UISystem::openDomains(list({"Main", "Other"}));
  ASSERT_EQ(ui->_openDomains->getCount(), 1);
  frame();
  ui->openMenuByName("M1", Core::kwHandle());
  frame();
  ASSERT_EQ(ui->_standardMenuList->getCount(), 1);
  uiLog().clear();
  UISystem::closeDomains(list({"Main"}));
  EXPECT_EQ(ui->_standardMenuList->getCount(), 0);
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
  // The menu's Close completed inside the update of no time, before the
  // domain's own Close.
  const Strings& log = uiLog();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  ASSERT_LT(at("M1 done Close"), static_cast<long>(log.size()));
  EXPECT_LT(at("M1 done Close"), at("Main fire Close"));
}

// A domain closed before any update has run its Open event: the menu that
// event opens is opened and closed again before the domain's files go, so
// nothing of theirs is left in the collections or holding itself (an open
// menu holds itself as its focus).
TEST_F(UIFramework, ADomainClosedBeforeItsOpenEventRanClosesTheMenuThatEventOpens) {
  loadDomain(menus(), "this.openM1",
             "<object refname=\"openM1\" type=\"TrellisActionOpenMenu\">\n"
             "  <var name=\"_menu\" ref=\"menus.M1\"/>\n"
             "</object>\n");
  UISystem::openDomains(list({"Main"}));
  ASSERT_EQ(ui->_openDomains->getCount(), 1);
  ASSERT_EQ(ui->_standardMenuList->getCount(), 0);  // the Open event waits for the update
  Core::kwReportCapture capture;
  UISystem::closeDomains(list({"Main"}));
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
  EXPECT_EQ(ui->_standardMenuList->getCount(), 0);
  EXPECT_EQ(ui->_standardActiveMenu, nullptr);
  const Strings& log = uiLog();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  ASSERT_LT(at("M1 done Activate"), static_cast<long>(log.size()));
  ASSERT_LT(at("M1 done Close"), static_cast<long>(log.size()));
  EXPECT_LT(at("M1 done Close"), at("Main fire Close"));
  for (const Core::kwReportCapture::Report& report : capture.reports()) ADD_FAILURE() << report.text;
}

TEST_F(UIFramework, TheTestNotificationIsAPanelWithFourCornersAndTheBoundMessage) {
  loadDomain(menus());
  UISystem::createNotification("Saved", 2.5f);
  ASSERT_EQ(ui->_notificationQueue->getCount(), 1);
  auto* notification = static_cast<TrellisNotification*>(ui->_notificationQueue->getAt(0));
  ASSERT_TRUE(notification->isOfType(TrellisNotification::getClassMetaSafe()));
  EXPECT_STREQ(notification->_notificationInfo->_message.c_str(), "Saved");
  EXPECT_EQ(notification->_notificationInfo->_displayTime, 2.5f);
  TrellisScene* panel = notification->_notificationScene;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->_x, 880.0f);
  EXPECT_EQ(panel->_y, 520.0f);
  EXPECT_EQ(panel->_width, 400.0f);
  EXPECT_EQ(panel->_height, 200.0f);
  ASSERT_EQ(panel->_children->getCount(), 5);
  const int alignments[5][2] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 1}};
  for (int i = 0; i < 5; ++i) {
    auto* text = static_cast<TrellisText*>(panel->_children->getAt(i));
    ASSERT_TRUE(text->isOfType(TrellisText::getClassMetaSafe()));
    EXPECT_STREQ(text->_text.c_str(), i < 4 ? "X" : "Testing the corners of the screen");
    EXPECT_EQ(text->_width, 400.0f);
    EXPECT_EQ(text->_height, 200.0f);
    EXPECT_EQ(text->_horizontalAlignment, alignments[i][0]) << i;
    EXPECT_EQ(text->_verticalAlignment, alignments[i][1]) << i;
  }
  // The binding puts the message into the centred text.
  ASSERT_NE(panel->_dataBindingList, nullptr);
  ASSERT_EQ(panel->_dataBindingList->getCount(), 1);
  EXPECT_EQ(panel->_dataBindingList->getBinding(0)->update(), 0);
  EXPECT_STREQ(static_cast<TrellisText*>(panel->_children->getAt(4))->_text.c_str(), "Saved");
  // Through the native: (message, display time).
  callNative(UISystemBindings::getClassMetaSafe(), "createNotificationWrapped_Internal",
             {textSlot("Again"), floatSlot(1.0f)});
  ASSERT_EQ(ui->_notificationQueue->getCount(), 2);
  EXPECT_STREQ(static_cast<TrellisNotification*>(ui->_notificationQueue->getAt(1))->_notificationInfo->_message.c_str(),
               "Again");
}

TEST_F(UIFramework, TheDomainLoaderKeepsItsDomainsOpenWhileItLives) {
  loadDomain(menus());
  auto* loader = make<UIDomainLoader>();  // no list: nothing
  loader->release();
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
  Core::kwStringRefList* domains = list({"Main"});
  auto* meta = UIDomainLoader::getClassMetaSafe();
  // Filled before instantiation, as a file does: the reflection's object
  // with its list set, then instantiated.
  auto* made = static_cast<UIDomainLoader*>(meta->createInstance(nullptr));
  Core::kwObjectAddRef(domains);
  made->_domains = domains;
  made->userInstantiate(false);
  EXPECT_EQ(ui->_openDomains->getCount(), 1);
  made->release();
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
}

TEST_F(UIFramework, TheScriptNativesForwardAndTolerateBadArguments) {
  loadDomain(menus());
  Core::kwMetaObject* meta = TrellisScriptInterfaceBindings::getClassMetaSafe();
  // Every native with null or wrong arguments answers nothing or neutral.
  for (const std::string& name : nativeNames(meta)) {
    if (name == "get_Instance_Internal") continue;
    for (const DotNet::DotNetData& bad : {DotNet::DotNetData(), intSlot(7), objectSlot(ui)}) {
      const NativeAnswer answer = native(name.c_str(), {bad, bad, floatSlot(NAN), bad, bad, bad});
      if (name == "getMaterialColorWrapped_Internal" || name == "getFrameDeltaWrapped_Internal") continue;
      expectNeutral(answer, name);
    }
  }
  EXPECT_EQ(ui->_openDomains->getCount(), 0);
  native("openDomainWrapped_Internal", {textSlot("Main")});
  ASSERT_EQ(ui->_openDomains->getCount(), 1);
  TrellisDomain* domain = ui->_openDomains->getAt(0);
  const uint32_t held = domain->getRefCount();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(native("isDomainOpenWrapped_Internal", {textSlot("main")}).result.getBool());
  EXPECT_EQ(domain->getRefCount(), held);  // asking takes no reference
  frame();
  EXPECT_FALSE(native("isMenuOpenWrapped_Internal", {textSlot("Nothing")}).result.getBool());
  native("openMenuWrapped_Internal", {textSlot("M1")});
  frame();
  EXPECT_TRUE(native("isMenuOpenWrapped_Internal", {textSlot("M1")}).result.getBool());
  native("closeMenuWrapped_Internal", {textSlot("M1")});
  frame();
  EXPECT_FALSE(native("isMenuOpenWrapped_Internal", {textSlot("M1")}).result.getBool());
  // An instance, closed through its own overload and through a widget.
  auto* copy = static_cast<TrellisMenu*>(native("openMenuInstanceWrapped1_Internal", {textSlot("M2"), objectSlot(ui)}).object());
  ASSERT_NE(copy, nullptr);
  Core::kwSmartPointer<TrellisMenu> keepCopy(copy);  // closing lets the instance go
  EXPECT_EQ(copy->_externalObject.getObject(), ui);
  frame();
  Core::kwSmartPointer<TestWidget> widget(make<TestWidget>());
  widget->release();
  widget->_parentMenu = copy;
  native("closeMenuWrapped1_Internal", {objectSlot(widget.get())});
  frame();
  EXPECT_FALSE(ui->isMenuOpen(copy));
  native("closeDomainWrapped_Internal", {textSlot("Main")});
  EXPECT_FALSE(native("isDomainOpenWrapped_Internal", {textSlot("Main")}).result.getBool());
}

TEST_F(UIFramework, DeactivatingAMenuDeinitialisesItsScriptedButtonsOnlyWhileItIsOpen) {
  loadDomain(menus());
  native("openDomainWrapped_Internal", {textSlot("Main")});
  frame();
  TrellisMenu* menu = ui->findMenu("M1");
  ASSERT_NE(menu, nullptr);
  Core::kwSmartPointer<TrellisScriptedCommonList> widgets(TrellisScriptedCommonList::instantiateFromPool(nullptr));
  widgets->release();
  Core::kwSmartPointer<DeinitButton> first(make<DeinitButton>());
  first->release();
  first->tag = "B1";
  Core::kwSmartPointer<TestWidget> plain(make<TestWidget>());  // not a button: left alone
  plain->release();
  Core::kwSmartPointer<DeinitButton> second(make<DeinitButton>());
  second->release();
  second->tag = "B2";
  widgets->append(first.get());
  widgets->append(plain.get());
  widgets->append(second.get());
  Core::kwSmartPointer<TestWidget> caller(make<TestWidget>());
  caller->release();
  caller->_parentMenu = menu;

  auto deinits = [] {
    Strings seen;
    for (const std::string& entry : uiLog()) {
      if (entry.find(" deinitialize") != std::string::npos) seen.push_back(entry);
    }
    return seen;
  };
  // A closed menu: nothing, even with widgets.
  Trellis::replaceRef(menu->_scriptedObjects, widgets.get());
  uiLog().clear();
  native("deactivateMenuWrapped_Internal", {objectSlot(caller.get())});
  EXPECT_TRUE(deinits().empty());
  // Open: each button in its order, the plain widget skipped.
  Trellis::replaceRef(menu->_scriptedObjects, static_cast<TrellisScriptedCommonList*>(nullptr));
  native("openMenuWrapped_Internal", {textSlot("M1")});
  frame();
  ASSERT_TRUE(ui->isMenuOpen(menu));
  native("deactivateMenuWrapped_Internal", {objectSlot(caller.get())});  // an open menu without widgets
  Trellis::replaceRef(menu->_scriptedObjects, widgets.get());
  uiLog().clear();
  native("deactivateMenuWrapped_Internal", {objectSlot(caller.get())});
  EXPECT_EQ(deinits(), (Strings{"B1 deinitialize", "B2 deinitialize"}));
  // A widget without a menu does nothing.
  caller->_parentMenu = nullptr;
  uiLog().clear();
  native("deactivateMenuWrapped_Internal", {objectSlot(caller.get())});
  EXPECT_TRUE(deinits().empty());
  Trellis::replaceRef(menu->_scriptedObjects, static_cast<TrellisScriptedCommonList*>(nullptr));
}

TEST_F(UIFramework, AnimationLengthsMaterialsAndWipes) {
  struct Case {
    float seconds;
    int frames;
  };
  for (const Case& c : {Case{1.0f, 30}, Case{0.49f, 15}, Case{0.0f, 0}, Case{NAN, 0}, Case{1e30f, 2147483647}}) {
    Core::kwSmartPointer<TrellisAnimation> animation(make<TrellisAnimation>());
    animation->release();
    animation->_lengthFloat = c.seconds;
    const NativeAnswer answer = native("getAnimationLengthInFramesWrapped_Internal", {objectSlot(animation.get())});
    EXPECT_EQ(answer.result.getInt(), c.frames) << c.seconds;
  }
  // A sprite with a plain UI material: the wipe changes nothing.
  Core::kwSmartPointer<TrellisMaterial> plain(make<TrellisMaterial>());
  plain->release();
  Core::kwSmartPointer<TrellisSprite> sprite(make<TrellisSprite>());
  sprite->release();
  sprite->_material.assignObject(plain.get());
  plain->setDirty(false);
  native("setWipeProgressWrapped_Internal", {objectSlot(sprite.get()), floatSlot(0.25f)});
  EXPECT_FALSE(plain->isDirty());
  // Colours: through the four floats, marking the material dirty.
  native("setMaterialColorWrapped1_Internal",
         {objectSlot(plain.get()), floatSlot(0.5f), floatSlot(0.25f), floatSlot(1.0f), floatSlot(0.0f)});
  EXPECT_EQ(plain->_color.y, 0.25f);
  EXPECT_TRUE(plain->isDirty());
  // A copy has lists of its own.
  auto* copy = TrellisScriptInterface::copyMaterial(plain.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, plain.get());
  EXPECT_NE(copy->_renderState, plain->_renderState);
  EXPECT_NE(copy->_instanceAttrs, plain->_instanceAttrs);
  EXPECT_EQ(static_cast<TrellisMaterial*>(copy)->_color.y, 0.25f);
  copy->release();
  EXPECT_EQ(native("copyMaterialWrapped_Internal", {DotNet::DotNetData()}).object(), nullptr);
}

TEST_F(UIFramework, TheExampleContainerShowsItsNameAsItsOutput) {
  Core::kwSmartPointer<UIExampleContainer> c(make<UIExampleContainer>());
  c->release();
  Core::kwMetaObject* meta = UIExampleContainer::getClassMetaSafe();
  callNative(meta, "setOutput_Internal", {objectSlot(c.get()), textSlot("out")});
  EXPECT_STREQ(c->_name.c_str(), "out");
  EXPECT_STREQ(callNative(meta, "getOutput_Internal", {objectSlot(c.get())}).result.getString(), "out");
  EXPECT_NE(meta->getMetaFieldByName("_output"), nullptr);
}

}  // namespace
