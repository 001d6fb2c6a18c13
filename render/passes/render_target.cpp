/*
 * Turns the description of a render target into a size, format names and finally a device surface
 * with its texture. activate() has to succeed first: it resolves the parent chain, takes what the
 * target leaves open from the parent or the back buffer, and sets _active, on which the size and
 * creation methods depend. createSurface() then builds from the computed values, and reset()
 * undoes both steps so that the target can be activated again. The input and output data refer to
 * such targets and create their missing references after loading.
 */
#include "render/passes/render_target.h"

#include <cmath>
#include <cstring>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/surface.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"

using namespace Core;

namespace Render {

kwMetaEnum* kwPs3LocationGetMetaEnum() {
  static kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kPs3LocationLocal", "kPs3LocationMain"};
    static const int32_t values[] = {kPs3LocationLocal, kPs3LocationMain};
    metaEnum = kwMetaEnum::registerEnum("Ps3Location", names, values, 2, false, nullptr);
  }
  return metaEnum;
}

KW_REGISTER_CLASS(kwRenderTarget, KW_FIELDS_kwRenderTarget)
KW_REGISTER_CLASS(kwRenderTargetList, KW_NO_FIELDS, kwHolds<kwRenderTarget>{})
KW_REGISTER_CLASS(kwRenderTargetInputData, KW_FIELDS_kwRenderTargetInputData)
KW_REGISTER_CLASS(kwImageInputData, KW_FIELDS_kwImageInputData)
KW_REGISTER_CLASS(kwRenderTargetInputDataList, KW_NO_FIELDS, kwHolds<kwRenderTargetInputData>{})
KW_REGISTER_CLASS(kwImageInputDataList, KW_NO_FIELDS, kwHolds<kwImageInputData>{})
KW_REGISTER_CLASS(kwRenderTargetOutputData, KW_FIELDS_kwRenderTargetOutputData)

namespace {

// Parent chains from files may loop.
constexpr int kMaxParentDepth = 16;

// Prefers the format's variant for this platform and falls back to the canonical one. Null stands
// for an empty or unknown name, which is how activateFrom recognises a bad format.
Gfx::kwMetaImage* platformFormat(const kwStringRef& name) {
  if (name.isEmpty()) return nullptr;
  Gfx::kwMetaImage* canonical = Gfx::kwMetaImageInfo::getMetaImage(name);
  if (canonical == nullptr) return nullptr;
  Gfx::kwMetaImage* variant = canonical->getPlatformMetaImage(Gfx::KW_GFX_PLATFORM_QUERN);
  return variant != nullptr ? variant : canonical;
}

int imageBytes(const kwStringRef& formatName, int width, int height, int levels) {
  Gfx::kwMetaImage* format = platformFormat(formatName);
  if (format == nullptr) return 0;
  return Gfx::kwImage2::computeDataSize(format, width, height, 1, levels < 1 ? 1 : levels, 1);
}

// The caller supplies the string that holds the name, because the returned pointer may point into
// it and has to stay valid while the report is formatted.
const char* describe(kwRenderTarget* target, kwStringRef& name) {
  name = target->getTargetName();
  return name.isEmpty() ? "(unnamed)" : name.c_str();
}

}  // namespace

void kwRenderTarget::userRelease() {
  reset();
  kwObject::userRelease();
}

kwRenderTarget* kwRenderTarget::getParent() const {
  kwObject* object = _parentTarget.getObject();
  if (object == nullptr || !object->isOfType(kwRenderTarget::getClassMetaSafe())) return nullptr;
  return static_cast<kwRenderTarget*>(object);
}

kwStringRef kwRenderTarget::getTargetName() {
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  if (handles == nullptr || !hasHandle()) return kwStringRef();
  kwHandleName name;
  handles->getHandleName(name, this);
  if (!name.isValid() || name._name.getText() == nullptr) return kwStringRef();
  return kwStringRef(name._name.getText());
}

