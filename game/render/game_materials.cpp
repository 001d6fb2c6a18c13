/*
 * Registers the game's materials and shader-parameter attributes and keeps what the effects read
 * in step with their fields. A material first derives its weights, bits, flags and extra
 * attributes and then calls the kwFxMaterial method it overrides, because the instance lists hold
 * copies of the fields. For an attribute, registration sets the names of its shader constants,
 * synchronizeDefault looks up their handles, and apply sends the values through the visual
 * context's constant helper. Names and handles are class-wide, shared by all instances, and are
 * emptied at shutdown or by resetGameShaderConstants.
 */
#include "game/render/game_materials.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "game/render/render_tolerances.h"
#include "gfx/device/visual_context.h"
#include "gfx/device/shader_constant_helper.h"
#include "render/attrs/state_attrs.h"

using namespace Core;

namespace {

// The game's shader files.
#define KW_GAME_SHADER(file) \
  kwOverride<kwStringMetaField>("_fxFilename", kwDefault("shaders:/" file ".fx"), ::Sg::kwMarksMaterialDirty{})
// On PyrewellBaseMaterial: a copy of the base's field, which keeps its
// effect-file hook.
#define KW_GAME_SYSTEM_SHADER(file) kwOverride<kwStringMetaField>("_fxFilename", kwDefault("shaders:/" file ".fx"))

// `_cullFaceState` read and written as a bool.
void cullFaceAsBool(kwBitFieldMetaField* field) {
  kwBoolMetaField* assignment = kwBoolMetaField::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  // With no memory for the bool field, the culling field keeps the assignment it had.
  if (assignment == nullptr) return;
  field->setAssignmentMetaField(assignment);
  // Gives up the local reference, and only after the hand-over: released earlier, the object could
  // be gone before the field has it.
  kwObjectRelease(assignment);
}

// The two render-state fields the scrolling and unlit materials describe
// again: the first word unchanged, the culling switch as a bool that marks
// the material dirty.
#define KW_GAME_RENDER_STATE_FIELDS                                                   \
  kwOverride<kwUnsignedIntMetaField>("_customMaterialBitfield"),                      \
      kwOverride<kwBitFieldMetaField>("_cullFaceState", ::Sg::kwMarksMaterialDirty{}, \
                                      kwFieldStep<kwBitFieldMetaField>{&cullFaceAsBool})

// The registered tables, with their lengths in shaderConstantCounts() at the same index; the two
// are filled and cleared together. Being function statics, they exist from the first call on, even
// for a caller that runs during static initialisation.
std::vector<const GameShaderConstant*>& shaderConstantTables() {
  static std::vector<const GameShaderConstant*> tables;
  return tables;
}
std::vector<int>& shaderConstantCounts() {
  static std::vector<int> counts;
  return counts;
}

// The table is const, but its entries point at the class's static name and handle, which are what
// changes. A handle of -1 means that no constant has been found.
void emptyShaderConstants(const GameShaderConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    *constants[i].name = kwStringRef();
    *constants[i].handle = -1;
  }
}

// Runs at shutdown, so that no static name goes on referring to a string afterwards.
void emptyRegisteredShaderConstants() {
  for (size_t i = 0; i < shaderConstantTables().size(); ++i) {
    emptyShaderConstants(shaderConstantTables()[i], shaderConstantCounts()[i]);
  }
  // Empty lists also tell setUpGameShaderConstants to add the shutdown callback again if classes
  // are registered anew.
  shaderConstantTables().clear();
  shaderConstantCounts().clear();
}

// Turns a class's table into a plain function without parameters, which is the form the
// post-registration step is given.
template <class X>
void setUpConstantsOf() {
  setUpGameShaderConstants(X::kConstants, X::kConstantCount);
}

}  // namespace

