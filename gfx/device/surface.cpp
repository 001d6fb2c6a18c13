/*
 * Builds the GL storage behind a drawing surface and joins a colour and a depth surface into a
 * framebuffer. A surface gets its format and size from initialize and draws into a renderbuffer,
 * or into a texture once setTexture has given it a handle. build has createGlObjects make the
 * storage on first need, then attaches it and checks the result. Renderbuffers stay with the
 * surface until releaseGlObjects, while the framebuffers are made anew by each build.
 */
#include "gfx/device/surface.h"

#include "gfx/device/visual_context.h"
#include "gfx/image/meta_image.h"
#include "platform/eagl/eagl.h"

namespace Gfx {

Keel::kwResult kwSurface::initialize(const kwSurfaceParams& params) {
  Core::kwObjectReplaceRef(_format, params.format);
  _format = params.format;
  _width = params.width;
  _height = params.height;
  _msaaType = params.msaaType;
  _isColorSurface = params.isColor;
  _name = params.name;
  // A null format, or one without a renderbuffer format, gives 0 and fails; the other fields are
  // set by then.
  _glFormat = _format != nullptr ? _format->getOglRenderbufferFormat() : 0;
  return _glFormat != 0 ? Keel::kSuccess : Keel::kFailure;
}

Keel::kwResult kwSurface::setTexture(int handle, int level) {
  // -1 marks a surface without a texture: createGlObjects tests for it to take the renderbuffer
  // path.
  if (handle == -1) return Keel::kFailure;
  _level = level;
  _texHandle = handle;
  return Keel::kSuccess;
}

namespace {
// With 0 samples the multisample storage call makes plain single-sample storage, so a depth
// surface can go through it whether or not it is multisampled.
int samplesOf(int msaaType) {
  switch (msaaType) {
    case KW_GFX_MULTISAMPLE_2X: return 2;
    case KW_GFX_MULTISAMPLE_4X:
    case KW_GFX_MULTISAMPLE_4X_ROTATED: return 4;
    default: return 0;
  }
}
}  // namespace

Keel::kwResult kwSurface::createGlObjects() {
  kwBaseVisualContext* device = kwBaseVisualContext::getCurrent();
  if (_texHandle == -1) {
    if (_renderbuffer == 0) {
      kwGl->glGenRenderbuffersOES(1, &_renderbuffer);
      kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, _renderbuffer);
      bool multisample = !_isColorSurface;
      if (_isColorSurface) {
        auto* context = device != nullptr ? static_cast<Eagl::EAGLContext*>(device->getNativeDeviceHandle()) : nullptr;
        auto* layer = device != nullptr ? static_cast<Eagl::EAGLLayer*>(device->getNativeWindowHandle()) : nullptr;
        if (context != nullptr) context->renderbufferStorage(GL_RENDERBUFFER, layer);
        GLint w = 0;
        GLint h = 0;
        kwGl->glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        kwGl->glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
        // The layer decides the size of its storage, so the size is read back and replaces what
        // initialize set; build hands it on to the depth surface.
        _width = w;
        _height = h;
        if (isMultisampled()) {
          // The buffer backed by the layer becomes the resolve target, and a second one takes its
          // place for multisampled drawing. Its storage follows below, with the size just read.
          _resolvebuffer = _renderbuffer;
          kwGl->glGenRenderbuffersOES(1, &_renderbuffer);
          kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, _renderbuffer);
          multisample = true;
        }
      }
      if (multisample) {
        kwGl->glRenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER, samplesOf(_msaaType), _glFormat, _width, _height);
      }
    }
    // One packed buffer serves both attachments. The stencil name is only an alias, which is why
    // releaseGlObjects zeroes it without deleting it.
    if (_glFormat == GL_DEPTH24_STENCIL8_OES) _stencilRenderbuffer = _renderbuffer;
  } else if (_texturebuffer == 0) {
    kwTexture* texture = device != nullptr ? device->getTexture(_texHandle) : nullptr;
    if (texture != nullptr && texture->_glName != 0x7FFFFFFFu) {
      _texturebuffer = texture->_glName;
      GLint previous = 0;
      kwGl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
      kwGl->glBindTexture(GL_TEXTURE_2D, _texturebuffer);
      kwGl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      kwGl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      kwGl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      kwGl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      const unsigned g = texture->_format != nullptr ? texture->_format->getOglFormat() : 0;
      // The word packs the pixel format above and the type below: GL_RGBA (0x1908) with
      // GL_UNSIGNED_BYTE (0x1401) is 0x19081401. With nothing in the upper half no storage is
      // specified.
      if ((g >> 16) != 0) {
        kwGl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g >> 16), _width, _height, 0, g >> 16, g & 0xFFFFu,
                           nullptr);
      }
      // The storage and the filters are the surface's now: an upload into
      // the texture specifies it again in full.
      texture->_specified = false;
      kwGl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
  }
  return Keel::kSuccess;
}

