/*
 * Declares visual attributes and value objects that carry shader constants, each with a field list
 * that describes its members to the object system. In Attrs, a constant object pairs a name with a
 * value, a parameters attribute applies a list of such objects, and a sampler attribute works on
 * parallel lists of names, values and indices. In Render, each class is put together from macro
 * lists: one list of constants yields the static names and indices here and the apply and
 * synchronizeDefault bodies elsewhere. Field defaults appear both in the field lists and in the
 * member initialisers, and the two must be changed together.
 */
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

// The index is marked not persistent because it is only meaningful for the constant table it was
// looked up in; a saved one could point at a different constant after loading.
#define KW_FIELDS_kwShaderConstantData(F) \
  F(_enabled, kwBoolMetaField)            \
  F(_handle, kwIntMetaField, kwDefault(-1), kwNotPersistent())

// The object's own name, inherited from kwNamedObject, is the name of the shader constant, so it
// must be set before the first apply. Derived classes add a _data member of their type and write
// it in apply.
class kwShaderConstantData : public Core::kwNamedObject {
  KW_CLASS(kwShaderConstantData, Core::kwNamedObject, KW_FIELDS_kwShaderConstantData)
  kwShaderConstantData() = default;
  // Sets the value on the visual context's constant table.
  virtual void apply(Gfx::kwVisualContext* vc) = 0;
  // The constant's index (looked up again while it is -1).
  int findHandle(Gfx::kwVisualContext* vc);
  bool _enabled = false;  // carried, not tested
  // -1 means not looked up yet. Set it back to -1 after renaming the object, or the value keeps
  // going to the old constant.
  int _handle = -1;
};

// No default is given, and the member below starts at 0; the vector and bool constants follow the
// same pattern.
#define KW_FIELDS_kwShaderConstantFloat(F) F(_data, kwFloatMetaField)
class kwShaderConstantFloat : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantFloat, kwShaderConstantData, KW_FIELDS_kwShaderConstantFloat)
  kwShaderConstantFloat() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  float _data = 0.0f;
};

// The value is described and stored as an integer, although the shader constant receives a bool.
#define KW_FIELDS_kwShaderConstantBool(F) F(_data, kwIntMetaField)
class kwShaderConstantBool : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantBool, kwShaderConstantData, KW_FIELDS_kwShaderConstantBool)
  kwShaderConstantBool() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  // Any value other than 0 counts as true when applied.
  int _data = 0;
};

#define KW_FIELDS_kwShaderConstantVector(F) F(_data, Math::kwVec4fMetaField)
class kwShaderConstantVector : public kwShaderConstantData {
  KW_CLASS(kwShaderConstantVector, kwShaderConstantData, KW_FIELDS_kwShaderConstantVector)
  kwShaderConstantVector() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  // All four components are written together; there is no way to set just one of them through this
  // object.
  Math::kwVec4f _data{0.0f, 0.0f, 0.0f, 0.0f};
};

// The ones sit at elements 0, 5, 10 and 15. The value serves both as the field default and as the
// member initialiser, so the two can't drift apart.
inline constexpr Math::kwMatrix44f kwShaderConstantIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
#define KW_FIELDS_kwShaderConstantMatrix(F) F(_data, Math::kwMatrix44fMetaField, kwDefault(kwShaderConstantIdentity))
// A matrix constant that is applied before anyone sets it writes the identity, not zeros, unlike
// the other single-value constants.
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
  // Needs a valid index as well as a helper and a list; if one is missing, an earlier binding is
  // left as it is.
  void apply(Gfx::kwVisualContext* vc) override;
  // Undoes the binding made by apply, and must run while _data is still there, because it compares
  // the bound address with the list's.
  void userRelease() override;
  Math::kwVec4fList* _data = nullptr;  // created with the object
};

