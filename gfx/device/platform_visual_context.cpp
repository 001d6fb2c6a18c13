/*
 * Opens and runs the rendering context on an EAGL context, which it either borrows from the
 * caller's format or creates and then owns. Opening makes that context current, checks the GL
 * version, builds the back buffer, records extension support and the texture unit count, and then
 * sets default state and shaders. A frame runs from beginScene, which swaps the memory labels, to
 * endScene, which resolves multisampled color if needed and presents it. A resize keeps the same
 * surface objects, releases their GL objects and sets them again at the new size.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/object/handles/memory_handle_context.h"
#include "core/runtime/settings/registry.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/meta_image.h"
#include "platform/eagl/eagl.h"

namespace Gfx {

// The prefix is tried at each position in any letter case, and a digit must follow it at once.
// "OpenGL ES 3.0" gives major 3 and passes; "OpenGL ES-CM 1.1" does not match, because a hyphen
// stands where the space is expected. Null gives false, so open can go on using the string after
// this check.
bool kwPlatformVisualContext::isAcceptedVersion(const char* version) {
  if (version == nullptr) return false;
  static const char kPrefix[] = "opengl es ";
  const size_t n = sizeof kPrefix - 1;
  for (const char* p = version; *p != '\0'; ++p) {
    size_t i = 0;
    while (i < n && p[i] != '\0' && std::tolower(static_cast<unsigned char>(p[i])) == kPrefix[i]) ++i;
    if (i != n) continue;
    const char* digits = p + n;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) continue;
    const long major = std::strtol(digits, nullptr, 10);
    if (major >= 2) return true;
  }
  return false;
}

int kwPlatformVisualContext::getCapability(KW_GFX_CAPABILITY capability) {
  return _capabilityManager != nullptr ? _capabilityManager->getCapability(capability) : 0;
}

void kwPlatformVisualContext::makeCurrent() {
  if (_eaglContext != nullptr) Eagl::EAGLContext::setCurrentContext(_eaglContext);
}

void kwPlatformVisualContext::releaseCurrent() {
  // If another context has become current in the meantime, it stays current.
  if (_eaglContext != nullptr && Eagl::EAGLContext::currentContext() == _eaglContext) {
    Eagl::EAGLContext::setCurrentContext(nullptr);
  }
}

Keel::kwResult kwPlatformVisualContext::open(const kwVideoFormat* format) {
  if (format == nullptr) return Keel::kFailure;
  kwInstallDriverGlDispatchIfDefault();
  // A context made by an earlier open that failed goes first.
  if (_ownsEaglContext && _eaglContext != nullptr) {
    // The context is deselected before it is deleted, so the thread is not left with a deleted
    // object as its current context.
    if (Eagl::EAGLContext::currentContext() == _eaglContext) Eagl::EAGLContext::setCurrentContext(nullptr);
    delete _eaglContext;
  }
  _ownsEaglContext = false;
  // A context from the format is borrowed: _ownsEaglContext stays false, so neither userRelease
  // nor a later open deletes it.
  _eaglContext = static_cast<Eagl::EAGLContext*>(format->_eaglContext);
  if (_eaglContext == nullptr) {
    const bool rgba8 = format->_colorFormat != nullptr && std::strcmp(format->_colorFormat, "r8g8b8a8") == 0;
    if (_eaglLayer != nullptr) {
      _eaglLayer->setOpaque(true);
      Eagl::EAGLDrawableProperties properties;
      properties.retainedBacking = false;
      // Only the exact string "r8g8b8a8" picks the 32-bit format; a null or different name ends in
      // RGB565.
      properties.colorFormat = rgba8 ? Eagl::EAGLColorFormat::kRGBA8 : Eagl::EAGLColorFormat::kRGB565;
      _eaglLayer->setDrawableProperties(properties);
    }
    Eagl::EAGLContext* context = Eagl::EAGLContext::create(Eagl::kEAGLRenderingAPIOpenGLES2);
    if (context == nullptr) return Keel::kFailure;
    _eaglContext = context;
    _ownsEaglContext = true;
  }
  makeCurrent();
  const char* version = reinterpret_cast<const char*>(kwGl->glGetString(GL_VERSION));
  if (!isAcceptedVersion(version)) return Keel::kFailure;
  const char* extensions = reinterpret_cast<const char*>(kwGl->glGetString(GL_EXTENSIONS));
  // isAcceptedVersion has ruled out null. Skipping 10 characters lands on the major number, so
  // "OpenGL ES 3.0" gives 3. From version 3 on, min/max blending and the unpack row length are
  // core features; a 2.x driver must list the extension.
  _blendMinMax = std::strncmp(version, "OpenGL ES ", 10) == 0 ? std::strtol(version + 10, nullptr, 10) >= 3 : false;
  if (!_blendMinMax && extensions != nullptr && std::strstr(extensions, "GL_EXT_blend_minmax") != nullptr) {
    _blendMinMax = true;
  }
  _unpackRowLength =
      (std::strncmp(version, "OpenGL ES ", 10) == 0 && std::strtol(version + 10, nullptr, 10) >= 3) ||
      (extensions != nullptr && std::strstr(extensions, "GL_EXT_unpack_subimage") != nullptr);
  _defaultColorRenderbuffer = format->_defaultColorRenderbuffer;
  _defaultDepthRenderbuffer = format->_defaultDepthRenderbuffer;
  // A back buffer that cannot be made fails the open.
  if (createBackBuffer(format, "r5g6b5", "d16") != Keel::kSuccess || _currentFramebuffer == nullptr ||
      _currentFramebuffer->_glFramebuffer == 0) {
    return Keel::kFailure;
  }
  Core::kwObjectReplaceRef(_backFramebuffer, _currentFramebuffer);
  _backFramebuffer = _currentFramebuffer;
  Core::kwObjectReplaceRef(_backBufferColorSurface, _currentColorSurface);
  _backBufferColorSurface = _currentColorSurface;
  Core::kwObjectReplaceRef(_backBufferDepthSurface, _currentDepthSurface);
  _backBufferDepthSurface = _currentDepthSurface;
  GLint units = 0;
  kwGl->glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // The per-unit cache arrays have capability 24 entries; units beyond
  // them could not be cached.
  const int cached = getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS);
  _maxTextureUnits = units < cached ? units : cached;
  if (_maxTextureUnits < 0) _maxTextureUnits = 0;
  if (_currentTexture.reallocate(static_cast<size_t>(_maxTextureUnits) * sizeof(int), getMemoryPool()) == 0) {
    int* handles = static_cast<int*>(_currentTexture.getData());
    for (int i = 0; i < _maxTextureUnits; ++i) handles[i] = -1;
  }
  _discardOriginalTextureImages = true;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    registry->getBool("Gfx/@discardOriginalTextureImages", _discardOriginalTextureImages, 0);
  }
  _vertexArrayObjectSupport = true;
  _contextOpen = true;
  setDefaultState();
  initializeShaders();
  return Keel::kSuccess;
}

void kwPlatformVisualContext::userRelease() {
  if (_eaglContext != nullptr) {
    if (Eagl::EAGLContext::currentContext() == _eaglContext) Eagl::EAGLContext::setCurrentContext(nullptr);
    if (_ownsEaglContext) delete _eaglContext;
    _eaglContext = nullptr;
    _ownsEaglContext = false;
  }
  kwParent::userRelease();
}

bool kwPlatformVisualContext::beginScene() {
  kwOglVisualContext::beginScene();
  // The two labels trade places each frame. Starting from 1 and 2, the frames use 2, 1, 2 and so
  // on, so a label comes back only after a frame with the other one.
  const int swap = _drawMemoryLabel;
  _drawMemoryLabel = _drawMemoryLabel2;
  _drawMemoryLabel2 = swap;
  if (Core::kwMemoryHandleContext* labels = Core::kwMemoryHandleContext::getInstance()) labels->advanceLabel(_drawMemoryLabel);
  return true;
}

void kwPlatformVisualContext::endScene() {
  if (Core::kwMemoryHandleContext* labels = Core::kwMemoryHandleContext::getInstance()) labels->endFrame(true);
  kwSurface* color = _backBufferColorSurface;
  const bool multisampled = color != nullptr && color->isMultisampled();
  if (multisampled && _backFramebuffer != nullptr) {
    // The resolve copies from the framebuffer bound for reading, which holds the samples, into the
    // one bound for drawing, so both are bound before it.
    kwGl->glBindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, _backFramebuffer->_glFramebuffer);
    kwGl->glBindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, _backFramebuffer->_glResolveFramebuffer);
    kwGl->glResolveMultisampleFramebufferAPPLE();
    static const GLenum kAll[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // Once resolved, the samples and the depth are no longer needed, and dropping them spares
    // writing them back to memory. This must come after the resolve, which still reads the color.
    kwGl->glDiscardFramebufferEXT(GL_READ_FRAMEBUFFER_APPLE, 3, kAll);
    kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, color->_resolvebuffer);
  } else {
    // Color is left out of this list, since the same renderbuffer is about to be presented.
    static const GLenum kDepthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    kwGl->glDiscardFramebufferEXT(GL_FRAMEBUFFER, 2, kDepthStencil);
    if (color != nullptr) kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, color->_renderbuffer);
  }
  if (_eaglContext != nullptr) _eaglContext->presentRenderbuffer(GL_RENDERBUFFER);
  // The split read and draw bindings would otherwise send later drawing into the resolve
  // framebuffer.
  if (multisampled && _backFramebuffer != nullptr) kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, _backFramebuffer->_glFramebuffer);
  kwOglVisualContext::endScene();
}

void kwPlatformVisualContext::flushDraw() { kwGl->glFinish(); }

Keel::kwResult kwPlatformVisualContext::resizeBackBuffer(int width, int height) {
  if (width == 0 && height == 0) return Keel::kSuccess;
  kwSurface* color = _backBufferColorSurface;
  kwSurface* depth = _backBufferDepthSurface;
  // These extra references keep the surfaces alive while the framebuffer and the current surface
  // members are reset; the matching releases are at the end.
  Core::kwObjectAddRef(color);
  Core::kwObjectAddRef(depth);
  if (color != nullptr) color->releaseGlObjects();
  if (depth != nullptr) depth->releaseGlObjects();
  Core::kwObjectReleaseAndClear(_backFramebuffer);
  if (color != nullptr) {
    color->_width = width;
    color->_height = height;
  }
  if (depth != nullptr) {
    depth->_width = width;
    depth->_height = height;
  }
  setViewport(0, 0, width, height, 0.0f, 1.0f);
  const KW_GFX_CULL_FACE_MODE mode = static_cast<KW_GFX_CULL_FACE_MODE>(word(_cullFaceModeConstant));
  setCullFaceMode(mode);
  kwSurface* currentColor = _currentColorSurface;
  kwSurface* currentDepth = _currentDepthSurface;
  // The members are emptied without a release, so setSurfaces starts from no surfaces at all. The
  // references they held are dropped by the two releases that follow it.
  _currentColorSurface = nullptr;
  _currentDepthSurface = nullptr;
  setSurfaces(currentColor, currentDepth);
  Core::kwObjectRelease(currentColor);
  Core::kwObjectRelease(currentDepth);
  Core::kwObjectRelease(color);
  Core::kwObjectRelease(depth);
  return Keel::kSuccess;
}

void kwPlatformVisualContext::setVertexPipelineMode(KW_GFX_VERTEX_PIPELINE_MODE mode) {
  kwOglVisualContext::setVertexPipelineMode(mode);
  if (mode != KW_GFX_VERTEX_PIPELINE_MODE_SHADER) restoreDefaultVertexShader();
}

void kwPlatformVisualContext::setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE mode) {
  kwOglVisualContext::setPixelPipelineMode(mode);
  if (mode != KW_GFX_PIXEL_PIPELINE_MODE_SHADER) restoreDefaultPixelShader();
}

void kwPlatformVisualContext::setTextureMatrixState(int unit, bool on) {
  if (isUnitInRange(unit)) kwBaseVisualContext::setTextureMatrixState(unit, on);
}

}  // namespace Gfx
