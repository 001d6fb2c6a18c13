#pragma once

#include <cstdint>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/gfx_enums.h"
#include "render/attrs/attr.h"
#include "render/scene/scene_bit_fields.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_source3.h"

// Effect materials: a material packs its fixed render state into two bit
// words and, through its effect's techniques, binds textures and shader
// constants from its own reflected fields. Fields marked "dirty" below set
// the material's `_dirty` when written through reflection, so the walk
// rebuilds it before the next draw.
//
// Texture and effect paths taken from material data resolve only on the
// data media (the mounted data folders): a storage medium of its own
// ("host:", "ram:", ...), the program's folders ("app:", "cwd:", ...) and
// paths that climb out of their folder with ".." are refused.

namespace Attrs {
class kwShaderParametersAttr;
class kwTextureAttr2;
}
namespace Gfx {
class kwImage2;
}

namespace Sg {

class kwCustomMaterialAnimationList;
class kwEffect;
class kwFxMaterial;
class kwObjectAnnotationTable;
class kwTechniqueParameter;
class kwTechniqueSampler;
class kwTraversalInstance;
class kwTechniqueList;
class kwTechniqueParameterList;
class kwTechniqueSamplerList;
class kwTechniqueVertexComponentList;
class kwEffectAnnotationList;
class kwEffectAnnotationListList;

#define KW_ENUM_PARAMETER_TYPE(E)                                                                              \
  E(PARAMETER_TYPE_MATRIX, 0) E(PARAMETER_TYPE_VECTOR, 1) E(PARAMETER_TYPE_INTEGER, 2) E(PARAMETER_TYPE_BOOL, 3) \
  E(PARAMETER_TYPE_BOOL_ARRAY, 4) E(PARAMETER_TYPE_VECTORI, 5) E(PARAMETER_TYPE_MATRIX_ARRAY, 6)                 \
  E(PARAMETER_TYPE_VECTOR_ARRAY, 7) E(PARAMETER_TYPE_INTEGER_ARRAY, 8) E(PARAMETER_TYPE_VECTORI_ARRAY, 9)         \
  E(PARAMETER_TYPE_FLOAT, 10) E(PARAMETER_TYPE_FLOAT_ARRAY, 11) E(PARAMETER_TYPE_UNKNOWN, 65536)
#define KW_ENUM_kwCustomMaterialAnimationTarget(E) E(kAnimationTargetTextureMatrix, 0) E(kAnimationTargetColor, 1)

#define KW_SG_ENUMERATOR(name, value) name = value,
enum PARAMETER_TYPE : int { KW_ENUM_PARAMETER_TYPE(KW_SG_ENUMERATOR) };
enum kwCustomMaterialAnimationTarget : int { KW_ENUM_kwCustomMaterialAnimationTarget(KW_SG_ENUMERATOR) };
#undef KW_SG_ENUMERATOR
Core::kwMetaEnum* PARAMETER_TYPE_getMetaEnum();
Core::kwMetaEnum* kwCustomMaterialAnimationTarget_getMetaEnum();

// True when a path from material data names a file on a data medium (a
// mounted data folder) and stays inside it; otherwise false, reported with
// `what` naming the path's use.
bool kwIsDataMediaPath(const char* path, const char* what);

// The field a sampler binds: every "Sampler" (any case) of the sampler's
// name replaced by "Texture", written into `out` (kSamplerFieldNameSize
// characters with the terminator). False when the name does not fit.
inline constexpr int kSamplerFieldNameSize = 256;
bool kwSamplerFieldName(const char* samplerName, char (&out)[kSamplerFieldNameSize]);

// Sets the material's dirty flag (the invalidate function of its fields).
void kwSetMaterialDirty(Core::kwObject* material);
// Field setting: writing the field through reflection marks the material
// dirty.
struct kwMarksMaterialDirty {
  void apply(Core::kwMetaField* field) const { field->setInvFunction(&kwSetMaterialDirty); }
};

// Runs resolveTarget on a material animation (the invalidate function of
// its `_fieldName`).
void kwResolveAnimationTarget(Core::kwObject* animation);
struct kwResolvesAnimationTarget {
  void apply(Core::kwMetaField* field) const { field->setInvFunction(&kwResolveAnimationTarget); }
};

// The bit fields of `_customMaterialBitfield` and `_customMaterialBitfield2`.
#define KW_SG_MATERIAL_BITS(X)                                                                         \
  X(_useDefaultAlphaFunctionAttr, 0, 0, 1, 0, nullptr)                                                 \
  X(_alphaFunction, 0, 1, 3, ::Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL, &::Gfx::KW_GFX_ALPHA_FUNCTION_getMetaEnum) \
  X(_useDefaultAlphaStateAttr, 0, 4, 1, 0, nullptr)                                                    \
  X(_alphaTestState, 0, 5, 1, 0, nullptr)                                                              \
  X(_useDefaultBlendFunctionAttr, 0, 6, 1, 0, nullptr)                                                 \
  X(_blendingSource, 0, 7, 4, ::Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA,                             \
    &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum)                                                      \
  X(_blendingDestination, 0, 11, 4, ::Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA,            \
    &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum)                                                      \
  X(_blendingEquation, 0, 15, 3, ::Gfx::KW_GFX_BLENDING_EQUATION_ADD, &::Gfx::KW_GFX_BLENDING_EQUATION_getMetaEnum) \
  X(_useDefaultBlendStateAttr, 0, 18, 1, 0, nullptr)                                                   \
  X(_blendingState, 0, 19, 1, 0, nullptr)                                                              \
  X(_useDefaultCullFaceAttr, 0, 20, 1, 0, nullptr)                                                     \
  X(_cullFaceMode, 0, 21, 1, ::Gfx::KW_GFX_CULL_FACE_MODE_BACK, &::Gfx::KW_GFX_CULL_FACE_MODE_getMetaEnum) \
  X(_cullFaceState, 0, 22, 1, 1, nullptr)                                                              \
  X(_useDefaultDecalAttr, 0, 23, 1, 0, nullptr)                                                        \
  X(_useDefaultDepthStateAttr, 0, 24, 1, 0, nullptr)                                                   \
  X(_depthTestState, 0, 25, 1, 1, nullptr)                                                             \
  X(_useDefaultDepthWriteStateAttr, 0, 26, 1, 0, nullptr)                                              \
  X(_depthWriteState, 0, 27, 1, 1, nullptr)                                                            \
  X(_prepareAffectsRenderState, 0, 28, 1, 1, nullptr)                                                  \
  X(_wrapS, 1, 0, 3, ::Gfx::KW_GFX_TEXTURE_WRAP_REPEAT, &::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum)        \
  X(_wrapT, 1, 3, 3, ::Gfx::KW_GFX_TEXTURE_WRAP_REPEAT, &::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum)        \
  X(_magnificationFilter, 1, 6, 4, ::Gfx::KW_GFX_TEXTURE_FILTER_LINEAR, &::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum) \
  X(_minificationFilter, 1, 10, 4, ::Gfx::KW_GFX_TEXTURE_FILTER_LINEAR, &::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum) \
  X(_sortKey, 1, 14, 4, 8, nullptr)

#define KW_FIELDS_kwCustomMaterial(F)                                                                           \
  F(_transforms, kwObjectRefMetaField, kwRefersTo<::Sg::kwCustomMaterialAnimationList>(),                      \
    ::Sg::kwMarksMaterialDirty{})                                                                      \
  F(_customMaterialBitfield, kwUnsignedIntMetaField)                                                            \
  F(_customMaterialBitfield2, kwUnsignedIntMetaField)                                                           \
  F(_dirty, kwIntMetaField, kwDefault(1))                                                                       \
  F(_alphaRefValue, kwFloatMetaField, kwDefault(0.5f), ::Sg::kwMarksMaterialDirty{})                   \
  F(_depthBias, kwFloatMetaField, ::Sg::kwMarksMaterialDirty{})                                        \
  F(_slopeScaleDepthBias, kwFloatMetaField, ::Sg::kwMarksMaterialDirty{})                              \
  F(_renderState, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())      \
  F(_useDefaultAlphaFunctionAttr, kwBitFieldMetaField) \
  F(_alphaFunction, kwBitFieldMetaField) \
  F(_useDefaultAlphaStateAttr, kwBitFieldMetaField) \
  F(_alphaTestState, kwBitFieldMetaField) \
  F(_useDefaultBlendFunctionAttr, kwBitFieldMetaField) \
  F(_blendingSource, kwBitFieldMetaField) \
  F(_blendingDestination, kwBitFieldMetaField) \
  F(_blendingEquation, kwBitFieldMetaField) \
  F(_useDefaultBlendStateAttr, kwBitFieldMetaField) \
  F(_blendingState, kwBitFieldMetaField) \
  F(_useDefaultCullFaceAttr, kwBitFieldMetaField) \
  F(_cullFaceMode, kwBitFieldMetaField) \
  F(_cullFaceState, kwBitFieldMetaField) \
  F(_useDefaultDecalAttr, kwBitFieldMetaField) \
  F(_useDefaultDepthStateAttr, kwBitFieldMetaField) \
  F(_depthTestState, kwBitFieldMetaField) \
  F(_useDefaultDepthWriteStateAttr, kwBitFieldMetaField) \
  F(_depthWriteState, kwBitFieldMetaField) \
  F(_prepareAffectsRenderState, kwBitFieldMetaField) \
  F(_wrapS, kwBitFieldMetaField) \
  F(_wrapT, kwBitFieldMetaField) \
  F(_magnificationFilter, kwBitFieldMetaField) \
  F(_minificationFilter, kwBitFieldMetaField) \
  F(_sortKey, kwBitFieldMetaField)

// The two words' defaults, from the rows above.
#define KW_SG_MATERIAL_WORD_DEFAULT(name, word, shift, bits, initial, getter) \
  | ((word) == kWord ? static_cast<uint32_t>(initial) << (shift) : 0u)
template <int kWord>
inline constexpr uint32_t kCustomMaterialBitsDefault = 0u KW_SG_MATERIAL_BITS(KW_SG_MATERIAL_WORD_DEFAULT);
#undef KW_SG_MATERIAL_WORD_DEFAULT

// Where each bit field of the two words lies (from the rows above), for the
// readers that know the field at compile time and skip the by-name lookup.
struct kwMaterialBitSlot {
  int word;   // 0: `_customMaterialBitfield`, 1: `_customMaterialBitfield2`
  int shift;  // of the lowest bit
  int bits;
};
namespace kwMaterialBitSlots {
#define KW_SG_MATERIAL_SLOT_ROW(name, word, shift, bits, initial, getter) \
  inline constexpr kwMaterialBitSlot name{word, shift, bits};
KW_SG_MATERIAL_BITS(KW_SG_MATERIAL_SLOT_ROW)
#undef KW_SG_MATERIAL_SLOT_ROW
}  // namespace kwMaterialBitSlots

// The abstract base of materials: fixed render state in bit fields.
class kwCustomMaterial : public Core::kwNamedObject {
  KW_CLASS(kwCustomMaterial, Core::kwNamedObject, KW_FIELDS_kwCustomMaterial)
  kwCustomMaterial() = default;

