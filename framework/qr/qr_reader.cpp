/*
 * Opens a camera view that looks for QR codes and passes each found text to a script callback. A
 * text travels from the view to its QRDelegate, through the global found handler to
 * QrReader::onCodeFound, and on to the callback's script override. QrReader holds a counted
 * reference to the callback, while the bridge owns the delegate, which the view knows only by raw
 * pointer. Most of the ordering below keeps those two lifetimes right when the reader is opened
 * again, or shut down from inside a callback.
 */
#include "framework/qr/qr_reader.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/callbacks/script_override.h"
#include "framework/timers/script_args.h"
#include "script/vm/script_meta_object.h"
#include "script/values/script_values.h"

// Shutdown leaves the handler installed; a late text is then stopped by the missing callback in
// QrReader::onCodeFound.
void (*qrCodeFoundHandler)(const char* text) = nullptr;

namespace {
// The native default of onQrCodeFound: nothing.
int onQrCodeFoundDefault(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) {
  return DotNet::kDotNetExitReturnVoid;
}
}  // namespace

void QrReaderCallback::onQrCodeFound(const Core::kwStringRef& text) {
  DotNet::DotNetData arguments[] = {ScriptOverride::string(text)};
  // The name must match the method in kCallbackEntries. The default passed here is the same
  // function the script class gets as its native, so both routes end in doing nothing.
  ScriptOverride::call(this, "onQrCodeFound", &onQrCodeFoundDefault, arguments, 1);
}

// ---- QrReader ----

void QrReader::initialize(const QrRect& rect, QrReaderCallback* callback) {
  // On an unsupported device nothing changes: an earlier callback stays and no view opens.
  if (!isSupported()) return;
  // The new reference is taken before the old one is dropped. When the same callback is passed
  // again, releasing first could destroy it while it is still needed.
  Core::kwObjectAddRef(callback);
  Core::kwObjectRelease(_callback);
  _callback = callback;
  // The handler goes in before the view opens, so the first decoded text already has somewhere to
  // go.
  QrReaderBridge::setFoundHandler(&QrReader::onCodeFound);
  QrReaderBridge::openView(rect);
}

bool QrReader::isSupported() { return QrReaderBridge::isSupported(); }

bool QrReader::isOpen() { return QrReaderBridge::isOpen(); }

void QrReader::shutdown() {
  // The view is closed first, so no further text is on its way when the callback goes.
  QrReaderBridge::closeView();
  QrReaderCallback* callback = _callback;
  // The field is cleared before the release, so code that runs during the release already sees no
  // callback.
  _callback = nullptr;
  Core::kwObjectRelease(callback);
}

void QrReader::onCodeFound(const char* text) {
  QrReaderCallback* callback = _callback;
  if (callback == nullptr) return;
  Core::kwObjectAddRef(callback);  // held through the call, which may shut the reader down
  callback->onQrCodeFound(Core::kwStringRef(text != nullptr ? text : ""));
  Core::kwObjectRelease(callback);
}

void QRDelegate::qrCodeFound(const std::string& text) {
  if (qrCodeFoundHandler != nullptr) qrCodeFoundHandler(text.c_str());
}

// ---- The bridge ----

namespace QrReaderBridge {

namespace {
bool gCameraAvailable = false;
// Owns the delegate that the open view points to; the cell is created on first use and is empty
// while no view has one.
std::unique_ptr<QRDelegate>& viewDelegate() {
  static std::unique_ptr<QRDelegate> cell;
  return cell;
}
}  // namespace

void setFoundHandler(void (*handler)(const char*)) { qrCodeFoundHandler = handler; }

void openView(const QrRect& rect) {
  PyrewellViewController* controller = Shell::rootViewController();
  if (controller == nullptr) return;
  controller->initializeQrView(rect);
  // The controller may still have no view after the request, in which case no delegate is made.
  PlatformQr::QrView* view = controller->qrView();
  if (view == nullptr) return;
  auto delegate = std::make_unique<QRDelegate>();
  // The view is switched to the new delegate before the assignment below destroys the old one, so
  // it never points at a dead object.
  view->setDelegate(delegate.get());
  viewDelegate() = std::move(delegate);
}

void closeView() {
  PyrewellViewController* controller = Shell::rootViewController();
  if (controller == nullptr) return;
  if (PlatformQr::QrView* view = controller->qrView()) {
    // Detached before it is destroyed, for the same reason as in openView.
    view->setDelegate(nullptr);
    viewDelegate().reset();
  }
  controller->deinitializeQrView();
}

bool isSupported() { return gCameraAvailable; }

bool isOpen() {
  PyrewellViewController* controller = Shell::rootViewController();
  return controller != nullptr && controller->qrView() != nullptr;
}

void setCameraAvailableForTesting(bool available) { gCameraAvailable = available; }

}  // namespace QrReaderBridge

// ---- The natives ----

using namespace DotNet;
using FrameworkNatives::kVoid;

namespace {

int shutdownNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  QrReader::shutdown();
  return kVoid;
}

int isOpenNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnBool(result, QrReader::isOpen()); }

int isSupportedNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnBool(result, QrReader::isSupported());
}

// A missing position or size reads as (0, 0).
int initializeNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // These natives are static, so the script's own arguments start at 0, not at 1.
  const Vector2* position = FrameworkNatives::objectOf<Vector2>(call, 0);
  const Vector2* size = FrameworkNatives::objectOf<Vector2>(call, 1);
  QrRect rect;
  if (position != nullptr) {
    rect.x = position->_storage.x;
    rect.y = position->_storage.y;
  }
  if (size != nullptr) {
    rect.width = size->_storage.x;
    rect.height = size->_storage.y;
  }
  QrReader::initialize(rect, FrameworkNatives::objectOf<QrReaderCallback>(call, 2));
  return kVoid;
}

// The parameter order must match the indices read in initializeNative: position 0, size 1,
// callback 2.
constexpr NativeEntry kReaderEntries[] = {
    {"shutdown_Internal", &shutdownNative, "shutdown", ""},
    {"isOpen_Internal", &isOpenNative, "isOpen", ""},
    {"isSupported_Internal", &isSupportedNative, "isSupported", ""},
    {"initializeWrapped_Internal", &initializeNative, "initialize", "Vector2,Vector2,QrReaderCallback"},
};

constexpr NativeEntry kCallbackEntries[] = {
    {"onQrCodeFound_Internal", &onQrCodeFoundDefault, "onQrCodeFound", "string"},
};

}  // namespace

KW_NATIVE_TABLE(kQrReaderNatives, "QrReader", kReaderEntries);
KW_NATIVE_TABLE(kQrReaderCallbackNatives, "QrReaderCallback", kCallbackEntries);

// The native tables are attached as a step of each class's registration, so they have to be
// defined above.
KW_REGISTER_CLASS(QrReaderCallback, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kQrReaderCallbackNatives>})
KW_REGISTER_CLASS(QrReader, KW_FIELDS_QrReader, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kQrReaderNatives>})
