/*
 * Declares the effect materials of the game and the visual attributes that carry shader-constant
 * values. A class with fields of its own has them twice: a KW_FIELDS_ table gives the reflected
 * name, kind, default and settings to KW_CLASS, and the class body declares the C++ member of the
 * same name, so a change to one needs the same change in the other. Materials take in loaded
 * values and rebuild their render state through onFileLoaded and updateInstanceAttrs. Attributes
 * override apply and synchronizeDefault instead, and all instances of one attribute class share
 * its constant names and looked-up indices, which must be set up at registration before use.
 */
#pragma once

#include <cstdint>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/materials/framework_materials.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"
#include "render/scene/material_classes.h"

// The game's own effect materials and the shader-parameter attributes its
// passes and renderer settings fill.
//
// Each material names its effect file through its own default of the
// inherited `_fxFilename`; the materials on Sg::kwFxMaterial mark
// themselves dirty when any of their fields is written, those on
// PyrewellBaseMaterial rebind their effect from the newly named file.
//
// Each attribute class keeps, per shader constant, two class-wide values:
// the constant's name (`_<constant>Name`, the constant's own name by
// default) and its index once looked up (`_<constant>Handle`, -1 until
// then). Neither is saved.
//
// A rebuild (updateInstanceAttrs) of the game's materials adds their own
// instance attributes (colour mask, sort offset, wibble) to the base's
// render state, then runs the base rebuild.

// How the top layer of a dual-scrolling material blends.
enum ETopBlendMode : int { TBM_Add = 0, TBM_Multiply = 1, TBM_AlphaBlended = 2, TBM_AlphaMask = 3 };

// Handed to kwEnumOf in the `_topBlendMode` field as a function pointer, so the field table can
// refer to the enum's description without needing the object itself at that point.
Core::kwMetaEnum* getETopBlendModeMetaEnum();

// A texture slot: its file, its compression and its mip maps.
#define KW_GAME_TEXTURE_SLOT(F, slot) KW_MATERIAL_TEXTURE_FIELDS(F, slot)
// The member half of a texture slot. Each slot named with KW_GAME_TEXTURE_SLOT in a field table
// needs this macro with the same slot name in the class body.
#define KW_GAME_TEXTURE_MEMBERS(slot) KW_MATERIAL_TEXTURE_MEMBERS(slot)
// A texture transform animated on texture unit `unit`.
#define KW_GAME_TEXTURE_TRANSFORM(F, name, unit)                                                          \
  F(name, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity), ::Sg::kwMarksMaterialDirty{}, \
    ::Core::kwFieldAttribute<::Sg::kwAnimatableAttribute>{[](::Sg::kwAnimatableAttribute* a) {              \
      a->_value = ::Sg::kAnimationTargetTextureMatrix;                                                      \
      a->_unitID = (unit);                                                                                  \
    }})
// Attached to a field, not to the C++ member: a plain assignment to the public member runs no
// field setting, so code that writes members directly can't count on this to mark the material
// dirty.
#define KW_GAME_DIRTY ::Sg::kwMarksMaterialDirty{}

