/*
 * Runs gtest cases on a real game tree with object files written to a ram: path, calling the
 * component's life-cycle methods by hand and reading the outcome back from its fields and from the
 * global handle manager. The fixture resets and registers the game module, then makes a level.
 * Settings cases add a component, set its fields and run onDeinitialize and onInitialize so that
 * the new values are taken up. The overlay cases drive an OverlayEffect directly, calling prepare
 * before update. Names in the handle manager and the high-end query are shared process-wide, so
 * each test has to leave them as it found them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "components/light/light_components.h"
#include "components/model/model_component.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/level/level.h"
#include "game/module/wyl3_module.h"
#include "game/render/game_materials.h"
#include "game/render/overlay_effect.h"
#include "game/render/renderer_settings_component.h"
#include "game/render/wind_manager_component.h"
#include "gfx/image/image2.h"
#include "render/camera/render_camera.h"
#include "tests/framework/level/game_tree_fixture.h"
#include "tests/support/report_capture.h"

// The overlay effect (its transform, fades and wind scrolling) and the
// level's renderer settings (published names, image slots, cross-fades,
// light and entity lists).

namespace {

// The answer highEnd() gives. It is read at each call, so a test may change it after SetUp, and
// SetUp puts it back to true for the next test.
bool gHighEnd = true;
bool highEnd() { return gHighEnd; }

// Handles are looked up by a pair of names, a namespace such as "system" or "lights" and a name
// within it.
Core::kwHandleName nameOf(const char* ns, const char* name) {
  return Core::kwHandleName(Core::kwName(ns), Core::kwName(name));
}
// Gives null when the name leads to no object, which the tests use to check that something was
// withdrawn or unloaded. The pointer is borrowed: callers do not release it.
Core::kwObject* published(const char* ns, const char* name) {
  return Core::kwObjectHandleManager::getInstance()->find(nameOf(ns, name));
}

// Owns the level for one test. The pointers it hands out to components are borrowed from the
// entities that hold them.
class RenderSettingsTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    // The module's statics outlive a test, so they are reset before the module is registered again
    // in the same process.
    resetGameModuleStatics();
    registerGameModule();
    gHighEnd = true;
    // Has to be in place before a settings component initialises, because the answer decides
    // whether its images are loaded.
    RendererSettingsComponent::_highEndQuery = &highEnd;
    level = game->createLevel("look");
    // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
    // checks the level for null.
    ASSERT_NE(level, nullptr);
  }
  void TearDown() override {
    // The level goes first, while the game that made it still exists; the base class takes its own
    // state down last.
    if (level != nullptr) game->unloadLevel(level);
    // The query is a static pointer and would otherwise stay set for later tests of other
    // fixtures.
    RendererSettingsComponent::_highEndQuery = nullptr;
    GameTreeTest::TearDown();
  }
  // An object file holding one image named "image" of the size (none for
  // a width of 0).
  void addImageFile(const std::string& path, int width, int height) {
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    if (width > 0) {
      auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
      // Only the size is filled in, no pixels: the tests compare sizes and object identity. The
      // fields are 16 bits wide, so a size above 65535 would wrap.
      image->_width = static_cast<uint16_t>(width);
      image->_height = static_cast<uint16_t>(height);
      // The name matters: the overlay takes its texture from the object called "image" in the
      // file.
      directory->addObject(image, nullptr, "image");
      // The directory keeps the image alive from here, so the creation reference is given back.
      Core::kwObjectRelease(image);
    } else {
      // The file still holds an object, so it loads properly and differs from a missing file: only
      // the image is absent.
      addSmoke(directory);
    }
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
    Core::kwObjectRelease(directory);
  }
  static void addSmoke(Core::kwObjectDirectory* directory) {
    Core::kwObject* other = TestSmokeTest::getClassMetaSafe()->createInstance(nullptr);
    directory->addObject(other, nullptr, "other");
    Core::kwObjectRelease(other);
  }
  // Returns a component with its fields still at their defaults. The entity holds the reference,
  // so the caller must not release the result. With withWind, a wind manager is put on the same
  // entity first and kept in the fixture's wind.
  RendererSettingsComponent* settingsOn(const char* entityName, bool withWind = false) {
    Entity* e = live(level->getDefaultSubLevel(), entityName);
    if (withWind) {
      wind = WindManagerComponent::instantiateFromPool(nullptr);
      e->addComponent(wind);
      Core::kwObjectRelease(wind);
    }
    auto* c = RendererSettingsComponent::instantiateFromPool(nullptr);
    e->addComponent(c);
    Core::kwObjectRelease(c);
    return c;
  }
  Gfx::kwImage2* imageOf(const char* slot) {
    Core::kwObject* o = published("system", slot);
    // The type is checked before the cast, so null means either that nothing is found or that the
    // object is not an image.
    return o != nullptr && o->isOfType(Gfx::kwImage2::getClassMetaSafe()) ? static_cast<Gfx::kwImage2*>(o) : nullptr;
  }

  Level* level = nullptr;
  // Borrowed from the entity it was added to; stays null in tests that add no wind manager.
  WindManagerComponent* wind = nullptr;
};

// ---- Overlay ----

TEST_F(RenderSettingsTest, OverlayWithoutWindOrCameraShowsItsTextureTransformAtFullRange) {
  auto* overlay = static_cast<OverlayEffect*>(OverlayEffect::getClassMetaSafe()->createInstance(nullptr));
  overlay->_transparencyRange = Math::kwVec2f(0.2f, 0.7f);
  overlay->_textureScale = Math::kwVec2f(2.0f, 4.0f);
  overlay->prepare();
  // Half a second passes, but with no wind manager there is nothing to scroll by, so the transform
  // must equal the texture transform exactly.
  overlay->update(0.5f, nullptr);
  // Without a camera there is no height to fade by, and the upper end of the range (0.2, 0.7) is
  // used.
  EXPECT_FLOAT_EQ(overlay->_transparency, 0.7f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(overlay->_transform.m[r][c], overlay->_textureTransform.m[r][c]);
  // The matrix holds the inverse of the scale: 1 / 2 = 0.5 across and 1 / 4 = 0.25 down.
  EXPECT_FLOAT_EQ(overlay->_textureTransform.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(overlay->_textureTransform.m[1][1], 0.25f);
  Core::kwObjectRelease(overlay);
}

TEST_F(RenderSettingsTest, OverlayImageSizeGivesTheOffsetInTextureUnits) {
  addImageFile("ram:/textures/clouds.kwz", 256, 128);
  // The file has to be loaded beforehand. The overlay names a .png, yet prepare finds the image in
  // the loaded .kwz of the same path, so the extension is not part of the match.
  ASSERT_NE(loadObjectDirectory("ram:/textures/clouds.kwz", nullptr, true), nullptr);
  auto* overlay = static_cast<OverlayEffect*>(OverlayEffect::getClassMetaSafe()->createInstance(nullptr));
  overlay->_textureName = Core::kwStringRef("ram:/textures/clouds.png");
  overlay->_textureOffset = Math::kwVec2f(64.0f, 32.0f);
  overlay->prepare();
  ASSERT_NE(overlay->_imageHandle.getObject(), nullptr);
  EXPECT_EQ(overlay->_imageSize.x, 256.0f);
  // The size vector holds width and height in x and y and their inverses in z and w, so w is 1 /
  // 128.
  EXPECT_EQ(overlay->_imageSize.w, 1.0f / 128.0f);
  // The pixel offset is divided by the image size: 64 / 256 = 0.25 and 32 / 128 = 0.25. The
  // horizontal part is negated, the vertical part is not.
  EXPECT_FLOAT_EQ(overlay->_textureTransform.m[3][0], -0.25f);
  EXPECT_FLOAT_EQ(overlay->_textureTransform.m[3][1], 0.25f);

  // Ten frames of wind (30, 0) at 0.1 s scroll by 10 x 0.1 x 30 / 256.
  Entity* e = live(level->getDefaultSubLevel(), "weather");
  wind = WindManagerComponent::instantiateFromPool(nullptr);
  e->addComponent(wind);
  Core::kwObjectRelease(wind);
  wind->_wind = Math::kwVec3f(30.0f, 0.0f, 0.0f);
  // Links the overlay's handle straight to this wind manager, without going through a published
  // name.
  Core::kwObjectHandleManager::getInstance()->addRuntime(overlay->_windManager, wind);
  float expected = 0.0f;
  for (int frame = 0; frame < 10; ++frame) {
    overlay->update(0.1f, nullptr);
    // Summed step by step as the overlay does it, so that both gather the same kind of rounding.
    // Each frame adds -3 / 256, about -0.0117, and ten make about -0.117.
    expected -= 0.1f * 30.0f * (1.0f / 256.0f);
    EXPECT_FLOAT_EQ(overlay->_accumulatedTranslation.x, expected) << frame;
    EXPECT_EQ(overlay->_accumulatedTranslation.y, 0.0f);
  }
  // The scroll is added to the fixed offset: -0.25 - 0.117 is about -0.367.
  EXPECT_FLOAT_EQ(overlay->_transform.m[3][0], -0.25f + expected);

  // A file without an object "image" leaves the handle empty.
  addImageFile("ram:/textures/empty.kwz", 0, 0);
  ASSERT_NE(loadObjectDirectory("ram:/textures/empty.kwz", nullptr, true), nullptr);
  overlay->_textureName = Core::kwStringRef("ram:/textures/empty.png");
  // Prepared a second time on purpose: a failed lookup must clear the handle left by the first
  // one, while the size is only overwritten when an image is found.
  overlay->prepare();
  EXPECT_EQ(overlay->_imageHandle.getObject(), nullptr);
  EXPECT_EQ(overlay->_imageSize.x, 256.0f) << "the size stays";
  Core::kwObjectRelease(overlay);
}

TEST_F(RenderSettingsTest, OverlayFollowsTheCameraAndFadesWithHeight) {
  auto* overlay = static_cast<OverlayEffect*>(OverlayEffect::getClassMetaSafe()->createInstance(nullptr));
  // Set by hand as there is no texture: 100 by 100 with inverses of 0.01, so one world unit is
  // 0.01 of the texture at a parallax of 1.
  overlay->_imageSize = Math::kwVec4f(100, 100, 0.01f, 0.01f);
  overlay->_parallax = 1.0f;
  overlay->_enableDistanceFadeIn = true;
  overlay->_distanceFadeInRange = Math::kwVec2f(480.0f, 1800.0f);
  overlay->_transparencyRange = Math::kwVec2f(0.1f, 0.9f);
  overlay->prepare();
  auto* camera = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  // Looking horizontally: the ground point is the camera dropped onto z = 0
  // (the identity view keeps it as it is).
  camera->_pos = Math::kwVec3f(30.0f, 40.0f, 480.0f);
  camera->_lookAtPos = Math::kwVec3f(31.0f, 40.0f, 480.0f);
  camera->_viewMatrix = Sg::kDiffuseIdentity;
  // A time step of 0 rules out scrolling, so the translation comes from the camera alone.
  overlay->update(0.0f, camera);
  EXPECT_FLOAT_EQ(overlay->_transform.m[3][0], 30.0f * 0.01f);
  // The vertical axis is flipped: y = 40 gives -0.4, while x = 30 gives +0.3.
  EXPECT_FLOAT_EQ(overlay->_transform.m[3][1], -40.0f * 0.01f);
  EXPECT_FLOAT_EQ(overlay->_transparency, 0.1f) << "height at the range start";
  // Looking down from (0, 0, 1140) at (10, 0, 1130): the view line meets
  // the ground at x = 1140; half-way up the fade.
  camera->_pos = Math::kwVec3f(0.0f, 0.0f, 1140.0f);
  camera->_lookAtPos = Math::kwVec3f(10.0f, 0.0f, 1130.0f);
  overlay->update(0.0f, camera);
  // The view direction (10, 0, -10) falls 1140 units in 114 steps, reaching x = 1140, and 1140 x
  // 0.01 = 11.4. The tolerance allows for rounding in the intersection.
  EXPECT_NEAR(overlay->_transform.m[3][0], 11.4f, 1e-3f);
  // The fade is (1140 - 480) / (1800 - 480) = 0.5, which gives 0.1 + 0.5 x 0.8 = 0.5.
  EXPECT_FLOAT_EQ(overlay->_transparency, 0.1f + 0.5f * 0.8f);
  // A range with equal ends fades as a step at that end.
  overlay->_distanceFadeInRange = Math::kwVec2f(1000.0f, 1000.0f);
  overlay->update(0.0f, camera);
  // The camera is still at 1140, above the step at 1000, so the upper end applies; at 900 below it
  // is the lower end. A plain division by the range's length would divide by zero here.
  EXPECT_FLOAT_EQ(overlay->_transparency, 0.9f);
  camera->_pos.z = 900.0f;
  overlay->update(0.0f, camera);
  EXPECT_FLOAT_EQ(overlay->_transparency, 0.1f);
  // With the camera lowered to 900 and the look-at point still at 1130 the view rises, so the line
  // does not meet the ground ahead. The translation must stay a finite number even then.
  EXPECT_TRUE(std::isfinite(overlay->_transform.m[3][0]));
  Core::kwObjectRelease(camera);
  Core::kwObjectRelease(overlay);
}

// ---- Renderer settings ----

TEST_F(RenderSettingsTest, ALowEndDeviceLoadsNothingButCopiesEveryNumber) {
  // Set before onInitialize runs below, where the query decides about loading.
  gHighEnd = false;
  addImageFile("ram:/luts/warm.kwz", 16, 256);
  auto* c = settingsOn("settings");
  c->_colorLUTName1 = Core::kwStringRef("ram:/luts/warm.tga");
  c->_vignetteScale = 0.8f;
  c->_bloomScale = 0.5f;
  c->_skyboxParallax = 0.3f;
  c->_ambientLightColor = Math::kwVec4f(0.1f, 0.2f, 0.3f, 1.0f);
  c->_shadowColor = Math::kwVec4f(0.4f, 0.4f, 0.4f, 1.0f);
  c->onDeinitialize();
  c->onInitialize();
  // The LUT file exists and is named, so only the low-end answer can keep the slot empty.
  EXPECT_EQ(imageOf("ColorLUT1"), nullptr);
  EXPECT_TRUE(c->_loadedColorLut1.isEmpty());
  ASSERT_EQ(published("system", "RendererSettings"), c->_settings);
  EXPECT_EQ(c->_settings->_vignetteScale, 0.8f);
  EXPECT_EQ(c->_settings->_bloomScale, 0.5f);
  EXPECT_EQ(c->_settings->_skyboxParallax, 0.3f);
  EXPECT_EQ(c->_settings->_ambientLightColor.y, 0.2f);
  EXPECT_EQ(c->_settings->_shadowColor.x, 0.4f);
  // The light and entity lists are published whatever the device, as other code looks them up by
  // name.
  EXPECT_EQ(published("lights", "points"), c->_pointLights);
  EXPECT_EQ(published("entities", "dynamic"), c->_dynamicEntities);
}

// _blendUp tells which way the next fade goes: true loads the second slot and moves the factor
// from 0 to 1, false loads the first slot and moves it from 1 to 0. It flips when a fade ends, so
// the slot being loaded is the one not on show.
TEST_F(RenderSettingsTest, CrossFadesAlternateSlotsAndAFadeOfNoLengthSwitchesAtOnce) {
  addImageFile("ram:/luts/identity.kwz", 16, 256);
  addImageFile("ram:/luts/warm.kwz", 16, 256);
  addImageFile("ram:/luts/cold.kwz", 16, 256);
  auto* c = settingsOn("settings");
  c->_colorLUTName1 = Core::kwStringRef("ram:/luts/identity.tga");
  // Both slots start with the same LUT, so a changed pointer later shows which slot was loaded.
  c->_colorLUTName2 = Core::kwStringRef("ram:/luts/identity.tga");
  c->onDeinitialize();
  c->onInitialize();
  Gfx::kwImage2* identity = imageOf("ColorLUT1");
  ASSERT_NE(identity, nullptr);

  // To the name already in the second slot: no fade, the queue is cleared.
  c->blendToLUT("ram:/luts/identity.tga", 1.0f);
  c->onUpdate(0.1f);
  EXPECT_FALSE(c->_blending);
  EXPECT_TRUE(c->_queuedLUTFilePath.isEmpty());

  c->blendToLUT("ram:/luts/warm.tga", 1.0f);
  c->onUpdate(0.1f);
  EXPECT_TRUE(c->_blending);
  // The 0.1 s of the starting update is not counted, so the fade begins at exactly 0.
  EXPECT_EQ(c->_settings->_lutBlendFactor, 0.0f) << "the first frame starts the fade";
  Gfx::kwImage2* warm = imageOf("ColorLUT2");
  ASSERT_NE(warm, nullptr);
  EXPECT_NE(warm, identity);
  // A path queued meanwhile waits; a second call replaces it.
  c->blendToLUT("ram:/luts/none.tga", 1.0f);
  c->blendToLUT("ram:/luts/cold.tga", 0.0f);
  c->onUpdate(0.5f);
  // The running fade keeps its own length of 1 s: 0.5 / 1 = 0.5. The length of 0 queued with the
  // cold LUT does not touch it.
  EXPECT_FLOAT_EQ(c->_settings->_lutBlendFactor, 0.5f);
  EXPECT_FLOAT_EQ(c->_lutBlendFactor, 0.5f);
  c->onUpdate(0.5f);
  EXPECT_EQ(c->_settings->_lutBlendFactor, 1.0f);
  EXPECT_FALSE(c->_blending);
  EXPECT_FALSE(c->_blendUp);
  // The update that ends a fade does not start the next; the queued path waits for the following
  // update.
  EXPECT_STREQ(c->_queuedLUTFilePath.c_str(), "ram:/luts/cold.tga");

  // The next fade loads the first slot and fades down; its length of 0
  // switches in that frame and lets the queue go on.
  c->onUpdate(0.1f);
  EXPECT_STREQ(c->_colorLUTName1.c_str(), "ram:/luts/cold.tga");
  EXPECT_NE(imageOf("ColorLUT1"), identity);
  EXPECT_EQ(imageOf("ColorLUT2"), warm);
  EXPECT_EQ(c->_settings->_lutBlendFactor, 0.0f);
  EXPECT_FALSE(c->_blending);
  EXPECT_TRUE(c->_blendUp);
  c->blendToLUT("ram:/luts/identity.tga", 2.0f);
  c->onUpdate(0.1f);
  EXPECT_STREQ(c->_colorLUTName2.c_str(), "ram:/luts/identity.tga");
  // Back to the second slot, as _blendUp was true again; with a length of 2 the fade is still
  // running after its first update.
  EXPECT_TRUE(c->_blending);
}

TEST_F(RenderSettingsTest, AFailedImageKeepsTheRedirectAndDisablingReloadsEverything) {
  addImageFile("ram:/vignettes/soft.kwz", 64, 64);
  addImageFile("ram:/vignettes/blank.kwz", 0, 0);
  addObjectFile("ram:/overlays/clouds.kwz",
                "<object refname=\"clouds\" type=\"OverlayEffect\" root=\"true\">\n"
                "\t<var name=\"_textureWrapU\" value=\"0\"/>\n"
                "\t<var name=\"_transparencyRange\" value=\"0.25,0.75\"/>\n"
                "</object>\n");
  auto* c = settingsOn("settings", true);
  c->_vignetteName = Core::kwStringRef("ram:/vignettes/soft.png");
  c->_overlayName = Core::kwStringRef("ram:/overlays/clouds.kwx");
  game->update(0.1f, LES_Run);  // the components initialise
  c->onDeinitialize();
  c->onInitialize();
  c->onPostInitialize();
  ASSERT_NE(imageOf("Vignette"), nullptr);
  ASSERT_NE(c->_overlayEffect, nullptr);
  EXPECT_EQ(c->_overlayEffect->_windManager.getObject(), wind);
  // The 0 comes from the object file, which shows that the overlay's own fields reach the
  // settings.
  EXPECT_EQ(c->_settings->_overlayTextureWrapU, 0);
  c->onUpdate(0.1f);
  // The upper end of the file's range 0.25 to 0.75, copied into the settings by onUpdate.
  EXPECT_FLOAT_EQ(c->_settings->_overlayTransparency, 0.75f);

  // Applying the overlay name already loaded keeps the overlay.
  OverlayEffect* before = c->_overlayEffect;
  c->applyOverlay();
  EXPECT_EQ(c->_overlayEffect, before);

  // A file holding no image: the redirect stays, the name is remembered
  // and the old file is unloaded.
  c->_vignetteName = Core::kwStringRef("ram:/vignettes/blank.png");
  {
    // Kept to a small scope so that only the reports of this one call are counted.
    Core::kwReportCapture capture;
    c->applyVignette();
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].text.find("Vignette file 'ram:/vignettes/blank.kwz' holds no image"),
              std::string::npos)
        << capture.reports()[0].text;
  }
  EXPECT_EQ(imageOf("Vignette"), nullptr) << "the redirect still names the unloaded image";
  // The failed name counts as the loaded one, so the next change knows which file to unload, as
  // the check for blank.kwz below shows.
  EXPECT_STREQ(c->_loadedVignette.c_str(), "ram:/vignettes/blank.png");
  EXPECT_EQ(findObjectDirectory("ram:/vignettes/soft.kwz"), nullptr);
  // A file that does not exist: the same.
  c->_vignetteName = Core::kwStringRef("ram:/vignettes/missing.png");
  c->applyVignette();
  EXPECT_EQ(findObjectDirectory("ram:/vignettes/blank.kwz"), nullptr);

  // An overlay name whose file holds no overlay effect: reported, no overlay.
  c->_overlayName = Core::kwStringRef("ram:/vignettes/soft.png");
  {
    Core::kwReportCapture capture;
    c->applyOverlay();
    int named = 0;
    for (const auto& report : capture.reports()) {
      // Counts only the matching text, since loading may bring other reports; the message itself
      // must appear exactly once.
      named += report.text.find("overlay file 'ram:/vignettes/soft.kwz' holds no OverlayEffect") != std::string::npos;
    }
    EXPECT_EQ(named, 1);
  }
  EXPECT_EQ(c->_overlayEffect, nullptr);
  // Only the field changes here. Nothing is loaded until onEnabled further down reads it.
  c->_overlayName = Core::kwStringRef("ram:/overlays/clouds.kwx");

  // Disabling withdraws the published names and unloads the files, but keeps the component's name
  // fields, from which onEnabled loads everything again.
  c->onDisabled();
  EXPECT_EQ(published("system", "RendererSettings"), nullptr);
  EXPECT_EQ(published("system", "Vignette"), nullptr);
  EXPECT_EQ(published("lights", "points"), nullptr);
  EXPECT_EQ(c->_overlayEffect, nullptr);
  EXPECT_EQ(findObjectDirectory("ram:/overlays/clouds.kwz"), nullptr);
  c->_vignetteName = Core::kwStringRef("ram:/vignettes/soft.png");
  c->onEnabled();
  EXPECT_NE(imageOf("Vignette"), nullptr);
  EXPECT_NE(c->_overlayEffect, nullptr);
  EXPECT_EQ(published("system", "RendererSettings"), c->_settings);
}

TEST_F(RenderSettingsTest, NumbersThatAreNotFiniteTakeTheirDefaultsWithAReport) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* field;
    // Puts the bad number into one field of the component. The lambdas in the table capture
    // nothing, so they convert to plain function pointers.
    void (*spoil)(RendererSettingsComponent* c, float bad);
    // The settings' value after the copy, as one number to compare.
    float (*copied)(const RendererSettingsData* s);
    float fallback;
  };
  // One row per field, with the default expected after the copy. For vectors a single part is
  // spoilt, which must be enough to be noticed.
  const Case cases[] = {
      {"_ambientLightColor", [](RendererSettingsComponent* c, float bad) { c->_ambientLightColor.w = bad; },
       [](const RendererSettingsData* s) { return s->_ambientLightColor.w; }, 1.0f},
      {"_lutBlendFactor", [](RendererSettingsComponent* c, float bad) { c->_lutBlendFactor = bad; },
       [](const RendererSettingsData* s) { return s->_lutBlendFactor; }, 0.0f},
      {"_vignetteScale", [](RendererSettingsComponent* c, float bad) { c->_vignetteScale = bad; },
       [](const RendererSettingsData* s) { return s->_vignetteScale; }, 1.0f},
      {"_bloomScale", [](RendererSettingsComponent* c, float bad) { c->_bloomScale = bad; },
       [](const RendererSettingsData* s) { return s->_bloomScale; }, 1.0f},
      {"_skyboxParallax", [](RendererSettingsComponent* c, float bad) { c->_skyboxParallax = bad; },
       [](const RendererSettingsData* s) { return s->_skyboxParallax; }, 0.1f},
      {"_shadowColor", [](RendererSettingsComponent* c, float bad) { c->_shadowColor.x = bad; },
       [](const RendererSettingsData* s) { return s->_shadowColor.x; }, 0.5f},
      // A plane that is not finite is not used: no plane (0 here).
      {"_shadowPlane", [](RendererSettingsComponent* c, float bad) { c->_shadowPlane->_offset = bad; },
       [](const RendererSettingsData* s) { return s->_shadowPlane != nullptr ? 1.0f : 0.0f; }, 0.0f},
  };
  gHighEnd = false;  // no image files to load
  auto* c = settingsOn("settings");
  for (const Case& each : cases) {
    // Seven fields, three bad values and two ways to copy make 42 rounds, all on the same
    // component.
    for (const float bad : {nan, inf, -inf}) {
      for (const bool atInitialize : {false, true}) {
        SCOPED_TRACE(std::string(each.field) + " " + std::to_string(bad) + (atInitialize ? " at initialize" : ""));
        // The last row spoils the plane object itself, so each round starts with a fresh, finite
        // one.
        auto* plane = static_cast<Math::kwPlane*>(Math::kwPlane::getClassMetaSafe()->createInstance(nullptr));
        plane->_norm = Math::kwVec3f(0.0f, 0.0f, 1.0f);
        plane->_offset = 0.0f;
        Core::kwObjectRelease(c->_shadowPlane);
        c->_shadowPlane = plane;  // the reference made here
        each.spoil(c, bad);
        Core::kwReportCapture capture;
        if (atInitialize) {
          c->onDeinitialize();
          c->onInitialize();
        } else {
          c->copyNumbers();  // the fields' change hook
        }
        // Exactly one report also shows that earlier rounds left no bad value behind in the
        // component, as it would be reported again here.
        ASSERT_EQ(capture.reports().size(), 1u);
        EXPECT_NE(capture.reports()[0].text.find(each.field), std::string::npos) << capture.reports()[0].text;
        EXPECT_EQ(each.copied(c->_settings), each.fallback);
        // The next copy finds nothing to report.
        Core::kwReportCapture again;
        // Copying again without touching the field proves that the default was written back into
        // the component, not just into the settings.
        c->copyNumbers();
        EXPECT_TRUE(again.reports().empty());
      }
    }
  }
}

TEST_F(RenderSettingsTest, TheFirstComponentKeepsTheSettingsName) {
  auto* first = settingsOn("first");
  first->onDeinitialize();
  first->onInitialize();
  auto* second = settingsOn("second");
  second->onDeinitialize();
  second->onInitialize();
  EXPECT_EQ(published("system", "RendererSettings"), first->_settings);
  // The second component never held the name, so its shutdown must not withdraw the first one's
  // settings.
  second->onDeinitialize();
  EXPECT_EQ(published("system", "RendererSettings"), first->_settings);
}

TEST_F(RenderSettingsTest, LightsAndMovingModelsAreGathered) {
  SubLevel* sub = level->getDefaultSubLevel();
  auto addLight = [&](const char* name, bool animated) {
    Entity* e = live(sub, name);
    auto* light = PointLightComponent::instantiateFromPool(nullptr);
    e->addComponent(light);
    Core::kwObjectRelease(light);
    // The test compares light objects, so one must exist even if adding the component did not make
    // it.
    if (light->_light == nullptr) light->createLight();
    if (animated) {
      // A light counts as dynamic when its entity also carries a component that animates it.
      auto* animator = FlickerLightComponent::instantiateFromPool(nullptr);
      e->addComponent(animator);
      Core::kwObjectRelease(animator);
    }
    return light;
  };
  PointLightComponent* still = addLight("still", false);
  PointLightComponent* flicker = addLight("flicker", true);
  auto addModel = [&](const char* name, bool isStatic) {
    Entity* e = live(sub, name);
    auto* model = ModelComponent::instantiateFromPool(nullptr);
    e->addComponent(model);
    Core::kwObjectRelease(model);
    // Decides the outcome for models: only an entity with a model and without this flag is
    // gathered as moving.
    e->setFlag(kEntityStatic, isStatic);
    return e;
  };
  Entity* moving = addModel("moving", false);
  addModel("fixed", true);
  live(sub, "plain");
  auto* c = settingsOn("settings");
  game->update(0.1f, LES_Run);  // the components initialise and start
  // The update above has already started the component, so the lists are emptied for the counts to
  // come from the onStart call below alone.
  c->_pointLights->removeAll();
  c->_dynamicPointLights->removeAll();
  c->onStart();
  ASSERT_EQ(c->_pointLights->getCount(), 2);
  EXPECT_EQ(c->_pointLights->getAt(0), still->_light);
  EXPECT_EQ(c->_pointLights->getAt(1), flicker->_light);
  ASSERT_EQ(c->_dynamicPointLights->getCount(), 1);
  EXPECT_EQ(c->_dynamicPointLights->getAt(0), flicker->_light);

  // The update above also advanced the clock, so it is set back for the sum 0.25 + 0.25 = 0.5 to
  // be exact.
  c->_wibbleTimeParametersAttr->_time = 0.0f;
  c->onUpdate(0.25f);
  c->onUpdate(0.25f);
  // Two updates ran, so a list that was not emptied in between would hold the moving entity twice.
  ASSERT_EQ(c->_dynamicEntities->getCount(), 1) << "emptied each update; static and model-less left out";
  EXPECT_EQ((*c->_dynamicEntities)[0].getObject(), moving);
  EXPECT_EQ(c->_wibbleTimeParametersAttr->_time, 0.5f);
  // Advanced in place each update: a draw thread gets each frame's copy.
  EXPECT_TRUE(c->_wibbleTimeParametersAttr->_readOnlyCopy);
}

}  // namespace
