#pragma once

#include <memory>
#include <string>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "platform/qr/qr_view.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The QR reader for the scripts: a live camera view in a rectangle of the
// screen whose decoded codes reach the scripts' callback object.
//
// `QrReader` keeps the callback, installs the found handler and asks the
// bridge to open or close the root view controller's camera view; the view
// decodes every frame and its `QRDelegate` hands each text to the found
// handler (`QrReader::onCodeFound`), which calls the callback's
// `onQrCodeFound`. Main thread only.

// The scripts' receiver of found codes: onQrCodeFound calls the script
// class's override with `this` and the text as a script string, or does
// nothing when the class has none (native code may override it as well).
class QrReaderCallback : public DotNet::Object {
  KW_CLASS_MEMBERS(QrReaderCallback, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  virtual void onQrCodeFound(const Core::kwStringRef& text);
};

// A rectangle of the root view, in points.
using QrRect = PlatformQr::QrRect;

#define KW_FIELDS_QrReader(F)                                                                              \
  F(_callback, ::Core::kwStaticMetaField,                                                                  \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                        \
        &::Core::kwStaticStorage<&QrReader::_callback, &QrReader::_classMeta, ::Core::kwObjectRefMetaField>})

class QrReader : public DotNet::Object {
  KW_CLASS(QrReader, DotNet::Object, KW_FIELDS_QrReader)
 public:
  // On a supported device: keeps the callback, installs the found handler
  // and opens the view (an open view is kept and gets a new delegate).
  static void initialize(const QrRect& rect, QrReaderCallback* callback);
  static bool isSupported();
  static bool isOpen();
  // Closes the view and drops the callback.
  static void shutdown();
  // The found handler: the callback's onQrCodeFound with the text.
  static void onCodeFound(const char* text);

  inline static QrReaderCallback* _callback = nullptr;  // counted
};

// The process-wide found handler; none until a supported initialize.
extern void (*qrCodeFoundHandler)(const char* text);

// The view's delegate: hands each text to the found handler.
class QRDelegate : public PlatformQr::QrViewDelegate {
 public:
  void qrCodeFound(const std::string& text) override;
};

// The platform side of the reader.
namespace QrReaderBridge {
void setFoundHandler(void (*handler)(const char*));
// Without a root view controller: nothing.
void openView(const QrRect& rect);
void closeView();
// The camera source and the capture session exist. This platform has no
// camera, so false unless a test switches the camera on.
bool isSupported();
bool isOpen();
void setCameraAvailableForTesting(bool available);
}  // namespace QrReaderBridge

extern const DotNet::NativeTable kQrReaderNatives;
extern const DotNet::NativeTable kQrReaderCallbackNatives;
