/*
 * Backs the layer and context classes with EGL contexts that have no surface: drawing goes into
 * renderbuffers, and presenting copies the pixels into memory. A context is created on the shared
 * display and made current, then renderbufferStorage ties the bound renderbuffer to a layer, and
 * presentRenderbuffer finds that layer again by the bound name. The context keeps bare layer
 * pointers, so a layer must outlive the presents of its renderbuffer.
 */
#include "platform/eagl/eagl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace Eagl {

namespace {

// The process's one display, made on first use and never terminated.
EGLDisplay display() {
  // The initialiser runs once even when threads race for it. A failure is kept as well: later
  // calls get EGL_NO_DISPLAY without another attempt.
  static EGLDisplay shared = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (getPlatformDisplay != nullptr) {
      d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (d == EGL_NO_DISPLAY) return d;
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(d, &major, &minor) != EGL_TRUE) return EGL_NO_DISPLAY;
    eglBindAPI(EGL_OPENGL_ES_API);
    return d;
  }();
  return shared;
}

thread_local EAGLContext* tCurrent = nullptr;

}  // namespace

uint32_t EAGLLayer::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= _frameWidth || y >= _frameHeight) return 0;
  uint32_t value = 0;
  // Rows are packed at four bytes a pixel: in a frame 10 wide, pixel (3, 2) starts at byte (2 x 10
  // + 3) x 4 = 92.
  std::memcpy(&value, &_frame[(static_cast<size_t>(y) * static_cast<size_t>(_frameWidth) + static_cast<size_t>(x)) * 4], 4);
  return value;
}

EAGLContext* EAGLContext::create(EAGLRenderingAPI api) {
  if (api != kEAGLRenderingAPIOpenGLES2) return nullptr;
  EGLDisplay d = display();
  if (d == EGL_NO_DISPLAY) return nullptr;
  // The bound API is per-thread state in EGL, so the bind made while setting up the display does
  // not cover a context created on another thread.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  return new EAGLContext(api, context);
}

EAGLContext::~EAGLContext() {
  EGLDisplay d = display();
  if (tCurrent == this) setCurrentContext(nullptr);
  // The scratch framebuffer belongs to this context, which must be current to delete it. A context
  // that never captured a frame has none and skips this.
  if (_readFramebuffer != 0 && eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, _context) == EGL_TRUE) {
    glDeleteFramebuffers(1, &_readFramebuffer);
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(d, static_cast<EGLContext>(_context));
}

bool EAGLContext::setCurrentContext(EAGLContext* context) {
  EGLDisplay d = display();
  // Without a display there is no context to leave, so clearing succeeds and setting one fails.
  if (d == EGL_NO_DISPLAY) return context == nullptr;
  EGLContext native = context != nullptr ? static_cast<EGLContext>(context->_context) : EGL_NO_CONTEXT;
  if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, native) != EGL_TRUE) return false;
  // Recorded only after EGL accepts the switch, so a refusal leaves the tracked context as it was.
  tCurrent = context;
  return true;
}

EAGLContext* EAGLContext::currentContext() { return tCurrent; }

bool EAGLContext::renderbufferStorage(GLenum target, EAGLLayer* layer) {
  if (layer == nullptr || layer->_width <= 0 || layer->_height <= 0) return false;
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  if (bound == 0) return false;
  const GLenum format = layer->_properties.colorFormat == EAGLColorFormat::kRGB565 ? GL_RGB565 : 0x8058 /* RGBA8 */;
  glRenderbufferStorage(target, format, layer->_width, layer->_height);
  std::lock_guard<std::mutex> hold(_mutex);
  _drawables[static_cast<GLuint>(bound)] = layer;
  return true;
}

bool EAGLContext::presentRenderbuffer(GLenum /*target*/) {
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  EAGLLayer* layer = nullptr;
  {
    // The lock covers the lookup alone. The mutex is not recursive, so holding it during the hook
    // would deadlock a hook that calls renderbufferStorage.
    std::lock_guard<std::mutex> hold(_mutex);
    auto found = _drawables.find(static_cast<GLuint>(bound));
    if (found != _drawables.end()) layer = found->second;
  }
  if (layer == nullptr) return false;
  if (layer->_captures) {
    GLint width = 0;
    GLint height = 0;
    // The size comes from the renderbuffer, since the layer's bounds may have changed after its
    // storage was made.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (_readFramebuffer == 0) glGenFramebuffers(1, &_readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _readFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, static_cast<GLuint>(bound));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Zeroed first, so an incomplete framebuffer gives a blank frame of the current size and not
    // the previous picture.
    layer->_frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (width > 0 && height > 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer->_frame.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // Detached because an attachment would keep the renderbuffer's storage alive after the program
    // deletes it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    layer->_frameWidth = width;
    layer->_frameHeight = height;
  }
  ++layer->_presentCount;
  if (layer->_hook) layer->_hook(*layer);
  return true;
}

}  // namespace Eagl