  void setDirty() { _dirty = 1; }
  void setDirty(bool dirty) { _dirty = dirty ? 1 : 0; }
  bool isDirty() const { return _dirty != 0; }
  // Reads one bit field of either word by its field name (-1: no such).
  int getBitField(const char* name) const;
  // The same for a field known here, read straight from its word: what
  // getBitField answers for that name, without the lookup (the traversal
  // reads `_sortKey` at every visit).
  int getBits(const kwMaterialBitSlot& slot) const {
    const uint32_t word = slot.word == 0 ? _customMaterialBitfield : _customMaterialBitfield2;
    return static_cast<int>((word >> slot.shift) & ((1u << slot.bits) - 1u));
  }
  // The first attribute of `_renderState` of exactly that class and (unless
  // unit is -1) that unit; made in the material's pool and appended when
  // there is none. The list owns it. Null when it cannot be made.
  Attrs::kwAttr* getInstanceAttr(Core::kwMetaObject* attrClass, int unit);
  void removeInstanceAttr(Core::kwMetaObject* attrClass, int unit);

  kwCustomMaterialAnimationList* _transforms = nullptr;  // counted; not made with the material
  uint32_t _customMaterialBitfield = kCustomMaterialBitsDefault<0>;
  uint32_t _customMaterialBitfield2 = kCustomMaterialBitsDefault<1>;
  int _dirty = 1;
  float _alphaRefValue = 0.5f;
  float _depthBias = 0.0f;
  float _slopeScaleDepthBias = 0.0f;
  Attrs::kwAttrList* _renderState = nullptr;  // made with the material
#define KW_SG_MATERIAL_BIT_SLOT(name, word, shift, bits, initial, getter) KW_SG_BIT_SLOT(name)
  KW_SG_MATERIAL_BITS(KW_SG_MATERIAL_BIT_SLOT)
#undef KW_SG_MATERIAL_BIT_SLOT
};

// Vertex components an effect needs.
inline constexpr uint32_t kProcVertexPosition = 0x1, kProcVertexNormal = 0x2, kProcVertexTangent = 0x4,
                          kProcVertexBinormal = 0x8, kProcVertexColour = 0x10, kProcVertexTexCoord0 = 0x20,
                          kProcVertexTexCoord1 = 0x80;

#define KW_FIELDS_kwFxMaterial(F)                                                                                   \
  F(_fxFilename, kwStringMetaField, ::Sg::kwMarksMaterialDirty{})                                          \
  F(_instanceAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrListList>(), kwConstruct(), kwReconstruct())    \
  F(_effectHandle, kwHandleMetaField, kwRefersTo<::Sg::kwEffect>())                                                 \
  F(_procVertexFormat, kwUnsignedIntMetaField, kwDefault(0x31u))                                                    \
  F(_textureCoordCount, kwIntMetaField, kwDefault(1))                                                               \
  F(_filesLoaded, kwObjectRefMetaField, kwRefersTo<::Core::kwStringRefList>(), kwNotPersistent())

// A material with an effect. The framework's and the game's material
// classes derive from it, adding the fields its samplers and parameters
// name.
class kwFxMaterial : public kwCustomMaterial {
  KW_CLASS(kwFxMaterial, kwCustomMaterial, KW_FIELDS_kwFxMaterial)
  kwFxMaterial() = default;

