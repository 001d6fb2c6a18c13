/*
 * Carries the visual context's state to OpenGL ES and looks after its render targets. State
 * setters hand their values to the base class and then to GL through kwGl. setSurfaces finds or
 * builds a framebuffer for a colour and depth pair in a small cache, then applies the viewport
 * again for the new target. copyRenderDestination copies what was drawn into a texture or, through
 * readPixelsInto, into an image. createBackBuffer makes the first pair and puts it in use through
 * setSurfaces. The GL calls need the GL context to be current on the calling thread.
 */
#include "gfx/device/ogl_visual_context.h"

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/meta_image.h"

namespace Gfx {

void kwOglVisualContext::onConstructed(bool constructing) {
  kwParent::onConstructed(constructing);
  for (Math::kwMatrix44f& m : _vertexUnpackMatrices) m.makeIdentity();
}

void kwOglVisualContext::userRelease() {
  // The helper may outlive this context: it stops writing into it.
  if (_shaderConstantHelper != nullptr) _shaderConstantHelper->watchStorage(nullptr, nullptr, nullptr);
  loseHot();
  releaseDynamicVboNames();
  Core::kwObjectReleaseAndClear(_glDynamicVbo);
  Core::kwObjectReleaseAndClear(_glDynamicVboList);
  // The name is kept in a static member shared by all vertex arrays. Setting it to 0 after the
  // delete keeps a later release from deleting it again.
  if (kwVertexArray::_invalidArrayObject != 0) {
    const GLuint name = static_cast<GLuint>(kwVertexArray::_invalidArrayObject);
    kwGl->glDeleteVertexArraysOES(1, &name);
    kwVertexArray::_invalidArrayObject = 0;
  }
  kwParent::userRelease();
}

void kwOglVisualContext::setDefaultState() {
  kwBaseVisualContext::setDefaultState();
  kwGl->glDisable(GL_BLEND);
  kwGl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  kwGl->glBlendEquationOES(GL_FUNC_ADD);
  kwGl->glEnable(GL_DEPTH_TEST);
  kwGl->glDepthFunc(GL_LEQUAL);
  kwGl->glDepthMask(GL_TRUE);
  kwGl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  kwGl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A current handle may name no shader, or one without a fixed-function part; both are passed
  // over.
  for (int handle : {_currentPixelShaderHandle, _currentVertexShaderHandle}) {
    kwShader* shader = getShader(handle);
    if (shader != nullptr && shader->_fixedFunctionShader != nullptr) shader->_fixedFunctionShader->_dirty = true;
  }
  // Until there is a back buffer there is no size to take, and the viewport is left as it was.
  if (_backBufferColorSurface != nullptr) {
    setViewport(0, 0, _backBufferColorSurface->_width, _backBufferColorSurface->_height, 0.0f, 1.0f);
  }
}

// ---- Surface pairs ----

Keel::kwResult kwOglVisualContext::setSurfaces(kwSurface** colors, int count, kwSurface* depth) {
  // Only the first colour target is used; further entries of the array are ignored.
  return setSurfaces(count != 0 && colors != nullptr ? colors[0] : nullptr, depth);
}

Keel::kwResult kwOglVisualContext::setSurfaces(kwSurface* color, kwSurface* depth) {
  if (color == _currentColorSurface && depth == _currentDepthSurface) return Keel::kSuccess;
  // With no back buffer yet, the pair is given the default renderbuffers. This has to come before
  // build is handed the surfaces below.
  if (_backBufferColorSurface == nullptr) {
    if (color != nullptr) color->_renderbuffer = _defaultColorRenderbuffer;
    if (depth != nullptr) depth->_renderbuffer = _defaultDepthRenderbuffer;
  }
  if (_framebufferCache == nullptr) return Keel::kFailure;
  // The cache is filled with 16 empty items on first use. Each creating reference is dropped after
  // append, which leaves the items to the cache.
  if (_framebufferCache->getCount() == 0) {
    Core::kwMetaObject* meta = kwOglFramebufferCacheItem::getClassMetaSafe();
    for (int i = 0; i < 16; ++i) {
      Core::kwObject* item = meta->createInstance(_framebufferCache->getMemoryPool());
      if (item == nullptr) break;
      _framebufferCache->append(item);
      item->release();
    }
  }
  kwOglFramebufferCacheItem* chosen = nullptr;
  kwOglFramebufferCacheItem* empty = nullptr;
  for (int i = 0; i < _framebufferCache->getCount() && chosen == nullptr; ++i) {
    kwOglFramebufferCacheItem* item = _framebufferCache->getAt(i);
    // A pair of two nulls would match any empty item and skip the build, so it is not accepted as
    // a hit.
    if (item->_colorSurface == color && item->_depthSurface == depth && (color != nullptr || depth != nullptr)) chosen = item;
    if (empty == nullptr && item->_colorSurface == nullptr && item->_depthSurface == nullptr) empty = item;
  }
  if (chosen == nullptr) {
    chosen = empty;
    if (chosen == nullptr) {
      // With no empty item left, the least recently used one is taken over: of stamps 5, 9 and 7
      // the item with 5 goes. Items holding the back buffer's colour surface are spared, unless no
      // other exists, in which case the first item is used.
      for (int i = 0; i < _framebufferCache->getCount(); ++i) {
        kwOglFramebufferCacheItem* item = _framebufferCache->getAt(i);
        if (item->_colorSurface == _backBufferColorSurface && _backBufferColorSurface != nullptr) continue;
        if (chosen == nullptr || item->_lastUsed < chosen->_lastUsed) chosen = item;
      }
      if (chosen == nullptr && _framebufferCache->getCount() > 0) chosen = _framebufferCache->getAt(0);
    }
    // Both failure returns come before the current surfaces change, so a failed call leaves the
    // old pair current.
    if (chosen == nullptr) return Keel::kFailure;
    chosen->_colorSurface = color;
    chosen->_depthSurface = depth;
    if (chosen->_framebuffer != nullptr) chosen->_framebuffer->build(color, depth);
  }
  // The tick moves on with each switch, so a later use has a higher stamp than an earlier one.
  chosen->_lastUsed = _framebufferCacheTick;
  _framebufferCacheTick += 1;
  if (chosen->_framebuffer != nullptr && chosen->_framebuffer->_glFramebuffer != 0) {
    kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, chosen->_framebuffer->_glFramebuffer);
  }
  Core::kwObjectReplaceRef(_currentFramebuffer, chosen->_framebuffer);
  _currentFramebuffer = chosen->_framebuffer;
  Core::kwObjectReplaceRef(_currentColorSurface, color);
  _currentColorSurface = color;
  Core::kwObjectReplaceRef(_currentDepthSurface, depth);
  _currentDepthSurface = depth;
  if (color != nullptr && color == _backBufferColorSurface && depth == _backBufferDepthSurface) {
    Core::kwObjectReplaceRef(_backFramebuffer, chosen->_framebuffer);
    _backFramebuffer = chosen->_framebuffer;
  }
  // The clamping in setViewport depends on the current colour surface, so the viewport can only be
  // applied again once that has been replaced.
  setViewport(_viewportX, _viewportY, _viewportWidth, _viewportHeight, _viewportNear, _viewportFar);
  return Keel::kSuccess;
}