// Only `_standardDeviation` states a default here, and it must stay equal to the member's
// initialiser, 2.0f. The weights and the offset are fields as well, although computeWeights
// derives them, so a value written to them lasts only until the next computeWeights.
#define KW_FIELDS_GaussianBlur5Material(F)                                                       \
  F(_vertical, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                           \
  F(_standardDeviation, ::Core::kwFloatMetaField, ::Core::kwDefault(2.0f), KW_GAME_DIRTY)        \
  F(_centerWeight, ::Core::kwFloatMetaField, KW_GAME_DIRTY)                                      \
  F(_outerWeight, ::Core::kwFloatMetaField, KW_GAME_DIRTY)                                       \
  F(_offset, ::Core::kwFloatMetaField, KW_GAME_DIRTY)

// One input, `_standardDeviation`, drives three derived members. computeWeights has to run after
// the deviation changes and before the weights are used, since nothing in the members themselves
// keeps them in step.
class GaussianBlur5Material : public Sg::kwFxMaterial {
  KW_CLASS(GaussianBlur5Material, Sg::kwFxMaterial, KW_FIELDS_GaussianBlur5Material)
 public:
  GaussianBlur5Material() = default;
  void updateInstanceAttrs() override;
  void onFileLoaded() override;
  // The centre and side weights and the side tap's offset from the
  // standard deviation (a non-finite one is reported and 2 used).
  void computeWeights();
  bool _vertical = false;
  // The same 2 that computeWeights falls back on for a non-finite deviation, so a bad value gives
  // the same blur as an untouched material.
  float _standardDeviation = 2.0f;
  // This, `_outerWeight` and `_offset` start at zero, which is not the result for the default
  // deviation of 2; they are meaningful only once computeWeights has run.
  float _centerWeight = 0.0f;
  float _outerWeight = 0.0f;
  float _offset = 0.0f;
};

// Adds no fields: the values for a scene composition pass travel in attributes such as
// CompositeSceneSettingsAttr, not in the material, so there is nothing here to mark dirty. Being
// based on PyrewellBaseMaterial, it follows the rebinding path and has no rebuild override of its
// own.
class ComposeSceneMaterial : public PyrewellBaseMaterial {
  KW_CLASS(ComposeSceneMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  ComposeSceneMaterial() = default;
};

// Carries no blend factor itself; LUTBlendSettingsAttr holds `_lutBlendFactor` separately, so the
// factor can change without a write to any material field.
class ColorLUTBlendMaterial : public PyrewellBaseMaterial {
  KW_CLASS(ColorLUTBlendMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  ColorLUTBlendMaterial() = default;
};

class BloomPremultiplyMaterial : public PyrewellBaseMaterial {
  KW_CLASS(BloomPremultiplyMaterial, PyrewellBaseMaterial, KW_NO_FIELDS)
 public:
  BloomPremultiplyMaterial() = default;
};

// The last argument of each texture transform is the texture unit that an animation addresses:
// `_textureTransform_diffuse` gets `_unitID` 0 and `_textureTransform_diffuse2` gets 1, which lets
// the two layers scroll independently. Two transforms given the same unit could not be told apart
// by that id. The unit is used inside a lambda without captures, so it has to be a constant and
// not a local variable.
#define KW_FIELDS_Wyl3DualScrollingMaterial(F)                                                             \
  KW_GAME_TEXTURE_SLOT(F, diffuse)                                                                         \
  KW_GAME_TEXTURE_SLOT(F, diffuse2)                                                                        \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform_diffuse, 0)                                               \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform_diffuse2, 1)                                              \
  F(_topBlendMode, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getETopBlendModeMetaEnum},                   \
    ::Core::kwDefault<int>(TBM_AlphaBlended), KW_GAME_DIRTY)                                               \
  F(_enableBloom, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                  \
  F(_shadowOccluder, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                               \
  F(_shadowReceiver, ::Core::kwBoolMetaField, ::Core::kwDefault(true), KW_GAME_DIRTY)                      \
  F(_sortDepthOffset, ::Core::kwFloatMetaField, KW_GAME_DIRTY)                                             \
  F(_blendBit_0, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                   \
  F(_blendBit_1, ::Core::kwBoolMetaField, KW_GAME_DIRTY)

// Two texture layers, each with its own transform, and a mode for combining them. The mode is kept
// in two forms, the enum value that is edited and the two booleans derived from it, so a change of
// mode has to be followed by blendBitsFromMode.
class Wyl3DualScrollingMaterial : public Sg::kwFxMaterial {
  KW_CLASS(Wyl3DualScrollingMaterial, Sg::kwFxMaterial, KW_FIELDS_Wyl3DualScrollingMaterial)
 public:
  Wyl3DualScrollingMaterial() = default;
  void updateInstanceAttrs() override;
  void onFileLoaded() override;
  // `_blendBit_0` and `_blendBit_1` from `_topBlendMode`.
  void blendBitsFromMode();
  KW_GAME_TEXTURE_MEMBERS(diffuse)
  KW_GAME_TEXTURE_MEMBERS(diffuse2)
  Math::kwMatrix44f _textureTransform_diffuse = ::Sg::kDiffuseIdentity;
  Math::kwMatrix44f _textureTransform_diffuse2 = ::Sg::kDiffuseIdentity;
  // Held as int and not as ETopBlendMode, matching the `kwDefault<int>` of its field. The type
  // therefore doesn't confine the value to 0 to 3; code that switches on it should expect other
  // numbers too.
  int _topBlendMode = TBM_AlphaBlended;
  bool _enableBloom = false;
  bool _shadowOccluder = false;
  bool _shadowReceiver = true;
  float _sortDepthOffset = 0.0f;
  // Both bits start false whatever the default mode is. They describe `_topBlendMode` only after
  // blendBitsFromMode has run, and a direct write to either is lost when it runs again.
  bool _blendBit_0 = false;
  bool _blendBit_1 = false;
};

// Inherits the fields, the rebuild and the load step of Wyl3DualScrollingMaterial unchanged, so an
// edit to that class or its table also changes this one.
class Wyl3EggsDualScrollingMaterial : public Wyl3DualScrollingMaterial {
  KW_CLASS(Wyl3EggsDualScrollingMaterial, Wyl3DualScrollingMaterial, KW_NO_FIELDS)
 public:
  Wyl3EggsDualScrollingMaterial() = default;
};

// The five texture slots share a single animatable transform, registered for unit 0, unlike the
// dual-scrolling table with one transform per layer. Defaults other than false, zero or none are
// spelled out and must match the member initialisers: shininess 30, shadow receiver true, wibble
// amplitude and frequency (1, 1, 1).
#define KW_FIELDS_Wyl3Material(F)                                                                               \
  KW_GAME_TEXTURE_SLOT(F, diffuse)                                                                              \
  KW_GAME_TEXTURE_SLOT(F, diffuse2)                                                                             \
  KW_GAME_TEXTURE_SLOT(F, normal)                                                                               \
  KW_GAME_TEXTURE_SLOT(F, specular)                                                                             \
  KW_GAME_TEXTURE_SLOT(F, emissive)                                                                             \
  F(_shininess, ::Core::kwFloatMetaField, ::Core::kwDefault(30.0f), KW_GAME_DIRTY)                             \
  F(_specularLighting, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                  \
  F(_shadowOccluder, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                    \
  F(_shadowReceiver, ::Core::kwBoolMetaField, ::Core::kwDefault(true), KW_GAME_DIRTY)                           \
  F(_useTextureTransform, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                               \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform, 0)                                                            \
  F(_hasNormalMap, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                      \
  F(_hasDiffuse2, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                       \
  F(_sortDepthOffset, ::Core::kwFloatMetaField, KW_GAME_DIRTY)                                                  \
  F(_vertexWibble, ::Core::kwBoolMetaField, KW_GAME_DIRTY)                                                      \
  F(_wibbleAmplitude, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(1.0f, 1.0f, 1.0f)), KW_GAME_DIRTY) \
  F(_wibbleFrequency, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(1.0f, 1.0f, 1.0f)), KW_GAME_DIRTY) \
  F(_wibblePhase, ::Math::kwVec3fMetaField, KW_GAME_DIRTY)                                                      \
  F(_flipWibblePhase, ::Core::kwBoolMetaField, KW_GAME_DIRTY)

// Has no onFileLoaded override, because none of its fields is computed from another here; flags
// and values are taken as they were set, and updateInstanceAttrs turns them into instance
// attributes.
class Wyl3Material : public Sg::kwFxMaterial {
  KW_CLASS(Wyl3Material, Sg::kwFxMaterial, KW_FIELDS_Wyl3Material)
 public:
  Wyl3Material() = default;
  void updateInstanceAttrs() override;
  KW_GAME_TEXTURE_MEMBERS(diffuse)
  KW_GAME_TEXTURE_MEMBERS(diffuse2)
  KW_GAME_TEXTURE_MEMBERS(normal)
  KW_GAME_TEXTURE_MEMBERS(specular)
  KW_GAME_TEXTURE_MEMBERS(emissive)
  float _shininess = 30.0f;
  bool _specularLighting = false;
  bool _shadowOccluder = false;
  bool _shadowReceiver = true;
  bool _useTextureTransform = false;
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  // A field separate from the `normal` texture slot, as `_hasDiffuse2` is from `diffuse2`. The
  // table links neither flag to its slot, so whoever fills or empties a slot must set the flag as
  // well.
  bool _hasNormalMap = false;
  bool _hasDiffuse2 = false;
  float _sortDepthOffset = 0.0f;
  bool _vertexWibble = false;
  // Three components per vector, while WibbleParametersAttr stores four. Code that passes these on
  // has to supply the fourth; the attribute's own defaults use 1 for amplitude and frequency and 0
  // for phase.
  Math::kwVec3f _wibbleAmplitude{1.0f, 1.0f, 1.0f};
  Math::kwVec3f _wibbleFrequency{1.0f, 1.0f, 1.0f};
  Math::kwVec3f _wibblePhase{0.0f, 0.0f, 0.0f};
  bool _flipWibblePhase = false;
};

#define KW_FIELDS_Wyl3UnlitMaterial(F)                \
  KW_GAME_TEXTURE_SLOT(F, diffuse)                    \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform, 0)  \
  F(_bloom, ::Core::kwBoolMetaField, KW_GAME_DIRTY)   \
  F(_sortDepthOffset, ::Core::kwFloatMetaField, KW_GAME_DIRTY)

// Its field table has no shadow or lighting switches, only one texture with its transform, a bloom
// flag and a sort offset.
class Wyl3UnlitMaterial : public Sg::kwFxMaterial {
  KW_CLASS(Wyl3UnlitMaterial, Sg::kwFxMaterial, KW_FIELDS_Wyl3UnlitMaterial)
 public:
  Wyl3UnlitMaterial() = default;
  void updateInstanceAttrs() override;
  KW_GAME_TEXTURE_MEMBERS(diffuse)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  bool _bloom = false;
  float _sortDepthOffset = 0.0f;
};

// Shares the whole field table and the updateInstanceAttrs of Wyl3UnlitMaterial, so both must
// remain valid for either effect.
class Wyl3EggsMaterial : public Wyl3UnlitMaterial {
  KW_CLASS(Wyl3EggsMaterial, Wyl3UnlitMaterial, KW_NO_FIELDS)
 public:
  Wyl3EggsMaterial() = default;
};

// Both scalar defaults are non-zero and appear again as member initialisers; changing 0.05 or 5000
// in one place only would make the reflected default disagree with a newly built object.
#define KW_FIELDS_Wyl3WaterMaterial(F)                                                       \
  KW_GAME_TEXTURE_SLOT(F, diffuse)                                                           \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform, 0)                                         \
  F(_minimumAlpha, ::Core::kwFloatMetaField, ::Core::kwDefault(0.05f), KW_GAME_DIRTY)        \
  F(_sortDepthOffset, ::Core::kwFloatMetaField, ::Core::kwDefault(5000.0f), KW_GAME_DIRTY)

class Wyl3WaterMaterial : public Sg::kwFxMaterial {
  KW_CLASS(Wyl3WaterMaterial, Sg::kwFxMaterial, KW_FIELDS_Wyl3WaterMaterial)
 public:
  Wyl3WaterMaterial() = default;
  void updateInstanceAttrs() override;
  KW_GAME_TEXTURE_MEMBERS(diffuse)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  float _minimumAlpha = 0.05f;
  // The other materials with this field start at 0, which applyGameSortOffset treats as no offset.
  // 5000 is far above its 5e-7 limit, so passing this default on adds an offset without any
  // setting by the user.
  float _sortDepthOffset = 5000.0f;
};

#define KW_FIELDS_SkyboxMaterial(F)                  \
  KW_GAME_TEXTURE_SLOT(F, diffuse)                   \
  KW_GAME_TEXTURE_TRANSFORM(F, _textureTransform, 0) \
  F(_bloomAmount, ::Core::kwFloatMetaField, KW_GAME_DIRTY)

// Has neither a sort offset nor a rebuild override, so the base class's updateInstanceAttrs runs
// as it is. `_bloomAmount` is a float, where the unlit material has an on/off `_bloom`.
class SkyboxMaterial : public Sg::kwFxMaterial {
  KW_CLASS(SkyboxMaterial, Sg::kwFxMaterial, KW_FIELDS_SkyboxMaterial)
 public:
  SkyboxMaterial() = default;
  KW_GAME_TEXTURE_MEMBERS(diffuse)
  Math::kwMatrix44f _textureTransform = ::Sg::kDiffuseIdentity;
  float _bloomAmount = 0.0f;
};

// ---- Shader-parameter attributes ----

// The two class-wide fields of one shader constant of class Class.
#define KW_GAME_STATIC(Class, member, Kind) \
  ::Core::kwFieldStep<::Core::kwStaticMetaField> { &::Core::kwStaticStorage<&Class::member, &Class::_classMeta, Kind> }
// Pastes the constant's name between an underscore and a suffix: `wibble_time` yields the fields
// `_wibble_timeName` and `_wibble_timeHandle`. The class must be named explicitly, since the
// static storage is bound to `&Class::member` and to that class's `_classMeta`; naming another
// class would bind to the wrong variables or fail to compile.
#define KW_GAME_CONSTANT(F, Class, constant)                                                                  \
  F(_##constant##Name, ::Core::kwStaticMetaField, KW_GAME_STATIC(Class, _##constant##Name, ::Core::kwStringMetaField), \
    ::Core::kwNotPersistent())                                                                                \
  F(_##constant##Handle, ::Core::kwStaticMetaField, KW_GAME_STATIC(Class, _##constant##Handle, ::Core::kwIntMetaField), \
    ::Core::kwNotPersistent())
// `inline static` gives one variable for the whole program even though this header is included in
// many places. Assigning a new name leaves the handle alone, so an index found under the old name
// stays until the handle is set back to -1.
#define KW_GAME_CONSTANT_MEMBERS(constant)           \
  inline static Core::kwStringRef _##constant##Name; \
  inline static int _##constant##Handle = -1;

// One shader constant of an attribute class: its name's variable, its
// index's variable and the default name.
struct GameShaderConstant {
  // Points at the class-wide variable and doesn't own it, so one table row lets shared code write
  // the name and the index of any attribute class without knowing that class.
  Core::kwStringRef* name;
  int* handle;
  const char* defaultName;
};

// Gives every constant of the table its default name and index -1 (at the
// class's registration), and empties the names again when the Core shuts
// down.
void setUpGameShaderConstants(const GameShaderConstant* constants, int count);
// Shared steps of the game materials' rebuilds: a colour mask writing red,
// green and blue but not alpha while `mask` holds (removed otherwise), and
// the sort-depth offset (removed while |offset| is at most 5e-7).
void applyGameColorMask(Sg::kwCustomMaterial* material, bool mask);
// With the limit of 5e-7, an offset of 0 or -4e-7 removes the attribute and 0.001 sets it. Removal
// matters on a rebuild: an offset from an earlier value would otherwise remain after the field
// went back to 0.
void applyGameSortOffset(Sg::kwCustomMaterial* material, float offset);
// Whether the material's packed render state has blending on.
bool gameBlendingOn(const Sg::kwCustomMaterial* material);

// Empties every attribute class's constant names and sets their indices
// to -1 (the module's start-up state).
void resetGameShaderConstants();

// Leaves the access at public, so the members written after it need no label of their own.
// `kConstants` has no size here, hence sizeof can't count its rows outside the file that defines
// it; `kConstantCount` carries the number and has to agree with the table. Each class using this
// macro also needs its own definitions of apply and synchronizeDefault.
#define KW_GAME_ATTR_CLASS_BODY(Class, Fields) \
  KW_CLASS(Class, Attrs::kwVisualAttribute, Fields) \
 public:                                        \
  Class() = default;                            \
  void apply(Gfx::kwVisualContext* vc) override; \
  void synchronizeDefault(Gfx::kwVisualContext* vc) override; \
  static const GameShaderConstant kConstants[]; \
  static const int kConstantCount;

// The value fields carry no dirty setting, unlike those of the materials. `_phase` states no
// default while amplitude and frequency state (1, 1, 1, 1), the same as the member initialisers.
#define KW_FIELDS_WibbleParametersAttr(F)                                                                  \
  F(_amplitude, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))     \
  F(_frequency, ::Math::kwVec4fMetaField, ::Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))     \
  F(_phase, ::Math::kwVec4fMetaField)                                                                      \
  KW_GAME_CONSTANT(F, WibbleParametersAttr, wibble_amplitude)                                              \
  KW_GAME_CONSTANT(F, WibbleParametersAttr, wibble_frequency)                                              \
  KW_GAME_CONSTANT(F, WibbleParametersAttr, wibble_phase)

// Holds the wibble's shape only. The time is in WibbleTimeParametersAttr, so the two can be set at
// different moments; an effect using both needs both attributes in place.
class WibbleParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(WibbleParametersAttr, KW_FIELDS_WibbleParametersAttr)
  Math::kwVec4f _amplitude{1.0f, 1.0f, 1.0f, 1.0f};
  Math::kwVec4f _frequency{1.0f, 1.0f, 1.0f, 1.0f};
  Math::kwVec4f _phase{0.0f, 0.0f, 0.0f, 0.0f};
  KW_GAME_CONSTANT_MEMBERS(wibble_amplitude)
  KW_GAME_CONSTANT_MEMBERS(wibble_frequency)
  KW_GAME_CONSTANT_MEMBERS(wibble_phase)
};

