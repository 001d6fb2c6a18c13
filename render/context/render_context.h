#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/debug/debug_geometry_manager.h"

#include <map>
#include <string>

namespace Display {
class kwWindow;
}  // namespace Display
namespace Gfx {
class kwVisualContext;
}  // namespace Gfx

// The render context and the framework renderer, as the frame loop drives
// them.
//
// The render context draws through the visual context of its window (a
// Display::kwWindow the engine holder opens on the view's drawable layer):
// taking the context makes that visual context current on the calling
// thread, and each rendered frame clears the back buffer and presents it.
//
// First form: there are no passes or models, the cameras are only kept by
// name, and multithreaded drawing only records the switch. The renderer
// counts its updates and screenshots. The render context, passes and
// materials complete them.
namespace Render {

class kwRenderCamera;

#define KW_FIELDS_kwRenderContext(F)                                   \
  F(_width, Core::kwIntMetaField, Core::kwNotPersistent())             \
  F(_height, Core::kwIntMetaField, Core::kwNotPersistent())            \
  F(_multithreaded, Core::kwBoolMetaField, Core::kwNotPersistent())    \
  F(_frameCount, Core::kwIntMetaField, Core::kwNotPersistent())        \
  F(_visualContextTaken, Core::kwIntMetaField, Core::kwNotPersistent()) \
  F(_userTimeState, Core::kwBoolMetaField, Core::kwNotPersistent())    \
  F(_userTime, Core::kwFloatMetaField, Core::kwNotPersistent())

class kwRenderContext : public Core::kwTSingleton<kwRenderContext> {
  KW_CLASS_VIA(kwRenderContext, Core::kwSingleton, Core::kwTSingleton<kwRenderContext>, KW_FIELDS_kwRenderContext)
 public:
  explicit kwRenderContext(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // The window the context draws in (one reference; null drops it). Its
  // size in pixels becomes the context's.
  virtual void setWindow(Display::kwWindow* window);
  Display::kwWindow* getWindow() const { return _window; }
  bool hasWindow() const { return _window != nullptr; }
  // The window's visual context once the window is open, else null.
  Gfx::kwVisualContext* getVisualContext() const;
  // After the window opened: the size follows the window, and the context
  // takes its time from _userTime from then on.
  virtual void setup();
  // The back buffers and the window take the new size.
  virtual void resize(int width, int height);
  virtual void renderFrame();
  virtual void setMultithreaded(bool on) { _multithreaded = on; }
  virtual void flushFrame() {}
  // The visual context becomes current on the calling thread, or is let go
  // (nested: the outermost take and release act).
  virtual void takeVisualContext();
  virtual void releaseVisualContext();
  // Waits until the graphics processor has finished the submitted work.
  virtual void finish();
  // Lets the visual context go and drops the window.
  virtual void shutdown();

  // Keeps the camera (counted) under the name, replacing an earlier one of
  // that name (null: the name is dropped).
  virtual void addCamera(kwRenderCamera* camera, const char* name);
  // The camera of that name, or null.
  kwRenderCamera* getCamera(const char* name) const;

  // The context's debug geometry of this frame.
  kwDebugGeometryManager* getDebugGeometryManager() { return &_debugGeometry; }

  int _width = 0;
  int _height = 0;
  bool _multithreaded = false;
  int _frameCount = 0;
  int _visualContextTaken = 0;
  bool _userTimeState = false;  // the time comes from _userTime
  float _userTime = 0.0f;       // set by the engine holder every frame

 private:
  Display::kwWindow* _window = nullptr;  // counted
  std::map<std::string, kwRenderCamera*> _cameras;  // counted
  kwDebugGeometryManager _debugGeometry;
  void releaseCameras();
};

}  // namespace Render

#define KW_FIELDS_Renderer(F)                                         \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())     \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())      \
  F(_screenshotCount, Core::kwIntMetaField, Core::kwNotPersistent())

class Renderer : public Core::kwTSingleton<Renderer> {
  KW_CLASS_VIA(Renderer, Core::kwSingleton, Core::kwTSingleton<Renderer>, KW_FIELDS_Renderer)
 public:
  explicit Renderer(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  virtual void update(float) { ++_updateCount; }
  virtual void takeScreenshot() { ++_screenshotCount; }
  virtual void deinitialize() { _initialized = false; }

  bool _initialized = false;
  int _updateCount = 0;
  int _screenshotCount = 0;
};
