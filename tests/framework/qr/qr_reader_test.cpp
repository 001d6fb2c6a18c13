/*
 * Runs the QR reader from both ends: its script natives are called by name with hand-built frames,
 * and real symbols are fed as camera frames to the view it opens in the root view controller.
 * Decoded text travels from the view through the installed handler to the current callback, which
 * appends it to a list the cases read. Callback, camera switch and root controller are global
 * state, so the fixture's teardown drops them after each case; the recorded list is left alone,
 * and a case that counts texts clears it itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/qr/qr_reader.h"
#include "platform/qr/qr_symbol_camera.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/values/script_values.h"
#include "tests/framework/memory/memory_fixture.h"

// A callback class standing in for a script subclass: it records what it
// is told.
class kwtestQrCallback : public QrReaderCallback {
  KW_CLASS_MEMBERS(kwtestQrCallback, QrReaderCallback, QrReaderCallback, KW_NO_FIELDS)
 public:
  void onQrCodeFound(const Core::kwStringRef& text) override { found().push_back(text.c_str()); }
  // One list for the whole process rather than one per object, so the texts can still be read
  // after the reader has released the callback.
  static std::vector<std::string>& found() {
    static std::vector<std::string> texts;
    return texts;
  }
};

KW_REGISTER_CLASS(kwtestQrCallback, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{})

namespace {

using namespace DotNet;

class QrReaderTest : public MemorySystemTest {
 protected:
  void SetUp() override {
    startCore();
    controller.loadView(nullptr);
    controller.setInterfaceOrientation(4);
    Shell::setRootViewController(&controller);
    QrReader::getClassMetaSafe();
    QrReaderCallback::getClassMetaSafe();
  }
  // The reader lets go of its callback while the Core is still up, and the root pointer is cleared
  // because the controller is a member that dies with the fixture.
  void TearDown() override {
    QrReader::shutdown();
    QrReaderBridge::setCameraAvailableForTesting(false);
    Shell::setRootViewController(nullptr);
    MemorySystemTest::TearDown();
  }

  // The new object carries one reference that belongs to the caller, who has to release it.
  kwtestQrCallback* makeCallback() {
    return static_cast<kwtestQrCallback*>(kwtestQrCallback::getClassMetaSafe()->createInstance(nullptr));
  }
  static DotNetData obj(Core::kwObject* object) {
    DotNetData value;
    value.setObject(object, true);
    return value;
  }
  DotNetData vector2(float x, float y) {
    auto* v = static_cast<Vector2*>(Vector2::getClassMetaSafe()->createInstance(nullptr));
    v->_storage = {x, y};
    DotNetData value = obj(v);
    // The value made by obj has to keep the vector alive from here on, since the creation
    // reference is given up.
    Core::kwObjectRelease(v);
    return value;
  }
  DotNetData call(const char* name, std::vector<DotNetData> arguments) {
    Core::kwMetaFunction* function = QrReader::getClassMetaSafe()->getMetaFunction(name);
    EXPECT_NE(function, nullptr) << name;
    DotNetData result;
    // The failed expectation above does not end the helper, so an unknown name leaves here with a
    // blank result instead of calling through null.
    if (function == nullptr) return result;
    auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
    DotNetMethodCall frame{};
    // data() of an empty vector may be null; one blank value gives the frame a real parameter
    // array for natives without arguments.
    if (arguments.empty()) arguments.emplace_back();
    frame._parameters = arguments.data();
    native(&frame, nullptr, &result);
    return result;
  }
  void show(const std::string& bytes) {
    // An ASSERT in a helper leaves only the helper, so the calling case runs on and fails again at
    // its count of texts.
    ASSERT_TRUE(camera.showSymbol(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_NE(controller.qrView(), nullptr);
    controller.qrView()->captureOutput(camera.frame());
  }

  PyrewellViewController controller;
  PlatformQr::QrSymbolCamera camera;
};

TEST_F(QrReaderTest, UnsupportedDeviceOpensNothing) {
  EXPECT_FALSE(call("isSupported_Internal", {}).getBool());
  kwtestQrCallback* callback = makeCallback();
  call("initializeWrapped_Internal", {vector2(0, 0), vector2(100, 100), obj(callback)});
  EXPECT_FALSE(call("isOpen_Internal", {}).getBool());
  EXPECT_EQ(QrReader::_callback, nullptr);
  EXPECT_EQ(controller.qrView(), nullptr);
  Core::kwObjectRelease(callback);
}

TEST_F(QrReaderTest, ARealSymbolReachesTheCallbackAsText) {
  QrReaderBridge::setCameraAvailableForTesting(true);
  kwtestQrCallback::found().clear();
  kwtestQrCallback* callback = makeCallback();
  call("initializeWrapped_Internal", {vector2(10, 20), vector2(300, 200), obj(callback)});
  Core::kwObjectRelease(callback);  // the reader holds it
  ASSERT_TRUE(call("isOpen_Internal", {}).getBool());
  PlatformQr::QrView* view = controller.qrView();
  EXPECT_EQ(view->frame().x, 10.0f);
  EXPECT_EQ(view->frame().height, 200.0f);
  EXPECT_TRUE(view->captureSession()->running);
  EXPECT_EQ(view->prevLayer()->orientation, 4);
  EXPECT_EQ(qrCodeFoundHandler, &QrReader::onCodeFound);

  // Latin-1 first, then UTF-8 after the designator, which leaves the text.
  show("caf\xE9\\000026 na\xC3\xAFve");
  show("plain");
  ASSERT_EQ(kwtestQrCallback::found().size(), 2u);
  // The single byte E9 becomes the pair C3 A9, while C3 AF, already UTF-8, passes unchanged.
  EXPECT_EQ(kwtestQrCallback::found()[0], "caf\xC3\xA9 na\xC3\xAFve");
  EXPECT_EQ(kwtestQrCallback::found()[1], "plain");

  // A second initialize keeps the view and its session, replaces the
  // callback and gives the view a new delegate.
  kwtestQrCallback* second = makeCallback();
  const PlatformQr::QrCaptureSession* session = view->captureSession();
  QrReader::initialize(PlatformQr::QrRect{0, 0, 5, 5}, second);
  EXPECT_EQ(controller.qrView(), view);
  EXPECT_EQ(view->captureSession(), session);
  // The 5 by 5 rectangle is ignored: the width stays at the 300 of the first call.
  EXPECT_EQ(view->frame().width, 300.0f);
  EXPECT_EQ(QrReader::_callback, second);
  EXPECT_NE(view->delegate(), nullptr);
  Core::kwObjectRelease(second);

  // The interface rotates: the preview follows.
  controller.setInterfaceOrientation(3);
  // The argument is the orientation being left; the new one, 3, comes from the controller and so
  // must be set first.
  controller.didRotateFromInterfaceOrientation(4);
  EXPECT_EQ(view->prevLayer()->orientation, 3);

  call("shutdown_Internal", {});
  EXPECT_FALSE(QrReader::isOpen());
  EXPECT_EQ(QrReader::_callback, nullptr);
  // The handler stays installed and does nothing without a callback.
  QrReader::onCodeFound("late");
  EXPECT_EQ(kwtestQrCallback::found().size(), 2u);
}

TEST_F(QrReaderTest, ShutdownWithNothingOpenOnlyDropsTheCallback) {
  QrReaderBridge::setCameraAvailableForTesting(true);
  kwtestQrCallback* callback = makeCallback();
  Shell::setRootViewController(nullptr);
  QrReader::initialize(PlatformQr::QrRect{}, callback);
  EXPECT_EQ(QrReader::_callback, callback) << "kept even without a root view controller";
  EXPECT_FALSE(QrReader::isOpen());
  QrReader::shutdown();
  EXPECT_EQ(QrReader::_callback, nullptr);
  // Only the creation reference is left, so the reader gave back exactly what it took.
  EXPECT_EQ(callback->getRefCount(), 1u);
  Core::kwObjectRelease(callback);
}

TEST_F(QrReaderTest, NativeNameTables) {
  const char* const reader[] = {"shutdown_Internal", "isOpen_Internal", "isSupported_Internal",
                                "initializeWrapped_Internal"};
  Core::kwMetaObject* meta = QrReader::getClassMetaSafe();
  ASSERT_EQ(meta->getMetaFunctionCount(), 4);
  // Position counts as well as spelling, so reordering the natives fails here too.
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), reader[i]);
  Core::kwMetaObject* callback = QrReaderCallback::getClassMetaSafe();
  ASSERT_EQ(callback->getMetaFunctionCount(), 1);
  EXPECT_STREQ(callback->getMetaFunctionByIndex(0)->_functionName.c_str(), "onQrCodeFound_Internal");
  EXPECT_EQ(callback->getParent(), DotNet::Object::getClassMetaSafe());
}

}  // namespace