// The first list holds the constants of one unit. The second holds one such list per unit and is
// indexed by unit ID, which is how the default parameters are stored.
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
  // Writes the whole list on each call, with no check for values that haven't changed. A null list
  // writes nothing.
  void apply(Gfx::kwVisualContext* vc) override;
  // Takes the unit's default constants (when there are any) and applies
  // them.
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // "Sg/@maxShaderParametersAttrs" (32, written back when absent), read once.
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  // Turns the loaded _unitID into the 16-bit _cachedUnitID that synchronizeDefault uses as its
  // index.
  void onFileLoaded() override;
  // Registered as the class's shut-down callback. It drops the shared defaults and the cached unit
  // count; the attribute's own list is not touched.
  static void shutDown();

  kwShaderConstantDataList* _dataList = nullptr;  // created with the attribute
  // The unit as saved, with -1 for none. It is copied to _cachedUnitID when the file has loaded,
  // so changing it afterwards does not move the attribute to another unit.
  int _unitID = -1;
  // -1 until getUnitCount has read the setting, and again after shutDown.
  inline static int _maxUnitID = -1;
  // One list of constants per unit, shared by all instances. While it is null, synchronizeDefault
  // leaves the attribute unchanged.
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
  // The three lists are matched by position: entry i of each describes the same sampler. Inserting
  // or removing a name means doing the same to the values and the handles.
  KW_CLASS(kwOglShaderSamplerListAttr, kwVisualAttribute, KW_FIELDS_kwOglShaderSamplerListAttr)
  kwOglShaderSamplerListAttr() = default;
  // Sizes the handle list to the names and marks each entry as not looked up.
  void userInstantiate(bool fromFile) override;
  // Works on the shorter of the two lists: with 3 names and 2 values, entries 0 and 1 are set and
  // the third name is ignored. It also extends the handle list when that has fallen behind.
  void apply(Gfx::kwVisualContext* vc) override;
  // Empties the three lists: the default sets no samplers.
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  // "Sg/@maxOglShaderSamplerListAttrs" (4, written back when absent).
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  // Makes the next getUnitCount read the setting again.
  static void shutDown();

  Core::kwStringRefList* _nameList = nullptr;  // created with the attribute
  // Entry i is the texture unit given to the sampler named by entry i of _nameList.
  Core::kwIntList* _valueList = nullptr;
  // Entry i is the constant index found for name i, or -1 if it still has to be looked up. Once
  // found it is reused without comparing the name again.
  Core::kwIntList* _handleList = nullptr;
  inline static int _maxUnitID = -1;
  // Kept per attribute, so each mismatched attribute reports once. It is not cleared when the
  // lists are corrected later.
  bool _reportedMismatch = false;
};

}  // namespace Attrs

// ---- The passes' shader parameters ----
//
// Each attribute below writes its fields into named shader constants. Per
// constant the class keeps two statics: the constant's name
// (`_<constant>Name`) and its index in the shader-constant helper
// (`_<constant>Handle`, -1 until looked up). The first synchronizeDefault of
// any instance looks every index up (creating the constants); apply writes
// through the kept indices, so before that it writes nothing.

namespace Render {

using Core::kwFloatMetaField;
using Core::kwIntMetaField;
using Core::kwStaticMetaField;
using Core::kwStringMetaField;

// The two static variables of one constant (the name is interned when the
// class registers and dropped when the Core shuts down).
#define KW_SHADER_PARAM_STATIC_MEMBERS(Class, c, type, value) \
  inline static Core::kwStringRef _##c##Name;                 \
  inline static int _##c##Handle = -1;

// The constants of each class: C(Class, constant, type, value written), in
// the order they are looked up.
#define KW_CONSTANTS_kwAmbientOcclusionShaderParametersAttr(C)                                                        \
  C(kwAmbientOcclusionShaderParametersAttr, kw_ao_parameters, Math::kwVec4f,                                         \
    Math::kwVec4f(_radiusInner, _radiusOuter, _maxObscuranceDistanceInner, _maxObscuranceDistanceOuter))              \
  C(kwAmbientOcclusionShaderParametersAttr, kw_ao_tuning_data, Math::kwVec4f, Math::kwVec4f(_scale, _bias, 0.0f, 0.0f))
// Each value is an expression over the instance's fields, evaluated where a macro writes it inside
// a member function; the macros that only need the name drop it. The commas within kwVec4f(...)
// are protected by its parentheses, so the expression still counts as one argument.
// kw_cloud_cover_params is the only plain float here, and its type argument has to say so.
#define KW_CONSTANTS_kwAtmosphericsParametersAttr(C)                                                                  \
  C(kwAtmosphericsParametersAttr, kw_haze_props, Math::kwVec4f,                                                       \
    Math::kwVec4f(_hazeStartDepth, _hazeSaturateDepth, _minHaze, _maxHaze))                                           \
  C(kwAtmosphericsParametersAttr, kw_haze_clip_props, Math::kwVec4f,                                                  \
    Math::kwVec4f(_hazeClipDepth, _oneOverOneMinusHazeClipDepth, _oneOverFar, 0.0f))                                  \
  C(kwAtmosphericsParametersAttr, kw_cloud_cover_params, float, _cloudCoverScale)                                     \
  C(kwAtmosphericsParametersAttr, kw_cloud_cover_tiling, Math::kwVec4f, _cloudCoverOffset)
// Eleven constants, each written straight from one field with no packing. The two matrices need
// kwMatrix44f as their type argument because it selects the setConstant instantiation.
#define KW_CONSTANTS_kwCascadeShadowParametersAttr(C)                                                 \
  C(kwCascadeShadowParametersAttr, kw_csm_shift_x, Math::kwVec4f, _shiftX)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_shift_y, Math::kwVec4f, _shiftY)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_shift_z, Math::kwVec4f, _shiftZ)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_scale_x, Math::kwVec4f, _scaleX)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_scale_y, Math::kwVec4f, _scaleY)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_scale_z, Math::kwVec4f, _scaleZ)                            \
  C(kwCascadeShadowParametersAttr, kw_csm_blend, Math::kwVec4f, _blend)                               \
  C(kwCascadeShadowParametersAttr, kw_csm_fade, Math::kwVec4f, _fade)                                 \
  C(kwCascadeShadowParametersAttr, kw_csm_matrix_world_to_light, Math::kwMatrix44f, _worldToLightMatrix) \
  C(kwCascadeShadowParametersAttr, kw_csm_matrix_view_to_light, Math::kwMatrix44f, _viewToLightMatrix) \
  C(kwCascadeShadowParametersAttr, kw_csm_viewspace_light_dir, Math::kwVec4f, _viewspaceLightDirection)