#define KW_FIELDS_WibbleTimeParametersAttr(F) \
  F(_time, ::Core::kwFloatMetaField)          \
  KW_GAME_CONSTANT(F, WibbleTimeParametersAttr, wibble_time)

// A single float apart from the wibble's shape, so advancing the time doesn't touch amplitude,
// frequency or phase.
class WibbleTimeParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(WibbleTimeParametersAttr, KW_FIELDS_WibbleTimeParametersAttr)
  float _time = 0.0f;
  KW_GAME_CONSTANT_MEMBERS(wibble_time)
};

#define KW_FIELDS_AmbientLightParametersAttr(F) \
  F(_color, ::Math::kwVec4fMetaField)           \
  KW_GAME_CONSTANT(F, AmbientLightParametersAttr, ambient_light_color)

class AmbientLightParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(AmbientLightParametersAttr, KW_FIELDS_AmbientLightParametersAttr)
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
  KW_GAME_CONSTANT_MEMBERS(ambient_light_color)
};

// The count and alignment are written twice: `kwNum(3)` and `kwAlignment{16}` here, `[3]` and
// `alignas(16)` on the members. If the count here were the larger one, access through the field
// would run past the array.
#define KW_FIELDS_DirectionalLightParametersAttr(F)                                 \
  F(_directions, ::Math::kwVec4fArrayMetaField, ::Core::kwNum(3), ::Core::kwAlignment{16}) \
  F(_colors, ::Math::kwVec4fArrayMetaField, ::Core::kwNum(3), ::Core::kwAlignment{16})     \
  KW_GAME_CONSTANT(F, DirectionalLightParametersAttr, directional_light_directions) \
  KW_GAME_CONSTANT(F, DirectionalLightParametersAttr, directional_light_colors)