// Zeroed names make a second call delete nothing and let createGlObjects start again. The
// texture's name belongs to the texture, so it is dropped here, not deleted.
void kwSurface::releaseGlObjects() {
  if (_renderbuffer != 0) kwGl->glDeleteRenderbuffersOES(1, &_renderbuffer);
  if (_resolvebuffer != 0) kwGl->glDeleteRenderbuffersOES(1, &_resolvebuffer);
  if (kwOglVisualContext* device = kwBaseVisualContext::getCurrentOgl()) device->forgetSurface(this);
  _renderbuffer = 0;
  _resolvebuffer = 0;
  _stencilRenderbuffer = 0;
  _texturebuffer = 0;
}

void kwSurface::userRelease() {
  releaseGlObjects();
  kwParent::userRelease();
}

void kwOglFramebuffer::deleteFramebuffers() {
  if (_glFramebuffer != 0) kwGl->glDeleteFramebuffersOES(1, &_glFramebuffer);
  if (_glResolveFramebuffer != 0) kwGl->glDeleteFramebuffersOES(1, &_glResolveFramebuffer);
  _glFramebuffer = 0;
  _glResolveFramebuffer = 0;
}

Keel::kwResult kwOglFramebuffer::build(kwSurface* color, kwSurface* depth) {
  deleteFramebuffers();
  if (color != nullptr) color->createGlObjects();
  if (depth != nullptr) {
    if (color != nullptr) {
      // The colour surface must have made its objects by now: one backed by a layer learns its
      // size only there.
      depth->_width = color->_width;
      depth->_height = color->_height;
    }
    depth->createGlObjects();
  }
  const GLuint colourRenderbuffer = color != nullptr ? color->_renderbuffer : 0;
  const GLuint resolveRenderbuffer = color != nullptr ? color->_resolvebuffer : 0;
  const GLuint colourTexture = color != nullptr ? color->_texturebuffer : 0;
  const GLuint depthRenderbuffer = depth != nullptr ? depth->_renderbuffer : 0;
  const GLuint stencilRenderbuffer = depth != nullptr ? depth->_stencilRenderbuffer : 0;
  bool complete = true;
  // Only a multisampled colour surface has a resolve buffer. If its framebuffer is incomplete, the
  // drawing one is not attempted.
  if (resolveRenderbuffer != 0) {
    kwGl->glGenFramebuffersOES(1, &_glResolveFramebuffer);
    kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, _glResolveFramebuffer);
    kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, resolveRenderbuffer);
    kwGl->glFramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRenderbuffer);
    complete = kwGl->glCheckFramebufferStatusOES(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (complete) {
    kwGl->glGenFramebuffersOES(1, &_glFramebuffer);
    kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, _glFramebuffer);
    if (colourTexture != 0) {
      kwGl->glFramebufferTexture2DOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, color->_level);
    } else {
      kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, colourRenderbuffer);
      kwGl->glFramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourRenderbuffer);
    }
    // Name 0 leaves an attachment empty, so a missing depth or stencil buffer needs no case of its
    // own.
    kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, depthRenderbuffer);
    kwGl->glFramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, stencilRenderbuffer);
    kwGl->glFramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer);
    if (kwGl->glCheckFramebufferStatusOES(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return Keel::kSuccess;
  }
  deleteFramebuffers();
  return Keel::kFailure;
}

}  // namespace Gfx
