/*
 * Registers the game's enums and classes with the engine and gives the application delegate the
 * functions that do it. One macro list of class names expands into a constant table, which both
 * the registration loop and the index-based queries read. The enum metas are cached in two
 * file-wide pointers that are filled on first request and cleared when the Core shuts down. A
 * static object also puts the module's class-wide values into their start-up state at program
 * load.
 */
#include "game/module/wyl3_module.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/settings/registry.h"
#include "framework/app/device_system.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "game/bindings/game_bindings.h"
#include "game/module/device_settings.h"
#include "game/module/save_data.h"
#include "game/module/small_components.h"
#include "game/render/game_materials.h"
#include "game/render/game_render_passes.h"
#include "game/render/overlay_effect.h"
#include "game/render/renderer_settings_component.h"
#include "game/render/wind_manager_component.h"
#include "game/tools/animation_viewer_component.h"
#include "game/ui/wyl3_trellis_scripted_list.h"

namespace {

// The game classes in registration order.
#define KW_GAME_CLASSES(X)             \
  X(Wyl3TrellisScriptedList)           \
  X(Wyl3GameData)                      \
  X(Wyl3DeviceSettings)                \
  X(SaveData)                          \
  X(WibbleTimeParametersAttr)          \
  X(SkyboxParallaxParametersAttr)      \
  X(Wyl3SceneRenderPass)               \
  X(ProjectiveShadowRenderPass)        \
  X(ProjectiveShadowParametersAttr)    \
  X(PointLightParametersAttr)          \
  X(LUTBlendRenderPass)                \
  X(LUTBlendSettingsAttr)              \
  X(DirectionalLightParametersAttr)    \
  X(CompositeSceneRenderPass)          \
  X(CompositeSceneSettingsAttr)        \
  X(AmbientLightParametersAttr)        \
  X(OverlayEffect)                     \
  X(WibbleParametersAttr)              \
  X(SkyboxMaterial)                    \
  X(Wyl3WaterMaterial)                 \
  X(Wyl3EggsMaterial)                  \
  X(Wyl3UnlitMaterial)                 \
  X(Wyl3Material)                      \
  X(Wyl3EggsDualScrollingMaterial)     \
  X(Wyl3DualScrollingMaterial)         \
  X(BloomPremultiplyMaterial)          \
  X(ColorLUTBlendMaterial)             \
  X(ComposeSceneMaterial)              \
  X(GaussianBlur5Material)             \
  X(WindManagerComponentBindings)      \
  X(WindManagerComponent)              \
  X(HorizontalFieldObject)             \
  X(TilePropertiesComponentBase)       \
  X(ShaderPrecompileComponent)         \
  X(ShaderDependencyList)              \
  X(ShaderDependencyObject)            \
  X(RendererSettingsComponentBindings) \
  X(RendererSettingsComponent)         \
  X(RendererSettingsData)              \
  X(AttachSplineComponent)             \
  X(AnimationViewerComponentBindings)  \
  X(AnimationViewerComponent)          \
  X(GameStub)

// Holds the function rather than the meta itself, so the table can be a compile-time constant and
// nothing is registered until an entry is called.
struct GameClass {
  const char* name;
  Core::kwMetaObject* (*getClassMetaSafe)();
};

// Turns each list item into one table row: X(GameStub) becomes {"GameStub",
// &GameStub::getClassMetaSafe}, so name and function cannot drift apart.
#define KW_GAME_CLASS_ENTRY(Class) {#Class, &Class::getClassMetaSafe},
constexpr GameClass kGameClasses[] = {KW_GAME_CLASSES(KW_GAME_CLASS_ENTRY)};
#undef KW_GAME_CLASS_ENTRY
constexpr int kGameClassCount = static_cast<int>(sizeof(kGameClasses) / sizeof(kGameClasses[0]));
// A class added to or removed from the list stops the build until this number is changed too.
static_assert(kGameClassCount == 43);

// ---- The enums ----

const char* const kInputStateNames[] = {"kIdle", "kClicked", "kDragging"};
// Names and values are matched by position, so both arrays must keep the same order and length;
// the getters below pass that length as a literal.
const int32_t kInputStateValues[] = {0, 1, 2};
const char* const kTopBlendModeNames[] = {"TBM_Add", "TBM_Multiply", "TBM_AlphaBlended", "TBM_AlphaMask"};
const int32_t kTopBlendModeValues[] = {TBM_Add, TBM_Multiply, TBM_AlphaBlended, TBM_AlphaMask};

// Null means not registered since the Core last started.
Core::kwMetaEnum* gInputStateEnum = nullptr;
Core::kwMetaEnum* gTopBlendModeEnum = nullptr;

// Runs as a Core shutdown callback, so that no pointer to an enum of the ended run is handed out
// in the next one.
void forgetGameEnums() {
  gInputStateEnum = nullptr;
  gTopBlendModeEnum = nullptr;
}

// Returns the cached enum, registering it first when the slot is null. The slot is taken by
// reference so that the result lands in the file-wide pointer. The shutdown callback is added only
// while both slots are null: the first enum registered adds it, and the second finds the other
// slot filled and does not add it again.
Core::kwMetaEnum* ensureEnum(Core::kwMetaEnum*& slot, const char* name, const char* const* names, const int32_t* values,
                             int count) {
  if (slot == nullptr) {
    // The slots follow the Core: a later start registers the enums again.
    if (gInputStateEnum == nullptr && gTopBlendModeEnum == nullptr) Core::kwAddShutdownCallback(&forgetGameEnums);
    slot = Core::kwMetaEnum::registerEnum(name, names, values, count, false, nullptr);
  }
  return slot;
}

// The start-up state, given when the program loads.
struct GameModuleStatics {
  GameModuleStatics() { resetGameModuleStatics(); }
};
// Exists only for its constructor, which runs the reset during static initialisation.
const GameModuleStatics gStatics;

}  // namespace

