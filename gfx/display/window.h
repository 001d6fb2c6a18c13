#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/video_format.h"

// The window the engine draws in: it owns the visual context and opens it
// on the drawable layer it was given (the native window handle) with a
// video format. Creating a kwWindow through its meta object creates the
// running platform's window (kwQuernWindow), which object files store as a
// kwWindow. Main thread only.

namespace Gfx {
class kwVisualContext;
}

namespace Display {

#define KW_FIELDS_kwWindow(F)                                     \
  F(_givenWindowHandle, kwRawRefMetaField, kwNotPersistent())     \
  F(_width, kwIntMetaField, kwDefault(640))                       \
  F(_height, kwIntMetaField, kwDefault(480))                      \
  F(_vc, kwObjectRefMetaField, kwRefersTo<Gfx::kwVisualContext>()) \
  F(_winName, kwStringMetaField)                                  \
  F(_open, kwBoolMetaField)

class kwWindow : public Core::kwObject {
  KW_CLASS(kwWindow, Core::kwObject, KW_FIELDS_kwWindow)
  kwWindow() = default;

  // ---- The operations windows add, in slot order ----
  virtual bool open(const Gfx::kwVideoFormat* format) = 0;
  virtual void close() = 0;
  virtual void setTitle(const char* text) = 0;
  virtual const Core::kwStringRef& getTitle() const = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual void getPosition(int* x, int* y) const = 0;
  virtual void setSize(int width, int height) = 0;
  virtual void getSize(int* width, int* height) const = 0;
  virtual Gfx::kwVisualContext* getVisualContext() const = 0;
  virtual bool setVisualContext(Gfx::kwVisualContext* vc) = 0;
  virtual bool isOpen() const = 0;

  void setNativeWindowHandle(void* handle) { _givenWindowHandle = handle; }

  void* _givenWindowHandle = nullptr;  // the drawable layer; not counted, not saved
  int _width = 640;
  int _height = 480;
  Gfx::kwVisualContext* _vc = nullptr;  // counted
  Core::kwStringRef _winName;
  bool _open = false;
};

class kwQuernWindow : public kwWindow {
  KW_CLASS(kwQuernWindow, kwWindow, KW_NO_FIELDS)
  kwQuernWindow() = default;

  // Opens the visual context (made in the window's pool when there is
  // none) on the native handle. A format of width or height -1 takes the
  // window's size for both; no format opens at the window's size with
  // every other word 0. The window's name is the format's, or
  // "Kilnworks". On success the size is the colour surface's.
  bool open(const Gfx::kwVideoFormat* format) override;
  // Drops the visual context and the name.
  void close() override;
  void setTitle(const char* text) override;
  const Core::kwStringRef& getTitle() const override { return _winName; }
  void setPosition(int, int) override {}
  void getPosition(int* x, int* y) const override;
  void setSize(int width, int height) override;
  void getSize(int* width, int* height) const override;
  Gfx::kwVisualContext* getVisualContext() const override { return _vc; }
  bool setVisualContext(Gfx::kwVisualContext* vc) override;
  bool isOpen() const override { return _open; }
};

}  // namespace Display