// Packs three floats into x, y and z and pads w with 0. With the defaults, x is 10000 and z is
// 0.0001.
#define KW_CONSTANTS_kwDepthEncodingAttr(C) \
  C(kwDepthEncodingAttr, kw_depth_encoding_params, Math::kwVec4f, Math::kwVec4f(_farPlane, _farDiv255, _oneDivFarPlane, 0.0f))
// These constants have no kw_ prefix. The identifier is the exact name looked up in the shader, so
// adding a prefix here would address a different constant.
#define KW_CONSTANTS_kwOutdoorLightParametersAttr(C)                            \
  C(kwOutdoorLightParametersAttr, outdoor_color, Math::kwVec4f, _color)         \
  C(kwOutdoorLightParametersAttr, outdoor_direction, Math::kwVec4f, _direction) \
  C(kwOutdoorLightParametersAttr, outdoor_ambient_scale, Math::kwVec4f, _ambientScale)
// A single constant filled from a single vector, so the meaning of each component is settled by
// whoever sets _data and by the shader that reads it.
#define KW_CONSTANTS_kwTransmissionParametersAttr(C) \
  C(kwTransmissionParametersAttr, kw_transmission_parameters, Math::kwVec4f, _data)
// The vector is written as it stands; nothing in this class derives it from a projection, so the
// caller must supply finished values.
#define KW_CONSTANTS_kwViewPositionReconstructionAttr(C) \
  C(kwViewPositionReconstructionAttr, kw_view_position_reconstruction_constants, Math::kwVec4f, _reconstructionConstants)