// Index i of `_directions` and of `_colors` belong to the same light. The class keeps no count of
// lights in use, so code filling fewer than three must still see to the remaining entries, or
// values from an earlier fill stay there.
class DirectionalLightParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(DirectionalLightParametersAttr, KW_FIELDS_DirectionalLightParametersAttr)
  alignas(16) Math::kwVec4f _directions[3] = {};
  alignas(16) Math::kwVec4f _colors[3] = {};
  KW_GAME_CONSTANT_MEMBERS(directional_light_directions)
  KW_GAME_CONSTANT_MEMBERS(directional_light_colors)
};

#define KW_FIELDS_PointLightParametersAttr(F)                                        \
  F(_positions, ::Math::kwVec4fArrayMetaField, ::Core::kwNum(4), ::Core::kwAlignment{16})  \
  F(_parameters, ::Math::kwVec4fArrayMetaField, ::Core::kwNum(4), ::Core::kwAlignment{16}) \
  F(_colors, ::Math::kwVec4fArrayMetaField, ::Core::kwNum(4), ::Core::kwAlignment{16})     \
  KW_GAME_CONSTANT(F, PointLightParametersAttr, point_light_positions)               \
  KW_GAME_CONSTANT(F, PointLightParametersAttr, point_light_parameters)              \
  KW_GAME_CONSTANT(F, PointLightParametersAttr, point_light_colors)

