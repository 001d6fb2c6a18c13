/*
 * Turns texture attributes into device state: it makes a device texture from an image on demand,
 * binds it to a unit with its sampling state, and sets the fixed-function stage of that unit. The
 * path runs from a bind attribute's apply through getTextureHandle to getImage and, when the image
 * has no handle yet, createTexture. The handle lives in the image, so attributes that show one
 * image share it and later calls skip creation. After loading, each attribute checks its enum and
 * reference fields where it has them, and the per-unit ones hand their loaded unit to
 * takeLoadedUnit; their apply methods then work from _cachedUnitID, not _unitID.
 */
#include "render/attrs/texture_attrs.h"

#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "render/attrs/attr_support.h"

using namespace Core;

namespace Attrs {

namespace {

constexpr int kTextureBindHandleUnits = 32;  // static handles 20 to 52

void readPreload() { kwTextureAttr2::readPreloadSetting(); }

}  // namespace

// The preload flag is read as part of registration, so a registry value changed afterwards has no
// effect until readPreloadSetting runs again.
KW_REGISTER_CLASS(kwTextureAttr2, KW_FIELDS_kwTextureAttr2, kwPostRegistration{&readPreload})
KW_REGISTER_CLASS(kwTextureAttr2List, KW_NO_FIELDS, Core::kwHolds<kwTextureAttr2>{})
KW_REGISTER_CLASS(kwTextureBindAttr2, KW_FIELDS_kwTextureBindAttr2)
KW_REGISTER_CLASS(kwTextureStateAttr, KW_FIELDS_kwTextureStateAttr)
KW_REGISTER_CLASS(kwTextureCoordSourceAttr, KW_FIELDS_kwTextureCoordSourceAttr)
KW_REGISTER_CLASS(kwTextureFunctionAttr, KW_FIELDS_kwTextureFunctionAttr)

// ---- kwTextureAttr2 ----

void kwTextureAttr2::readPreloadSetting() {
  bool preload = false;
  // Without a current registry the flag is still written below, as false, so an earlier true does
  // not survive a second call.
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getBool("Sg/@preloadTextures", preload, 0);
  _preloadTexture = preload;
}

void kwTextureAttr2::apply(Gfx::kwVisualContext* vc) { getTextureHandle(vc); }
void kwTextureAttr2::setup(Gfx::kwVisualContext* vc) { getTextureHandle(vc); }
void kwTextureAttr2::reset() { _texHandle = -1; }

void kwTextureAttr2::userRelease() {
  reset();
  kwVisualAttribute::userRelease();
}

void kwTextureAttr2::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  const char* owner = "kwTextureAttr2";
  // The enum fields are stored as plain ints and later cast straight to device enums, so they are
  // checked before the preload step at the end can use them.
  kwCheckEnumField(owner, "_magFilter", &_magFilter, &Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum, Gfx::KW_GFX_TEXTURE_FILTER_NEAREST);
  kwCheckEnumField(owner, "_minFilter", &_minFilter, &Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum, Gfx::KW_GFX_TEXTURE_FILTER_NEAREST);
  kwCheckEnumField(owner, "_wrapS", &_wrapS, &Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT);
  kwCheckEnumField(owner, "_wrapT", &_wrapT, &Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT);
  kwCheckEnumField(owner, "_wrapR", &_wrapR, &Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT);
  kwCheckEnumField(owner, "_msaaType", &_msaaType, &Gfx::KW_GFX_MULTISAMPLE_TYPE_getMetaEnum, Gfx::KW_GFX_MULTISAMPLE_NONE);
  kwCheckEnumField(owner, "_source", &_source, &Gfx::KW_GFX_TEXTURE_SOURCE_getMetaEnum, Gfx::KW_GFX_TEXTURE_SOURCE_IMAGE);
  kwKeepTypedRef(_image, owner, "_image");
  if (_preloadTexture) {
    // With no current context, or one of another type, nothing is lost: the texture is made by the
    // first getTextureHandle call instead. The type test is what makes the static_cast valid.
    if (Gfx::kwBaseVisualContext* current = Gfx::kwBaseVisualContext::getCurrent()) {
      if (current->isOfType(Gfx::kwVisualContext::getClassMetaSafe())) setup(static_cast<Gfx::kwVisualContext*>(current));
    }
  }
}

Gfx::kwImage2* kwTextureAttr2::getImage() {
  Gfx::kwImage2* image = _image;
  // A non-null handle decides alone. If it resolves to nothing or to an object of another type,
  // the result is null and _image is not used as a fallback.
  if (!_imageHandle.isNull()) {
    Core::kwObject* named = _imageHandle.getObject();
    image = named != nullptr && named->isOfType(Gfx::kwImage2::getClassMetaSafe()) ? static_cast<Gfx::kwImage2*>(named)
                                                                                    : nullptr;
  }
  // The caller owns this reference and must release it on every path where the result is not null.
  Core::kwObjectAddRef(image);
  return image;
}