void kwOglVisualContext::forgetSurface(kwSurface* surface) {
  // Cache items are matched by surface address, so a surface that goes away must be forgotten, or
  // a new one at the same address could be given the old framebuffer. Null is turned away because
  // it would match items lacking a colour or depth surface.
  if (_framebufferCache == nullptr || surface == nullptr) return;
  for (int i = 0; i < _framebufferCache->getCount(); ++i) {
    kwOglFramebufferCacheItem* item = _framebufferCache->getAt(i);
    if (item->_colorSurface != surface && item->_depthSurface != surface) continue;
    // Both pointers are cleared even when one matched, which makes the item empty and free for
    // setSurfaces to fill.
    item->_colorSurface = nullptr;
    item->_depthSurface = nullptr;
    if (item->_framebuffer != nullptr) item->_framebuffer->deleteFramebuffers();
  }
}

void kwOglVisualContext::clearRenderDestination(unsigned int flags) {
  // Bit 0 asks for colour, bit 1 for depth and bit 2 for stencil, so flags 3 clears colour and
  // depth. glClear obeys the write masks, so depth and stencil writes are opened first and put
  // back afterwards from the state constants. The colour mask is not touched and still limits a
  // colour clear.
  GLbitfield mask = (flags & 1u) != 0 ? GL_COLOR_BUFFER_BIT : 0;
  if ((flags & 2u) != 0) {
    kwGl->glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & 4u) != 0) {
    kwGl->glStencilMask(0xFFFFFFFFu);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  kwGl->glClear(mask);
  if ((flags & 2u) != 0) kwGl->glDepthMask(wasOn(_depthWriteEnableConstant) ? GL_TRUE : GL_FALSE);
  if ((flags & 4u) != 0) kwGl->glStencilMask(word(_stencilWriteMaskConstant));
}

