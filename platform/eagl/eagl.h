#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// The rendering context and drawable layer the device draws on, standing in
// for the platform's own over EGL on headless Mesa.
//
// One surfaceless EGL display serves the whole process; it is initialised on
// the first context and never terminated (the driver stays loaded until the
// process ends). A context is a configless OpenGL ES context asked for
// version 2; it is current on at most one thread at a time, and the
// calling thread's current context is tracked here.
//
// There is no window system: the layer's colour storage is an ordinary
// renderbuffer that `renderbufferStorage` gives RGBA8 or RGB565 storage of
// the layer's size, and `presentRenderbuffer` reads the bound renderbuffer
// back into the layer's frame (RGBA8 rows, bottom row first) and calls the
// layer's present hook. Capturing can be switched off (benchmarks).

namespace Eagl {

using GLuint = unsigned int;
using GLenum = unsigned int;

// The rendering interfaces a context can be created for.
enum EAGLRenderingAPI { kEAGLRenderingAPIOpenGLES1 = 1, kEAGLRenderingAPIOpenGLES2 = 2 };

// Colour formats of a drawable.
enum class EAGLColorFormat { kRGBA8, kRGB565 };

// The drawable properties of a layer.
struct EAGLDrawableProperties {
  bool retainedBacking = false;
  EAGLColorFormat colorFormat = EAGLColorFormat::kRGBA8;
};

class EAGLLayer {
 public:
  // Size in pixels of the storage the layer gives its renderbuffer.
  void setBounds(int width, int height) {
    _width = width;
    _height = height;
  }
  int width() const { return _width; }
  int height() const { return _height; }
  void setOpaque(bool opaque) { _opaque = opaque; }
  bool isOpaque() const { return _opaque; }
  void setDrawableProperties(const EAGLDrawableProperties& properties) { _properties = properties; }
  const EAGLDrawableProperties& drawableProperties() const { return _properties; }

  // The last presented frame: frameWidth() × frameHeight() RGBA8 pixels,
  // rows bottom first. Empty until the first captured present.
  const std::vector<uint8_t>& frame() const { return _frame; }
  int frameWidth() const { return _frameWidth; }
  int frameHeight() const { return _frameHeight; }
  // The RGBA8 bytes of pixel (x, y) of the last frame (y counts from the
  // bottom); zeros outside it.
  uint32_t pixel(int x, int y) const;
  int presentCount() const { return _presentCount; }
  // Whether presents read the pixels back (on by default).
  void setCapturesFrames(bool on) { _captures = on; }
  bool capturesFrames() const { return _captures; }
  // Called after every present, on the presenting thread.
  void setPresentHook(std::function<void(const EAGLLayer&)> hook) { _hook = std::move(hook); }

 private:
  friend class EAGLContext;
  int _width = 0;
  int _height = 0;
  bool _opaque = false;
  bool _captures = true;
  EAGLDrawableProperties _properties;
  std::vector<uint8_t> _frame;
  int _frameWidth = 0;
  int _frameHeight = 0;
  int _presentCount = 0;
  std::function<void(const EAGLLayer&)> _hook;
};

class EAGLContext {
 public:
  // A new context for the interface; null when EGL has no display or
  // refuses the context. Only kEAGLRenderingAPIOpenGLES2 is offered.
  static EAGLContext* create(EAGLRenderingAPI api);
  ~EAGLContext();
  EAGLContext(const EAGLContext&) = delete;
  EAGLContext& operator=(const EAGLContext&) = delete;

  // Makes the context current on the calling thread (null: no context).
  // False when EGL refuses, for example while another thread holds it.
  static bool setCurrentContext(EAGLContext* context);
  // The calling thread's current context, or null.
  static EAGLContext* currentContext();

  // Gives the renderbuffer bound to GL_RENDERBUFFER storage for the layer:
  // RGBA8 or RGB565 by its drawable properties, at its size. The context
  // must be current. False for a layer of no size.
  bool renderbufferStorage(GLenum target, EAGLLayer* layer);
  // Presents the renderbuffer bound to target: reads it into its layer's
  // frame (when the layer captures), counts and calls the hook; the GL
  // bindings are left as they were. False when the bound renderbuffer has
  // no layer.
  bool presentRenderbuffer(GLenum target);

  EAGLRenderingAPI api() const { return _api; }
  void* nativeContext() const { return _context; }

 private:
  EAGLContext(EAGLRenderingAPI api, void* context) : _api(api), _context(context) {}
  EAGLRenderingAPI _api;
  void* _context;         // the EGLContext
  GLuint _readFramebuffer = 0;  // scratch framebuffer of the read-back
  std::mutex _mutex;      // guards _drawables
  std::unordered_map<GLuint, EAGLLayer*> _drawables;  // renderbuffer -> its layer
};

}  // namespace Eagl