  // Entry `index` of `_instanceAttrs`; null outside it.
  Attrs::kwAttrList* getInstanceAttrList(int index) const;
  // Builds `_renderState` from the bit fields (nothing when
  // `_prepareAffectsRenderState` is off): alpha function, alpha state,
  // blend function, blend state, culling, decal, depth test and depth
  // writes, in that order; a use-default bit removes that attribute so
  // that the default state applies. Then every animation of `_transforms`
  // is bound to the material and its target resolved, and the colour or
  // texture-matrix attribute it drives leaves `_renderState`. Last, a
  // material whose effect is there but which has no instance lists yet
  // (its effect file loaded after it) builds them (createInstanceAttrs);
  // lists made before take the render state as it is now
  // (syncInstanceRenderState).
  virtual void updateInstanceAttrs();
  // The texture-coordinate set of a mapping channel.
  virtual int getMappingChannel(int channel);
  // A new reference to the image of the first "Diffuse" sampler of
  // technique 0 (rebuilding a dirty material first), or null.
  virtual Gfx::kwImage2* getDiffuseImage();
  // Binds a technique sampler's texture into the list: the named-texture
  // rule (a string field named after the sampler holds the texture's
  // path), else the procedural rule. 0 bound, 1 not.
  virtual int addSamplerAttrs(kwTechniqueSampler* sampler, Attrs::kwAttrList* list);
  // The constant of a technique parameter, bound to the material field its
  // `_shaderName` names, appended to the parameters attribute; engine
  // parameters, types without a constant class and unbound constants are
  // skipped.
  virtual void addParameterConstant(kwTechniqueParameter* parameter, Attrs::kwShaderParametersAttr* parameters);
  // The procedural sampler rule (a sampler named "<effect file name>_"
  // followed by source pieces X joined by "_", each naming the texture
  // field `_textureName_X`): binds the pre-built texture
  // "textures:/<OptScript annotation or effect prefix><file names, each
  // with "_"><compression 0/1><mip-maps 0/1>" (long names shortened as the
  // diffuse material's), made by the procedural-sampler hook when no
  // directory has it. 0 bound, 1 not (another prefix, or a piece without
  // a texture name).
  virtual int addProceduralSampler(kwTechniqueSampler* sampler, Attrs::kwAttrList* list);
  // The value of the string field named prefix + suffix; null when there
  // is none or it is not a string field.
  const char* getStringField(const char* prefix, const char* suffix) const;
  // The bool or bit field named prefix + suffix (a bit field: non-zero);
  // true when there is none or it is of another kind.
  bool getBoolField(const char* prefix, const char* suffix) const;