void kwOglVisualContext::setViewport(int x, int y, int width, int height, float nearValue, float farValue) {
  // The base class gets the viewport as asked for, before any clamping to the surface.
  kwBaseVisualContext::setViewport(x, y, width, height, nearValue, farValue);
  // At least one texel each way also keeps the reciprocals below finite.
  if (height < 1) height = 1;
  if (width < 1) width = 1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (_currentColorSurface != nullptr) {
    const int w = _currentColorSurface->_width;
    const int h = _currentColorSurface->_height;
    // The origin is clamped before the extent, whose limit depends on it. On a surface 100 wide, x
    // = 90 with width 50 becomes width 10, and x = 120 becomes x = 99 with width 1.
    if (y > h - 1) y = h - 1;
    if (height > h - y) height = h - y;
    if (x > w - 1) x = w - 1;
    if (width > w - x) width = w - x;
  }
  const Math::kwVec4f size(static_cast<float>(width), static_cast<float>(height), 1.0f / static_cast<float>(width),
                           1.0f / static_cast<float>(height));
  store16(_viewportSizeConstant, &size);
  kwGl->glViewport(x, y, width, height);
  kwGl->glDepthRangef(nearValue, farValue);
}

void kwOglVisualContext::setScissor(int x, int y, int width, int height) {
  // Compared before the base class is called with the new values; afterwards the old ones could no
  // longer be told apart.
  const bool changed = x != _scissorX || y != _scissorY || width != _scissorW || height != _scissorH;
  kwBaseVisualContext::setScissor(x, y, width, height);
  if (changed) kwGl->glScissor(x, y, width, height);
}

void kwOglVisualContext::setScissorType(KW_GFX_SCISSOR_TYPE type) {
  const bool changed = _scissorType != type;
  kwBaseVisualContext::setScissorType(type);
  if (!changed) return;
  if (type == KW_GFX_SCISSOR_TYPE_INDEPENDENT) {
    kwGl->glEnable(GL_SCISSOR_TEST);
    // The stored rectangle is sent again together with the test being enabled, so GL and the
    // context agree from the first draw.
    kwGl->glScissor(_scissorX, _scissorY, _scissorW, _scissorH);
  } else if (type == KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT) {
    kwGl->glDisable(GL_SCISSOR_TEST);
  }
}

// ---- Copying the drawn pixels ----