// Three parallel arrays of four: entry 2 of `_positions`, `_parameters` and `_colors` together
// describe one light. As with the directional lights there is no count in use, so entries left
// over from an earlier fill must be overwritten. Raising the limit means changing all three arrays
// and all three `kwNum(4)` entries together.
class PointLightParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(PointLightParametersAttr, KW_FIELDS_PointLightParametersAttr)
  alignas(16) Math::kwVec4f _positions[4] = {};
  alignas(16) Math::kwVec4f _parameters[4] = {};
  alignas(16) Math::kwVec4f _colors[4] = {};
  KW_GAME_CONSTANT_MEMBERS(point_light_positions)
  KW_GAME_CONSTANT_MEMBERS(point_light_parameters)
  KW_GAME_CONSTANT_MEMBERS(point_light_colors)
};

#define KW_FIELDS_ProjectiveShadowParametersAttr(F) \
  F(_shadowColor, ::Math::kwVec4fMetaField)         \
  KW_GAME_CONSTANT(F, ProjectiveShadowParametersAttr, shadow_color)

class ProjectiveShadowParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(ProjectiveShadowParametersAttr, KW_FIELDS_ProjectiveShadowParametersAttr)
  Math::kwVec4f _shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
  KW_GAME_CONSTANT_MEMBERS(shadow_color)
};