  // `_procVertexFormat` and `_textureCoordCount` from the vertex components
  // of technique `index` of the effect (every technique for -1); both 0
  // without an effect.
  void updateVertexRequirements(int index);
  // One attribute list per technique of the effect: the technique's
  // samplers' textures, its shader parameters bound to the material's
  // fields (in a parameters attribute when any bind), then the render
  // state.
  void createInstanceAttrs();
  // A texture binding for a sampler appended to the list: the image when
  // given, else the image handle; wrap and filter from the sampler, or from
  // the material when the sampler asks for the default state.
  void createTextureAttrs(Gfx::kwImage2* image, const Core::kwHandle& handle, kwTechniqueSampler* sampler,
                          Attrs::kwAttrList* list);
  // A handle to the object `objectName` of the object file the path names
  // (namespace: the file name), loading the file when it is not loaded:
  // any extension of the file name in its folder, else (with tryByName)
  // the path itself. Only data-media paths load. The handle stays
  // unresolved when nothing loads.
  Core::kwHandle loadTexture(const char* path, const char* objectName, bool addDependency, bool tryByName);
  // Pushes the state the material's animations drive for the current draw
  // (colour on stack 15, texture matrices from stack 53), evaluated at the
  // instance's time, in per-frame memory of the instance; the caller's
  // mark undoes the pushes. An animation not yet bound marks the material
  // dirty.
  void applyMaterialAnimations(kwTraversalInstance* instance, bool accumulate);
  void userRelease() override;
  // A material read from a file builds its instance lists from its effect
  // when the effect is loaded by then (and it has none for it yet).
  void onFileLoaded() override;
  // True when the effect resolves and has techniques while `_instanceAttrs`
  // is still empty.
  bool lacksInstanceAttrs() const;
  // Every instance list holds the render state as it is now: attributes
  // that left `_renderState` since the lists last took it leave them, and
  // attributes added since (a derived material's rebuild adds its own)
  // join them. The lists' other attributes stay.
  void syncInstanceRenderState();