int kwRenderTarget::getLargestTextureSize() {
  int largest = 0;
  if (Gfx::kwGl != nullptr && Gfx::kwGl->glGetIntegerv != nullptr) {
    // Starting at 0 sends a query that writes nothing to the 4096 below, just like a missing GL
    // dispatch.
    GLint value = 0;
    Gfx::kwGl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    largest = value;
  }
  return largest > 0 ? largest : 4096;
}

void kwRenderTarget::activate(Gfx::kwVisualContext* vc) { activateFrom(vc, 0); }

void kwRenderTarget::activateFrom(Gfx::kwVisualContext* vc, int depth) {
  // An active target keeps its size even if its parent or the back buffer has changed; reset() has
  // to come first.
  if (_active) return;
  kwStringRef label;
  // The target asked for is at depth 0, so the check trips at its sixteenth ancestor. Two targets
  // that name each other alternate until then, and each caller on the way back finds its parent
  // inactive and gives up as well.
  if (depth >= kMaxParentDepth) {
    kwReportError("kwRenderTarget %s: its parent targets loop or nest deeper than %d; it stays inactive.",
                  describe(this, label), kMaxParentDepth);
    return;
  }
  kwRenderTarget* parent = getParent();
  // A target that names itself counts as having no parent and can still follow the back buffer.
  if (parent == this) parent = nullptr;
  if (parent != nullptr) {
    parent->activateFrom(vc, depth + 1);
    if (!parent->_active) {
      kwReportError("kwRenderTarget %s: its parent target is not active; it stays inactive.", describe(this, label));
      return;
    }
  }
  Gfx::kwSurface* reference = nullptr;
  if (vc != nullptr) reference = _isColorSurface ? vc->getBackBufferColorSurface() : vc->getBackBufferDepthSurface();

  if (!std::isfinite(_widthScale) || !std::isfinite(_heightScale) || _widthScale < 0.0f || _heightScale < 0.0f) {
    kwReportError("kwRenderTarget %s: its scale (%g x %g) is not a finite size; it stays inactive.",
                  describe(this, label), static_cast<double>(_widthScale), static_cast<double>(_heightScale));
    return;
  }
  // Width and height are resolved separately: with _width 512, _height -1 and a parent computed at
  // 1280 x 720, the base is 512 x 720. The scale applies to explicit sizes too, so a _widthScale
  // of 0.5 makes that width 256. With neither parent nor back buffer an open side is 0.
  const int baseWidth = _width >= 0 ? _width
                        : parent != nullptr ? parent->_computedWidth
                        : reference != nullptr ? reference->_width
                                               : 0;
  const int baseHeight = _height >= 0 ? _height
                         : parent != nullptr ? parent->_computedHeight
                         : reference != nullptr ? reference->_height
                                                : 0;
  // The product stays in double until it has passed the device limit, because converting an
  // out-of-range value to int is undefined.
  const double width = static_cast<double>(baseWidth) * static_cast<double>(_widthScale);
  const double height = static_cast<double>(baseHeight) * static_cast<double>(_heightScale);
  const int largest = getLargestTextureSize();
  if (width > largest || height > largest) {
    kwReportError("kwRenderTarget %s: %.0f x %.0f pixels is beyond the device's largest texture (%d); it stays "
                  "inactive.",
                  describe(this, label), width, height, largest);
    return;
  }
  if (_levelCount < 1 || _levelCount > 16) {
    kwReportError("kwRenderTarget %s: %d texture levels cannot be made; it stays inactive.", describe(this, label),
                  _levelCount);
    return;
  }
  // Fractions are cut off, so 1279 at half scale gives 639; anything below one pixel, a base of 0
  // included, becomes 1.
  const int computedWidth = width < 1.0 ? 1 : static_cast<int>(width);
  const int computedHeight = height < 1.0 ? 1 : static_cast<int>(height);

  kwStringRef format = _formatName;
  // The parent's written format name is consulted, not its computed one, and just when both are
  // colour or both are depth targets. A parent with an empty name hands nothing down, and the back
  // buffer's format is tried instead.
  if (format.isEmpty()) {
    if (parent != nullptr && !parent->_formatName.isEmpty() && parent->_isColorSurface == _isColorSurface) {
      format = parent->_formatName;
    } else if (reference != nullptr && reference->_format != nullptr) {
      format = reference->_format->getName();
    }
  }
  kwStringRef textureFormat = _textureFormatName;
  if (textureFormat.isEmpty()) {
    if (parent != nullptr && !parent->_textureFormatName.isEmpty() && parent->_isColorSurface == _isColorSurface) {
      textureFormat = parent->_textureFormatName;
    } else {
      // The other platforms' special surface formats do not occur here: the
      // texture takes the surface's format.
      textureFormat = format;
    }
  }
  // Without a visual context (a program that draws nothing) a target whose
  // format follows the back buffer has nothing to follow: it stays inactive,
  // as it would be of no use, and that is no fault of its data.
  if (format.isEmpty() && vc == nullptr) return;
  if (platformFormat(format) == nullptr || (_createTexture && platformFormat(textureFormat) == nullptr)) {
    kwReportError("kwRenderTarget %s: the pixel format \"%s\" is not known; it stays inactive.",
                  describe(this, label), platformFormat(format) == nullptr ? format.c_str() : textureFormat.c_str());
    return;
  }
  // Nothing is stored before the last check, so a failed activation leaves the earlier computed
  // values untouched.
  _computedWidth = computedWidth;
  _computedHeight = computedHeight;
  _computedFormatName = format;
  _computedTextureFormatName = textureFormat;
  _active = true;
}

