#include "render/context/render_context.h"

#include "core/object/meta/object.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "render/camera/render_camera.h"

namespace Render {

KW_REGISTER_CLASS(kwRenderContext, KW_FIELDS_kwRenderContext)

void kwRenderContext::userRelease() {
  shutdown();
  releaseCameras();
  kwTSingleton::userRelease();
}

void kwRenderContext::setWindow(Display::kwWindow* window) {
  if (window == _window) return;
  if (_visualContextTaken > 0) {
    if (Gfx::kwVisualContext* vc = getVisualContext()) vc->releaseCurrent();
    _visualContextTaken = 0;
  }
  Core::kwObjectAddRef(window);
  Core::kwObjectRelease(_window);
  _window = window;
  if (_window != nullptr) _window->getSize(&_width, &_height);
}

Gfx::kwVisualContext* kwRenderContext::getVisualContext() const {
  return _window != nullptr && _window->isOpen() ? _window->getVisualContext() : nullptr;
}

void kwRenderContext::setup() {
  if (_window != nullptr) _window->getSize(&_width, &_height);
  _userTimeState = true;
}

void kwRenderContext::resize(int width, int height) {
  _width = width;
  _height = height;
  if (_window == nullptr) return;
  _window->setSize(width, height);
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  vc->resizeBackBuffer(width, height);
  releaseVisualContext();
}

void kwRenderContext::renderFrame() {
  ++_frameCount;
  _debugGeometry.clearFrame();
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  if (vc->beginScene()) {
    vc->setViewport(0, 0, _width, _height, 0.0f, 1.0f);
    vc->setClearColor(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
    vc->clearRenderDestination(1u | 2u | 4u);  // colour, depth and stencil
    vc->endScene();
  }
  releaseVisualContext();
}

void kwRenderContext::takeVisualContext() {
  if (_visualContextTaken++ != 0) return;
  if (Gfx::kwVisualContext* vc = getVisualContext()) vc->makeCurrent();
}

void kwRenderContext::releaseVisualContext() {
  if (_visualContextTaken <= 0) return;
  if (--_visualContextTaken != 0) return;
  if (Gfx::kwVisualContext* vc = getVisualContext()) vc->releaseCurrent();
}

void kwRenderContext::finish() {
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  if (Gfx::kwGl != nullptr) Gfx::kwGl->glFinish();
  releaseVisualContext();
}

void kwRenderContext::shutdown() {
  if (Gfx::kwVisualContext* vc = getVisualContext(); vc != nullptr && _visualContextTaken > 0) vc->releaseCurrent();
  _visualContextTaken = 0;
  Core::kwObjectReleaseAndClear(_window);
  _userTimeState = false;
}

void kwRenderContext::addCamera(kwRenderCamera* camera, const char* name) {
  const std::string key = name != nullptr ? name : "";
  auto found = _cameras.find(key);
  if (found != _cameras.end()) {
    if (found->second == camera) return;
    Core::kwObjectRelease(found->second);
    _cameras.erase(found);
  }
  if (camera == nullptr) return;
  Core::kwObjectAddRefNonNull(camera);
  _cameras[key] = camera;
}

kwRenderCamera* kwRenderContext::getCamera(const char* name) const {
  auto found = _cameras.find(name != nullptr ? name : "");
  return found != _cameras.end() ? found->second : nullptr;
}

void kwRenderContext::releaseCameras() {
  for (auto& entry : _cameras) Core::kwObjectRelease(entry.second);
  _cameras.clear();
  _debugGeometry.clearFrame();
}

}  // namespace Render

KW_REGISTER_CLASS(Renderer, KW_FIELDS_Renderer)