  Core::kwStringRef _fxFilename;
  Attrs::kwAttrListList* _instanceAttrs = nullptr;  // made with the material: one list per technique
  Core::kwHandle _effectHandle;
  uint32_t _procVertexFormat = kProcVertexPosition | kProcVertexColour | kProcVertexTexCoord0;
  int _textureCoordCount = 1;
  Core::kwStringRefList* _filesLoaded = nullptr;  // made on first use; not kept in files
  // Told of each texture file a material depends on.
  static inline void (*_addFileDependencyCallback)(const char* path) = nullptr;
  // Builds combined textures for procedural samplers: (out image, texture
  // path, script path, source texture names and their count, compression,
  // mip-maps); an image left in *image is bound (the caller takes its
  // reference).
  using ProceduralSamplerFunction = void (*)(Gfx::kwImage2** image, const char* texturePath, const char* scriptPath,
                                             const char* const* sources, int sourceCount, bool compression,
                                             bool mipMaps);
  static inline ProceduralSamplerFunction _proceduralSamplerCallback = nullptr;

 private:
  // Steps 1 to 3 of updateInstanceAttrs: `_renderState` from the bit
  // fields and the animations' targets.
  void rebuildRenderState();
  // `_listedRenderState` from `_renderState`.
  void rememberListedRenderState();
  // The render state the instance lists last took (counted references;
  // made on first use, not kept in files).
  Attrs::kwAttrList* _listedRenderState = nullptr;
};

#define KW_FIELDS_kwTechniqueParameter(F)                                                          \
  F(_shaderName, kwStringMetaField)                                                               \
  F(_engineName, kwStringMetaField)                                                               \
  F(_isEngine, kwBoolMetaField)                                                                   \
  F(_type, kwEnumMetaField, kwEnumOf{&::Sg::PARAMETER_TYPE_getMetaEnum},                         \
    kwDefault(static_cast<int>(::Sg::PARAMETER_TYPE_UNKNOWN)))                                    \
  F(_vectorWidth, kwIntMetaField, kwDefault(4))                                                   \
  F(_elementIndex, kwIntMetaField)                                                                \
  F(_elementSize, kwIntMetaField, kwDefault(1))                                                   \
  F(_elementCount, kwIntMetaField, kwDefault(1))

class kwTechniqueParameter : public Core::kwObject {
  KW_CLASS(kwTechniqueParameter, Core::kwObject, KW_FIELDS_kwTechniqueParameter)
  kwTechniqueParameter() = default;

