#pragma once

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/named_object.h"
#include "math/matrix44.h"
#include "math/meta/math_containers.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "gfx/device/gfx_statics.h"
#include "render/attrs/attr.h"

// Shader constants set by name. A kwShaderConstantData names a constant of
// the visual context's constant table and the value to give it; its index
// is looked up on the first apply that finds it and kept. A parameters
// attribute applies a list of them as one unit of state; a sampler-list
// attribute sets integer sampler constants (texture units) by name.

namespace Attrs {

using Core::kwFloatMetaField;

#define KW_FIELDS_kwShaderConstantData(F) \
  F(_enabled, kwBoolMetaField)            \
  F(_handle, kwIntMetaField, kwDefault(-1), kwNotPersistent())

class kwShaderConstantData : public Core::kwNamedObject {
  KW_CLASS(kwShaderConstantData, Core::kwNamedObject, KW_FIELDS_kwShaderConstantData)
  kwShaderConstantData() = default;
  // Sets the value on the visual context's constant table.
  virtual void apply(Gfx::kwVisualContext* vc) = 0;
  // The constant's index (looked up again while it is -1).
  int findHandle(Gfx::kwVisualContext* vc);
  bool _enabled = false;  // carried, not tested
  int _handle = -1;
};

#define KW_FIELDS_kwShaderConstantFloat(F) F(_data, kwFloatMetaField)
class kwShaderConstantFloat : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantFloat, kwShaderConstantData, KW_FIELDS_kwShaderConstantFloat)
  kwShaderConstantFloat() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  float _data = 0.0f;
};

#define KW_FIELDS_kwShaderConstantBool(F) F(_data, kwIntMetaField)
class kwShaderConstantBool : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantBool, kwShaderConstantData, KW_FIELDS_kwShaderConstantBool)
  kwShaderConstantBool() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  int _data = 0;
};

#define KW_FIELDS_kwShaderConstantVector(F) F(_data, Math::kwVec4fMetaField)
class kwShaderConstantVector : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantVector, kwShaderConstantData, KW_FIELDS_kwShaderConstantVector)
  kwShaderConstantVector() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  Math::kwVec4f _data{0.0f, 0.0f, 0.0f, 0.0f};
};

inline constexpr Math::kwMatrix44f kwShaderConstantIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
#define KW_FIELDS_kwShaderConstantMatrix(F) F(_data, Math::kwMatrix44fMetaField, kwDefault(kwShaderConstantIdentity))
class kwShaderConstantMatrix : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantMatrix, kwShaderConstantData, KW_FIELDS_kwShaderConstantMatrix)
  kwShaderConstantMatrix() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  Math::kwMatrix44f _data = kwShaderConstantIdentity;
};

#define KW_FIELDS_kwShaderConstantVectorList(F) \
  F(_data, kwObjectRefMetaField, kwRefersTo<::Math::kwVec4fList>(), kwConstruct(), kwReconstruct())
// Points the constant at the list's vectors (no copy). Each apply points
// it again (the list may have moved); when the object goes, a constant of
// the current visual context still pointing at its vectors is cleared.
class kwShaderConstantVectorList : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantVectorList, kwShaderConstantData, KW_FIELDS_kwShaderConstantVectorList)
  kwShaderConstantVectorList() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void userRelease() override;
  Math::kwVec4fList* _data = nullptr;  // created with the object
};

KW_GFX_OBJECT_LIST(kwShaderConstantDataList, kwShaderConstantData)
KW_GFX_OBJECT_LIST(kwShaderConstantDataListList, kwShaderConstantDataList)

#define KW_FIELDS_kwShaderParametersAttr(F)                                                                    \
  F(_dataList, kwObjectRefMetaField, kwRefersTo<kwShaderConstantDataList>(), kwConstruct(), kwReconstruct())   \
  F(_unitID, kwIntMetaField, kwDefault(-1))                                                                    \
  F(_maxUnitID, kwStaticMetaField, KW_GFX_STATIC(kwShaderParametersAttr, _maxUnitID, kwIntMetaField))          \
  F(_defaultParameters, kwStaticMetaField,                                                                     \
    KW_GFX_STATIC(kwShaderParametersAttr, _defaultParameters, kwObjectRefMetaField))                           \
  F(_lastRequestedUnitID, kwStaticMetaField,                                                                   \
    KW_GFX_STATIC(kwShaderParametersAttr, _lastRequestedUnitID, kwShortMetaField))

class kwShaderParametersAttr : public kwVisualAttribute {
  KW_CLASS(kwShaderParametersAttr, kwVisualAttribute, KW_FIELDS_kwShaderParametersAttr)
  kwShaderParametersAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  // Takes the unit's default constants (when there are any) and applies
  // them.
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // "Sg/@maxShaderParametersAttrs" (32, written back when absent), read once.
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  void onFileLoaded() override;
  static void shutDown();

  kwShaderConstantDataList* _dataList = nullptr;  // created with the attribute
  int _unitID = -1;
  inline static int _maxUnitID = -1;
  inline static kwShaderConstantDataListList* _defaultParameters = nullptr;  // counted
  inline static int16_t _lastRequestedUnitID = 4;
};

#define KW_FIELDS_kwOglShaderSamplerListAttr(F)                                                                 \
  F(_nameList, kwObjectRefMetaField, kwRefersTo<::Core::kwStringRefList>(), kwConstruct(), kwReconstruct())     \
  F(_valueList, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>(), kwConstruct(), kwReconstruct())          \
  F(_handleList, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>(), kwConstruct(), kwReconstruct())         \
  F(_maxUnitID, kwStaticMetaField, KW_GFX_STATIC(kwOglShaderSamplerListAttr, _maxUnitID, kwIntMetaField))

// Sets each named sampler constant to its texture unit. Only the names
// that have a value are applied (a longer name list is reported once).
class kwOglShaderSamplerListAttr : public kwVisualAttribute {
  KW_CLASS(kwOglShaderSamplerListAttr, kwVisualAttribute, KW_FIELDS_kwOglShaderSamplerListAttr)
  kwOglShaderSamplerListAttr() = default;
  void userInstantiate(bool fromFile) override;
  void apply(Gfx::kwVisualContext* vc) override;
  // Empties the three lists: the default sets no samplers.
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // "Sg/@maxOglShaderSamplerListAttrs" (4, written back when absent).
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  static void shutDown();

  Core::kwStringRefList* _nameList = nullptr;  // created with the attribute
  Core::kwIntList* _valueList = nullptr;
  Core::kwIntList* _handleList = nullptr;
  inline static int _maxUnitID = -1;
  bool _reportedMismatch = false;
};

}  // namespace Attrs
