#pragma once

// What the framework asks of the render context, the framework renderer and
// the engine input context. Their libraries come later than the framework,
// so the framework reaches them through this layer: the program (and a test
// that needs them) installs the graphics libraries' layer with
// setRenderLayer before start-up. Without one, the empty layer stands in:
// no render context, no renderer and no input context, and every call does
// nothing. Main thread only.

namespace Core {
class kwMemoryPool;
class kwMetaObject;
class kwObjectDirectory;
}
namespace Display {
class kwInputContext;
}
namespace Math {
struct kwVec3f;
struct kwVec4f;
}
namespace Render {
class kwModel;
class kwRenderCamera;
class kwRenderLight;
}
namespace Sg {
class kwNode;
}

// The window the render context opens.
struct RenderWindowSettings {
  const char* name = "";
  int width = 0;
  int height = 0;
  int multisampleType = 0;
  void* layer = nullptr;               // the view's drawable layer (null: the window stays closed)
  Core::kwMemoryPool* pool = nullptr;  // where the context's objects live
};

class RenderLayer {
 public:
  virtual ~RenderLayer() = default;

  // ---- Registration, at the render and graphics modules' places ----
  // The render context's and the framework renderer's classes.
  virtual void registerRenderClasses() {}
  // The graphics device and display classes start-up asks for.
  virtual void registerGraphicsClasses() {}
  // The graphics and render classes that framework fields refer to
  // (registered with the framework's classes).
  virtual void registerFieldClasses() {}
  // The framework renderer's class (registered), null without one.
  virtual Core::kwMetaObject* getRendererClassMeta() { return nullptr; }

  // ---- The render context ----
  // Opens the render context on the settings and lets the framework
  // renderer load the project's renderer file; false without a render
  // context (nothing opened).
  virtual bool setupRenderContext(const RenderWindowSettings& /*settings*/) { return false; }
  // The render context exists and has its window.
  virtual bool hasRenderContext() const { return false; }
  virtual void setUserTime(float /*time*/) {}
  virtual void takeVisualContext() {}
  virtual void releaseVisualContext() {}
  // Waits until the GPU finished all submitted work.
  virtual void finish() {}
  virtual void renderFrame() {}
  virtual void shutdownRenderContext() {}
  virtual void resize(int /*width*/, int /*height*/) {}
  virtual void setMultithreaded(bool /*on*/) {}

  // The render context's size in pixels (0 x 0 without one).
  virtual void getRenderSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
  }
  // A new render camera in the pool (counted, the caller's reference); null
  // without a render context's libraries.
  virtual Render::kwRenderCamera* createCamera(Core::kwMemoryPool* /*pool*/) { return nullptr; }
  // The render context draws through the camera under the name.
  virtual void addCamera(Render::kwRenderCamera* /*camera*/, const char* /*name*/) {}
  // The renderer draws the model (in every pass) from the next frame on,
  // until it is removed again. Nothing for null.
  virtual void addModel(Render::kwModel* /*model*/) {}
  virtual void removeModel(Render::kwModel* /*model*/) {}
  // The same for a light (the renderer's light list and every pass).
  virtual void addLight(Render::kwRenderLight* /*light*/) {}
  virtual void removeLight(Render::kwRenderLight* /*light*/) {}
  // A debug box (world axes) drawn with the next frame.
  virtual void addDebugBox(const Math::kwVec3f& /*min*/, const Math::kwVec3f& /*max*/, const Math::kwVec4f& /*color*/) {}

  // ---- The scene graph ----
  // The first node of the subtree (pre-order, depth first) whose name
  // equals the text ignoring case; only groups are descended into. Null
  // when none, and without the scene graph's library.
  virtual Sg::kwNode* findNodeByName(Sg::kwNode* /*node*/, const char* /*name*/) { return nullptr; }
  // The same walk for the first node of the class or one derived from it.
  virtual Sg::kwNode* findNodeByType(Sg::kwNode* /*node*/, const Core::kwMetaObject* /*meta*/) { return nullptr; }
  // The scene graph of the directory's first scene info (no reference), or
  // null.
  virtual Sg::kwNode* getSceneGraph(Core::kwObjectDirectory* /*directory*/) { return nullptr; }
  // The model draws the scene (null: nothing) from now on.
  virtual void setModelNode(Render::kwModel* /*model*/, Sg::kwNode* /*scene*/) {}

  // ---- The framework renderer ----
  virtual void initializeRenderer() {}
  virtual void updateRenderer(float /*dt*/) {}
  virtual void takeScreenshot() {}
  virtual void deinitializeRenderer() {}

  // ---- The engine input context ----
  // Made in the pool on the render context's window with its devices
  // (counted, the caller's reference); null when there is none.
  // *hasDevices tells whether its devices were made.
  virtual Display::kwInputContext* createInputContext(Core::kwMemoryPool* /*pool*/, bool* hasDevices) {
    if (hasDevices != nullptr) *hasDevices = false;
    return nullptr;
  }
  virtual void updateInputContext(Display::kwInputContext* /*context*/) {}
  // The size of the render context's window, else of the input context's
  // (null: none); false when there is no window.
  virtual bool getWindowSize(const Display::kwInputContext* /*context*/, int* /*width*/, int* /*height*/) const {
    return false;
  }
  // The context's mouse is in the window's client area (false without one).
  virtual bool isMouseInClientArea(const Display::kwInputContext* /*context*/) const { return false; }
  // Releases the context's devices (the reference stays the caller's).
  virtual void releaseInputDevices(Display::kwInputContext* /*context*/) {}
  // The hardware block of the context's touch device 0, else null.
  virtual float* touchHardwareSignals(const Display::kwInputContext* /*context*/) { return nullptr; }
};

// Installs the layer (not owned; null: the empty layer again).
void setRenderLayer(RenderLayer* layer);
RenderLayer& getRenderLayer();