bool kwOglVisualContext::copyRenderDestination(const kwCopyRenderDestinationParams& params) {
  // A texture handle takes precedence over an image. The copy goes to level 0, and the previous
  // binding is put back so that later draws still find their texture.
  if (params.textureHandle != -1) {
    kwTexture* texture = getTexture(params.textureHandle);
    if (texture == nullptr) return false;
    GLint previous = 0;
    kwGl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    kwGl->glBindTexture(GL_TEXTURE_2D, texture->_glName);
    kwGl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, params.destinationX, params.destinationY, params.sourceX, params.sourceY,
                              params.width, params.height);
    kwGl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
  }
  kwImage2* image = params.image;
  if (image == nullptr || params.width <= 0 || params.height <= 0) return false;
  Core::kwObjectAddRef(image);
  kwMetaImage* format = image->getFormat();
  // An image of the right size in a platform format keeps its storage and format; any other is
  // allocated anew in the format the driver prefers for reading.
  const bool keeps = image->isValid() && format != nullptr && format->isOfType(kwPlatformMetaImage::getClassMetaSafe()) &&
                     image->_width == params.width && image->_height == params.height;
  if (!keeps) {
    GLint readFormat = 0;
    GLint readType = 0;
    kwGl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    kwGl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    // Format and type are packed into one word, format in the high half: GL_RGBA with
    // GL_UNSIGNED_BYTE is 0x19081401.
    format = kwMetaImage::getMetaImageFromOglFormat((static_cast<unsigned>(readFormat) << 16) |
                                                    (static_cast<unsigned>(readType) & 0xFFFFu));
    if (format == nullptr || !format->isOfType(kwPlatformMetaImage::getClassMetaSafe())) {
      format = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern"));
    }
    const int size = format != nullptr ? image->allocate(params.width, params.height, 1, 1, 1, format) : 0;
    // The two calls report differently: allocate gives a size, 0 on failure, while allocateData
    // gives 0 on success.
    if (size == 0 || image->allocateData(size) != 0) {
      Core::kwObjectRelease(image);
      return false;
    }
  }
  const bool multisampled = _currentColorSurface != nullptr && _currentColorSurface->isMultisampled() &&
                            _currentFramebuffer != nullptr && _currentFramebuffer->_glResolveFramebuffer != 0;
  // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved into the
  // second framebuffer, which is then bound for reading.
  if (multisampled) {
    kwGl->glBindFramebufferOES(Es3::READ_FRAMEBUFFER, _currentFramebuffer->_glFramebuffer);
    kwGl->glBindFramebufferOES(Es3::DRAW_FRAMEBUFFER, _currentFramebuffer->_glResolveFramebuffer);
    kwGl->glResolveMultisampleFramebufferAPPLE();
    kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, _currentFramebuffer->_glResolveFramebuffer);
  }
  const bool result = readPixelsInto(image, params);
  // Without this, later draws would land in the resolve framebuffer.
  if (multisampled) kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, _currentFramebuffer->_glFramebuffer);
  Core::kwObjectRelease(image);
  return result;
}

// OpenGL ES reads pixels as RGBA bytes, or in the one pair the
// implementation names; an image of another format is read as RGBA bytes
// and converted.
bool kwOglVisualContext::readPixelsInto(kwImage2* image, const kwCopyRenderDestinationParams& params) {
  constexpr unsigned kRgbaBytes = (static_cast<unsigned>(GL_RGBA) << 16) | GL_UNSIGNED_BYTE;
  kwMetaImage* format = image->getFormat();
  // Old errors are drained so that the check after the read speaks of that read alone. The limit
  // of 32 stops the loop on a context that keeps reporting errors.
  for (int i = 0; i < 32 && kwGl->glGetError() != GL_NO_ERROR; ++i) {
  }
  GLint readFormat = 0;
  GLint readType = 0;
  kwGl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
  kwGl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
  const unsigned implementation = (static_cast<unsigned>(readFormat) << 16) | (static_cast<unsigned>(readType) & 0xFFFFu);
  const unsigned g = format->getOglFormat();
  // The image is read straight into its own memory only when its GL pair is one that glReadPixels
  // accepts and its format is not upload-reversed.
  const bool direct = (g >> 16) != 0 && !format->isUploadReversed() && (g == kRgbaBytes || g == implementation);
  auto read = [&](kwImage2* into) {
    kwImageLevel begin;
    kwImageLevel end;
    if (into->lock(&begin, &end, true) != 0) return false;
    const unsigned value = direct ? g : kRgbaBytes;
    kwGl->glReadPixels(params.sourceX, params.sourceY, params.width, params.height, value >> 16, value & 0xFFFFu,
                       begin.firstByte());
    // Unlocked before the error check, so a failed read does not leave the image locked.
    into->unlock();
    const GLenum error = kwGl->glGetError();
    if (error != GL_NO_ERROR) {
      Core::kwReportError("Gfx: the drawn pixels cannot be read (error 0x%X).", error);
      return false;
    }
    return true;
  };
  if (direct) return read(image);
  // The canonical form of RGBA bytes (laid out as "r8g8b8a8_quern"):
  // every format converts from it.
  kwMetaImage* rgba = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  // The staging image takes the pixels and is converted on its own, so the caller's image is
  // written only once the conversion has succeeded.
  auto* staging = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  bool result = false;
  const int size = staging != nullptr && rgba != nullptr ? staging->allocate(params.width, params.height, 1, 1, 1, rgba) : 0;
  if (size != 0 && staging->allocateData(size) == 0 && read(staging)) {
    // Level 0 of the first image: the kept image may hold more.
    if (staging->convert(format) == 0 && staging->getFormat() == format) {
      kwImageLevel from;
      kwImageLevel to;
      if (staging->lock(&from, nullptr, true) == 0) {
        if (image->lock(&to, nullptr, true) == 0) {
          // The length comes from the staging level. It fits because copyRenderDestination has
          // made sure that the image has the same width and height, and the format was just
          // matched.
          std::memcpy(to.firstByte(), from.firstByte(), static_cast<size_t>(from.nextFirstByte() - from.firstByte()));
          image->unlock();
          result = true;
        }
        staging->unlock();
      }
    }
    // Reached only after a good read; a failed one has already been reported by the lambda.
    if (!result) {
      Core::kwReportError("Gfx: the drawn pixels cannot be kept in format '%s'.", format->getName().c_str());
    }
  }
  Core::kwObjectRelease(staging);
  return result;
}