  Core::kwStringRef _shaderName;  // the material field it binds
  Core::kwStringRef _engineName;  // the constant's name
  bool _isEngine = false;         // the engine supplies the value
  int _type = PARAMETER_TYPE_UNKNOWN;
  int _vectorWidth = 4;
  int _elementIndex = 0;
  int _elementSize = 1;
  int _elementCount = 1;
};

#define KW_FIELDS_kwTechniqueSampler(F)                                                                      \
  F(_unitID, kwIntMetaField)                                                                                \
  F(_magFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                       \
  F(_minFilter, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_FILTER_getMetaEnum})                       \
  F(_wrapS, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, kwDefault(1))               \
  F(_wrapT, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_TEXTURE_WRAP_getMetaEnum}, kwDefault(1))               \
  F(_formatHint, kwUnsignedIntMetaField)                                                                    \
  F(_vertexSampler, kwBoolMetaField)                                                                        \
  F(_useDefaultState, kwBoolMetaField)

// A texture sampler of a technique (named after the sampler).
class kwTechniqueSampler : public Core::kwNamedObject {
  KW_CLASS(kwTechniqueSampler, Core::kwNamedObject, KW_FIELDS_kwTechniqueSampler)
  kwTechniqueSampler() = default;

  int _unitID = 0;
  int _magFilter = 0;
  int _minFilter = 0;
  int _wrapS = 1;
  int _wrapT = 1;
  uint32_t _formatHint = 0;
  bool _vertexSampler = false;
  bool _useDefaultState = false;  // wrap and filter from the material
};

#define KW_FIELDS_kwTechniqueVertexComponent(F)                                  \
  F(_type, kwEnumMetaField, kwEnumOf{&::Gfx::KW_VERTEX_USAGE_getMetaEnum})      \
  F(_index, kwIntMetaField)

class kwTechniqueVertexComponent : public Core::kwObject {
  KW_CLASS(kwTechniqueVertexComponent, Core::kwObject, KW_FIELDS_kwTechniqueVertexComponent)
  kwTechniqueVertexComponent() = default;

  int _type = 0;   // KW_VERTEX_USAGE
  int _index = 0;  // usage index
};

#define KW_SG_LIST(Name, Element)                                                                   \
  class Name : public ::Core::kwTObjectList<Element> {                                              \
    KW_CLASS_VIA(Name, ::Core::kwObjectList, ::Core::kwTObjectList<Element>, KW_NO_FIELDS)          \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTObjectList<Element>(pool) {}   \
  };