// Default for both matrices of the cascade shadow attribute, in the field list as well as in the
// class. The field list names it with its full namespace.
inline constexpr Math::kwMatrix44f kwIdentity44f{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The instance fields of each class.
#define KW_INSTANCE_kwAmbientOcclusionShaderParametersAttr(F) \
  F(_radiusInner, kwFloatMetaField, kwDefault(5.0f))          \
  F(_radiusOuter, kwFloatMetaField, kwDefault(10.0f))         \
  F(_maxObscuranceDistanceInner, kwFloatMetaField, kwDefault(25.0f)) \
  F(_maxObscuranceDistanceOuter, kwFloatMetaField, kwDefault(50.0f)) \
  F(_scale, kwFloatMetaField, kwDefault(2.0f))                \
  F(_bias, kwFloatMetaField, kwDefault(1.0f))
// The fields without kwDefault are _minHaze, _cloudCoverScale and _cloudCoverOffset, the same ones
// that start at zero in the class. A new nonzero initialiser there needs a matching kwDefault
// here.
#define KW_INSTANCE_kwAtmosphericsParametersAttr(F)                 \
  F(_hazeStartDepth, kwFloatMetaField, kwDefault(0.5f))             \
  F(_hazeSaturateDepth, kwFloatMetaField, kwDefault(0.8f))          \
  F(_minHaze, kwFloatMetaField)                                     \
  F(_maxHaze, kwFloatMetaField, kwDefault(0.8f))                    \
  F(_hazeClipDepth, kwFloatMetaField, kwDefault(0.95f))             \
  F(_oneOverOneMinusHazeClipDepth, kwFloatMetaField, kwDefault(1.05263f)) \
  F(_oneOverFar, kwFloatMetaField, kwDefault(0.0001f))              \
  F(_cloudCoverScale, kwFloatMetaField)                             \
  F(_cloudCoverOffset, Math::kwVec4fMetaField)
// Only the matrices carry a default, since their initial value is the identity; the vectors start
// as zeros.
#define KW_INSTANCE_kwCascadeShadowParametersAttr(F)                                     \
  F(_shiftX, Math::kwVec4fMetaField) F(_shiftY, Math::kwVec4fMetaField)                  \
  F(_shiftZ, Math::kwVec4fMetaField) F(_scaleX, Math::kwVec4fMetaField)                  \
  F(_scaleY, Math::kwVec4fMetaField) F(_scaleZ, Math::kwVec4fMetaField)                  \
  F(_blend, Math::kwVec4fMetaField) F(_fade, Math::kwVec4fMetaField)                     \
  F(_worldToLightMatrix, Math::kwMatrix44fMetaField, kwDefault(::Render::kwIdentity44f)) \
  F(_viewToLightMatrix, Math::kwMatrix44fMetaField, kwDefault(::Render::kwIdentity44f))  \
  F(_viewspaceLightDirection, Math::kwVec4fMetaField)
// All three fields are stored separately, so a file can hold a far plane together with a
// reciprocal that doesn't match it. Whoever edits one should edit the others.
#define KW_INSTANCE_kwDepthEncodingAttr(F)                 \
  F(_farPlane, kwFloatMetaField, kwDefault(10000.0f))      \
  F(_farDiv255, kwFloatMetaField, kwDefault(39.215836f))   \
  F(_oneDivFarPlane, kwFloatMetaField, kwDefault(0.0001f))
// The ambient scale starts at ones, while colour and direction start at zeros, so only the scale
// needs a default.
#define KW_INSTANCE_kwOutdoorLightParametersAttr(F)                                     \
  F(_color, Math::kwVec4fMetaField) F(_direction, Math::kwVec4fMetaField)               \
  F(_ambientScale, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))
// The same four numbers initialise _data in the class.
#define KW_INSTANCE_kwTransmissionParametersAttr(F) \
  F(_data, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.2f, 2.0f, 4.0f, 0.0f)))
// Without a default the vector is all zeros until someone fills it.
#define KW_INSTANCE_kwViewPositionReconstructionAttr(F) F(_reconstructionConstants, Math::kwVec4fMetaField)

// The field list of a class: its instance fields, then two statics per
// constant.
#define KW_SP_STATIC_PAIR(F, Class, c)                                                              \
  F(_##c##Name, kwStaticMetaField, KW_GFX_STATIC(Class, _##c##Name, kwStringMetaField), kwNotPersistent()) \
  F(_##c##Handle, kwStaticMetaField, KW_GFX_STATIC(Class, _##c##Handle, kwIntMetaField), kwNotPersistent())

// A constant has to appear both here and in the class's KW_CONSTANTS_ list. That list creates the
// two statics and the code that uses them, and this one describes them to the object system; a
// pair added only here would name members that don't exist.
#define KW_SP_FIELDS_AO(F)                                                                       \
  KW_INSTANCE_kwAmbientOcclusionShaderParametersAttr(F)                                          \
  KW_SP_STATIC_PAIR(F, kwAmbientOcclusionShaderParametersAttr, kw_ao_parameters)                 \
  KW_SP_STATIC_PAIR(F, kwAmbientOcclusionShaderParametersAttr, kw_ao_tuning_data)
// Four pairs for four constants. The float constant needs the same pair as the vectors, because
// only a name and an index are kept, not the value's type.
#define KW_SP_FIELDS_ATMOSPHERICS(F)                                                             \
  KW_INSTANCE_kwAtmosphericsParametersAttr(F)                                                    \
  KW_SP_STATIC_PAIR(F, kwAtmosphericsParametersAttr, kw_haze_props)                              \
  KW_SP_STATIC_PAIR(F, kwAtmosphericsParametersAttr, kw_haze_clip_props)                         \
  KW_SP_STATIC_PAIR(F, kwAtmosphericsParametersAttr, kw_cloud_cover_params)                      \
  KW_SP_STATIC_PAIR(F, kwAtmosphericsParametersAttr, kw_cloud_cover_tiling)
// Eleven pairs, matching the eleven constants above, which makes 22 static entries after the
// instance fields.
#define KW_SP_FIELDS_CSM(F)                                                                      \
  KW_INSTANCE_kwCascadeShadowParametersAttr(F)                                                   \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_shift_x)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_shift_y)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_shift_z)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_scale_x)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_scale_y)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_scale_z)                            \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_blend)                              \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_fade)                               \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_matrix_world_to_light)              \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_matrix_view_to_light)               \
  KW_SP_STATIC_PAIR(F, kwCascadeShadowParametersAttr, kw_csm_viewspace_light_dir)
