#include "render/context/render_context.h"

#include <GLES2/gl2.h>

#include "platform/eagl/eagl.h"
#include "render/camera/render_camera.h"

namespace Render {

KW_REGISTER_CLASS(kwRenderContext, KW_FIELDS_kwRenderContext)

void kwRenderContext::userRelease() {
  shutdown();
  releaseCameras();
  kwTSingleton::userRelease();
}

bool kwRenderContext::openWindow(Eagl::EAGLLayer* layer, int width, int height) {
  _width = width;
  _height = height;
  _layer = layer;
  _windowOpen = true;
  if (layer == nullptr) return false;
  layer->setBounds(width, height);
  if (_context == nullptr) _context = Eagl::EAGLContext::create(Eagl::kEAGLRenderingAPIOpenGLES2);
  if (_context == nullptr) return false;
  takeVisualContext();
  createRenderbuffer();
  releaseVisualContext();
  return _framebuffer != 0;
}

void kwRenderContext::createRenderbuffer() {
  glGenFramebuffers(1, &_framebuffer);
  glGenRenderbuffers(1, &_colorbuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, _colorbuffer);
  if (!_context->renderbufferStorage(GL_RENDERBUFFER, _layer)) {
    deleteRenderbuffer();
    return;
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorbuffer);
}

void kwRenderContext::deleteRenderbuffer() {
  if (_colorbuffer != 0) glDeleteRenderbuffers(1, &_colorbuffer);
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  _colorbuffer = 0;
  _framebuffer = 0;
}

void kwRenderContext::resize(int width, int height) {
  _width = width;
  _height = height;
  if (_layer != nullptr) _layer->setBounds(width, height);
  if (_context == nullptr || _framebuffer == 0) return;
  takeVisualContext();
  glBindRenderbuffer(GL_RENDERBUFFER, _colorbuffer);
  _context->renderbufferStorage(GL_RENDERBUFFER, _layer);
  releaseVisualContext();
}

void kwRenderContext::renderFrame() {
  ++_frameCount;
  _debugGeometry.clearFrame();
  if (_context == nullptr || _framebuffer == 0) return;
  takeVisualContext();
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glViewport(0, 0, _width, _height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindRenderbuffer(GL_RENDERBUFFER, _colorbuffer);
  _context->presentRenderbuffer(GL_RENDERBUFFER);
  releaseVisualContext();
}

void kwRenderContext::takeVisualContext() {
  if (_visualContextTaken++ == 0 && _context != nullptr) Eagl::EAGLContext::setCurrentContext(_context);
}

void kwRenderContext::releaseVisualContext() {
  if (_visualContextTaken <= 0) return;
  if (--_visualContextTaken == 0 && _context != nullptr) Eagl::EAGLContext::setCurrentContext(nullptr);
}

void kwRenderContext::finish() {
  if (_context == nullptr) return;
  takeVisualContext();
  glFinish();
  releaseVisualContext();
}

void kwRenderContext::shutdown() {
  if (_context != nullptr) {
    takeVisualContext();
    deleteRenderbuffer();
    Eagl::EAGLContext::setCurrentContext(nullptr);
    _visualContextTaken = 0;
    delete _context;
    _context = nullptr;
  }
  _windowOpen = false;
  _layer = nullptr;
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