Core::kwMetaEnum* getWyl3TrellisScriptedListInputStateMetaEnum() {
  return ensureEnum(gInputStateEnum, "Wyl3TrellisScriptedListInputState", kInputStateNames, kInputStateValues, 3);
}

Core::kwMetaEnum* getETopBlendModeMetaEnum() {
  return ensureEnum(gTopBlendModeEnum, "ETopBlendMode", kTopBlendModeNames, kTopBlendModeValues, 4);
}

// Besides the generators and shader constants, this sets the renderer settings' _highEndQuery back
// to null.
void resetGameModuleStatics() {
  WindManagerComponent::_rng = Utils::kwRandomState{};
  OverlayEffect::_rng = Utils::kwRandomState{};
  resetGameShaderConstants();
  RendererSettingsComponent::_highEndQuery = nullptr;
}

void setGameOrientations() { DeviceSystem::setOrientationMask(12); }

// The first call is made for its registration alone; its result is dropped.
Core::kwMetaEnum* registerGameEnums() {
  getWyl3TrellisScriptedListInputStateMetaEnum();
  return getETopBlendModeMetaEnum();
}

// The returned metas are ignored, since asking for one is what registers the class.
void registerAllGameTypes() {
  for (const GameClass& entry : kGameClasses) entry.getClassMetaSafe();
}

// The enums come before the classes. Without a current settings registry the last step is skipped
// silently, while the types are still registered.
void registerGameModule() {
  registerGameEnums();
  registerAllGameTypes();
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->setBool("Pyrewell/@enableMOTD", true);
}

// The delegate calls both functions as launching finishes, so this has to run before then.
void installGameModule() { PyrewellAppDelegate::setGameModule(&setGameOrientations, &registerGameModule); }

int getGameClassCount() { return kGameClassCount; }

// Valid indices are 0 to 42; a negative index or 43 and above gives null.
const char* getGameClassName(int index) {
  return index >= 0 && index < kGameClassCount ? kGameClasses[index].name : nullptr;
}

// Not a plain query: it calls the entry's function, so it can register a class that
// registerAllGameTypes has not reached yet.
Core::kwMetaObject* getGameClassMeta(int index) {
  return index >= 0 && index < kGameClassCount ? kGameClasses[index].getClassMetaSafe() : nullptr;
}

KW_REGISTER_CLASS(GameStub, KW_NO_FIELDS)