// The three depth fields share one vec4 constant, so a single pair is enough.
#define KW_SP_FIELDS_DEPTH(F)                 \
  KW_INSTANCE_kwDepthEncodingAttr(F)          \
  KW_SP_STATIC_PAIR(F, kwDepthEncodingAttr, kw_depth_encoding_params)
// The static names are built from the constants, not the fields: outdoor_color gives
// _outdoor_colorName and _outdoor_colorHandle.
#define KW_SP_FIELDS_OUTDOOR(F)                                                     \
  KW_INSTANCE_kwOutdoorLightParametersAttr(F)                                       \
  KW_SP_STATIC_PAIR(F, kwOutdoorLightParametersAttr, outdoor_color)                 \
  KW_SP_STATIC_PAIR(F, kwOutdoorLightParametersAttr, outdoor_direction)             \
  KW_SP_STATIC_PAIR(F, kwOutdoorLightParametersAttr, outdoor_ambient_scale)
// The instance field is called _data, but the statics take their names from
// kw_transmission_parameters.
#define KW_SP_FIELDS_TRANSMISSION(F)          \
  KW_INSTANCE_kwTransmissionParametersAttr(F) \
  KW_SP_STATIC_PAIR(F, kwTransmissionParametersAttr, kw_transmission_parameters)
// The pairs are marked not persistent, so only the reconstruction vector itself is left for
// saving.
#define KW_SP_FIELDS_RECONSTRUCTION(F)            \
  KW_INSTANCE_kwViewPositionReconstructionAttr(F) \
  KW_SP_STATIC_PAIR(F, kwViewPositionReconstructionAttr, kw_view_position_reconstruction_constants)

// The two operations every class overrides.
#define KW_SP_OPERATIONS                                     \
  void apply(Gfx::kwVisualContext* vc) override;             \
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;

// Packs six floats into two vec4 constants. With the defaults, apply writes (5, 10, 25, 50) to
// kw_ao_parameters and (2, 1, 0, 0) to kw_ao_tuning_data.
class kwAmbientOcclusionShaderParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwAmbientOcclusionShaderParametersAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_AO)
  kwAmbientOcclusionShaderParametersAttr() = default;
  KW_SP_OPERATIONS
  float _radiusInner = 5.0f;
  // Goes to y of kw_ao_parameters, next to the inner radius in x. Nothing here checks that the
  // outer value is the larger one.
  float _radiusOuter = 10.0f;
  float _maxObscuranceDistanceInner = 25.0f;
  // Goes to w of kw_ao_parameters, after the inner distance in z.
  float _maxObscuranceDistanceOuter = 50.0f;
  float _scale = 2.0f;
  // Goes to y of kw_ao_tuning_data, after _scale; z and w of that constant are always written as
  // 0.
  float _bias = 1.0f;
  // Declares the name and index statics of both constants, such as _kw_ao_parametersHandle. As
  // they belong to the class, one instance's lookup serves them all.
  KW_CONSTANTS_kwAmbientOcclusionShaderParametersAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// Writes four constants from nine fields: two packed haze vectors, a float for the cloud cover