int kwRenderTarget::getSurfaceSize() const {
  if (!_active) return 0;
  int bytes = imageBytes(_computedFormatName, _computedWidth, _computedHeight, _levelCount);
  // The factor applies to the sum of all levels: 3686400 bytes become 7372800 at 2X and 14745600
  // at 4X.
  switch (_msaaType) {
    case Gfx::KW_GFX_MULTISAMPLE_2X: bytes *= 2; break;
    case Gfx::KW_GFX_MULTISAMPLE_4X:
    case Gfx::KW_GFX_MULTISAMPLE_4X_ROTATED: bytes *= 4; break;
    default: break;
  }
  return bytes;
}

int kwRenderTarget::getTextureSize() const {
  if (!_active || !_createTexture) return 0;
  return imageBytes(_computedTextureFormatName, _computedWidth, _computedHeight, _levelCount);
}

void kwRenderTarget::createSurface(Gfx::kwVisualContext* vc) {
  if (!_active || _surface != nullptr) return;
  const kwStringRef name = getTargetName();
  auto* surface = static_cast<Gfx::kwSurface*>(Gfx::kwSurface::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (surface == nullptr) return;
  Gfx::kwSurfaceParams params;
  params.format = platformFormat(_computedFormatName);
  params.width = _computedWidth;
  params.height = _computedHeight;
  params.msaaType = static_cast<Gfx::KW_GFX_MULTISAMPLE_TYPE>(_msaaType);
  params.isColor = _isColorSurface;
  params.name = name;
  surface->initialize(params);
  _surface = surface;  // the creation's reference

  // The target shares its parent's texture and draws into one level of it. The parent's
  // createSurface has to run first, since its _surfaceTexture is read as it stands; while that is
  // null the surface gets handle -1.
  if (_renderToParentTexture) {
    kwRenderTarget* parent = getParent();
    if (parent == nullptr || parent == this) return;
    kwObjectReplaceRef(_surfaceTexture, parent->_surfaceTexture);
    _surfaceTexture = parent->_surfaceTexture;
    const int handle = _surfaceTexture != nullptr && vc != nullptr ? _surfaceTexture->getTextureHandle(vc) : -1;
    _surface->setTexture(handle, _renderToParentTextureLevel);
    return;
  }
  if (!_createTexture) {
    kwObjectReleaseAndClear(_surfaceTexture);
    return;
  }
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (image == nullptr) return;
  const int size = image->allocate(_computedWidth, _computedHeight, 1, _levelCount, 1,
                                   platformFormat(_computedTextureFormatName));
  // _textureBuffer has to be set between reset(), which clears it, and this call to have any
  // effect.
  if (size > 0 && _textureBuffer != nullptr) image->attachData(_textureBuffer, false);
  // A named target publishes its image under its own name in kImageNamespace. _imageHandle
  // remembers the entry so that reset() can withdraw it; the image of an unnamed target stays
  // unpublished.
  if (!name.isEmpty()) {
    if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) {
      image->setName(name.c_str());
      handles->add(_imageHandle, image, kwHandleName(kwName(kImageNamespace), kwName(name.c_str())), false);
    }
  }
  auto* texture =
      static_cast<Attrs::kwTextureAttr2*>(Attrs::kwTextureAttr2::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (texture != nullptr) {
    texture->_source = Gfx::KW_GFX_TEXTURE_SOURCE_BUFFER;
    texture->setImage(image);
    const int handle = vc != nullptr ? texture->getTextureHandle(vc) : -1;
    _surface->setTexture(handle, 0);
  }
  kwObjectRelease(image);  // the texture holds it
  kwObjectReleaseAndClear(_surfaceTexture);
  _surfaceTexture = texture;
}

// The computed sizes and format names are left standing; the methods here look at _active before
// they use them.
void kwRenderTarget::reset() {
  _firstWrite = _lastWrite = _firstRead = _lastRead = _firstUse = _lastUse = -1;
  _ps3TileRegionIndex = -1;
  _textureBuffer = nullptr;
  _surfaceBuffer = nullptr;
  _hiZBuffer = nullptr;
  _wiiEfbX = 0;
  _wiiEfbY = 0;
  // The image is removed from the manager before the handle is released, because the handle is
  // what leads to it. It may be gone already, hence the null test.
  if (!_imageHandle.isNull()) {
    if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) {
      if (kwObject* image = _imageHandle.getObject()) handles->removeObject(image);
    }
    _imageHandle.release();
  }
  // The GL objects are freed while the pointer is still valid; dropping the reference alone would
  // leave them to any other holder.
  if (_surface != nullptr) _surface->releaseGlObjects();
  kwObjectReleaseAndClear(_surface);
  kwObjectReleaseAndClear(_surfaceTexture);
  _active = false;
}

