/*
 * Turns an effect and a material's own fields into the attribute lists used for drawing: one list
 * per technique, holding texture bindings, shader constants and render state attributes. Changed
 * bits mark the material dirty; updateInstanceAttrs then rebuilds the render state from the bits
 * and either makes the lists or brings the existing ones up to date. The lists share the render
 * state attributes, so a value rewritten in place shows in all of them. Textures are found through
 * fields named after the samplers, loaded on demand and unloaded in userRelease. Effects number
 * technique names in one table for the whole program and map those numbers to their own technique
 * positions.
 */
#include "render/scene/material_classes.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/io/folder.h"
#include "core/io/media.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/meta/meta_enum.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "gfx/image/image2.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/diffuse_material.h"
#include "render/traversal/common_traversal.h"

using namespace Core;

namespace Sg {

namespace {

#define KW_SG_ENUM_NAME(name, value) #name,
#define KW_SG_ENUM_VALUE(name, value) value,
// Defines a function that registers the enumeration on its first call and hands back the same
// pointer afterwards. Names and values are expanded from one list, so entry i of one array belongs
// to entry i of the other.
#define KW_SG_ENUM_ACCESSOR(NAME)                                                                                  \
  kwMetaEnum* NAME##_accessor() {                                                                                  \
    static kwMetaEnum* metaEnum = nullptr;                                                                         \
    if (metaEnum == nullptr) {                                                                                     \
      static const char* const names[] = {KW_ENUM_##NAME(KW_SG_ENUM_NAME)};                                        \
      static const int32_t values[] = {KW_ENUM_##NAME(KW_SG_ENUM_VALUE)};                                          \
      metaEnum = kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof(values) / sizeof(values[0])), \
                                          false, nullptr);                                                         \
    }                                                                                                              \
    return metaEnum;                                                                                               \
  }
KW_SG_ENUM_ACCESSOR(PARAMETER_TYPE)
KW_SG_ENUM_ACCESSOR(kwCustomMaterialAnimationTarget)
#undef KW_SG_ENUM_ACCESSOR
#undef KW_SG_ENUM_VALUE
#undef KW_SG_ENUM_NAME

struct MaterialBit {
  const char* name;
  // Which of the two bit words holds the field, 0 or 1; bindMaterialBits looks for no other
  // number.
  int word;
  kwSceneBitField field;
};

// Every bit but the last of the first word marks the material dirty.
#define KW_SG_MATERIAL_BIT_ROW(name, word, shift, bits, initial, getter)                                     \
  {#name, word,                                                                                              \
   {#name, shift, bits, static_cast<unsigned>(initial), getter,                                              \
    std::strcmp(#name, "_prepareAffectsRenderState") == 0 ? nullptr : &kwSetMaterialDirty}},
const MaterialBit kMaterialBits[] = {KW_SG_MATERIAL_BITS(KW_SG_MATERIAL_BIT_ROW)};
#undef KW_SG_MATERIAL_BIT_ROW

// Run as a class step when kwCustomMaterial is registered. It goes over the table once per word
// and binds the rows of that word to its integer field. The row array has room for the whole
// table, so it cannot overflow however the bits are divided between the words.
void bindMaterialBits(kwMetaObject* meta) {
  for (int word = 0; word < 2; ++word) {
    kwSceneBitField rows[sizeof(kMaterialBits) / sizeof(kMaterialBits[0])];
    int n = 0;
    for (const MaterialBit& bit : kMaterialBits) {
      if (bit.word == word) rows[n++] = bit.field;
    }
    kwBindSceneBitFields(meta, word == 0 ? "_customMaterialBitfield" : "_customMaterialBitfield2", rows, n);
  }
}

// The effect's registration: the technique table, and the attribute
// classes effect files hold (so that any program reading effects knows
// them).
void makeGlobalTechniqueTable();
void setUpEffects() {
  makeGlobalTechniqueTable();
  Attrs::kwVertexShaderAttr::getClassMetaSafe();
  Attrs::kwPixelShaderAttr::getClassMetaSafe();
  Attrs::kwVertexShaderBindAttr::getClassMetaSafe();
  Attrs::kwPixelShaderBindAttr::getClassMetaSafe();
  Attrs::kwTextureAttr2::getClassMetaSafe();
  Attrs::kwTextureBindAttr2::getClassMetaSafe();
  Gfx::kwGfxShaderConstant::getClassMetaSafe();
  Gfx::kwGfxShaderConstantList::getClassMetaSafe();
  Gfx::kwVertexDataList::getClassMetaSafe();
}

// Does nothing once the table exists, so it can be called both at registration and before a
// lookup. The pointer stays null when the table cannot be created, and callers have to check for
// that.
void makeGlobalTechniqueTable() {
  if (kwEffect::_globalTechniqueTable == nullptr) {
    kwEffect::_globalTechniqueTable = static_cast<kwStringIntHashTable*>(
        kwStringIntHashTable::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
    if (kwEffect::_globalTechniqueTable != nullptr) kwEffect::_globalTechniqueTable->activate(32);
  }
}

void releaseGlobalTechniqueTable() {
  kwObjectRelease(kwEffect::_globalTechniqueTable);
  kwEffect::_globalTechniqueTable = nullptr;
  // The counter goes back to 0 together with the table: the numbers have meaning only through the
  // table's entries, and a table made afterwards starts numbering afresh.
  kwEffect::_globalTechniqueIndexCounter = 0;
}

// The class must be exactly attrClass; an attribute of a derived class does not match. Unit -1
// stands for any unit.
bool matches(const Attrs::kwAttr* attr, const kwMetaObject* attrClass, int unit) {
  return attr != nullptr && attr->getMeta() == attrClass && (unit == -1 || attr->_cachedUnitID == unit);
}

// Null when the handle finds no object or finds one that is not an effect, so callers need a
// single test.
kwEffect* effectOf(const kwHandle& handle) {
  kwObject* named = handle.getObject();
  return named != nullptr && named->isOfType(kwEffect::getClassMetaSafe()) ? static_cast<kwEffect*>(named) : nullptr;
}

// Devices of the program's own folders: not data media.
const char* const kProgramDevices[] = {"app:", "kilnworks:", "cwd:"};

// Tries each start position in turn. The casts to unsigned char are needed because tolower is
// undefined for negative values other than EOF, which a plain char above 127 can become. An empty
// part is found in every text; neither pointer may be null.
bool containsIgnoringCase(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (const char* at = text; *at != '\0'; ++at) {
    size_t i = 0;
    while (i < n && at[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(at[i])) == std::tolower(static_cast<unsigned char>(part[i])))
      ++i;
    if (i == n) return true;
  }
  return n == 0;
}

// A new reference to the image of the unit's first texture binding.
Gfx::kwImage2* imageOfUnit(Attrs::kwAttrList* list, int unit) {
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    auto* bind = dynamic_cast<Attrs::kwTextureBindAttr2*>(list->getAt(i));
    if (bind != nullptr && bind->_cachedUnitID == unit) {
      // The first binding of the unit decides, even when it has no texture: the result is then
      // null and later bindings are not looked at.
      return bind->_texture != nullptr ? bind->_texture->getImage() : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

kwMetaEnum* PARAMETER_TYPE_getMetaEnum() { return PARAMETER_TYPE_accessor(); }
kwMetaEnum* kwCustomMaterialAnimationTarget_getMetaEnum() { return kwCustomMaterialAnimationTarget_accessor(); }

// Accepts a path that begins with a named data folder and does not climb out of it.
// "textures:/wall/brick" passes; "wall/brick" has no device, "app:/x" names a program folder and
// "textures:/../x" leaves its folder, so these are refused. The checks build on one another: the
// later ones run only while no reason for refusal has been found.
bool kwIsDataMediaPath(const char* path, const char* what) {
  const char* text = path != nullptr ? path : "";
  const char* colon = std::strchr(text, ':');
  std::string device = colon != nullptr ? std::string(text, static_cast<size_t>(colon - text) + 1) : std::string();
  // The device text includes its colon, so a length of 1 is a bare ":" without a name. A path
  // without a colon gives an empty device and fails the same test.
  bool named = device.size() > 1;
  for (size_t i = 0; named && i + 1 < device.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(device[i]);
    named = std::isalnum(c) != 0 || c == '-' || c == '_';
  }
  const char* refusal = nullptr;
  if (!named) {
    refusal = "names no data folder";
  } else if (kwFindMediaByName(device.c_str()) >= 0) {
    refusal = "names a storage medium, not a data folder";
  } else {
    for (const char* program : kProgramDevices) {
      if (device == program) refusal = "names a program folder, not a data folder";
    }
  }
  if (refusal == nullptr) {
    // No ".." step: the path stays inside its folder.
    const char* step = colon + 1;
    // Reaching this point means a device was found, so colon is not null. Steps are compared
    // whole: ".." is refused, while a name such as "a..b" is four characters long and passes.
    // Trailing separators leave an empty step that ends the loop.
    while (*step != '\0' && refusal == nullptr) {
      while (kwFilePath::isSeparator(*step)) ++step;
      const char* end = step;
      while (*end != '\0' && !kwFilePath::isSeparator(*end)) ++end;
      if (end - step == 2 && step[0] == '.' && step[1] == '.') refusal = "leaves its data folder";
      step = end;
    }
  }
  if (refusal == nullptr) return true;
  // The path is cut to 200 characters in the message, as it may come from a file and have any
  // length.
  kwReportError("%s '%.200s' %s; it is not loaded.", what != nullptr ? what : "Material path", text, refusal);
  return false;
}

// Replaces "sampler", in any case and wherever it occurs, with "Texture": "diffuseSampler" becomes
// "diffuseTexture". A null name is treated as empty. A name that does not fit with its terminator
// gives an empty result and false rather than a shortened name, which could match another field.
bool kwSamplerFieldName(const char* samplerName, char (&out)[kSamplerFieldNameSize]) {
  const char* name = samplerName != nullptr ? samplerName : "";
  const size_t n = std::strlen(name);
  if (n >= static_cast<size_t>(kSamplerFieldNameSize)) {
    out[0] = '\0';
    return false;
  }
  static constexpr char kFrom[] = "sampler";
  static constexpr char kTo[] = "Texture";
  // Both words have seven letters. The copy relies on this: input and output share the index i,
  // and the result is as long as the name.
  constexpr size_t kLength = sizeof(kFrom) - 1;
  size_t i = 0;
  while (i < n) {
    // The length test comes first so that the comparison does not read past the end of the name.
    bool found = i + kLength <= n;
    for (size_t k = 0; found && k < kLength; ++k) {
      found = std::tolower(static_cast<unsigned char>(name[i + k])) == kFrom[k];
    }
    if (found) {
      std::memcpy(out + i, kTo, kLength);
      i += kLength;
    } else {
      out[i] = name[i];
      ++i;
    }
  }
  out[n] = '\0';
  return true;
}

// Takes a plain object and ignores null and other classes, so the caller need not know the
// animation class.
void kwResolveAnimationTarget(kwObject* animation) {
  if (animation != nullptr && animation->isOfType(kwCustomMaterialAnimation::getClassMetaSafe()))
    static_cast<kwCustomMaterialAnimation*>(animation)->resolveTarget();
}

// The bit table passes this function along with its rows, which is why it takes a plain object and
// checks the class itself.
void kwSetMaterialDirty(kwObject* material) {
  if (material != nullptr && material->isOfType(kwCustomMaterial::getClassMetaSafe()))
    static_cast<kwCustomMaterial*>(material)->setDirty();
}

// The value of the named bit field, or -1 when the class has no bit field of that name. A caller
// that tests for "not 0" therefore takes a misspelt name as a set bit, so names here must match
// the bit table exactly.
int kwCustomMaterial::getBitField(const char* name) const {
  auto* field = dynamic_cast<kwBitFieldMetaField*>(getMeta()->getMetaFieldByName(name));
  return field != nullptr ? field->getValue(this) : -1;
}

// Finds the attribute in the render state or makes one and adds it. The pointer returned is
// borrowed: the render state list holds the reference and the caller must not release it. Null
// means that there is no list or class, or that making or adding the attribute failed.
Attrs::kwAttr* kwCustomMaterial::getInstanceAttr(kwMetaObject* attrClass, int unit) {
  if (attrClass == nullptr || _renderState == nullptr) return nullptr;
  for (int i = 0; i < _renderState->getCount(); ++i) {
    Attrs::kwAttr* attr = _renderState->getAt(i);
    if (matches(attr, attrClass, unit)) return attr;
  }
  kwObject* made = attrClass->createInstance(getMemoryPool());
  if (made == nullptr) return nullptr;
  // The class comes in as a parameter and could describe something other than an attribute; such
  // an object is given back before any cast is made.
  if (!made->isOfType(Attrs::kwAttr::getClassMetaSafe())) {
    made->release();
    return nullptr;
  }
  auto* attr = static_cast<Attrs::kwAttr*>(made);
  // With -1 the new attribute keeps the unit its class gives it.
  if (unit != -1) attr->_cachedUnitID = unit;
  // append returns 0 on success. The reference from createInstance is dropped either way, so after
  // a failed append the attribute may already be gone and null is returned in its place.
  const bool kept = _renderState->append(attr) == 0;
  attr->release();
  return kept ? attr : nullptr;
}

// Removes the first match and returns at once; a second attribute of the same class and unit would
// stay. Finding none is not an error.
void kwCustomMaterial::removeInstanceAttr(kwMetaObject* attrClass, int unit) {
  if (attrClass == nullptr || _renderState == nullptr) return;
  for (int i = 0; i < _renderState->getCount(); ++i) {
    if (matches(_renderState->getAt(i), attrClass, unit)) {
      _renderState->remove(i);
      return;
    }
  }
}

// The lists stand in the order of the effect's techniques, so the index is a technique's position
// in its own effect, not its global number. The pointer is borrowed; an index out of range gives
// null.
Attrs::kwAttrList* kwFxMaterial::getInstanceAttrList(int index) const {
  if (_instanceAttrs == nullptr || index < 0 || index >= _instanceAttrs->getCount()) return nullptr;
  return _instanceAttrs->getAt(index);
}

// The render state is rebuilt first because both branches read it. Lists are created when they are
// still missing and the effect is there. Otherwise the existing ones are adjusted, which keeps
// their texture bindings and shader constants and avoids loading textures again.
void kwFxMaterial::updateInstanceAttrs() {
  if (getBitField("_prepareAffectsRenderState") != 0) rebuildRenderState();
  if (lacksInstanceAttrs()) {
    createInstanceAttrs();
  } else {
    syncInstanceRenderState();
  }
}

// Brings the lists in line with the render state by comparing it with the copy taken last time. If
// the copy holds A and B and the render state now holds A and C, B is removed from every list, C
// is appended and A stays where it is. Sampler and shader parameter attributes are not in the copy
// and so are left alone.
void kwFxMaterial::syncInstanceRenderState() {
  if (_instanceAttrs == nullptr) return;
  for (int l = 0; l < _instanceAttrs->getCount(); ++l) {
    Attrs::kwAttrList* list = _instanceAttrs->getAt(l);
    if (list == nullptr) continue;
    for (int i = 0; _listedRenderState != nullptr && i < _listedRenderState->getCount(); ++i) {
      Attrs::kwAttr* listed = _listedRenderState->getAt(i);
      if (_renderState != nullptr && _renderState->find(listed) >= 0) continue;
      // The attribute may already be missing from this list, so its position is checked before
      // removal.
      const int at = list->find(listed);
      if (at >= 0) list->remove(at);
    }
    for (int i = 0; _renderState != nullptr && i < _renderState->getCount(); ++i) {
      Attrs::kwAttr* attr = _renderState->getAt(i);
      if (attr != nullptr && list->find(attr) < 0) list->append(attr);
    }
  }
  // The copy is renewed after the loop, not inside it: each list has to be compared with the same
  // earlier state.
  rememberListedRenderState();
}

// Keeps the render state's present entries as the basis for the next comparison. The list is made
// on first use and emptied before refilling. It holds the same attribute objects, not duplicates,
// because the comparison is about which attributes are present, not about their values.
void kwFxMaterial::rememberListedRenderState() {
  if (_listedRenderState == nullptr) {
    _listedRenderState =
        static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (_listedRenderState == nullptr) return;
  }
  _listedRenderState->removeAll();
  for (int i = 0; _renderState != nullptr && i < _renderState->getCount(); ++i) {
    _listedRenderState->append(_renderState->getAt(i));
  }
}

// True when the material has an empty set of lists and its effect is loaded with at least one
// technique. An effect without techniques gives false, since creating would leave the set empty
// again and the attempt would be repeated at each update.
bool kwFxMaterial::lacksInstanceAttrs() const {
  if (_instanceAttrs == nullptr || _instanceAttrs->getCount() != 0) return false;
  Core::kwObject* named = _effectHandle.getObject();
  if (named == nullptr || !named->isOfType(kwEffect::getClassMetaSafe())) return false;
  const kwTechniqueList* techniques = static_cast<kwEffect*>(named)->_techniqueList;
  return techniques != nullptr && techniques->getCount() > 0;
}

// The base class finishes its own loading first. If the effect cannot be found yet, no lists are
// made here; updateInstanceAttrs makes them at a later update.
void kwFxMaterial::onFileLoaded() {
  kwCustomMaterial::onFileLoaded();
  if (lacksInstanceAttrs()) {
    // The lists take the render state as they are made: the state the
    // file's bits give is built first (later rebuilds change the same
    // attributes in place), else a material that turns culling or the
    // depth test off would be drawn with the defaults.
    if (getBitField("_prepareAffectsRenderState") != 0) rebuildRenderState();
    createInstanceAttrs();
  }
}

// Writes the bits and plain fields into one attribute per kind of state. A kind whose use-default
// bit is set has its attribute removed. The others are found or made, and their values are
// overwritten in place, so lists that already hold the attribute see the change without being
// rebuilt. The last loop clears the way for animated colours and texture matrices.
void kwFxMaterial::rebuildRenderState() {
  auto bit = [this](const char* name) { return getBitField(name); };
  // An enumerated bit field holding no value of its enumeration (a damaged
  // file) is reported and the default used.
  auto enumBit = [this, &bit](const char* name, Core::kwMetaEnum* (*metaEnum)(), int fallback) {
    const int value = bit(name);
    Core::kwMetaEnum* e = metaEnum();
    // Without a registered enumeration there is nothing to check against, and the value is taken
    // as it is.
    if (e == nullptr || e->getIndexForValue(value) >= 0) return value;
    Core::kwReportError("%s: %s %d is no value of its enumeration; %d is used.", getName().c_str(), name, value,
                        fallback);
    return fallback;
  };
  // The attribute of the class, or null (removed) when its use-default bit
  // is set.
  auto instance = [this, &bit](Core::kwMetaObject* meta, const char* useDefault) -> Attrs::kwAttr* {
    if (bit(useDefault) != 0) {
      removeInstanceAttr(meta, -1);
      return nullptr;
    }
    // May be null when the attribute could not be made; each block below tests for that and leaves
    // its kind of state out.
    return getInstanceAttr(meta, -1);
  };
  if (auto* a = static_cast<Attrs::kwAlphaFunctionAttr*>(
          instance(Attrs::kwAlphaFunctionAttr::getClassMetaSafe(), "_useDefaultAlphaFunctionAttr"))) {
    a->_func = enumBit("_alphaFunction", &::Gfx::KW_GFX_ALPHA_FUNCTION_getMetaEnum, ::Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
    // The reference value comes from a field of its own; the comparison function and the switches
    // are read from the bit words.
    a->_refValue = _alphaRefValue;
  }
  if (auto* a = static_cast<Attrs::kwAlphaStateAttr*>(
          instance(Attrs::kwAlphaStateAttr::getClassMetaSafe(), "_useDefaultAlphaStateAttr"))) {
    a->_enabled = bit("_alphaTestState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwBlendFunctionAttr*>(
          instance(Attrs::kwBlendFunctionAttr::getClassMetaSafe(), "_useDefaultBlendFunctionAttr"))) {
    a->_src = enumBit("_blendingSource", &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum,
                     ::Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    a->_dst = enumBit("_blendingDestination", &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum,
                     ::Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    a->_eq = enumBit("_blendingEquation", &::Gfx::KW_GFX_BLENDING_EQUATION_getMetaEnum, ::Gfx::KW_GFX_BLENDING_EQUATION_ADD);
  }
  if (auto* a = static_cast<Attrs::kwBlendStateAttr*>(
          instance(Attrs::kwBlendStateAttr::getClassMetaSafe(), "_useDefaultBlendStateAttr"))) {
    a->_enabled = bit("_blendingState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwCullFaceAttr*>(
          instance(Attrs::kwCullFaceAttr::getClassMetaSafe(), "_useDefaultCullFaceAttr"))) {
    a->_enabled = bit("_cullFaceState") != 0;
    a->_mode = bit("_cullFaceMode");
  }
  if (auto* a = static_cast<Attrs::kwDecalAttr*>(instance(Attrs::kwDecalAttr::getClassMetaSafe(), "_useDefaultDecalAttr"))) {
    // The depth offsets, too, are plain fields and not bits.
    a->_decalOffset = _depthBias;
    a->_decalSlope = _slopeScaleDepthBias;
  }
  if (auto* a = static_cast<Attrs::kwDepthStateAttr*>(
          instance(Attrs::kwDepthStateAttr::getClassMetaSafe(), "_useDefaultDepthStateAttr"))) {
    a->_enabled = bit("_depthTestState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwDepthWriteStateAttr*>(
          instance(Attrs::kwDepthWriteStateAttr::getClassMetaSafe(), "_useDefaultDepthWriteStateAttr"))) {
    a->_enabled = bit("_depthWriteState") != 0;
  }
  // The animations supply their colour or texture matrix at draw time.
  for (int i = 0; _transforms != nullptr && i < _transforms->getCount(); ++i) {
    kwCustomMaterialAnimation* animation = _transforms->getAt(i);
    if (animation == nullptr) continue;
    // The owner must be set before resolveTarget, which does nothing without one. It also marks
    // the animation as seen: applyMaterialAnimations sets the material dirty for animations that
    // have no owner yet.
    animation->_owner = this;
    animation->resolveTarget();
    // The target and unit are read after resolveTarget, which may just have changed them. An
    // animation with another target removes nothing.
    if (animation->_animationTarget == kAnimationTargetColor) {
      removeInstanceAttr(Attrs::kwColorAttr::getClassMetaSafe(), animation->_unitID);
    } else if (animation->_animationTarget == kAnimationTargetTextureMatrix) {
      removeInstanceAttr(Attrs::kwTextureMatrixAttr::getClassMetaSafe(), animation->_unitID);
    }
  }
}

int kwFxMaterial::getMappingChannel(int /*channel*/) { return 1; }

// Collects the vertex data the effect needs, from the technique at the given index or from all
// techniques when it is -1. The flags of several techniques are merged. Both results are cleared
// first, so they stay 0 when the effect is missing or the index matches no technique.
void kwFxMaterial::updateVertexRequirements(int index) {
  _procVertexFormat = 0;
  _textureCoordCount = 0;
  Core::kwObject* named = _effectHandle.getObject();
  if (named == nullptr || !named->isOfType(kwEffect::getClassMetaSafe())) return;
  auto* effect = static_cast<kwEffect*>(named);
  const int count = effect->_techniqueList != nullptr ? effect->_techniqueList->getCount() : 0;
  for (int t = 0; t < count; ++t) {
    if (index != -1 && t != index) continue;
    kwTechnique* technique = effect->getTechnique(t);
    if (technique == nullptr || technique->_vertexComponents == nullptr) continue;
    for (int c = 0; c < technique->_vertexComponents->getCount(); ++c) {
      kwTechniqueVertexComponent* component = technique->_vertexComponents->getAt(c);
      if (component == nullptr) continue;
      switch (component->_type) {
        case Gfx::KW_VERTEX_USAGE_POSITION: _procVertexFormat |= kProcVertexPosition; break;
        case Gfx::KW_VERTEX_USAGE_NORMAL: _procVertexFormat |= kProcVertexNormal; break;
        case Gfx::KW_VERTEX_USAGE_TANGENT: _procVertexFormat |= kProcVertexTangent; break;
        case Gfx::KW_VERTEX_USAGE_BINORMAL: _procVertexFormat |= kProcVertexBinormal; break;
        case Gfx::KW_VERTEX_USAGE_COLOR: _procVertexFormat |= kProcVertexColour; break;
        case Gfx::KW_VERTEX_USAGE_TEXCOORD:
          // The flags exist for the first two texture coordinate sets; higher sets are recorded
          // through the count alone.
          if (component->_index == 0) _procVertexFormat |= kProcVertexTexCoord0;
          if (component->_index == 1) _procVertexFormat |= kProcVertexTexCoord1;
          // A negative index (a damaged file) counts nothing; the largest
          // int cannot be raised by one.
          if (component->_index >= 0 && component->_index < INT_MAX && _textureCoordCount < component->_index + 1) {
            // The count is the highest index plus one, not the number of components: indices 0 and
            // 2 give 3, although 1 is absent.
            _textureCoordCount = component->_index + 1;
          }
          break;
        default: break;
      }
    }
  }
}

// Makes one shader constant out of a material field and adds it to the technique's parameters.
// _shaderName says which field is read and _engineName becomes the constant's name. Parameters
// marked _isEngine are skipped. A constant is added only if a value was really taken over; a
// parameter without a suitable field leaves no entry.
void kwFxMaterial::addParameterConstant(kwTechniqueParameter* parameter, Attrs::kwShaderParametersAttr* parameters) {
  if (parameter == nullptr || parameters == nullptr || parameters->_dataList == nullptr || parameter->_isEngine) return;
  Core::kwMetaObject* constantClass = nullptr;
  switch (parameter->_type) {
    case PARAMETER_TYPE_MATRIX: constantClass = Attrs::kwShaderConstantMatrix::getClassMetaSafe(); break;
    case PARAMETER_TYPE_VECTOR: constantClass = Attrs::kwShaderConstantVector::getClassMetaSafe(); break;
    case PARAMETER_TYPE_BOOL: constantClass = Attrs::kwShaderConstantBool::getClassMetaSafe(); break;
    case PARAMETER_TYPE_VECTOR_ARRAY: constantClass = Attrs::kwShaderConstantVectorList::getClassMetaSafe(); break;
    case PARAMETER_TYPE_FLOAT: constantClass = Attrs::kwShaderConstantFloat::getClassMetaSafe(); break;
    default: return;  // no constant class for the type
  }
  // An empty name is not looked up. Static fields are refused as well, because the value is read
  // out of this material.
  Core::kwMetaField* source =
      parameter->_shaderName.isEmpty() ? nullptr : getMeta()->getMetaFieldByName(parameter->_shaderName.c_str());
  if (source == nullptr || source->getStatic()) return;
  auto* constant = static_cast<Attrs::kwShaderConstantData*>(constantClass->createInstance(getMemoryPool()));
  if (constant == nullptr) return;
  constant->_name = parameter->_engineName;
  bool bound = false;
  // Booleans are handled apart because the material can keep them in two forms, as a bit field or
  // as a plain bool. The other types need a field of the very same kind as the constant's "_data".
  if (auto* flag = dynamic_cast<Attrs::kwShaderConstantBool*>(constant)) {
    if (auto* bits = dynamic_cast<kwBitFieldMetaField*>(source)) {
      flag->_data = bits->getValue(this) != 0 ? 1 : 0;
      bound = true;
    } else if (source->getMeta() == Core::kwBoolMetaField::getClassMetaSafe()) {
      flag->_data = *reinterpret_cast<const bool*>(source->valueIn(this)) ? 1 : 0;
      bound = true;
    }
  } else {
    Core::kwMetaField* data = constant->getMeta()->getMetaFieldByName("_data");
    // Equal field class and equal size are what make the raw copy below valid; a mismatch leaves
    // the constant unbound.
    if (data != nullptr && data->getMeta() == source->getMeta() && data->getTypeSize() == source->getTypeSize()) {
      if (auto* list = dynamic_cast<Attrs::kwShaderConstantVectorList*>(constant)) {
        // The list is shared with the material's field.
        auto* shared = *reinterpret_cast<Math::kwVec4fList**>(source->valueIn(this));
        if (shared != nullptr && shared->isOfType(Math::kwVec4fList::getClassMetaSafe())) {
          // The references are exchanged while _data still names the old list; the pointer is set
          // afterwards.
          Core::kwObjectReplaceRef(list->_data, shared);
          list->_data = shared;
          bound = true;
        }
      } else {
        // This is a copy of the value at this moment. syncInstanceRenderState does not refresh it,
        // unlike the vector list above, which stays shared with the field.
        std::memcpy(data->valueIn(constant), source->valueIn(this), static_cast<size_t>(data->getTypeSize()));
        bound = true;
      }
    }
  }
  if (bound) parameters->_dataList->append(constant);
  // Drops the reference from createInstance. A bound constant lives on in the data list; an
  // unbound one ends here.
  constant->release();
}

// Builds the lists from nothing, one per technique, each filled with sampler bindings first, then
// the shader parameters, then the render state. Without an effect the set stays empty, and
// lacksInstanceAttrs can ask for another attempt once the effect is loaded.
void kwFxMaterial::createInstanceAttrs() {
  if (_instanceAttrs == nullptr) return;
  _instanceAttrs->removeAll();
  Core::kwObject* named = _effectHandle.getObject();
  if (named == nullptr || !named->isOfType(kwEffect::getClassMetaSafe())) return;
  auto* effect = static_cast<kwEffect*>(named);
  updateVertexRequirements(-1);
  const int count = effect->_techniqueList != nullptr ? effect->_techniqueList->getCount() : 0;
  for (int t = 0; t < count; ++t) {
    // A null technique still gets a list, holding the render state alone, so that list positions
    // keep matching technique positions.
    kwTechnique* technique = effect->getTechnique(t);
    auto* list = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (list == nullptr) return;
    if (technique != nullptr && technique->_samplerList != nullptr) {
      for (int i = 0; i < technique->_samplerList->getCount(); ++i) {
        if (kwTechniqueSampler* sampler = technique->_samplerList->getAt(i)) addSamplerAttrs(sampler, list);
      }
    }
    auto* parameters = static_cast<Attrs::kwShaderParametersAttr*>(
        Attrs::kwShaderParametersAttr::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (technique != nullptr && technique->_parameterList != nullptr && parameters != nullptr) {
      for (int p = 0; p < technique->_parameterList->getCount(); ++p) {
        addParameterConstant(technique->_parameterList->getAt(p), parameters);
      }
    }
    // A technique for which no constant was bound gets no parameter attribute at all.
    if (parameters != nullptr && parameters->_dataList != nullptr && parameters->_dataList->getCount() > 0) {
      list->append(parameters);
    }
    Core::kwObjectRelease(parameters);
    // The same attribute objects go into each technique's list. This sharing is what lets
    // rebuildRenderState change values without touching the lists.
    for (int i = 0; _renderState != nullptr && i < _renderState->getCount(); ++i) list->append(_renderState->getAt(i));
    _instanceAttrs->append(list);
    list->release();
  }
  // Records what the lists were given, so that the next sync can tell which attributes have since
  // left the render state.
  rememberListedRenderState();
}

// Binds a texture to a sampler. The sampler's name leads to a string field of the material:
// "diffuseSampler" reads the path in "diffuseTexture". If there is no such field or it is empty,
// the name is tried as a combined texture instead. Returns 0 when attributes were requested and 1
// when the sampler could not be matched.
int kwFxMaterial::addSamplerAttrs(kwTechniqueSampler* sampler, Attrs::kwAttrList* list) {
  if (sampler == nullptr || list == nullptr) return 1;
  char fieldName[kSamplerFieldNameSize];
  if (!kwSamplerFieldName(sampler->getName().c_str(), fieldName)) {
    kwReportError("%s: sampler name '%.64s...' is longer than %d characters; it binds no texture field.",
                  getName().c_str(), sampler->getName().c_str(), kSamplerFieldNameSize - 1);
    // The combined form is still worth trying, as it takes the name apart and does not need the
    // converted field name.
    return addProceduralSampler(sampler, list);
  }
  kwMetaField* field = getMeta()->getMetaFieldByName(fieldName);
  const kwStringRef* value = nullptr;
  // The field has to be a string belonging to the instance, and its name is compared once more,
  // letter by letter, so that a field found under a different spelling is not used.
  if (field != nullptr && !field->getStatic() && field->getMeta() == kwStringMetaField::getClassMetaSafe() &&
      std::strcmp(field->_fieldName.c_str(), fieldName) == 0) {
    value = reinterpret_cast<const kwStringRef*>(field->valueIn(this));
  }
  if (value == nullptr || value->isEmpty()) return addProceduralSampler(sampler, list);
  const kwHandle handle = loadTexture(value->c_str(), "image", true, true);
  // The attributes are made even if loading failed: the handle still carries the texture's name.
  createTextureAttrs(nullptr, handle, sampler, list);
  return 0;
}

// Reads a string field whose name is put together from two parts, such as "_textureName_" and
// "Base". Null means that there is no such field, which differs from an empty string. The pointer
// leads into the material's own field and must not be kept beyond a change to it.
const char* kwFxMaterial::getStringField(const char* prefix, const char* suffix) const {
  const std::string name = std::string(prefix != nullptr ? prefix : "") + (suffix != nullptr ? suffix : "");
  kwMetaField* field = getMeta()->getMetaFieldByName(name.c_str());
  if (field == nullptr || field->getStatic() || field->getMeta() != kwStringMetaField::getClassMetaSafe() ||
      std::strcmp(field->_fieldName.c_str(), name.c_str()) != 0) {
    return nullptr;
  }
  return reinterpret_cast<const kwStringRef*>(field->valueIn(this))->c_str();
}

// Answers true when the field is missing or is neither a bool nor a bit field, so an option stays
// on unless the material explicitly turns it off.
bool kwFxMaterial::getBoolField(const char* prefix, const char* suffix) const {
  const std::string name = std::string(prefix != nullptr ? prefix : "") + (suffix != nullptr ? suffix : "");
  kwMetaField* field = getMeta()->getMetaFieldByName(name.c_str());
  if (field == nullptr || field->getStatic() || std::strcmp(field->_fieldName.c_str(), name.c_str()) != 0) return true;
  if (field->getMeta() == kwBoolMetaField::getClassMetaSafe()) return *reinterpret_cast<const bool*>(field->valueIn(this));
  if (auto* bits = dynamic_cast<kwBitFieldMetaField*>(field)) return bits->getValue(this) != 0;
  return true;
}

namespace {

// The value of the first "OptScript" annotation of the sampler in the
// effect's table (pairs both lists hold); false when there is none.
bool findOptScript(const kwEffect* effect, const kwTechniqueSampler* sampler, std::string* value) {
  const kwObjectAnnotationTable* table = effect != nullptr ? effect->_annotations : nullptr;
  if (table == nullptr || table->_objects == nullptr || table->_annotations == nullptr) return false;
  // The two lists run in parallel; the shorter one sets the limit, so entries without a partner
  // are ignored.
  const int pairs = std::min(table->_objects->getCount(), table->_annotations->getCount());
  for (int i = 0; i < pairs; ++i) {
    if (table->_objects->getAt(i) != sampler) continue;
    const kwEffectAnnotationList* annotations = table->_annotations->getAt(i);
    for (int j = 0; annotations != nullptr && j < annotations->getCount(); ++j) {
      const kwEffectAnnotation* a = annotations->getAt(j);
      const char* name = a != nullptr ? a->_name.c_str() : nullptr;
      if (name != nullptr && strcasecmp(name, "OptScript") == 0) {
        *value = a->_value.c_str() != nullptr ? a->_value.c_str() : "";
        return true;
      }
    }
    // The sampler's first pair settles the matter: without the annotation there, later pairs for
    // the same sampler are not searched.
    return false;
  }
  return false;
}

}  // namespace

// Handles samplers named after the effect file and the source textures they combine. If the
// effect's texture file name is "Skin", the sampler "Skin_Base_Detail" asks for the fields
// "_textureName_Base" and "_textureName_Detail". With sources whose file names are "rock" and
// "moss", the result is called "textures:/Skin_rock_moss_11" before shortening. A result that is
// not loaded can be made by the callback. Returns 1 when the name does not fit or a source is
// missing.
int kwFxMaterial::addProceduralSampler(kwTechniqueSampler* sampler, Attrs::kwAttrList* list) {
  if (sampler == nullptr || list == nullptr) return 1;
  const std::string prefix = kwTextureFileName(_fxFilename.c_str()) + "_";
  const char* samplerName = sampler->getName().c_str() != nullptr ? sampler->getName().c_str() : "";
  if (std::strlen(samplerName) < prefix.size() || strncasecmp(samplerName, prefix.c_str(), prefix.size()) != 0) {
    return 1;
  }
  Core::kwObject* effectObject = _effectHandle.getObject();
  const auto* effect = effectObject != nullptr && effectObject->isOfType(kwEffect::getClassMetaSafe())
                           ? static_cast<const kwEffect*>(effectObject)
                           : nullptr;
  std::string script;
  const bool hasScript = findOptScript(effect, sampler, &script);
  std::vector<std::string> sources;
  bool compression = true;
  bool mipMaps = true;
  const std::string rest = samplerName + prefix.size();
  size_t at = 0;
  while (at <= rest.size()) {
    // A missing underscore is turned into the end of the text. The next start then lies one past
    // the size and ends the loop. A start equal to the size is still valid for substr and gives an
    // empty piece, which is skipped, as are doubled underscores.
    const size_t end = std::min(rest.find('_', at), rest.size());
    const std::string piece = rest.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    const char* texture = getStringField("_textureName_", piece.c_str());
    // One missing source gives up the whole sampler; nothing has been loaded or added by then.
    if (texture == nullptr || *texture == '\0') return 1;
    sources.emplace_back(texture);
    // Once off, the option stays off: a single source without compression turns it off for the
    // combined texture. Mip maps follow the same rule.
    if (compression) compression = getBoolField("_textureCompression_", piece.c_str());
    if (mipMaps) mipMaps = getBoolField("_textureMips_", piece.c_str());
  }
  // A script name takes the place of the effect's prefix, so samplers of different effects that
  // share script, sources and options arrive at the same texture name.
  std::string name = "textures:/" + (hasScript ? script + "_" : prefix);
  for (const std::string& source : sources) name += kwTextureFileName(source.c_str()) + "_";
  // The two digits record compression and mip maps, in that order, so that the same sources with
  // different options do not share a name: "10" is compressed without mip maps.
  name += compression ? '1' : '0';
  name += mipMaps ? '1' : '0';
  name = kwShortenTextureName(name);
  // No file dependency is announced for a combined texture, and the attempt by bare name is left
  // out.
  const kwHandle handle = loadTexture(name.c_str(), "image", false, false);
  Gfx::kwImage2* image = nullptr;
  // The callback is a fallback for when the texture was neither in memory nor loadable. It
  // receives the address of a null image pointer and may leave it null.
  if (handle.getObject() == nullptr && _proceduralSamplerCallback != nullptr) {
    std::string scriptPath;
    if (kwFilePath* path = kwFilePath::instantiate(kwGetMemoryPool(kwPoolIdTemporary))) {
      // The script is looked for beside the effect file, under the script's or the sampler's name
      // with the extension xml. If a step fails, the callback gets an empty path.
      if (path->set(_fxFilename.c_str() != nullptr ? _fxFilename.c_str() : "") == 0 &&
          path->setFile(hasScript ? script.c_str() : samplerName) == 0 && path->setExtension("xml") == 0) {
        scriptPath = path->getPath();
      }
      path->release();
    }
    std::vector<const char*> names;
    // These pointers refer to the strings in sources, so that vector must stay unchanged until the
    // callback has returned.
    for (const std::string& source : sources) names.push_back(source.c_str());
    _proceduralSamplerCallback(&image, name.c_str(), scriptPath.c_str(), names.data(), static_cast<int>(names.size()),
                               compression, mipMaps);
  }
  createTextureAttrs(image, handle, sampler, list);
  // Gives up the reference received from the callback, after the texture attribute has been given
  // the image.
  kwObjectRelease(image);
  return 0;
}

// Makes a texture attribute and a binding that ties it to the sampler's unit, and adds the binding
// to the list. The list gets nothing unless both objects could be made, so it holds no
// half-finished binding.
void kwFxMaterial::createTextureAttrs(Gfx::kwImage2* image, const kwHandle& handle, kwTechniqueSampler* sampler,
                                      Attrs::kwAttrList* list) {
  if (sampler == nullptr || list == nullptr) return;
  auto* bind = static_cast<Attrs::kwTextureBindAttr2*>(
      Attrs::kwTextureBindAttr2::getClassMetaSafe()->createInstance(getMemoryPool()));
  auto* texture =
      static_cast<Attrs::kwTextureAttr2*>(Attrs::kwTextureAttr2::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (bind != nullptr && texture != nullptr) {
    // The sampler either brings its own wrapping and filtering or leaves these to the material's
    // bits; the two sources are not mixed.
    if (sampler->_useDefaultState) {
      texture->_wrapS = getBitField("_wrapS");
      texture->_wrapT = getBitField("_wrapT");
      texture->_minFilter = getBitField("_minificationFilter");
      texture->_magFilter = getBitField("_magnificationFilter");
    } else {
      texture->_wrapS = sampler->_wrapS;
      texture->_wrapT = sampler->_wrapT;
      texture->_minFilter = sampler->_minFilter;
      texture->_magFilter = sampler->_magFilter;
    }
    // An image at hand takes precedence; otherwise the texture refers to its image by handle.
    if (image != nullptr) {
      texture->setImage(image);
    } else {
      texture->_imageHandle = handle;
    }
    kwObjectReplaceRef(bind->_texture, texture);
    bind->_texture = texture;
    bind->_cachedUnitID = sampler->_unitID;
    list->append(bind);
  }
  // Both local references are dropped whether or not the binding was added. On success the list
  // keeps the binding and the binding keeps the texture.
  kwObjectRelease(texture);
  kwObjectRelease(bind);
}

// Finds a texture by name, loading its file if needed. The handle is built from the file name and
// objectName without the folder, so "textures:/a/brick" and "textures:/b/brick" mean the same
// object, and whichever is loaded first serves both. From the point where the handle is named it
// is returned even on failure; callers test getObject to learn whether the image is there.
kwHandle kwFxMaterial::loadTexture(const char* path, const char* objectName, bool addDependency, bool tryByName) {
  kwHandle handle;
  if (path == nullptr || path[0] == '\0' || objectName == nullptr) return handle;
  kwFilePath* split = kwFilePath::instantiate(kwGetMemoryPool(kwPoolIdTemporary));
  if (split == nullptr) return handle;
  if (split->set(path) != 0 || split->getFile()[0] == '\0') {
    kwReportError("%s: texture path '%.200s' names no file.", getName().c_str(), path);
    split->release();
    return handle;
  }
  // Both parts are copied into strings before the path object that supplied them is released.
  const std::string fileName = split->getFile();
  const std::string folder = split->getMediaAndDirectory();
  split->release();
  handle.initFromName(kwHandleName(kwName(fileName.c_str()), kwName(objectName)));
  // Already in memory: no file is loaded, so none is noted for unloading and no dependency is
  // announced.
  if (handle.getObject() != nullptr) return handle;
  kwObjectStreamManager* streams = kwObjectStreamManager::getInstance();
  if (streams == nullptr || !kwIsDataMediaPath(path, "Material texture path")) return handle;
  std::string loaded;
  kwFolder directory(folder.c_str());
  // The path carries no extension, so the files of that name with any extension are listed and
  // tried until one loads.
  kwStringRefList* names = directory.getFileList(false, (fileName + ".*").c_str());
  for (int i = 0; names != nullptr && i < names->getCount() && loaded.empty(); ++i) {
    std::string candidate = folder;
    // A separator is added only when the folder does not already end in one, and not for an empty
    // folder.
    if (!candidate.empty() && !kwFilePath::isSeparator(candidate.back())) candidate += '/';
    candidate += (*names)[i].c_str();
    if (kwObjectDirectory* made = streams->load(candidate.c_str(), kBlocking, nullptr)) {
      // The returned directory is not needed further. Unloading later goes by path, which is why
      // the path that worked is remembered.
      made->release();
      loaded = candidate;
    }
  }
  kwObjectRelease(names);
  if (loaded.empty() && tryByName) {
    kwObjectDirectory* made = streams->loadWithName(path, fileName.c_str(), kBlocking, nullptr);
    if (made != nullptr) {
      // The count has to be read before the release. A directory without objects does not count as
      // a loaded texture and is unloaded again straight away.
      const bool any = made->getObjectCount() > 0;
      made->release();
      if (any) {
        loaded = path;
      } else {
        streams->unloadByPath(path);
      }
    }
  }
  if (loaded.empty()) {
    kwReportError("%s: texture '%.200s' could not be loaded.", getName().c_str(), path);
    return handle;
  }
  if (_filesLoaded == nullptr) {
    _filesLoaded = static_cast<kwStringRefList*>(kwStringRefList::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  // userRelease unloads exactly the files noted here, so a path belongs in the list only after a
  // successful load.
  if (_filesLoaded != nullptr) _filesLoaded->append(loaded.c_str());
  if (addDependency && _addFileDependencyCallback != nullptr) _addFileDependencyCallback(loaded.c_str());
  return handle;
}

// Brings a dirty material up to date first, since the image is read from the lists. The first
// sampler of the first technique with "Diffuse" in its name, in any case, decides; if it has no
// unit or no texture, the search does not go on to another. The caller receives a reference of its
// own.
Gfx::kwImage2* kwFxMaterial::getDiffuseImage() {
  if (isDirty()) {
    updateInstanceAttrs();
    setDirty(false);
  }
  kwEffect* effect = effectOf(_effectHandle);
  kwTechnique* technique = effect != nullptr ? effect->getTechnique(0) : nullptr;
  if (technique == nullptr || technique->_samplerList == nullptr) return nullptr;
  for (int i = 0; i < technique->_samplerList->getCount(); ++i) {
    kwTechniqueSampler* sampler = technique->_samplerList->getAt(i);
    if (sampler == nullptr || !containsIgnoringCase(sampler->getName().c_str(), "Diffuse")) continue;
    // Technique 0 and list 0 belong together, because the lists follow the technique order.
    return sampler->_unitID >= 0 ? imageOfUnit(getInstanceAttrList(0), sampler->_unitID) : nullptr;
  }
  return nullptr;
}

// Evaluates the material's animations at the instance's time and pushes the results as attributes.
// The instance must belong to a common traversal, as the cast is not checked.
void kwFxMaterial::applyMaterialAnimations(kwTraversalInstance* instance, bool accumulate) {
  if (_transforms == nullptr || instance == nullptr) return;
  for (int i = 0; i < _transforms->getCount(); ++i) {
    kwCustomMaterialAnimation* animation = _transforms->getAt(i);
    // An animation without an owner has not been through rebuildRenderState, so its target may be
    // unresolved and a fixed attribute may still stand in its way. Marking the material dirty
    // makes a later update deal with both.
    if (animation != nullptr && animation->_owner == nullptr) setDirty();
  }
  auto* in = static_cast<kwCommonTraversalInstance*>(instance);
  kwCommonTraversal* traversal = in->getCommonTraversal();
  if (traversal == nullptr) return;
  for (int i = 0; i < _transforms->getCount(); ++i) {
    kwCustomMaterialAnimation* animation = _transforms->getAt(i);
    if (animation == nullptr || animation->_transform == nullptr) continue;
    Math::kwMatrix44f m;
    animation->_transform->getMatrix(m, in->_time);
    if (animation->_animationTarget == kAnimationTargetTextureMatrix) {
      const int unit = animation->_unitID;
      // The unit is added to the first texture matrix stack to find its own, unit 2 going to the
      // stack two places on. A unit out of range would reach a stack meant for something else.
      if (unit < 0 || unit >= Attrs::kwTextureMatrixAttr::kMatrixUnits) continue;
      // The traversal's default attribute is copied, not written to, as other materials rely on it
      // too.
      auto* attr = in->copyAttr(traversal->_defaultTextureMatrixAttr);
      if (attr == nullptr) return;
      attr->_m = m;
      attr->_isProjective = false;
      attr->_cachedUnitID = unit;
      in->_rpBuilder.pushAttr(attr, kStackTextureMatrix0 + unit, accumulate);
    } else if (animation->_animationTarget == kAnimationTargetColor) {
      auto* attr = in->copyAttr(traversal->_defaultColorAttr);
      if (attr == nullptr) return;
      // A colour animation carries its four components in the matrix row with index 3; the other
      // rows are ignored.
      attr->_color = m.getRow(3);
      in->_rpBuilder.pushAttr(attr, kStackColor, accumulate);
    }
  }
}

// Undoes the loads noted by loadTexture, last one first, before the base class lets go of its own
// parts.
void kwFxMaterial::userRelease() {
  kwObjectStreamManager* streams = kwObjectStreamManager::getInstance();
  while (_filesLoaded != nullptr && _filesLoaded->getCount() > 0) {
    const int last = _filesLoaded->getCount() - 1;
    // The entry is removed after the unload, which still reads its path. Removal happens without a
    // stream manager too, since otherwise the loop would not end.
    if (streams != nullptr) streams->unloadByPath((*_filesLoaded)[last].c_str());
    _filesLoaded->remove(last);
  }
  Core::kwObjectReleaseAndClear(_listedRenderState);
  kwCustomMaterial::userRelease();
}

// Looks up the owner's field called _fieldName and takes target and unit from the animatable
// attribute attached to it. If the owner, the field or the attribute is missing, the present
// target and unit are kept.
void kwCustomMaterialAnimation::resolveTarget() {
  if (_owner == nullptr || _fieldName.isEmpty()) return;
  kwMetaField* field = _owner->getMeta()->getMetaFieldByName(_fieldName.c_str());
  if (field == nullptr) return;
  auto* attribute = static_cast<kwAnimatableAttribute*>(field->getAttribute(kwAnimatableAttribute::getClassMetaSafe()));
  if (attribute == nullptr) return;
  _animationTarget = attribute->_value;
  _unitID = attribute->_unitID;
}

// Builds the table that leads from global technique numbers to positions in this effect. With
// techniques numbered 0 and 3 it becomes 0, -1, -1, 1. The first pass numbers the names and finds
// the largest number, because the table must have its full size before the second pass fills it.
void kwEffect::userInstantiate(bool fromFile) {
  kwNamedObject::userInstantiate(fromFile);
  if (_globalTechniqueList == nullptr) return;
  const int count = _techniqueList != nullptr ? _techniqueList->getCount() : 0;
  int largest = 0;
  for (int i = 0; i < count; ++i) {
    kwTechnique* technique = _techniqueList->getAt(i);
    if (technique != nullptr) largest = std::max(largest, getGlobalTechniqueIndex(technique->getName().c_str()));
  }
  // setCount returns 0 on success. After a failure the table is emptied, and
  // getLocalTechniqueIndex then answers -1 for each number.
  if (_globalTechniqueList->setCount(largest + 1) != 0) {
    _globalTechniqueList->setCount(0);
    return;
  }
  // Slots are set to -1 first, as numbers in between may belong to techniques of other effects.
  for (int i = 0; i <= largest; ++i) (*_globalTechniqueList)[i] = -1;
  for (int i = 0; i < count; ++i) {
    kwTechnique* technique = _techniqueList->getAt(i);
    if (technique == nullptr) continue;
    const int global = getGlobalTechniqueIndex(technique->getName().c_str());
    // A name that could not be numbered gives -1 and is left out. If two techniques share a name,
    // the later position wins.
    if (global >= 0 && global <= largest) (*_globalTechniqueList)[global] = i;
  }
}

// Gives a technique name its number for the whole program, assigning the next free one on first
// sight, so equal names in different effects get equal numbers. Returns -1 for a null name or when
// the table cannot be made or extended.
int kwEffect::getGlobalTechniqueIndex(const char* name) {
  if (name == nullptr) return -1;
  makeGlobalTechniqueTable();
  if (_globalTechniqueTable == nullptr) return -1;
  const kwStringRef key(name);
  int value = -1;
  if (_globalTechniqueTable->lookup(key, value)) return value;
  value = _globalTechniqueIndexCounter;
  if (!_globalTechniqueTable->insert(key, value, kwHashTraits<kwStringRef>::hash(key))) return -1;
  // Raised only after a successful insert, so a failed one uses up no number.
  ++_globalTechniqueIndexCounter;
  return value;
}

// A number beyond the table is normal: it was given to a name first seen after this effect was set
// up. It yields -1, like a technique the effect does not have.
int kwEffect::getLocalTechniqueIndex(int globalIndex) const {
  if (_globalTechniqueList == nullptr || globalIndex < 0 || globalIndex >= _globalTechniqueList->getCount()) return -1;
  return (*_globalTechniqueList)[globalIndex];
}

// Takes a position in this effect, so a global number has to go through getLocalTechniqueIndex
// first. The pointer is borrowed; null is returned out of range, including for -1.
kwTechnique* kwEffect::getTechnique(int index) const {
  if (_techniqueList == nullptr || index < 0 || index >= _techniqueList->getCount()) return nullptr;
  return _techniqueList->getAt(index);
}

// The class step attaches the named bits to the two integer fields; getBitField depends on it to
// find them.
KW_REGISTER_CLASS(kwCustomMaterial, KW_FIELDS_kwCustomMaterial, kwAbstract{}, kwClassStep{&bindMaterialBits})
KW_REGISTER_CLASS(kwFxMaterial, KW_FIELDS_kwFxMaterial)
KW_REGISTER_CLASS(kwTechniqueParameter, KW_FIELDS_kwTechniqueParameter)
KW_REGISTER_CLASS(kwTechniqueParameterList, KW_NO_FIELDS, kwHolds<kwTechniqueParameter>{})
KW_REGISTER_CLASS(kwTechniqueSampler, KW_FIELDS_kwTechniqueSampler)
KW_REGISTER_CLASS(kwTechniqueSamplerList, KW_NO_FIELDS, kwHolds<kwTechniqueSampler>{})
KW_REGISTER_CLASS(kwTechniqueVertexComponent, KW_FIELDS_kwTechniqueVertexComponent)
KW_REGISTER_CLASS(kwTechniqueVertexComponentList, KW_NO_FIELDS, kwHolds<kwTechniqueVertexComponent>{})
KW_REGISTER_CLASS(kwTechnique, KW_FIELDS_kwTechnique)
KW_REGISTER_CLASS(kwTechniqueList, KW_NO_FIELDS, kwHolds<kwTechnique>{})
KW_REGISTER_CLASS(kwEffectAnnotation, KW_FIELDS_kwEffectAnnotation)
KW_REGISTER_CLASS(kwEffectAnnotationList, KW_NO_FIELDS, kwHolds<kwEffectAnnotation>{})
KW_REGISTER_CLASS(kwEffectAnnotationListList, KW_NO_FIELDS, kwHolds<kwEffectAnnotationList>{})
KW_REGISTER_CLASS(kwObjectAnnotationTable, KW_FIELDS_kwObjectAnnotationTable)
KW_REGISTER_CLASS(kwEffect, KW_FIELDS_kwEffect, kwPostRegistration{&setUpEffects},
                  kwShutdownCallback{&releaseGlobalTechniqueTable})
KW_REGISTER_CLASS(kwCustomMaterialAnimation, KW_FIELDS_kwCustomMaterialAnimation)
KW_REGISTER_CLASS(kwCustomMaterialAnimationList, KW_NO_FIELDS, kwHolds<kwCustomMaterialAnimation>{})
KW_REGISTER_CLASS(kwAnimatableAttribute, KW_FIELDS_kwAnimatableAttribute)
KW_REGISTER_CLASS(kwFxMaterialHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFxMaterialNode, KW_FIELDS_kwFxMaterialNode)
KW_REGISTER_CLASS(kwOverrideFxMaterialNode, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFxMaterialNodePool, KW_NO_FIELDS, kwHolds<kwFxMaterialNode>{})

}  // namespace Sg
