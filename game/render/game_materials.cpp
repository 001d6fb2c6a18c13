#include "game/render/game_materials.h"

#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"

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
  if (assignment == nullptr) return;
  field->setAssignmentMetaField(assignment);
  kwObjectRelease(assignment);
}

// The two render-state fields the scrolling and unlit materials describe
// again: the first word unchanged, the culling switch as a bool that marks
// the material dirty.
#define KW_GAME_RENDER_STATE_FIELDS                                                   \
  kwOverride<kwUnsignedIntMetaField>("_customMaterialBitfield"),                      \
      kwOverride<kwBitFieldMetaField>("_cullFaceState", ::Sg::kwMarksMaterialDirty{}, \
                                      kwFieldStep<kwBitFieldMetaField>{&cullFaceAsBool})

std::vector<const GameShaderConstant*>& shaderConstantTables() {
  static std::vector<const GameShaderConstant*> tables;
  return tables;
}
std::vector<int>& shaderConstantCounts() {
  static std::vector<int> counts;
  return counts;
}

void emptyShaderConstants(const GameShaderConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    *constants[i].name = kwStringRef();
    *constants[i].handle = -1;
  }
}

void emptyRegisteredShaderConstants() {
  for (size_t i = 0; i < shaderConstantTables().size(); ++i) {
    emptyShaderConstants(shaderConstantTables()[i], shaderConstantCounts()[i]);
  }
  shaderConstantTables().clear();
  shaderConstantCounts().clear();
}

template <class X>
void setUpConstantsOf() {
  setUpGameShaderConstants(X::kConstants, X::kConstantCount);
}

}  // namespace

void setUpGameShaderConstants(const GameShaderConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    *constants[i].name = kwStringRef(constants[i].defaultName);
    *constants[i].handle = -1;
  }
  if (shaderConstantTables().empty()) kwAddShutdownCallback(&emptyRegisteredShaderConstants);
  shaderConstantTables().push_back(constants);
  shaderConstantCounts().push_back(count);
}

#define KW_GAME_CONSTANT_ENTRY(Class, constant) \
  {&Class::_##constant##Name, &Class::_##constant##Handle, #constant}
#define KW_GAME_CONSTANT_TABLE(Class, ...)                     \
  const GameShaderConstant Class::kConstants[] = {__VA_ARGS__}; \
  const int Class::kConstantCount = static_cast<int>(sizeof(Class::kConstants) / sizeof(Class::kConstants[0]));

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

void resetGameShaderConstants() {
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