// Gives each constant its default name and marks its handle as not looked up. The table is kept by
// pointer, so it has to live until shutdown, as the static kConstants arrays do.
void setUpGameShaderConstants(const GameShaderConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    *constants[i].name = kwStringRef(constants[i].defaultName);
    *constants[i].handle = -1;
  }
  // Only the first table adds the callback, which empties all of them. The test has to come before
  // the push, after which the list is never empty.
  if (shaderConstantTables().empty()) kwAddShutdownCallback(&emptyRegisteredShaderConstants);
  shaderConstantTables().push_back(constants);
  shaderConstantCounts().push_back(count);
}

// Pastes the static members' names from the constant's: wibble_time gives _wibble_timeName,
// _wibble_timeHandle and the text "wibble_time". A constant that itself begins with an underscore
// gets two, as in __bloomScaleHandle.
#define KW_GAME_CONSTANT_ENTRY(Class, constant) \
  {&Class::_##constant##Name, &Class::_##constant##Handle, #constant}
// The count comes from the array, so a constant added to a table is set up, looked up and emptied
// without further change.
#define KW_GAME_CONSTANT_TABLE(Class, ...)                     \
  const GameShaderConstant Class::kConstants[] = {__VA_ARGS__}; \
  const int Class::kConstantCount = static_cast<int>(sizeof(Class::kConstants) / sizeof(Class::kConstants[0]));

// The spelling in these tables is the name looked up in the effect. It has to match the shader
// letter for letter, skybox_viewproj_matrx included.
KW_GAME_CONSTANT_TABLE(WibbleParametersAttr, KW_GAME_CONSTANT_ENTRY(WibbleParametersAttr, wibble_amplitude),
                       KW_GAME_CONSTANT_ENTRY(WibbleParametersAttr, wibble_frequency),
                       KW_GAME_CONSTANT_ENTRY(WibbleParametersAttr, wibble_phase))
KW_GAME_CONSTANT_TABLE(WibbleTimeParametersAttr, KW_GAME_CONSTANT_ENTRY(WibbleTimeParametersAttr, wibble_time))
KW_GAME_CONSTANT_TABLE(AmbientLightParametersAttr,
                       KW_GAME_CONSTANT_ENTRY(AmbientLightParametersAttr, ambient_light_color))
KW_GAME_CONSTANT_TABLE(DirectionalLightParametersAttr,
                       KW_GAME_CONSTANT_ENTRY(DirectionalLightParametersAttr, directional_light_directions),
                       KW_GAME_CONSTANT_ENTRY(DirectionalLightParametersAttr, directional_light_colors))
KW_GAME_CONSTANT_TABLE(PointLightParametersAttr, KW_GAME_CONSTANT_ENTRY(PointLightParametersAttr, point_light_positions),
                       KW_GAME_CONSTANT_ENTRY(PointLightParametersAttr, point_light_parameters),
                       KW_GAME_CONSTANT_ENTRY(PointLightParametersAttr, point_light_colors))
KW_GAME_CONSTANT_TABLE(ProjectiveShadowParametersAttr,
                       KW_GAME_CONSTANT_ENTRY(ProjectiveShadowParametersAttr, shadow_color))
KW_GAME_CONSTANT_TABLE(SkyboxParallaxParametersAttr,
                       KW_GAME_CONSTANT_ENTRY(SkyboxParallaxParametersAttr, skybox_viewproj_matrx))
KW_GAME_CONSTANT_TABLE(LUTBlendSettingsAttr, KW_GAME_CONSTANT_ENTRY(LUTBlendSettingsAttr, lut_blend_factor))
KW_GAME_CONSTANT_TABLE(CompositeSceneSettingsAttr, KW_GAME_CONSTANT_ENTRY(CompositeSceneSettingsAttr, _bloomScale),
                       KW_GAME_CONSTANT_ENTRY(CompositeSceneSettingsAttr, _vignetteScale),
                       KW_GAME_CONSTANT_ENTRY(CompositeSceneSettingsAttr, _overlayTransparency),
                       KW_GAME_CONSTANT_ENTRY(CompositeSceneSettingsAttr, _overlayTransform))

// ---- Material rebuilds ----

namespace {

// Serves the Gaussian's factor and also turns the wibble's cycles into radians.
constexpr float kTwoPi = 6.2831855f;

}  // namespace

bool gameBlendingOn(const Sg::kwCustomMaterial* material) {
  return material->getBits(Sg::kwMaterialBitSlots::_blendingState) != 0;
}

// With the mask on, colour is written and alpha is not. With it off the attribute is removed, so
// that a mask left from an earlier update does not stay in force.
void applyGameColorMask(Sg::kwCustomMaterial* material, bool mask) {
  Core::kwMetaObject* meta = Attrs::kwColorMaskAttr::getClassMetaSafe();
  if (!mask) {
    material->removeInstanceAttr(meta, -1);
    return;
  }
  if (auto* attr = static_cast<Attrs::kwColorMaskAttr*>(material->getInstanceAttr(meta, -1))) {
    attr->_red = true;
    attr->_green = true;
    attr->_blue = true;
    attr->_alpha = false;
  }
}

void applyGameSortOffset(Sg::kwCustomMaterial* material, float offset) {
  Core::kwMetaObject* meta = Attrs::kwSortDepthOffsetAttr::getClassMetaSafe();
  // An offset within kNearZero of 0 counts as none, and the attribute goes rather than staying
  // with a zero.
  if (std::fabs(offset) <= kNearZero) {
    material->removeInstanceAttr(meta, -1);
    return;
  }
  if (auto* attr = static_cast<Attrs::kwSortDepthOffsetAttr*>(material->getInstanceAttr(meta, -1))) {
    attr->_sortDepthOffset = offset;
  }
}

// Folds a five-tap blur into a centre and one tap on each side. A deviation of 2 gives s = 4 and
// relative weights 1, 0.7788 and 0.3679, together 3.2934 with both sides counted. The centre
// weight is then 0.3036, the outer weight 0.3482 and the offset 1.3208.
void GaussianBlur5Material::computeWeights() {
  if (!std::isfinite(_standardDeviation)) {
    Core::kwReportWarning("GaussianBlur5Material %s: the standard deviation is not finite; 2 is used.",
                          getName().c_str());
    // The field itself is replaced, so the warning does not repeat on every update.
    _standardDeviation = 2.0f;
  }
  float s = _standardDeviation * _standardDeviation;
  // Keeps the divisions below away from zero. With so small a square both exponentials fall to 0,
  // which leaves the centre a weight of 1 and the sides 0.
  if (std::fabs(s) <= kNearZero) s = kSmallestNormal;
  // This factor is in every weight and cancels when they are divided by the total.
  const float g = 1.0f / std::sqrt(kTwoPi * s);
  const float w1 = g * std::exp(-1.0f / s);
  const float w2 = g * std::exp(-4.0f / s);
  const float total = g + 2.0f * (w1 + w2);
  const float n1 = w1 / total;
  const float n2 = w2 / total;
  // The weight of one side, covering its taps at 1 and 2, so the centre plus twice this is 1.
  _outerWeight = n1 + n2;
  _centerWeight = g / total;
  // All weight on the centre (a deviation of 0) leaves no side tap: its
  // offset is then 0 rather than 0 / 0.
  const float side = n1 + n2;
  // The weighted mean of the distances 1 and 2: the point where one linearly filtered fetch takes
  // both taps in their proportion.
  _offset = side > 0.0f ? (n1 + 2.0f * n2) / side : 0.0f;
}

void GaussianBlur5Material::onFileLoaded() {
  // The instance lists made on loading copy the weights: they are computed
  // first.
  computeWeights();
  Sg::kwFxMaterial::onFileLoaded();
}

void GaussianBlur5Material::updateInstanceAttrs() {
  computeWeights();
  // Asked before the base call, which may make the lists itself; lists made there already hold the
  // new weights and need no second pass.
  const bool made = _instanceAttrs != nullptr && _instanceAttrs->getCount() > 0;
  Sg::kwFxMaterial::updateInstanceAttrs();
  // The effect's constants hold copies of the fields taken when the lists
  // were made: lists made before are made again with the new weights.
  if (made) createInstanceAttrs();
}

// Writes the mode as two bits, given here as bit 0 then bit 1: add 0 0, multiply 1 0, alpha mask 1
// 1, alpha blended 0 1.
void Wyl3DualScrollingMaterial::blendBitsFromMode() {
  switch (_topBlendMode) {
    case TBM_Add:
      _blendBit_0 = false, _blendBit_1 = false;
      break;
    case TBM_Multiply:
      _blendBit_0 = true, _blendBit_1 = false;
      break;
    case TBM_AlphaMask:
      _blendBit_0 = true, _blendBit_1 = true;
      break;
    // A value outside the enumeration, as loaded data might hold, is treated as alpha blended.
    case TBM_AlphaBlended:
    default:
      _blendBit_0 = false, _blendBit_1 = true;
      break;
  }
}

void Wyl3DualScrollingMaterial::onFileLoaded() {
  // The instance lists made on loading copy the bits the effect reads.
  blendBitsFromMode();
  Sg::kwFxMaterial::onFileLoaded();
}

void Wyl3DualScrollingMaterial::updateInstanceAttrs() {
  // The old bits are kept so that existing lists are made again only when the mode really changed.
  const bool before0 = _blendBit_0;
  const bool before1 = _blendBit_1;
  blendBitsFromMode();
  // Enabling bloom lifts the mask, so a blended material with bloom is not kept from writing
  // alpha.
  applyGameColorMask(this, gameBlendingOn(this) && !_enableBloom);
  applyGameSortOffset(this, _sortDepthOffset);
  const bool made = _instanceAttrs != nullptr && _instanceAttrs->getCount() > 0;
  Sg::kwFxMaterial::updateInstanceAttrs();
  // Lists made before hold copies of the old bits.
  if (made && (before0 != _blendBit_0 || before1 != _blendBit_1)) createInstanceAttrs();
}

// All fields and attributes are settled before the base call at the end, which works from them.
void Wyl3Material::updateInstanceAttrs() {
  // This material has no bloom switch in the decision: blending alone puts the mask on.
  applyGameColorMask(this, gameBlendingOn(this));
  Core::kwStringRef* names[] = {&_textureName_diffuse, &_textureName_diffuse2, &_textureName_normal,
                                &_textureName_specular, &_textureName_emissive};
  // Gives "no texture" a single form, the default reference, whatever empty string was there.
  for (Core::kwStringRef* name : names) {
    if (name->isEmpty()) *name = Core::kwStringRef();
  }
  // A named texture switches its feature on, but an empty name does not switch it off, so a flag
  // set by other means stays set. The emissive texture has no flag here.
  if (!_textureName_normal.isEmpty()) _hasNormalMap = true;
  if (!_textureName_diffuse2.isEmpty()) _hasDiffuse2 = true;
  if (!_textureName_specular.isEmpty()) _specularLighting = true;
  applyGameSortOffset(this, _sortDepthOffset);
  Core::kwMetaObject* wibble = WibbleParametersAttr::getClassMetaSafe();
  if (_vertexWibble) {
    if (auto* attr = static_cast<WibbleParametersAttr*>(getInstanceAttr(wibble, -1))) {
      // The sign travels in the fourth component of the phase, as 2 pi or, when flipped, -2 pi.
      const float sign = _flipWibblePhase ? -1.0f : 1.0f;
      attr->_amplitude = Math::kwVec4f(_wibbleAmplitude.x, _wibbleAmplitude.y, _wibbleAmplitude.z, 0.0f);
      // Frequencies and phases are given in cycles and sent in radians: a frequency of 0.5 becomes
      // 3.1416. The amplitude goes unscaled.
      attr->_frequency = Math::kwVec4f(kTwoPi * _wibbleFrequency.x, kTwoPi * _wibbleFrequency.y,
                                       kTwoPi * _wibbleFrequency.z, 0.0f);
      attr->_phase =
          Math::kwVec4f(kTwoPi * _wibblePhase.x, kTwoPi * _wibblePhase.y, kTwoPi * _wibblePhase.z, kTwoPi * sign);
    }
  } else {
    // Without wibble the attribute has to go, or values from an earlier update would still be
    // sent.
    removeInstanceAttr(wibble, -1);
  }
  Sg::kwFxMaterial::updateInstanceAttrs();
}

void Wyl3UnlitMaterial::updateInstanceAttrs() {
  // The same rule as in the dual scrolling material: bloom lifts the mask that blending asks for.
  applyGameColorMask(this, gameBlendingOn(this) && !_bloom);
  applyGameSortOffset(this, _sortDepthOffset);
  Sg::kwFxMaterial::updateInstanceAttrs();
}

void Wyl3WaterMaterial::updateInstanceAttrs() {
  applyGameColorMask(this, gameBlendingOn(this));
  applyGameSortOffset(this, _sortDepthOffset);
  Sg::kwFxMaterial::updateInstanceAttrs();
}

// ---- Shader-parameter attributes ----

namespace {

// Null for a missing context as well as for a context without a helper, so callers have one test
// to make.
Gfx::kwShaderConstantHelper* helperOf(Gfx::kwVisualContext* vc) {
  return vc != nullptr ? vc->_shaderConstantHelper : nullptr;
}

// Stores the index in the class's static handle, where apply() reads it for every instance.
void lookUp(Gfx::kwShaderConstantHelper* helper, const GameShaderConstant& constant) {
  *constant.handle = helper->getConstantIndex(*constant.name);
}

// A vec4 array constant reads class-wide storage of its own (one block per
// constant, living as long as the program), so that no attribute, copy or
// queue snapshot has to outlive the constant record pointing at it. An
// array whose index is still -1 is skipped.
template <int N>
void setArray(Gfx::kwShaderConstantHelper* helper, int handle, Math::kwVec4f (&storage)[N],
              const Math::kwVec4f (&values)[N]) {
  if (handle == -1) return;
  Gfx::kwVCConstant* record = helper->getConstant(handle);
  if (record == nullptr) return;
  // Binds when the record points elsewhere, has another length or is unbound. Once bound to this
  // storage, later calls only have to refresh its contents.
  if (record->_value != static_cast<void*>(storage) || record->elementCount() != static_cast<uint32_t>(N) ||
      !record->isBound()) {
    // The values go in before the binding, so that the record never points at stale contents.
    std::memcpy(storage, values, sizeof storage);
    helper->bindStorage(record, storage, Gfx::kwConstantTypeVec4f, static_cast<uint32_t>(N));
    return;
  }
  // Equal bytes mean nothing to send. The storage is shared by all instances of the class, so two
  // attributes with different values applied in turn count as a change each time.
  if (std::memcmp(storage, values, sizeof storage) == 0) return;
  std::memcpy(storage, values, sizeof storage);
  // The helper cannot see a write made straight into the storage and has to be told of it.
  helper->markChanged(record);
}

// The lengths must equal those of the attributes' own arrays: setArray deduces one N from both, so
// a mismatch does not compile.
alignas(16) Math::kwVec4f gDirectionalDirections[3];
alignas(16) Math::kwVec4f gDirectionalColors[3];
alignas(16) Math::kwVec4f gPointPositions[4];
alignas(16) Math::kwVec4f gPointParameters[4];
alignas(16) Math::kwVec4f gPointColors[4];

}  // namespace

// Looks up every handle of the class first and then applies, since apply() uses the stored handles
// without looking anything up. Without a helper the handles stay as they were.
#define KW_GAME_ATTR_SYNCHRONIZE(Class)                                        \
  void Class::synchronizeDefault(Gfx::kwVisualContext* vc) {                   \
    Gfx::kwShaderConstantHelper* helper = helperOf(vc);                        \
    if (helper == nullptr) return;                                             \
    for (int i = 0; i < kConstantCount; ++i) lookUp(helper, kConstants[i]);    \
    apply(vc);                                                                 \
  }

void WibbleParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    // Sends the vectors that Wyl3Material::updateInstanceAttrs filled, already in radians where
    // that applies.
    helper->setConstant(_wibble_amplitudeHandle, _amplitude);
    helper->setConstant(_wibble_frequencyHandle, _frequency);
    helper->setConstant(_wibble_phaseHandle, _phase);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(WibbleParametersAttr)

void WibbleTimeParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) helper->setConstant(_wibble_timeHandle, _time);
}
KW_GAME_ATTR_SYNCHRONIZE(WibbleTimeParametersAttr)

void AmbientLightParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) helper->setConstant(_ambient_light_colorHandle, _color);
}
KW_GAME_ATTR_SYNCHRONIZE(AmbientLightParametersAttr)

void DirectionalLightParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    // The storage belongs to the constant and not to this attribute, so the attribute may be
    // destroyed while the record still points at the values.
    setArray(helper, _directional_light_directionsHandle, gDirectionalDirections, _directions);
    setArray(helper, _directional_light_colorsHandle, gDirectionalColors, _colors);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(DirectionalLightParametersAttr)

void PointLightParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    setArray(helper, _point_light_positionsHandle, gPointPositions, _positions);
    setArray(helper, _point_light_parametersHandle, gPointParameters, _parameters);
    setArray(helper, _point_light_colorsHandle, gPointColors, _colors);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(PointLightParametersAttr)

void ProjectiveShadowParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) helper->setConstant(_shadow_colorHandle, _shadowColor);
}
KW_GAME_ATTR_SYNCHRONIZE(ProjectiveShadowParametersAttr)

void SkyboxParallaxParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    helper->setConstant(_skybox_viewproj_matrxHandle, _viewProjMatrix);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(SkyboxParallaxParametersAttr)

void LUTBlendSettingsAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    helper->setConstant(_lut_blend_factorHandle, _lutBlendFactor);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(LUTBlendSettingsAttr)

