/*
 * Turns a diffuse material's fields into the instance attributes it draws with, and serves
 * `_textureName` as a property over the stored `_textureName_diffuse`. A write through the
 * property lands in setTextureName, which stores the text and marks the material dirty;
 * updateInstanceAttrs then derives matrix, colour and texture attributes from the fields. The two
 * name helpers build the name of a pre-built texture when the original name is not to be used. The
 * inner fields made by apply are tracked in one static list that a shutdown callback empties.
 */
#include "render/scene/diffuse_material.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"

using namespace Core;

namespace Sg {

namespace {

constexpr size_t kTexturesPrefix = 10;  // "textures:/"

// The handle of the object "image" in a namespace.
Core::kwHandle imageIn(const std::string& nameSpace) {
  Core::kwHandle handle;
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance())
    handles->getHandleForName(handle, Core::kwHandleName(Core::kwName(nameSpace.c_str()), Core::kwName("image")));
  return handle;
}

void setTextureName(Core::kwObject* owner, const void* value) {
  auto* material = static_cast<kwDiffuseMaterial*>(owner);
  const auto& text = *static_cast<const Core::kwStringRef*>(value);
  // Interned: the same text is the same reference, and nothing is stored.
  if (!(text == material->_textureName_diffuse)) material->_textureName_diffuse = text;
  // Set even when the text is unchanged, so a write through the property forces an update in every
  // case.
  material->_dirty = 1;
}

void getTextureName(const Core::kwObject* owner, void* value) {
  *static_cast<Core::kwStringRef*>(value) = static_cast<const kwDiffuseMaterial*>(owner)->_textureName_diffuse;
}

// The property fields own their inner fields; nothing below them gives
// those back, so they go when the registry shuts down.
std::vector<Core::kwPropertyFieldMetaField*>& propertyFields() {
  static std::vector<Core::kwPropertyFieldMetaField*> fields;
  return fields;
}

void releasePropertyInners() {
  for (Core::kwPropertyFieldMetaField* field : propertyFields()) {
    Core::kwObjectRelease(field->_innerMetaField);
    field->_innerMetaField = nullptr;
  }
  propertyFields().clear();
}

}  // namespace

void kwDiffuseTextureNameProperty::apply(Core::kwPropertyFieldMetaField* field) const {
  auto* inner = Core::kwStringMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
  if (inner == nullptr) return;
  // The callback is registered with the first field only. The release empties the list, so a later
  // apply registers it again.
  if (propertyFields().empty()) Core::kwAddShutdownCallback(&releasePropertyInners);
  propertyFields().push_back(field);
  Core::kwObjectRelease(field->_innerMetaField);
  field->_innerMetaField = inner;  // takes over the creation reference
  field->_setCallbackFunction = &setTextureName;
  field->_getCallbackFunction = &getTextureName;
}

std::string kwShortenTextureName(const std::string& name) {
  // Example: 46 characters pass unchanged, while 47 become 37 characters, "_" and up to 10 digits.
  // The hash covers the whole name, so names that differ only in the part cut off still come out
  // different, barring a collision.
  if (name.size() <= kTexturesPrefix + 36) return name;
  const uint32_t hash = Core::kwHashMemory(name.data(), name.size());
  return name.substr(0, kTexturesPrefix + 27) + "_" + std::to_string(hash);
}

std::string kwTextureFileName(const char* path) {
  if (path == nullptr) return std::string();
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
  // Cuts at the first dot after the last separator: "textures:/checker.kwz" gives "checker" and
  // "a/b.c.d" gives "b".
  const char* dot = std::strchr(start, '.');
  return dot != nullptr ? std::string(start, dot) : std::string(start);
}

void kwDiffuseMaterial::updateInstanceAttrs() {
  // The test is written as !(difference <= limit) so that a NaN element counts as different and
  // the attribute is kept.
  bool identity = true;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(_textureTransform.m[i][j] - kDiffuseIdentity.m[i][j]) <= 5e-7f)) identity = false;
  if (identity) {
    removeInstanceAttr(Attrs::kwTextureMatrixAttr::getClassMetaSafe(), -1);
  } else if (auto* matrix = static_cast<Attrs::kwTextureMatrixAttr*>(
                 getInstanceAttr(Attrs::kwTextureMatrixAttr::getClassMetaSafe(), -1))) {
    matrix->_m = _textureTransform;
  }
  const float c[4] = {_color.x, _color.y, _color.z, _color.w};
  bool white = true;
  for (float v : c)
    if (!(std::fabs(v - 1.0f) <= 5e-7f)) white = false;
  if (white) {
    removeInstanceAttr(Attrs::kwColorAttr::getClassMetaSafe(), -1);
  } else if (auto* color = static_cast<Attrs::kwColorAttr*>(getInstanceAttr(Attrs::kwColorAttr::getClassMetaSafe(), -1))) {
    color->_color = _color;
  }
  auto* bind = static_cast<Attrs::kwTextureBindAttr2*>(getInstanceAttr(Attrs::kwTextureBindAttr2::getClassMetaSafe(), -1));
  kwFxMaterial::updateInstanceAttrs();
  if (bind == nullptr) return;

  const char* name = _textureName_diffuse.c_str();
  Core::kwHandle handle;
  if (name == nullptr || *name == '\0') {
    handle = imageIn("default");
  } else if (_useOriginalTextureName) {
    handle = loadTexture(name, "image", true, true);
    if (handle.getObject() == nullptr) handle = imageIn("missing");
  } else {
    // The fixed parts take 31 characters, so a file name of up to 15 survives whole: "checker"
    // gives "textures:/kwDiffuseMaterial_checker_10". With 16 the name is shortened and keeps the
    // first 9 characters of the file name before the hash.
    const std::string generated =
        kwShortenTextureName("textures:/kwDiffuseMaterial_" + kwTextureFileName(name) + "_10");
    if (_addFileDependencyCallback != nullptr) _addFileDependencyCallback(generated.c_str());
    // A namespace has no "textures:/" in front, so the prefix is cut off; shortening leaves it
    // intact.
    handle = imageIn(generated.substr(kTexturesPrefix));
  }
  auto* texture =
      static_cast<Attrs::kwTextureAttr2*>(Attrs::kwTextureAttr2::getClassMetaSafe()->createInstance(getMemoryPool()));
  // Without a new attribute the bind keeps the texture it had.
  if (texture == nullptr) return;
  texture->_wrapS = getBitField("_wrapS");
  texture->_wrapT = getBitField("_wrapT");
  texture->_minFilter = getBitField("_minificationFilter");
  texture->_magFilter = getBitField("_magnificationFilter");
  texture->_imageHandle = handle;
  Core::kwObjectRelease(bind->_texture);
  bind->_texture = texture;  // the new attribute's count goes to the bind
}

KW_REGISTER_CLASS(kwDiffuseMaterial, KW_FIELDS_kwDiffuseMaterial)

}  // namespace Sg