int kwTextureAttr2::getTextureHandle(Gfx::kwVisualContext* vc) {
  Gfx::kwImage2* image = getImage();  // held for the duration
  if (image == nullptr) return _texHandle;
  // A failed creation leaves the image's handle at -1, so the next call tries again.
  if (image->_texHandle == -1) createTexture(vc, image);
  const int handle = image->_texHandle;
  // createTexture gives a video texture no pixels, so this call supplies them, and it repeats on
  // every use because _videoBuffer may point at a new frame.
  if (_source == Gfx::KW_GFX_TEXTURE_SOURCE_VIDEO && handle != -1 && _videoBuffer != nullptr) {
    vc->setTextureSource(handle, static_cast<const void*>(_videoBuffer), _videoPictureWidth, _videoPictureHeight);
  }
  image->release();
  return handle;
}

void kwTextureAttr2::createTexture(Gfx::kwVisualContext* vc, Gfx::kwImage2* image) {
  // An existing handle ends the call here, so the first attribute to use a shared image fixes its
  // source kind and multisampling for the others.
  if (image == nullptr || image->_texHandle != -1 || vc == nullptr) return;
  // Must come before the size, format and data fields are read below.
  image->makeConcrete();
  const int pixels = image->_width * image->_height * image->_depth;
  // The product is zero when any dimension is zero: 64 x 64 x 0 counts as having no pixels even
  // though width and height are set.
  const bool hasPixels = pixels != 0 && image->_format != nullptr && image->_levelCount != 0 && image->_imageCount != 0 &&
                         !image->_data.isNull();
  const auto msaa = static_cast<Gfx::KW_GFX_MULTISAMPLE_TYPE>(_msaaType);
  // These two sources get a 2D texture even when the image has no pixels; the depth and image
  // count are not used.
  if (_source == Gfx::KW_GFX_TEXTURE_SOURCE_VIDEO || _source == Gfx::KW_GFX_TEXTURE_SOURCE_BUFFER) {
    const int handle = vc->createTexture2D(image->_width, image->_height, image->_format,
                                           static_cast<Gfx::KW_GFX_TEXTURE_SOURCE>(_source), msaa, image->_levelCount, 1);
    image->_texHandle = handle;
    if (_source == Gfx::KW_GFX_TEXTURE_SOURCE_BUFFER && handle != -1 && hasPixels) {
      Gfx::kwImageLevel begin;
      Gfx::kwImageLevel end;
      const bool locked = image->lock(&begin, &end, true) == 0;
      // Runs between lock and unlock because _lockedMemory is read under the lock. If the lock
      // fails, the texture is kept with a null source.
      vc->setTextureSource(handle, locked ? image->_lockedMemory : static_cast<const void*>(nullptr));
      if (locked) image->unlock();
    }
    return;
  }
  if (!hasPixels) return;
  const int handle = vc->createTexture(image->_width, image->_height, image->_depth, image->_format,
                                       Gfx::KW_GFX_TEXTURE_SOURCE_IMAGE, msaa, image->_levelCount, image->_imageCount);
  if (handle == -1) return;
  image->_texHandle = handle;
  vc->setTextureSourceWithFilters(handle, image, false, static_cast<Gfx::KW_GFX_TEXTURE_FILTER>(_minFilter),
                                  static_cast<Gfx::KW_GFX_TEXTURE_FILTER>(_magFilter));
  // Loading comes last, once the handle has its source and filters.
  if (_preloadTexture) vc->loadTexture(handle);
}

void kwTextureAttr2::setImage(Gfx::kwImage2* image) {
  Core::kwObjectReplaceRef(_image, image);
  _image = image;
  // Dropping the handle lets the new image show, since getImage prefers the handle. Passing null
  // keeps it, so getImage may still return the handle's image afterwards.
  if (image != nullptr) _imageHandle.release();
}

// Unlike getTextureHandle this never creates a texture, so it gives -1 for an image not used yet.
int kwTextureAttr2::getTexHandle() {
  Gfx::kwImage2* image = getImage();
  if (image == nullptr) return _texHandle;
  const int handle = image->_texHandle;
  image->release();
  return handle;
}

void kwTextureAttr2::setTexHandle(int handle) {
  // Writing into the image changes the handle for every attribute that shows it. The copy in
  // _texHandle is what getTextureHandle returns once there is no image.
  if (Gfx::kwImage2* image = getImage()) {
    image->_texHandle = handle;
    image->release();
  }
  _texHandle = handle;
}

