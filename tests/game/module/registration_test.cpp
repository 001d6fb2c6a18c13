/*
 * Registers the game module on a running Core and compares what the registry then holds with
 * expected values: class order, parents, kinds, enums, a setting, field defaults and persistence.
 * The fixture registers the module before a test body starts; GameModuleOrderTest holds that back
 * so its tests can touch the registry first and call registerGameModule themselves. kRows is
 * matched by index with the module's own table, so a class added, moved or given another parent
 * needs the same change in both. The orientation test runs without the fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "framework/app/device_system.h"
#include "framework/app/pyrewell_view_controller.h"
#include "game/module/save_data.h"
#include "game/render/game_materials.h"
#include "game/render/wind_manager_component.h"
#include "script/vm/script_meta_object.h"
#include "tests/game/module/game_module_fixture.h"

namespace {

struct Row {
  const char* name;
  // The direct parent, not a further ancestor: Wyl3EggsMaterial names Wyl3UnlitMaterial and not
  // kwFxMaterial.
  const char* parent;
  bool script;
};

// The game's classes in registration order, with their parents and whether
// their meta is of the script kind.
const Row kRows[] = {
    {"Wyl3TrellisScriptedList", "TrellisScriptedCommon", true},
    {"Wyl3GameData", "GameData", true},
    {"Wyl3DeviceSettings", "Object", true},
    {"SaveData", "Object", true},
    {"WibbleTimeParametersAttr", "kwVisualAttribute", false},
    {"SkyboxParallaxParametersAttr", "kwVisualAttribute", false},
    {"Wyl3SceneRenderPass", "kwForwardLitRenderPass", false},
    {"ProjectiveShadowRenderPass", "kwSceneRenderPass", false},
    {"ProjectiveShadowParametersAttr", "kwVisualAttribute", false},
    {"PointLightParametersAttr", "kwVisualAttribute", false},
    {"LUTBlendRenderPass", "kwFullScreenRenderPass", false},
    {"LUTBlendSettingsAttr", "kwVisualAttribute", false},
    {"DirectionalLightParametersAttr", "kwVisualAttribute", false},
    {"CompositeSceneRenderPass", "kwFullScreenRenderPass", false},
    {"CompositeSceneSettingsAttr", "kwVisualAttribute", false},
    {"AmbientLightParametersAttr", "kwVisualAttribute", false},
    {"OverlayEffect", "kwNamedObject", false},
    {"WibbleParametersAttr", "kwVisualAttribute", false},
    {"SkyboxMaterial", "kwFxMaterial", false},
    {"Wyl3WaterMaterial", "kwFxMaterial", false},
    {"Wyl3EggsMaterial", "Wyl3UnlitMaterial", false},
    {"Wyl3UnlitMaterial", "kwFxMaterial", false},
    {"Wyl3Material", "kwFxMaterial", false},
    {"Wyl3EggsDualScrollingMaterial", "Wyl3DualScrollingMaterial", false},
    {"Wyl3DualScrollingMaterial", "kwFxMaterial", false},
    {"BloomPremultiplyMaterial", "PyrewellBaseMaterial", false},
    {"ColorLUTBlendMaterial", "PyrewellBaseMaterial", false},
    {"ComposeSceneMaterial", "PyrewellBaseMaterial", false},
    {"GaussianBlur5Material", "kwFxMaterial", false},
    {"WindManagerComponentBindings", "Object", true},
    {"WindManagerComponent", "Component", false},
    {"HorizontalFieldObject", "Object", true},
    {"TilePropertiesComponentBase", "DotNetComponent", true},
    {"ShaderPrecompileComponent", "Component", false},
    {"ShaderDependencyList", "kwObjectList", false},
    {"ShaderDependencyObject", "kwObject", false},
    {"RendererSettingsComponentBindings", "Object", true},
    {"RendererSettingsComponent", "Component", false},
    {"RendererSettingsData", "kwObject", false},
    {"AttachSplineComponent", "Component", false},
    {"AnimationViewerComponentBindings", "Object", true},
    {"AnimationViewerComponent", "Component", false},
    {"GameStub", "kwObject", false},
};

// The kind is read from the meta's dynamic type. A pointer dynamic_cast gives null on a mismatch
// instead of throwing, and a null meta comes out as false too, so the caller checks for null
// first.
bool isScriptKind(const Core::kwMetaObject* meta) { return dynamic_cast<const DotNet::kwDotNetMetaObject*>(meta) != nullptr; }

TEST_F(GameModuleTest, EveryClassRegistersInTableOrderWithItsParentAndKind) {
  // This has to hold before the loop, which runs to getGameClassCount() and indexes kRows with the
  // same number: a longer module table would read past the end of the array. ASSERT leaves the
  // test at once.
  ASSERT_EQ(getGameClassCount(), static_cast<int>(std::size(kRows)));
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  for (int i = 0; i < getGameClassCount(); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(getGameClassName(i), row.name);
    Core::kwMetaObject* meta = registry->findMetaObject(row.name);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta, getGameClassMeta(i));
    ASSERT_NE(meta->getParent(), nullptr);
    EXPECT_STREQ(meta->getParent()->getName().c_str(), row.parent);
    EXPECT_EQ(isScriptKind(meta), row.script);
  }
  // The module's two enums.
  Core::kwMetaEnum* state = registry->findMetaEnum("Wyl3TrellisScriptedListInputState");
  Core::kwMetaEnum* blend = registry->findMetaEnum("ETopBlendMode");
  ASSERT_NE(state, nullptr);
  ASSERT_NE(blend, nullptr);
  // The enums were found in the registry above, so this is a repeated call: it must hand back the
  // existing ETopBlendMode meta, compared here by pointer.
  EXPECT_EQ(registerGameEnums(), blend);
  EXPECT_EQ(getWyl3TrellisScriptedListInputStateMetaEnum(), state);
}

TEST_F(GameModuleTest, ASecondPassRegistersNothingTwice) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  const int count = registry->getMetaObjectCount();
  // The pointers are kept beside the count because a pass that replaced a meta with a new one
  // could leave the count unchanged.
  std::vector<Core::kwMetaObject*> metas;
  for (int i = 0; i < getGameClassCount(); ++i) metas.push_back(getGameClassMeta(i));
  registerGameModule();
  registerAllGameTypes();
  EXPECT_EQ(registry->getMetaObjectCount(), count);
  for (int i = 0; i < getGameClassCount(); ++i) EXPECT_EQ(getGameClassMeta(i), metas[i]) << getGameClassName(i);
}

class GameModuleOrderTest : public GameModuleTest {
 protected:
  // registerModule is read inside GameModuleTest::SetUp, so it must be cleared before that call.
  // The Core and the script value types are still set up.
  void SetUp() override {
    registerModule = false;
    GameModuleTest::SetUp();
  }
};

TEST_F(GameModuleOrderTest, AClassAskedForFirstRegistersItsParentFirst) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  ASSERT_EQ(registry->findMetaObject("Wyl3UnlitMaterial"), nullptr);
  // Wyl3EggsMaterial stands above Wyl3UnlitMaterial in kRows, so table order alone would bring the
  // child first. Asking for the child's meta has to register the missing parent on the way, which
  // the lower index below confirms.
  Core::kwMetaObject* eggs = Wyl3EggsMaterial::getClassMetaSafe();
  Core::kwMetaObject* unlit = registry->findMetaObject("Wyl3UnlitMaterial");
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(eggs->getParent(), unlit);
  EXPECT_LT(registry->indexOfMetaObject(unlit), registry->indexOfMetaObject(eggs));
  // The whole table afterwards keeps both and adds each other class once.
  const int before = registry->getMetaObjectCount();
  registerGameModule();
  EXPECT_EQ(Wyl3EggsMaterial::getClassMetaSafe(), eggs);
  EXPECT_EQ(Wyl3UnlitMaterial::getClassMetaSafe(), unlit);
  // Whatever number the first full pass adds becomes the reference; a further pass must leave the
  // difference as it was.
  const int added = registry->getMetaObjectCount() - before;
  registerAllGameTypes();
  EXPECT_EQ(registry->getMetaObjectCount() - before, added);
}

TEST_F(GameModuleOrderTest, TheMotdSettingIsOnWhateverTheConfigurationSaid) {
  Core::kwRegistry* settings = Core::kwRegistry::getCurrent();
  ASSERT_EQ(settings->setBool("Pyrewell/@enableMOTD", false), 0);
  registerGameModule();
  // Starts as false so that a getBool that leaves it untouched fails the check instead of passing
  // by luck.
  bool on = false;
  settings->getBool("Pyrewell/@enableMOTD", on);
  EXPECT_TRUE(on);
}

TEST(GameOrientations, OnlyTheTwoLandscapeOrientations) {
  DeviceSystem::setOrientationMask(15);
  setGameOrientations();
  // 12 is 8 + 4, so of the four bits in 15 the two low ones are gone. That agrees with the
  // controller's answers below when orientation n sits at bit n - 1: 3 gives 4 and 4 gives 8.
  EXPECT_EQ(DeviceSystem::getOrientationMask(), 12);
  PyrewellViewController controller;
  // UIKit's numbering: 1 portrait, 2 upside down, 3 landscape right, 4 left.
  EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(1));
  EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(2));
  EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(3));
  EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(4));
}

// Fields with their defaults and persistence as object files see them.
TEST_F(GameModuleTest, FieldsCarryTheirDefaultsAndRuntimeFieldsAreNotSaved) {
  // The test holds a reference from here until kwObjectRelease. The defaults are read before any
  // update could change them.
  WindManagerComponent* wind = WindManagerComponent::instantiateFromPool(nullptr);
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->_gustSpeedRange.y, 2000.0f);
  EXPECT_EQ(wind->_gustDurationRange.x, 2.0f);
  EXPECT_EQ(wind->_gustFrequency, 1.0f);
  EXPECT_FALSE(wind->_enableGusts);
  Core::kwMetaObject* meta = wind->getMeta();
  // State that changes while the component runs stays known to the meta by name but must not be
  // persistent, or object files would carry it.
  for (const char* runtime : {"_speed", "_wind", "_gustMaxSpeed", "_gustDuration", "_gustTimer", "_inGust", "_rng"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(runtime);
    ASSERT_NE(field, nullptr) << runtime;
    EXPECT_FALSE(field->isPersistent()) << runtime;
  }
  // _directionInternal belongs to this group: despite its name it is persistent.
  for (const char* saved : {"_direction", "_minimumSpeed", "_enableGusts", "_directionInternal"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(saved);
    ASSERT_NE(field, nullptr) << saved;
    EXPECT_TRUE(field->isPersistent()) << saved;
  }
  Core::kwObjectRelease(wind);
  // Class-wide values: the save's postfixes and the shader constants' names.
  EXPECT_STREQ(SaveData::_backupPostfix.c_str(), "backup");
  // The postfixes carry no dash; it comes in when the file name is built, as in progress-temp.kwx.
  EXPECT_STREQ(SaveData::_tempPostfix.c_str(), "temp");
  EXPECT_STREQ(CompositeSceneSettingsAttr::__bloomScaleName.c_str(), "_bloomScale");
  EXPECT_EQ(CompositeSceneSettingsAttr::__bloomScaleHandle, -1);
  EXPECT_STREQ(SkyboxParallaxParametersAttr::_skybox_viewproj_matrxName.c_str(), "skybox_viewproj_matrx");
  Wyl3WaterMaterial* water = Wyl3WaterMaterial::instantiateFromPool(nullptr);
  ASSERT_NE(water, nullptr);
  EXPECT_STREQ(water->_fxFilename.c_str(), "shaders:/Wyl3Water.fx");
  EXPECT_EQ(water->_sortDepthOffset, 5000.0f);
  Core::kwObjectRelease(water);
}

}  // namespace