#define KW_FIELDS_SkyboxParallaxParametersAttr(F)                                                \
  F(_viewProjMatrix, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity))  \
  KW_GAME_CONSTANT(F, SkyboxParallaxParametersAttr, skybox_viewproj_matrx)

// Starts from the same `kDiffuseIdentity` as the materials' texture transforms, so an attribute
// nobody has filled holds that matrix and not a view-projection.
class SkyboxParallaxParametersAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(SkyboxParallaxParametersAttr, KW_FIELDS_SkyboxParallaxParametersAttr)
  Math::kwMatrix44f _viewProjMatrix = ::Sg::kDiffuseIdentity;
  // The spelling `skybox_viewproj_matrx` becomes part of both member names and of the field names,
  // so every use has to repeat it letter for letter.
  KW_GAME_CONSTANT_MEMBERS(skybox_viewproj_matrx)
};

#define KW_FIELDS_LUTBlendSettingsAttr(F)     \
  F(_lutBlendFactor, ::Core::kwFloatMetaField) \
  KW_GAME_CONSTANT(F, LUTBlendSettingsAttr, lut_blend_factor)

class LUTBlendSettingsAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(LUTBlendSettingsAttr, KW_FIELDS_LUTBlendSettingsAttr)
  float _lutBlendFactor = 0.0f;
  KW_GAME_CONSTANT_MEMBERS(lut_blend_factor)
};