void CompositeSceneSettingsAttr::apply(Gfx::kwVisualContext* vc) {
  if (Gfx::kwShaderConstantHelper* helper = helperOf(vc)) {
    // The doubled underscores come from the table macro, which puts its own before names that
    // already begin with one.
    helper->setConstant(__bloomScaleHandle, _bloomScale);
    helper->setConstant(__vignetteScaleHandle, _vignetteScale);
    helper->setConstant(__overlayTransparencyHandle, _overlayTransparency);
    helper->setConstant(__overlayTransformHandle, _overlayTransform);
  }
}
KW_GAME_ATTR_SYNCHRONIZE(CompositeSceneSettingsAttr)

void resetGameShaderConstants() {
  // Empties the constants class by class and leaves the registered tables listed, so the shutdown
  // callback still covers them. Afterwards the names stay empty until setUpGameShaderConstants
  // runs again. A new attribute class needs a line of its own here, whereas the callback finds it
  // through its registration.
  emptyShaderConstants(WibbleParametersAttr::kConstants, WibbleParametersAttr::kConstantCount);
  emptyShaderConstants(WibbleTimeParametersAttr::kConstants, WibbleTimeParametersAttr::kConstantCount);
  emptyShaderConstants(AmbientLightParametersAttr::kConstants, AmbientLightParametersAttr::kConstantCount);
  emptyShaderConstants(DirectionalLightParametersAttr::kConstants, DirectionalLightParametersAttr::kConstantCount);
  emptyShaderConstants(PointLightParametersAttr::kConstants, PointLightParametersAttr::kConstantCount);
  emptyShaderConstants(ProjectiveShadowParametersAttr::kConstants, ProjectiveShadowParametersAttr::kConstantCount);
  emptyShaderConstants(SkyboxParallaxParametersAttr::kConstants, SkyboxParallaxParametersAttr::kConstantCount);
  emptyShaderConstants(LUTBlendSettingsAttr::kConstants, LUTBlendSettingsAttr::kConstantCount);
  emptyShaderConstants(CompositeSceneSettingsAttr::kConstants, CompositeSceneSettingsAttr::kConstantCount);
}