KW_SG_LIST(kwTechniqueParameterList, kwTechniqueParameter)
KW_SG_LIST(kwTechniqueSamplerList, kwTechniqueSampler)
KW_SG_LIST(kwTechniqueVertexComponentList, kwTechniqueVertexComponent)

#define KW_FIELDS_kwTechnique(F)                                                                                     \
  F(_attrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())                 \
  F(_parameterList, kwObjectRefMetaField, kwRefersTo<::Sg::kwTechniqueParameterList>(), kwConstruct(),              \
    kwReconstruct())                                                                                                 \
  F(_samplerList, kwObjectRefMetaField, kwRefersTo<::Sg::kwTechniqueSamplerList>(), kwConstruct(), kwReconstruct())  \
  F(_vertexComponents, kwObjectRefMetaField, kwRefersTo<::Sg::kwTechniqueVertexComponentList>(), kwConstruct(),      \
    kwReconstruct())                                                                                                 \
  F(_appFlags, kwIntMetaField)

class kwTechnique : public Core::kwNamedObject {
  KW_CLASS(kwTechnique, Core::kwNamedObject, KW_FIELDS_kwTechnique)
  kwTechnique() = default;

  Attrs::kwAttrList* _attrs = nullptr;  // pushed before the material's list
  kwTechniqueParameterList* _parameterList = nullptr;
  kwTechniqueSamplerList* _samplerList = nullptr;
  kwTechniqueVertexComponentList* _vertexComponents = nullptr;
  int _appFlags = 0;
};

KW_SG_LIST(kwTechniqueList, kwTechnique)

#define KW_FIELDS_kwEffectAnnotation(F) \
  F(_name, kwStringMetaField)           \
  F(_value, kwStringMetaField)

class kwEffectAnnotation : public Core::kwObject {
  KW_CLASS(kwEffectAnnotation, Core::kwObject, KW_FIELDS_kwEffectAnnotation)
  kwEffectAnnotation() = default;

  Core::kwStringRef _name;
  Core::kwStringRef _value;
};

KW_SG_LIST(kwEffectAnnotationList, kwEffectAnnotation)
KW_SG_LIST(kwEffectAnnotationListList, kwEffectAnnotationList)

#define KW_FIELDS_kwObjectAnnotationTable(F)                                                                     \
  F(_objects, kwObjectRefMetaField, kwRefersTo<::Core::kwObjectList>(), kwConstruct(), kwReconstruct())          \
  F(_annotations, kwObjectRefMetaField, kwRefersTo<::Sg::kwEffectAnnotationListList>(), kwConstruct(),           \
    kwReconstruct())

// Parallel lists: entry i of `_annotations` annotates entry i of `_objects`
// (a sampler or a parameter).
class kwObjectAnnotationTable : public Core::kwObject {
  KW_CLASS(kwObjectAnnotationTable, Core::kwObject, KW_FIELDS_kwObjectAnnotationTable)
  kwObjectAnnotationTable() = default;

  Core::kwObjectList* _objects = nullptr;
  kwEffectAnnotationListList* _annotations = nullptr;
};

#define KW_FIELDS_kwEffect(F)                                                                                   \
  F(_techniqueList, kwObjectRefMetaField, kwRefersTo<::Sg::kwTechniqueList>(), kwConstruct(), kwReconstruct())  \
  F(_annotations, kwObjectRefMetaField, kwRefersTo<::Sg::kwObjectAnnotationTable>())                            \
  F(_globalTechniqueList, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())

class kwEffect : public Core::kwNamedObject {
  KW_CLASS(kwEffect, Core::kwNamedObject, KW_FIELDS_kwEffect)
  kwEffect() = default;

  // Gives every technique name a global index and maps global indices to
  // positions in the technique list.
  void userInstantiate(bool fromFile) override;

