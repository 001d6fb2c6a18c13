/*
 * These tests create windows, devices, controllers and input contexts through their class meta
 * objects and check their state from outside. For input, a test writes into the touch device's
 * hardware array, and the context's update() compares it with the stored signals, copies it, marks
 * the changes and calls the signal callback. The static touch helpers then read whichever device
 * is current. That current device is state shared by the whole process, as are the instance
 * counts, so each test must release what it creates or later tests start from the wrong state.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "tests/gfx/gfx_fixture.h"

// The window's plain operations, the input devices, the per-frame update of
// the input context and the touch helpers.

namespace Display {
namespace {

using Gfx::GfxTest;

// The caller owns the reference it gets and gives it back with Core::kwObjectRelease.
template <class T>
T* create() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

// The class's own fields (after the inherited ones), in registration order.
std::vector<std::string> ownFields(Core::kwMetaObject* meta) {
  std::vector<std::string> out;
  // Inherited fields come first in the list, so the parent's count is the index of the first own
  // field. A class without a parent starts at 0.
  const int inherited = meta->getParent() != nullptr ? meta->getParent()->getMetaFieldCount() : 0;
  for (int i = inherited; i < meta->getMetaFieldCount(); ++i) out.push_back(meta->getMetaField(i)->_fieldName.c_str());
  return out;
}

TEST_F(GfxTest, DisplayClassesRegisterTheirFieldsInOrder) {
  struct Row {
    Core::kwMetaObject* meta;
    Core::kwMetaObject* parent;
    std::vector<std::string> fields;
  };
  // An empty list states that the class adds no fields to its parent's. The vectors are compared
  // whole, so a field that is added, dropped or moved fails the row.
  const Row rows[] = {
      {kwWindow::getClassMetaSafe(), Core::kwObject::getClassMetaSafe(),
       {"_givenWindowHandle", "_width", "_height", "_vc", "_winName", "_open"}},
      {kwQuernWindow::getClassMetaSafe(), kwWindow::getClassMetaSafe(), {}},
      {kwBaseInputDevice::getClassMetaSafe(), Core::kwObject::getClassMetaSafe(),
       {"_id", "_anySignalsChanged", "_signals", "_signalsChanged"}},
      {kwKeyboardInputDevice::getClassMetaSafe(), kwBaseInputDevice::getClassMetaSafe(), {}},
      {kwMouseInputDevice::getClassMetaSafe(), kwBaseInputDevice::getClassMetaSafe(), {"_mouseInClientArea"}},
      {kwInputDevice::getClassMetaSafe(), kwBaseInputDevice::getClassMetaSafe(), {"_hardwareSignals"}},
      {kwInputContext::getClassMetaSafe(), Core::kwObject::getClassMetaSafe(),
       {"_window", "_devices", "_keyboard", "_mouse", "_connectedCallback", "_disconnectedCallback",
        "_signalCallback"}},
      {kwQuernInputContext::getClassMetaSafe(), kwInputContext::getClassMetaSafe(), {}},
      {kwController::getClassMetaSafe(), Core::kwObject::getClassMetaSafe(),
       {"_device", "_deviceId", "_buttons", "_leftStick", "_rightStick"}},
      {kwQuernController::getClassMetaSafe(), kwController::getClassMetaSafe(), {}},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.meta, nullptr);
    // Names the class in a failure message, since the rows share the same checks.
    SCOPED_TRACE(row.meta->getName().c_str());
    EXPECT_EQ(row.meta->getParent(), row.parent);
    EXPECT_EQ(ownFields(row.meta), row.fields);
  }
  // An abstract class can still be asked for an instance: the tests below get a platform object
  // from kwWindow and kwController.
  EXPECT_TRUE(kwWindow::getClassMetaSafe()->isAbstract());
  EXPECT_TRUE(kwController::getClassMetaSafe()->isAbstract());
  // The portable window keeps its own default width.
  kwQuernWindow* window = kwQuernWindow::instantiateFromPool(nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->_width, 320);
  EXPECT_EQ(window->_height, 480);
  Core::kwObjectRelease(window);
}

// ---- Window ----

TEST_F(GfxTest, AWindowMadeThroughTheBaseClassIsThePlatformWindow) {
  kwWindow* window = kwWindow::instantiateFromPool(nullptr);
  ASSERT_NE(window, nullptr);
  // The request goes to the abstract base, and a kwQuernWindow comes back with its size of 320 x
  // 480 already set.
  EXPECT_TRUE(window->isOfType(kwQuernWindow::_classMeta));
  int w = 0;
  int h = 0;
  window->getSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 480);
  EXPECT_FALSE(window->isOpen());
  EXPECT_EQ(window->getVisualContext(), nullptr);
  EXPECT_EQ(window->_givenWindowHandle, nullptr);
  // Object files know it as the portable class.
  Core::kwMetaGetFunction saveMeta = kwQuernWindow::getClassMetaSafe()->getSaveMetaFunction();
  // The class used for saving is asked for through a function. It answers kwWindow, so saved data
  // does not name the platform's class.
  ASSERT_NE(saveMeta, nullptr);
  EXPECT_EQ(saveMeta(), kwWindow::getClassMetaSafe());
  Core::kwObjectRelease(window);
}

TEST_F(GfxTest, WindowTitleSizePositionAndVisualContext) {
  kwWindow* window = kwWindow::instantiateFromPool(nullptr);
  ASSERT_NE(window, nullptr);
  window->setTitle("Main");
  window->setTitle("");
  window->setTitle(nullptr);
  // An empty or null title is ignored and the earlier one stays; only close() below empties it.
  EXPECT_STREQ(window->getTitle().c_str(), "Main");

  window->setSize(1024, 768);
  int w = 0;
  int h = 0;
  window->getSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  window->setPosition(5, 6);
  int x = -1;
  int y = -1;
  // The position set above is not kept: this window answers 0, 0. Starting from -1 shows that both
  // values are written.
  window->getPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  // Null is refused, and a visual context already set is not cleared by it. Only close() takes it
  // away here.
  EXPECT_FALSE(window->setVisualContext(nullptr));
  EXPECT_EQ(window->getVisualContext(), nullptr);
  auto* vc = create<Gfx::kwVisualContext>();
  ASSERT_NE(vc, nullptr);
  EXPECT_TRUE(window->setVisualContext(vc));
  EXPECT_EQ(window->getVisualContext(), vc);
  EXPECT_FALSE(window->setVisualContext(nullptr));
  EXPECT_EQ(window->getVisualContext(), vc);
  // The window holds its own reference.
  Core::kwObjectRelease(vc);
  // The test's own reference is gone by now, so reading the meta object works only because the
  // window keeps the context alive.
  EXPECT_EQ(window->getVisualContext()->getMeta(), Gfx::kwVisualContext::getClassMetaSafe());

  window->close();
  // Closing drops the window's reference to the visual context, the last one, so vc must not be
  // used after this.
  EXPECT_EQ(window->getVisualContext(), nullptr);
  EXPECT_TRUE(window->getTitle().isEmpty());
  EXPECT_FALSE(window->isOpen());
  Core::kwObjectRelease(window);
}

// ---- Devices ----

TEST_F(GfxTest, DevicesSizeTheirSignalsWhenCreated) {
  auto* keyboard = create<kwKeyboardInputDevice>();
  auto* mouse = create<kwMouseInputDevice>();
  auto* touch = create<kwInputDevice>();
  auto* base = create<kwBaseInputDevice>();
  ASSERT_NE(keyboard, nullptr);
  ASSERT_NE(mouse, nullptr);
  ASSERT_NE(touch, nullptr);
  ASSERT_NE(base, nullptr);
  struct Case {
    kwBaseInputDevice* device;
    int signals;
  };
  // The number of signals depends on the kind of device. The base class has 0 but still gets both
  // arrays, so code can ask for their count without a null check.
  for (const Case& c : {Case{keyboard, 209}, Case{mouse, 10}, Case{touch, 33}, Case{base, 0}}) {
    SCOPED_TRACE(c.signals);
    // A new device has the id -1; a context gives its device a real one, as
    // CreatesOneTouchDeviceThatIsCurrent shows.
    EXPECT_EQ(c.device->_id, -1);
    EXPECT_FALSE(c.device->_anySignalsChanged);
    ASSERT_NE(c.device->_signals, nullptr);
    ASSERT_NE(c.device->_signalsChanged, nullptr);
    ASSERT_EQ(c.device->_signals->getCount(), c.signals);
    ASSERT_EQ(c.device->_signalsChanged->getCount(), c.signals);
    for (int i = 0; i < c.signals; ++i) {
      EXPECT_EQ(c.device->getSignal(i), 0.0f);
      EXPECT_FALSE(c.device->isSetInState(i));
    }
  }
  for (float v : touch->_hardwareSignals) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(keyboard->pollHardware(), 0);
  EXPECT_EQ(mouse->pollHardware(), 0);

  // The mouse takes only its wheel signals.
  EXPECT_EQ(mouse->setSignal(8, 2.5f), Keel::kSuccess);
  EXPECT_EQ(mouse->setSignal(9, -1.0f), Keel::kSuccess);
  // 0 and 7 lie within the mouse's ten signals and are refused all the same, while 10 and 1000 lie
  // outside. A refused call leaves the stored value alone, as signal 7 shows below.
  for (unsigned index : {0u, 7u, 10u, 1000u}) EXPECT_EQ(mouse->setSignal(index, 3.0f), Keel::kFailure) << index;
  EXPECT_EQ(mouse->getSignal(8), 2.5f);
  EXPECT_EQ(mouse->getSignal(9), -1.0f);
  EXPECT_EQ(mouse->getSignal(7), 0.0f);

  for (kwBaseInputDevice* d : std::vector<kwBaseInputDevice*>{keyboard, mouse, touch, base}) Core::kwObjectRelease(d);
}

TEST_F(GfxTest, TheLatestDeviceOfEachKindIsCurrentUntilReleased) {
  // Holds only if the tests before this one released their devices, since the current device
  // outlives a single test.
  EXPECT_EQ(kwInputDevice::getCurrent(), nullptr);
  EXPECT_EQ(kwMouseInputDevice::getCurrent(), nullptr);
  auto* first = create<kwInputDevice>();
  auto* second = create<kwInputDevice>();
  auto* mouse = create<kwMouseInputDevice>();
  // Creating a device makes it current at once, and each kind has its own current device, so the
  // mouse does not replace the touch device.
  EXPECT_EQ(kwInputDevice::getCurrent(), second);
  EXPECT_EQ(kwMouseInputDevice::getCurrent(), mouse);
  // Releasing a device that is not current leaves the current one.
  Core::kwObjectRelease(first);
  EXPECT_EQ(kwInputDevice::getCurrent(), second);
  Core::kwObjectRelease(second);
  // Once the current device is released the pointer is cleared, so the helpers do not reach a dead
  // object.
  EXPECT_EQ(kwInputDevice::getCurrent(), nullptr);
  Core::kwObjectRelease(mouse);
  EXPECT_EQ(kwMouseInputDevice::getCurrent(), nullptr);
}

TEST_F(GfxTest, ControllersTakeTheirDeviceAndFourteenButtons) {
  auto* controller = static_cast<kwController*>(kwController::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->isOfType(kwQuernController::_classMeta));
  auto* quern = static_cast<kwQuernController*>(controller);
  auto* device = create<kwInputDevice>();
  // The id is set before setDevice(), which takes it over into _deviceId.
  device->_id = 4;
  EXPECT_EQ(quern->setDevice(device), Keel::kSuccess);
  Core::kwObjectRelease(device);  // the controller keeps it
  EXPECT_EQ(controller->_device, device);
  EXPECT_EQ(controller->_deviceId, 4);
  ASSERT_EQ(controller->_buttons->getCount(), 14);
  // 13 is the last of the fourteen buttons.
  EXPECT_EQ(controller->getSignal(13), 0.0f);
  // There is no result to check; the call shows that polling works while the controller alone
  // keeps the device alive.
  quern->poll();
  Core::kwObjectRelease(controller);
}

// ---- Input context ----

class InputContextTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // Created through the base class, which gives the platform's own context. The devices exist
    // only after createDevices().
    context = static_cast<kwInputContext*>(kwInputContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->isOfType(kwQuernInputContext::_classMeta));
    ASSERT_EQ(context->createDevices(), Keel::kSuccess);
    ASSERT_EQ(context->getDeviceCount(), 1);
    device = context->getDevice(0);
    ASSERT_NE(device, nullptr);
    // Points into the device's own array. Writing here stands in for the platform delivering
    // input, and nothing reaches the signals before update().
    hardware = device->getHardwareSignals();
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // user pointer. It is a member of the fixture and outlives the context, which TearDown
    // releases.
    context->setSignalCallback(
        [](kwBaseInputDevice* d, void* user) { static_cast<std::vector<kwBaseInputDevice*>*>(user)->push_back(d); },
        &calls);
  }
  void TearDown() override {
    Core::kwObjectRelease(context);
    GfxTest::TearDown();
  }
  // Signals whose changed flag is set.
  std::vector<int> changed() const {
    // Indices come out in rising order, so the result can be compared with a literal list.
    std::vector<int> out;
    for (int i = 0; i < kwInputDevice::kSignalCount; ++i) {
      if (device->isSetInState(i)) out.push_back(i);
    }
    return out;
  }

  // The fixture owns the context only. The next two are borrowed from it and are good as long as
  // the context keeps its devices.
  kwInputContext* context = nullptr;
  kwInputDevice* device = nullptr;
  float* hardware = nullptr;
  // One entry for each callback, in the order of the calls.
  std::vector<kwBaseInputDevice*> calls;
};

TEST_F(InputContextTest, CreatesOneTouchDeviceThatIsCurrent) {
  EXPECT_EQ(device->_id, 0);
  EXPECT_EQ(device->getSignalCount(), 33);
  EXPECT_EQ(kwInputDevice::getCurrent(), device);
  EXPECT_EQ(kwInputContext::getTouchHardwareSignals(context), hardware);
  // A null context gives null, so callers need no check of their own before asking.
  EXPECT_EQ(kwInputContext::getTouchHardwareSignals(nullptr), nullptr);
  EXPECT_TRUE(kwInputDevice::hasTouchInput());
}

TEST_F(InputContextTest, TheBaseContextCreatesNothing) {
  // The base class's own behaviour, called past the platform's override.
  EXPECT_EQ(context->kwInputContext::createDevices(), Keel::kFailure);
  // The device made in SetUp is still there; the failed call neither adds nor removes one.
  EXPECT_EQ(context->getDeviceCount(), 1);
}

TEST_F(InputContextTest, UpdateCopiesTheHardwareAndMarksWhatChanged) {
  // Nothing changed: no callback, nothing marked.
  context->update();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(device->_anySignalsChanged);

  // Four cases in one update: a clear change, one within the tolerance, one just beyond it and a
  // NaN.
  hardware[0] = 1.0f;
  hardware[11] = 0.0000004f;  // within the tolerance: copied, not a change
  hardware[12] = 0.000001f;   // beyond it
  hardware[13] = std::numeric_limits<float>::quiet_NaN();
  context->update();
  EXPECT_EQ(changed(), (std::vector<int>{0, 12, 13}));
  EXPECT_TRUE(device->_anySignalsChanged);
  // Three signals changed but the callback ran once: it is called for a device, not for a signal.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], device);
  EXPECT_EQ(device->getSignal(0), 1.0f);
  EXPECT_EQ(device->getSignal(11), 0.0000004f);
  EXPECT_EQ(device->getSignal(12), 0.000001f);
  EXPECT_TRUE(std::isnan(device->getSignal(13)));

  // A NaN compared with itself still counts as a change.
  hardware[12] = 0.000001f;
  context->update();
  // Flags are worked out afresh in each update, so signals 0 and 12, whose values now match, lose
  // theirs. The NaN never compares as close to the stored value and is marked again.
  EXPECT_EQ(changed(), (std::vector<int>{13}));
  EXPECT_EQ(calls.size(), 2u);

  hardware[13] = 0.0f;
  context->update();
  // The step from NaN to 0 counts as one more change, because the old value was a NaN. Only the
  // update after it finds two equal zeros.
  EXPECT_EQ(changed(), (std::vector<int>{13}));
  context->update();
  EXPECT_TRUE(changed().empty());
  EXPECT_FALSE(device->_anySignalsChanged);
  // Five updates made three calls: the first and the last found no change.
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(InputContextTest, UpdateWithoutACallbackStillMarks) {
  context->setSignalCallback(nullptr, nullptr);
  hardware[5] = 1.0f;
  context->update();
  // The flags are set whether or not a callback is there, so code that polls can do without one.
  EXPECT_EQ(changed(), (std::vector<int>{5}));
  EXPECT_TRUE(device->_anySignalsChanged);
}

TEST_F(InputContextTest, PressedAndReleasedHoldForOneUpdate) {
  // Both answers come from the changed flag and the current value together: changed and non-zero
  // is pressed, changed and zero is released. The helpers take no device and use the current one.
  auto state = [] {
    return std::pair<bool, bool>(kwInputDevice::wasSignalPressed(0), kwInputDevice::wasSignalReleased(0));
  };
  using P = std::pair<bool, bool>;
  hardware[0] = 1.0f;
  hardware[11] = 30.0f;
  hardware[12] = 40.0f;
  context->update();
  EXPECT_EQ(state(), P(true, false));
  float position[2] = {-1.0f, -1.0f};
  kwInputDevice::getTouchPosition(position);
  // The position is read from signals 11 and 12.
  EXPECT_EQ(position[0], 30.0f);
  EXPECT_EQ(position[1], 40.0f);
  context->update();
  // The signal is still 1, but this update saw no change and cleared the flag. Code that looks
  // less often than once per update misses the press.
  EXPECT_EQ(state(), P(false, false));
  hardware[0] = 0.0f;
  context->update();
  EXPECT_EQ(state(), P(false, true));
  context->update();
  EXPECT_EQ(state(), P(false, false));

  // Clearing the flag hides the change until the next one.
  hardware[0] = 1.0f;
  context->update();
  kwInputDevice::clearSignalChanged(0);
  // Only the flag is cleared. The stored value stays 1, so the step to 0 that follows is again a
  // change.
  EXPECT_EQ(state(), P(false, false));
  hardware[0] = 0.0f;
  context->update();
  kwInputDevice::clearSignalChanged(0);
  EXPECT_EQ(state(), P(false, false));
  hardware[0] = 1.0f;
  context->update();
  // The clearing does not last: a new step from 0 to 1 is marked as usual.
  EXPECT_EQ(state(), P(true, false));
}

TEST_F(InputContextTest, ReleasingTheDevicesKeepsTheCount) {
  context->releaseDevices();
  EXPECT_EQ(context->getDeviceCount(), 1);
  // The slot stays and its pointer is null, so a loop over getDeviceCount() must check each
  // device. The fixture's device and hardware pointers are dead from here on.
  EXPECT_EQ(context->getDevice(0), nullptr);
  EXPECT_EQ(kwInputDevice::getCurrent(), nullptr);
  EXPECT_EQ(kwInputContext::getTouchHardwareSignals(context), nullptr);
  // Nothing to update and nothing to call back.
  context->update();
  EXPECT_TRUE(calls.empty());
}

TEST_F(GfxTest, TouchHelpersWithoutATouchDeviceAnswerNothing) {
  float position[2] = {5.0f, 6.0f};
  // The position is written as 0, 0 and not left as it was, so a caller cannot tell a missing
  // device from a touch at the origin by this call alone.
  kwInputDevice::getTouchPosition(position);
  EXPECT_EQ(position[0], 0.0f);
  EXPECT_EQ(position[1], 0.0f);
  EXPECT_FALSE(kwInputDevice::wasSignalPressed(0));
  EXPECT_FALSE(kwInputDevice::wasSignalReleased(0));
  kwInputDevice::clearSignalChanged(0);
}

TEST_F(GfxTest, ReleasingTheContextReleasesItsDevices) {
  auto* context = static_cast<kwInputContext*>(kwInputContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(context, nullptr);
  auto* window = kwWindow::instantiateFromPool(nullptr);
  // The call settles the reference counts and the next line stores the pointer. After the release
  // that follows, the context is the window's only owner.
  Core::kwObjectReplaceRef(context->_window, window);
  context->_window = window;
  Core::kwObjectRelease(window);
  ASSERT_EQ(context->createDevices(), Keel::kSuccess);
  const int before = kwInputDevice::getClassMetaSafe()->getInstanceCount();
  // Exactly one, so the zero checked after the release means that this device is gone. The count
  // covers the whole process and would be off if an earlier test had leaked one.
  ASSERT_EQ(before, 1);
  ASSERT_NE(kwInputDevice::getCurrent(), nullptr);
  Core::kwObjectRelease(context);
  EXPECT_EQ(kwInputDevice::getClassMetaSafe()->getInstanceCount(), 0);
  // The window goes with the context as well, since no other reference to it was left.
  EXPECT_EQ(kwQuernWindow::getClassMetaSafe()->getInstanceCount(), 0);
  EXPECT_EQ(kwInputDevice::getCurrent(), nullptr);
}

}  // namespace
}  // namespace Display
