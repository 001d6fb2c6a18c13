#pragma once

// What the render fuzz targets share beyond fuzz_engine.h: the recording
// fake of OpenGL ES installed, a device in its default state made current,
// and the render context on a window of the given size that shows the
// device; made once per process after the Core has started.

#include "fuzz/fuzz_engine.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"

namespace kwfuzz {

struct RenderEngine {
  Gfx::kwGlRecorder* gl = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  Render::kwRenderContext* context = nullptr;  // null when anything above could not be made
};

inline RenderEngine makeRenderEngine(int width, int height) {
  RenderEngine made;
  made.gl = new Gfx::kwGlRecorder();
  made.gl->install();
  made.device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  if (made.device == nullptr) return made;
  made.device->_maxTextureUnits = 8;
  made.device->setDefaultState();
  made.device->setViewport(0, 0, width, height, 0.0f, 1.0f);
  Gfx::kwBaseVisualContext::sCurrent = made.device;
  auto* window = static_cast<Display::kwQuernWindow*>(Display::kwQuernWindow::getClassMetaSafe()->createInstance(nullptr));
  if (window == nullptr) return made;
  window->_width = width;
  window->_height = height;
  Core::kwObjectReplaceRef(window->_vc, made.device);
  window->_vc = made.device;
  window->_open = true;
  made.context = Render::kwRenderContext::getInstance();
  if (made.context != nullptr) made.context->setWindow(window);
  window->release();  // the context holds it
  return made;
}

}  // namespace kwfuzz