  // Entry `index` of the technique list; null outside it.
  kwTechnique* getTechnique(int index) const;
  // The global index of a technique name (case-sensitive), shared by every
  // effect: a new name takes the next index. -1 for null.
  static int getGlobalTechniqueIndex(const char* name);
  // The position of the technique with that global index, or -1.
  int getLocalTechniqueIndex(int globalIndex) const;

  kwTechniqueList* _techniqueList = nullptr;
  kwObjectAnnotationTable* _annotations = nullptr;  // counted
  Core::kwIntList* _globalTechniqueList = nullptr;  // global technique index to local position, -1 none
  // Technique name to global technique index, shared by every effect (made
  // when the class registers, released at shutdown).
  static inline Core::kwStringIntHashTable* _globalTechniqueTable = nullptr;
  static inline int _globalTechniqueIndexCounter = 0;
};

#define KW_FIELDS_kwCustomMaterialAnimation(F)                                                                 \
  F(_transform, kwObjectRefMetaField, kwRefersTo<::Sg::kwTransformSource3>())                                  \
  F(_fieldName, kwStringMetaField, ::Sg::kwResolvesAnimationTarget{})        \
  F(_animationTarget, kwEnumMetaField, kwEnumOf{&::Sg::kwCustomMaterialAnimationTarget_getMetaEnum})           \
  F(_unitID, kwIntMetaField)                                                                                   \
  F(_owner, kwObjectRefMetaField, kwRefersTo<::Sg::kwCustomMaterial>(), kwNotCounted())

// An animation of one field of a material by a keyframed source.
class kwCustomMaterialAnimation : public Core::kwObject {
  KW_CLASS(kwCustomMaterialAnimation, Core::kwObject, KW_FIELDS_kwCustomMaterialAnimation)
  kwCustomMaterialAnimation() = default;

  // The target and unit from the animatable attribute of the owner's field
  // named `_fieldName`; unchanged without an owner, such a field or its
  // attribute.
  void resolveTarget();

  kwTransformSource3* _transform = nullptr;  // counted
  Core::kwStringRef _fieldName;
  int _animationTarget = kAnimationTargetTextureMatrix;
  int _unitID = 0;
  kwCustomMaterial* _owner = nullptr;  // not counted
};

KW_SG_LIST(kwCustomMaterialAnimationList, kwCustomMaterialAnimation)

#define KW_FIELDS_kwAnimatableAttribute(F)                                                           \
  F(_value, kwEnumMetaField, kwEnumOf{&::Sg::kwCustomMaterialAnimationTarget_getMetaEnum})          \
  F(_unitID, kwIntMetaField)

// Attached to a material field: which render state an animation of it
// drives.
class kwAnimatableAttribute : public Core::kwObject {
  KW_CLASS(kwAnimatableAttribute, Core::kwObject, KW_FIELDS_kwAnimatableAttribute)
  kwAnimatableAttribute() = default;

  int _value = kAnimationTargetTextureMatrix;
  int _unitID = 0;
};

// Material handles.
class kwFxMaterialHandleList : public Core::kwHandleList {
  KW_CLASS(kwFxMaterialHandleList, Core::kwHandleList, KW_NO_FIELDS)
  explicit kwFxMaterialHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwHandleList(pool) {}
};

#define KW_FIELDS_kwFxMaterialNode(F) F(_materialInstance, kwHandleMetaField, kwRefersTo<::Sg::kwFxMaterial>())

// A group drawing its subtree with a material.
class kwFxMaterialNode : public kwGroup {
  KW_CLASS(kwFxMaterialNode, kwGroup, KW_FIELDS_kwFxMaterialNode)
  kwFxMaterialNode() = default;

  Core::kwHandle _materialInstance;
};

// A material node the walk applies as overriding.
class kwOverrideFxMaterialNode : public kwFxMaterialNode {
  KW_CLASS(kwOverrideFxMaterialNode, kwFxMaterialNode, KW_NO_FIELDS)
  kwOverrideFxMaterialNode() = default;
};

KW_SG_OBJECT_POOL(kwFxMaterialNodePool, kwFxMaterialNode)

#undef KW_SG_LIST

}  // namespace Sg