// The shader macros take a bare name: "GaussianBlur5" becomes "shaders:/GaussianBlur5.fx". For the
// attributes further down, the post-registration step fills the constant names; without it
// synchronizeDefault would look up empty ones.
KW_REGISTER_CLASS(GaussianBlur5Material, KW_FIELDS_GaussianBlur5Material, KW_GAME_SHADER("GaussianBlur5"))
KW_REGISTER_CLASS(ComposeSceneMaterial, KW_NO_FIELDS, KW_GAME_SYSTEM_SHADER("ComposeScene"))
KW_REGISTER_CLASS(ColorLUTBlendMaterial, KW_NO_FIELDS, KW_GAME_SYSTEM_SHADER("ColorLUTBlend"))
KW_REGISTER_CLASS(BloomPremultiplyMaterial, KW_NO_FIELDS, KW_GAME_SYSTEM_SHADER("BloomPremultiply"))
KW_REGISTER_CLASS(Wyl3DualScrollingMaterial, KW_FIELDS_Wyl3DualScrollingMaterial, KW_GAME_SHADER("Wyl3DualScrolling"),
                  KW_GAME_RENDER_STATE_FIELDS)
KW_REGISTER_CLASS(Wyl3EggsDualScrollingMaterial, KW_NO_FIELDS, KW_GAME_SHADER("Wyl3EggsDualScrolling"))
KW_REGISTER_CLASS(Wyl3Material, KW_FIELDS_Wyl3Material, KW_GAME_SHADER("Wyl3"))
KW_REGISTER_CLASS(Wyl3UnlitMaterial, KW_FIELDS_Wyl3UnlitMaterial, KW_GAME_SHADER("Wyl3Unlit"),
                  KW_GAME_RENDER_STATE_FIELDS)
