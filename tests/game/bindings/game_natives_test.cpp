/*
 * Calls the natives of the game module through callNative(), with slots as arguments, and compares
 * the answers with the fields of the native objects. One test sweeps the natives of seven classes
 * with a null this, and the others follow saves, device switches, wind, renderer settings and the
 * scripted list through typical calls. Objects come from their pools with a creation reference
 * that the test releases at the end, unless it has handed that reference on. Result slots are
 * checked for their type word as well as their value where the type matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/object/meta/meta_object.h"
#include "game/bindings/game_bindings.h"
#include "game/module/device_settings.h"
#include "game/module/save_data.h"
#include "game/render/renderer_settings_component.h"
#include "game/render/wind_manager_component.h"
#include "game/tools/animation_viewer_component.h"
#include "game/ui/wyl3_trellis_scripted_list.h"
#include "ui/visual/trellis_scene.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "script/values/vector3_const.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/game/module/game_module_fixture.h"

// The game module's natives called as the interpreter calls them.

namespace {

// An untouched slot. It stands for a null this, a null argument or the filler for a native without
// parameters.
DotNet::DotNetData voidSlot() { return DotNet::DotNetData(); }

// Asks for the script value pools before the test body runs, since the tests allocate vectors from
// them.
class GameNativesTest : public GameModuleTest {
 protected:
  void SetUp() override {
    GameModuleTest::SetUp();
    DotNetPools::getInstance();
  }
};

// Every native of the classes answers its neutral result for a null `this`
// (a script object without a native one), whatever its arguments.
TEST_F(GameNativesTest, ANullThisStoresTheDefaultAndTouchesNothing) {
  for (Core::kwMetaObject* meta :
       {SaveData::getClassMetaSafe(), Wyl3DeviceSettings::getClassMetaSafe(), Wyl3GameData::getClassMetaSafe(),
        WindManagerComponentBindings::getClassMetaSafe(), RendererSettingsComponentBindings::getClassMetaSafe(),
        AnimationViewerComponentBindings::getClassMetaSafe(), Wyl3TrellisScriptedList::getClassMetaSafe()}) {
    // Without this, a class whose natives were not registered would pass with an empty loop.
    ASSERT_GT(meta->getMetaFunctionCount(), 0) << meta->getName().c_str();
    for (const std::string& name : nativeNames(meta)) {
      // Four slots are enough for this and three arguments, as createLayout takes. The natives are
      // called by name from the meta's own list, so a newly registered one is covered without
      // editing the test.
      const NativeAnswer answer = callNative(meta, name.c_str(), {voidSlot(), voidSlot(), voidSlot(), voidSlot()});
      expectNeutral(answer, std::string(meta->getName().c_str()) + "." + name);
    }
  }
}

// The order matters: a file has to be written before a second initialize can find it. The same
// path is used both times, so the second call meets what the first round saved.
TEST_F(GameNativesTest, SaveDataNativesRunTheSaveOperations) {
  SaveData* save = SaveData::instantiateFromPool(nullptr);
  Core::kwMetaObject* meta = SaveData::getClassMetaSafe();
  EXPECT_FALSE(callNative(meta, "isInitialized_Internal", {objectSlot(save)}).result.getBool());
  // The result tells whether a save was found, not whether the call worked. Nothing exists at the
  // path yet, so it is false, although the object counts as initialized from here on.
  const NativeAnswer first = callNative(meta, "initialize_Internal", {objectSlot(save), textSlot("mem:/n/save.kwx")});
  EXPECT_EQ(first.typeWord(), kBoolWord);
  EXPECT_FALSE(first.result.getBool());
  EXPECT_TRUE(callNative(meta, "isInitialized_Internal", {objectSlot(save)}).result.getBool());
  EXPECT_STREQ(callNative(meta, "get_SavePath_Internal", {objectSlot(save)}).result.getString(), "mem:/n/save.kwx");
  Wyl3DeviceSettings* payload = Wyl3DeviceSettings::instantiateFromPool(nullptr);
  callNative(meta, "addObject_Internal", {objectSlot(save), objectSlot(payload), textSlot("tier")});
  // Adding an object changes the data in memory, and this call puts it into the file. The
  // initialize below then answers true, and the object can be fetched by its name tier.
  callNative(meta, "writeSaveDataToKwx_Internal", {objectSlot(save)});
  EXPECT_TRUE(callNative(meta, "initialize_Internal", {objectSlot(save), textSlot("mem:/n/save.kwx")}).result.getBool());
  EXPECT_TRUE(callNative(meta, "doesSaveExist_Internal", {objectSlot(save)}).result.getBool());
  Core::kwObject* loaded = callNative(meta, "getObjectByName_Internal", {objectSlot(save), textSlot("tier")}).object();
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->isOfType(Wyl3DeviceSettings::getClassMetaSafe()));
  // A null name finds nothing and answers a null object.
  EXPECT_EQ(callNative(meta, "getObjectByName_Internal", {objectSlot(save), voidSlot()}).object(), nullptr);
  callNative(meta, "deinitialize_Internal", {objectSlot(save)});
  const NativeAnswer path = callNative(meta, "get_SavePath_Internal", {objectSlot(save)});
  // After deinitialize the path is an empty string and not null, so the pointer is checked before
  // its text.
  ASSERT_NE(path.result.getString(), nullptr);
  EXPECT_STREQ(path.result.getString(), "");
  Core::kwObjectRelease(payload);
  Core::kwObjectRelease(save);
}

TEST_F(GameNativesTest, DeviceNativesAnswerTheSwitchesAndNoSettingsBeforeTheProject) {
  EXPECT_EQ(callNative(Wyl3GameData::getClassMetaSafe(), "getDeviceSettings_Internal", {voidSlot()}).object(), nullptr);
  Wyl3DeviceSettings* settings = Wyl3DeviceSettings::instantiateFromPool(nullptr);
  // 2 has bit 0 clear and bit 1 set: the high-end switch is off and the unload switch is on. The
  // two natives must therefore give different answers, which would expose swapped bits.
  settings->_settingsBitfield = 2;
  Core::kwMetaObject* meta = Wyl3DeviceSettings::getClassMetaSafe();
  const NativeAnswer high = callNative(meta, "get_IsHighEndDevice_Internal", {objectSlot(settings)});
  EXPECT_EQ(high.typeWord(), kBoolWord);
  EXPECT_FALSE(high.result.getBool());
  EXPECT_TRUE(callNative(meta, "get_UnloadOverworld_Internal", {objectSlot(settings)}).result.getBool());
  Core::kwObjectRelease(settings);
}

TEST_F(GameNativesTest, WindNativesTakeBitsAsTheyAreAndAnswerFreshReadOnlyVectors) {
  WindManagerComponent* wind = WindManagerComponent::instantiateFromPool(nullptr);
  Core::kwMetaObject* meta = WindManagerComponentBindings::getClassMetaSafe();
  // The argument is an integer slot holding 2, not 1. The switch still reads as on, so the setter
  // must not look at the lowest bit alone.
  callNative(meta, "set_EnableGusts_Internal", {objectSlot(wind), intSlot(2)});
  EXPECT_TRUE(wind->_enableGusts);
  EXPECT_TRUE(callNative(meta, "get_EnableGusts_Internal", {objectSlot(wind)}).result.getBool());
  callNative(meta, "set_MinimumSpeed_Internal", {objectSlot(wind), floatSlot(1.5f)});
  EXPECT_EQ(wind->_minimumSpeed, 1.5f);
  const NativeAnswer speed = callNative(meta, "get_MinimumSpeed_Internal", {objectSlot(wind)});
  EXPECT_EQ(speed.typeWord(), kFloatWord);
  EXPECT_EQ(speed.result.getFloat(), 1.5f);
  // A value that is not finite is refused.
  callNative(meta, "set_GustFrequency_Internal", {objectSlot(wind), floatSlot(std::numeric_limits<float>::infinity())});
  // 1.0 is the value a fresh component starts with, so the refused infinity has left the field
  // unchanged.
  EXPECT_EQ(wind->_gustFrequency, 1.0f);
  // Vectors: a fresh read-only object per call.
  wind->_wind = Math::kwVec3f(1, 2, 3);
  Core::kwObject* a = callNative(meta, "get_Wind_Internal", {objectSlot(wind)}).object();
  Core::kwObject* b = callNative(meta, "get_Wind_Internal", {objectSlot(wind)}).object();
  ASSERT_NE(a, nullptr);
  // Two reads of the same property give two objects, so scripts cannot rely on reference equality
  // here.
  EXPECT_NE(a, b);
  ASSERT_TRUE(a->isOfType(Vector3Const::getClassMetaSafe()));
  EXPECT_EQ(static_cast<Vector3Const*>(a)->_storage.z, 3.0f);
  Core::kwObject* range = callNative(meta, "get_GustSpeedRange_Internal", {objectSlot(wind)}).object();
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(range->isOfType(Vector2Const::getClassMetaSafe()));
  // Nothing in this test sets the speed range, so 2000 is the upper end a new component starts
  // with.
  EXPECT_EQ(static_cast<Vector2Const*>(range)->_storage.y, 2000.0f);
  // A range set from a script vector.
  Vector2* given = DotNetPools::getInstance()->allocateVector2();
  given->_storage = Math::kwVec2f(3.0f, 4.0f);
  callNative(meta, "set_GustDurationRange_Internal", {objectSlot(wind), objectSlot(given)});
  EXPECT_EQ(wind->_gustDurationRange.y, 4.0f);
  Core::kwObjectRelease(given);
  callNative(meta, "startGustWrapped_Internal", {objectSlot(wind)});
  EXPECT_TRUE(callNative(meta, "get_InGust_Internal", {objectSlot(wind)}).result.getBool());
  Core::kwObjectRelease(wind);
}

TEST_F(GameNativesTest, RendererSettingsNativesCopyIntoTheSettingsObject) {
  RendererSettingsComponent* settings = RendererSettingsComponent::instantiateFromPool(nullptr);
  // A new component already owns a settings object. The checks below read through it, so a null
  // has to stop the test here.
  ASSERT_NE(settings->_settings, nullptr);
  Core::kwMetaObject* meta = RendererSettingsComponentBindings::getClassMetaSafe();
  // The setter writes the value twice, into the component's own field and into the settings
  // object. Updating one without the other would leave them disagreeing.
  callNative(meta, "set_BloomScale_Internal", {objectSlot(settings), floatSlot(0.25f)});
  EXPECT_EQ(settings->_bloomScale, 0.25f);
  EXPECT_EQ(settings->_settings->_bloomScale, 0.25f);
  Vector4* color = DotNetPools::getInstance()->allocateVector4();
  color->_storage = Math::kwVec4f(0.4f, 0.4f, 0.4f, 1.0f);
  callNative(meta, "set_ShadowColor_Internal", {objectSlot(settings), objectSlot(color)});
  // The exact comparison works because 0.4f is copied as a float, with no conversion in between.
  EXPECT_EQ(settings->_settings->_shadowColor.x, 0.4f);
  Core::kwObjectRelease(color);
  // A writable Vector4 went in, and reading the colour back gives a Vector4Const.
  Core::kwObject* read = callNative(meta, "get_ShadowColor_Internal", {objectSlot(settings)}).object();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->isOfType(Vector4Const::getClassMetaSafe()));
  callNative(meta, "set_VignetteName_Internal", {objectSlot(settings), textSlot("loosetextures:/v.png")});
  EXPECT_STREQ(callNative(meta, "get_VignetteName_Internal", {objectSlot(settings)}).result.getString(),
               "loosetextures:/v.png");
  Core::kwObjectRelease(settings);
}

TEST_F(GameNativesTest, ListNativesTakeTheGapAsAnIntAndRunTheListsOwnOperations) {
  Wyl3TrellisScriptedList* list = Wyl3TrellisScriptedList::instantiateFromPool(nullptr);
  TrellisScene* item = static_cast<TrellisScene*>(TrellisScene::getClassMetaSafe()->createInstance(nullptr));
  // The width has to be set before createLayout, which derives the spacing from it: 100 + 8 = 108.
  item->_width = 100.0f;
  list->_templateScene = item;  // the list holds the creation reference
  Core::kwMetaObject* meta = Wyl3TrellisScriptedList::getClassMetaSafe();
  callNative(meta, "activate_Internal", {objectSlot(list)});
  EXPECT_TRUE(list->_activated);
  // The gap arrives in an integer slot and has to be converted by value. Reading the bits of the
  // integer 8 as a float would give almost 0 and a spacing of about 100.
  callNative(meta, "createLayout_Internal", {objectSlot(list), intSlot(0), intSlot(8), intSlot(3)});
  EXPECT_EQ(list->_spacing, 108.0f);  // the gap 8 as 8.0 design units
  const NativeAnswer spacing = callNative(meta, "getSpacing_Internal", {objectSlot(list)});
  EXPECT_EQ(spacing.typeWord(), kFloatWord);
  EXPECT_EQ(spacing.result.getFloat(), 108.0f);
  callNative(meta, "setScrollSpeed_Internal", {objectSlot(list), floatSlot(2.5f)});
  EXPECT_EQ(list->_scrollSpeed, 2.5f);
  // The getter answers the template object itself, not a copy as the vector getters do.
  EXPECT_EQ(callNative(meta, "getTemplateScene_Internal", {objectSlot(list)}).object(), item);
  // The callbacks' natives are the empty defaults.
  EXPECT_EQ(callNative(meta, "onClick_Internal", {objectSlot(list), intSlot(1)}).code, 3);
  // Deactivating clears the flag and also drops the inner list, leaving its pointer null.
  callNative(meta, "deactivate_Internal", {objectSlot(list)});
  EXPECT_FALSE(list->_activated);
  EXPECT_EQ(list->_list, nullptr);
  // The item is not released separately, because its one reference was handed to the list above.
  Core::kwObjectRelease(list);
}

}  // namespace