// Here the constants are named like the value fields, leading underscore included. Pasting adds
// another, so `_bloomScale` is the value while `__bloomScaleName` and `__bloomScaleHandle` belong
// to its constant.
#define KW_FIELDS_CompositeSceneSettingsAttr(F)                                                      \
  F(_bloomScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                  \
  F(_vignetteScale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                               \
  F(_overlayTransparency, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                         \
  F(_overlayTransform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Sg::kDiffuseIdentity))     \
  KW_GAME_CONSTANT(F, CompositeSceneSettingsAttr, _bloomScale)                                       \
  KW_GAME_CONSTANT(F, CompositeSceneSettingsAttr, _vignetteScale)                                    \
  KW_GAME_CONSTANT(F, CompositeSceneSettingsAttr, _overlayTransparency)                              \
  KW_GAME_CONSTANT(F, CompositeSceneSettingsAttr, _overlayTransform)

// The three scales start at 1 and the transform at `kDiffuseIdentity`, so unlike the light and
// shadow colours, an unfilled instance doesn't start from zeros.
class CompositeSceneSettingsAttr : public Attrs::kwVisualAttribute {
  KW_GAME_ATTR_CLASS_BODY(CompositeSceneSettingsAttr, KW_FIELDS_CompositeSceneSettingsAttr)
  float _bloomScale = 1.0f;
  float _vignetteScale = 1.0f;
  float _overlayTransparency = 1.0f;
  Math::kwMatrix44f _overlayTransform = ::Sg::kDiffuseIdentity;
  KW_GAME_CONSTANT_MEMBERS(_bloomScale)
  KW_GAME_CONSTANT_MEMBERS(_vignetteScale)
  KW_GAME_CONSTANT_MEMBERS(_overlayTransparency)
  KW_GAME_CONSTANT_MEMBERS(_overlayTransform)
};