kwRenderTarget* kwRenderTargetInputData::getTarget() const {
  kwObject* object = _renderTarget.getObject();
  if (object == nullptr || !object->isOfType(kwRenderTarget::getClassMetaSafe())) return nullptr;
  return static_cast<kwRenderTarget*>(object);
}

// Walks from the object's own class up through its base classes. Single reference fields marked
// for construction are filled if null; values that came from the file are kept, so a repeated call
// does not replace them.
void kwMakeMissingConstructedRefs(kwObject* object) {
  if (object == nullptr) return;
  for (kwMetaObject* meta = object->getMeta(); meta != nullptr; meta = meta->getParent()) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      auto* ref = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaField(i));
      if (ref == nullptr || !ref->_construct || ref->getArrayCount() != 1 || ref->loadPointer(object) != nullptr) continue;
      ref->instantiateValue(object);
    }
  }
}

void kwRenderTargetInputData::onFileLoaded() {
  kwObject::onFileLoaded();
  kwMakeMissingConstructedRefs(this);
}

void kwRenderTargetOutputData::onFileLoaded() {
  kwObject::onFileLoaded();
  // The colour list is marked kwConstruct and is created here if the file had none; _depthTarget
  // is not marked and may stay null.
  kwMakeMissingConstructedRefs(this);
  Attrs::kwKeepTypedRef(_colorTargets, "kwRenderTargetOutputData", "_colorTargets");
  Attrs::kwKeepTypedRef(_depthTarget, "kwRenderTargetOutputData", "_depthTarget");
}

kwRenderTarget* kwRenderTargetOutputData::getColorTarget(int k) const {
  if (_colorTargets == nullptr || k < 0 || k >= _colorTargets->getCount()) return nullptr;
  return _colorTargets->getAt(k);
}

}  // namespace Render