void kwOglVisualContext::endScene() {
  // setSurfaces moves the framebuffer tick too, so the stamps give an order of use and not a count
  // of scenes.
  _framebufferCacheTick += 1;
  _shaderCacheTick += 1;
  kwBaseVisualContext::endScene();
}

// ---- The back buffer ----

kwSurface* kwOglVisualContext::createBackBufferSurface(const kwVideoFormat* format, const char* defaultFormat, bool isColor) {
  if (format == nullptr) return nullptr;
  const char* name = isColor ? format->_colorFormat : format->_depthFormat;
  // The video format's own name wins over the default; with neither there is no surface.
  if (name == nullptr) name = defaultFormat;
  if (name == nullptr) return nullptr;
  kwMetaImage* canonical = kwMetaImageInfo::getMetaImage(Core::kwStringRef(name));
  kwMetaImage* chosen = nullptr;
  if (canonical != nullptr) {
    // A nonzero low byte of _tiledFormats asks for the tiled variant. If the wanted variant does
    // not exist, the canonical format itself is used.
    chosen = (format->_tiledFormats & 0xFF) != 0 ? canonical->getTileMetaImage(KW_GFX_PLATFORM_QUERN)
                                                 : canonical->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN);
    if (chosen == nullptr) chosen = canonical;
  }
  if (chosen == nullptr) return nullptr;
  auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (surface == nullptr) return nullptr;
  kwSurfaceParams params;
  params.format = chosen;
  params.width = format->_width;
  params.height = format->_height;
  params.msaaType = static_cast<KW_GFX_MULTISAMPLE_TYPE>(format->_multisampleType);
  params.isColor = isColor;
  params.name = Core::kwStringRef(isColor ? "Default" : "DefaultDepth");
  surface->initialize(params);
  // The caller receives the creating reference and has to release it.
  return surface;
}

Keel::kwResult kwOglVisualContext::createBackBuffer(const kwVideoFormat* format, const char* defaultColor,
                                                    const char* defaultDepth) {
  // Does nothing when a colour surface is already current, so a repeated call succeeds without
  // making new surfaces.
  if (getCurrentColorSurface(KW_GFX_RENDER_TARGET_0) == nullptr) {
    kwSurface* color = createBackBufferSurface(format, defaultColor, true);
    kwSurface* depth = createBackBufferSurface(format, defaultDepth, false);
    setSurfaces(color, depth);
    // setSurfaces has taken its own references to the pair, so the creating ones are given up
    // here.
    Core::kwObjectRelease(color);
    Core::kwObjectRelease(depth);
  }
  // Success is judged by whether a colour surface is now current, which also covers a colour
  // surface that could not be created.
  return getCurrentColorSurface(KW_GFX_RENDER_TARGET_0) != nullptr ? Keel::kSuccess : Keel::kFailure;
}

}  // namespace Gfx