KW_REGISTER_CLASS(Wyl3EggsMaterial, KW_NO_FIELDS, KW_GAME_SHADER("Wyl3Eggs"))
KW_REGISTER_CLASS(Wyl3WaterMaterial, KW_FIELDS_Wyl3WaterMaterial, KW_GAME_SHADER("Wyl3Water"))
KW_REGISTER_CLASS(SkyboxMaterial, KW_FIELDS_SkyboxMaterial, KW_GAME_SHADER("Skybox"))

KW_REGISTER_CLASS(WibbleParametersAttr, KW_FIELDS_WibbleParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<WibbleParametersAttr>})
KW_REGISTER_CLASS(WibbleTimeParametersAttr, KW_FIELDS_WibbleTimeParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<WibbleTimeParametersAttr>})
KW_REGISTER_CLASS(AmbientLightParametersAttr, KW_FIELDS_AmbientLightParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<AmbientLightParametersAttr>})
KW_REGISTER_CLASS(DirectionalLightParametersAttr, KW_FIELDS_DirectionalLightParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<DirectionalLightParametersAttr>})
KW_REGISTER_CLASS(PointLightParametersAttr, KW_FIELDS_PointLightParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<PointLightParametersAttr>})
KW_REGISTER_CLASS(ProjectiveShadowParametersAttr, KW_FIELDS_ProjectiveShadowParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<ProjectiveShadowParametersAttr>})
KW_REGISTER_CLASS(SkyboxParallaxParametersAttr, KW_FIELDS_SkyboxParallaxParametersAttr,
                  kwPostRegistration{&setUpConstantsOf<SkyboxParallaxParametersAttr>})
KW_REGISTER_CLASS(LUTBlendSettingsAttr, KW_FIELDS_LUTBlendSettingsAttr,
                  kwPostRegistration{&setUpConstantsOf<LUTBlendSettingsAttr>})
KW_REGISTER_CLASS(CompositeSceneSettingsAttr, KW_FIELDS_CompositeSceneSettingsAttr,
                  kwPostRegistration{&setUpConstantsOf<CompositeSceneSettingsAttr>})