// ---- kwTextureBindAttr2 ----

void kwTextureBindAttr2::apply(Gfx::kwVisualContext* vc) {
  const int unit = _cachedUnitID;
  if (_texture == nullptr) {
    vc->setTexture(-1, unit);
    return;
  }
  const int handle = _texture->getTextureHandle(vc);
  if (handle >= 0) {
    vc->setTextureWrap3D(static_cast<Gfx::KW_GFX_TEXTURE_WRAP>(_texture->_wrapS),
                         static_cast<Gfx::KW_GFX_TEXTURE_WRAP>(_texture->_wrapT),
                         static_cast<Gfx::KW_GFX_TEXTURE_WRAP>(_texture->_wrapR), unit);
    vc->setTextureFilter(static_cast<Gfx::KW_GFX_TEXTURE_FILTER>(_texture->_minFilter),
                         static_cast<Gfx::KW_GFX_TEXTURE_FILTER>(_texture->_magFilter), unit);
    vc->setTexture(handle, unit);
  } else if (_placeholderTextureId >= 0) {
    // Wrap and filter are not set on this path, so the placeholder is sampled with whatever state
    // the unit already has.
    vc->setTexture(_placeholderTextureId, unit);
  }
}

void kwTextureBindAttr2::setup(Gfx::kwVisualContext* vc) {
  if (_texture != nullptr) _texture->setup(vc);
}
void kwTextureBindAttr2::reset() {
  if (_texture != nullptr) _texture->reset();
}
int kwTextureBindAttr2::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
// The span 52 - 20 = 32 matches kTextureBindHandleUnits, which onFileLoaded passes to
// takeLoadedUnit; change them together.
bool kwTextureBindAttr2::getStaticHandleParameters(int* first, int* end) const {
  *first = 20;
  *end = 52;
  return true;
}
void kwTextureBindAttr2::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_texture, "kwTextureBindAttr2", "_texture");
  takeLoadedUnit(_unitID, kTextureBindHandleUnits);
}

// ---- Texture stage ----

int kwTextureStateAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
// Also 32 handles (117 - 85), in a range that does not overlap the 20 to 52 of the bind attribute.
bool kwTextureStateAttr::getStaticHandleParameters(int* first, int* end) const {
  *first = 85;
  *end = 117;
  return true;
}
void kwTextureStateAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  takeLoadedUnit(_unitID, kTextureBindHandleUnits);
}

void kwTextureCoordSourceAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setTextureStageCoordSource(_cachedUnitID, static_cast<Gfx::KW_GFX_TEXTURE_COORD_SOURCE>(_mode), _texCoordIndex);
}
int kwTextureCoordSourceAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
void kwTextureCoordSourceAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwCheckEnumField("kwTextureCoordSourceAttr", "_mode", &_mode, &Gfx::KW_GFX_TEXTURE_COORD_SOURCE_getMetaEnum,
            Gfx::KW_GFX_TEXTURE_COORD_SOURCE_VERTEX);
  takeLoadedUnit(_unitID, kTextureBindHandleUnits);
}

void kwTextureFunctionAttr::apply(Gfx::kwVisualContext* vc) {
  vc->setTextureStageFunction(_cachedUnitID, static_cast<Gfx::KW_GFX_TEXTURE_FUNCTION>(_mode));
}
// Fills _mode from the context's per-unit constants. Colour and the combined type both read the
// colour record, and alpha alone reads the alpha record.
void kwTextureFunctionAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  const Gfx::kwVCConstant* record = nullptr;
  if (_functionType == Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR ||
      _functionType == Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA) {
    record = vc->_textureFunctionColorConstant;
  } else if (_functionType == Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_ALPHA) {
    record = vc->_textureFunctionAlphaConstant;
  } else {
    _mode = 0;
    return;
  }
  // The null tests must precede elementCount, and the negative test the unsigned cast. When any
  // test fails, _mode keeps its present value.
  if (record == nullptr || record->_value == nullptr || _cachedUnitID < 0 ||
      static_cast<uint32_t>(_cachedUnitID) >= record->elementCount()) {
    return;
  }
  // The record is an int array indexed by unit: with unit 2 and 8 elements, the third int is read;
  // unit 8 would have returned above.
  _mode = static_cast<const int*>(record->_value)[_cachedUnitID];
}
int kwTextureFunctionAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
void kwTextureFunctionAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwCheckEnumField("kwTextureFunctionAttr", "_mode", &_mode, &Gfx::KW_GFX_TEXTURE_FUNCTION_getMetaEnum,
            Gfx::KW_GFX_TEXTURE_FUNCTION_MODULATE);
  takeLoadedUnit(_unitID, kTextureBindHandleUnits);
}

}  // namespace Attrs