// scale, and a vector for its offset. With the defaults, kw_haze_props receives (0.5, 0.8, 0,
// 0.8).
class kwAtmosphericsParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwAtmosphericsParametersAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_ATMOSPHERICS)
  kwAtmosphericsParametersAttr() = default;
  KW_SP_OPERATIONS
  float _hazeStartDepth = 0.5f;
  // Sent in y of kw_haze_props after the start depth. The order of the two depths is not checked
  // here, so a setter has to keep the range sensible.
  float _hazeSaturateDepth = 0.8f;
  float _minHaze = 0.0f;
  float _maxHaze = 0.8f;
  float _hazeClipDepth = 0.95f;
  float _oneOverOneMinusHazeClipDepth = 1.05263f;
  // The reciprocal of a far distance, 0.0001 for 10000. That matches the default far plane of
  // kwDepthEncodingAttr, but nothing links the two, so a new far distance has to be set in both.
  float _oneOverFar = 0.0001f;
  float _cloudCoverScale = 0.0f;
  // Written unchanged to kw_cloud_cover_tiling; the field and the constant have different names.
  Math::kwVec4f _cloudCoverOffset{0.0f, 0.0f, 0.0f, 0.0f};
  KW_CONSTANTS_kwAtmosphericsParametersAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// Carries values that have been worked out elsewhere: apply copies the eleven fields to their
// constants without deriving anything. The fields are therefore only consistent if the setter
// updates them together.
class kwCascadeShadowParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwCascadeShadowParametersAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_CSM)
  kwCascadeShadowParametersAttr() = default;
  KW_SP_OPERATIONS
  Math::kwVec4f _shiftX{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _shiftY{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _shiftZ{0.0f, 0.0f, 0.0f, 0.0f};
  // Zero, not one, until set, so an attribute applied before it is filled writes zero scales.
  Math::kwVec4f _scaleX{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _scaleY{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _scaleZ{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _blend{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _fade{0.0f, 0.0f, 0.0f, 0.0f};
  // Written separately from the view-to-light matrix. When the camera moves, neither matrix is
  // updated by this class.
  Math::kwMatrix44f _worldToLightMatrix = kwIdentity44f;
  Math::kwMatrix44f _viewToLightMatrix = kwIdentity44f;
  // Goes to kw_csm_viewspace_light_dir as a full vec4, with w as the setter left it. No
  // normalising takes place.
  Math::kwVec4f _viewspaceLightDirection{0.0f, 0.0f, 0.0f, 0.0f};
  KW_CONSTANTS_kwCascadeShadowParametersAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// Publishes the far plane together with values derived from it. The class does not recompute them:
// moving _farPlane from 10000 to 5000 also requires _oneDivFarPlane to go from 0.0001 to 0.0002.
class kwDepthEncodingAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwDepthEncodingAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_DEPTH)
  kwDepthEncodingAttr() = default;
  KW_SP_OPERATIONS
  float _farPlane = 10000.0f;
  float _farDiv255 = 39.215836f;  // 10000 / 255
  // Must be kept equal to 1 / _farPlane by the setter, which also has to avoid a far plane of 0.
  float _oneDivFarPlane = 0.0001f;
  KW_CONSTANTS_kwDepthEncodingAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// Three vectors, each with a constant of its own. Until colour and direction are set, apply writes
// zeros for both and ones for the ambient scale.
class kwOutdoorLightParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwOutdoorLightParametersAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_OUTDOOR)
  kwOutdoorLightParametersAttr() = default;
  KW_SP_OPERATIONS
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
  // Passed on as stored, without normalising it or changing its sign, so it must already follow
  // the convention the shader expects.
  Math::kwVec4f _direction{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec4f _ambientScale{1.0f, 1.0f, 1.0f, 1.0f};
  KW_CONSTANTS_kwOutdoorLightParametersAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// The defaults reach the shader as (0.2, 2, 4, 0) in a single constant, so changing one component
// means writing the whole vector again.
class kwTransmissionParametersAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwTransmissionParametersAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_TRANSMISSION)
  kwTransmissionParametersAttr() = default;
  KW_SP_OPERATIONS
  Math::kwVec4f _data{0.2f, 2.0f, 4.0f, 0.0f};
  KW_CONSTANTS_kwTransmissionParametersAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

// Hands a prepared vector to the shader. It is all zeros until someone fills it, and it has to be
// set again whenever the values it was computed from change.
class kwViewPositionReconstructionAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwViewPositionReconstructionAttr, Attrs::kwVisualAttribute, KW_SP_FIELDS_RECONSTRUCTION)
  kwViewPositionReconstructionAttr() = default;
  KW_SP_OPERATIONS
  Math::kwVec4f _reconstructionConstants{0.0f, 0.0f, 0.0f, 0.0f};
  // The last use of the static-member macro: one constant, so one name and one index.
  KW_CONSTANTS_kwViewPositionReconstructionAttr(KW_SHADER_PARAM_STATIC_MEMBERS)
};

#undef KW_SP_OPERATIONS

}  // namespace Render
