/*
 * Exercises what a visual context does from frame to frame: counting draw calls, recycling vertex
 * arrays and dynamic buffers, calling swap callbacks, building statistics texts and returning to a
 * default state. The fixture leaves creation of the device to each test, since settings have to be
 * in the registry before make() runs. Tests then drive the device through beginScene and endScene,
 * or through advanceFrame alone, and read its members directly. The version check at the end needs
 * no device.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/settings/registry.h"
#include "core/runtime/platform/timer.h"
#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

// Settings given before the device is made.
class FrameTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // The recorder is in place before any test calls make(), so GL calls made from creation
    // onwards can be counted.
    gl.install();
  }
  void TearDown() override {
    // The device goes first, while what the base fixture set up still exists.
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  void make() {
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    // A failed ASSERT returns from make() only, not from the test that called it.
    ASSERT_NE(device, nullptr);
    // Eight units make index 7 the last one, which the default state test relies on.
    device->_maxTextureUnits = 8;
  }
  // Has an effect on the device only when called before make(), as the tests here do.
  void set(const char* path, const char* text) { Core::kwRegistry::getCurrent()->setString(path, text); }
  // A vertex array of the device put on this frame's release list.
  kwVertexArray* transient() {
    kwVertexArray* array = device->_vertexArrays->allocate();
    // List 0 belongs to the frame being built; the lists move on with advanceFrame.
    device->getDynamicVertexArrays(0)->append(array);
    return array;
  }
  bool allocated(kwVertexArray* array) const {
    // Asks the pool about the slot, so the question can still be put after the array has been
    // freed.
    return device->_vertexArrays->isElementAllocated(device->_vertexArrays->indexOf(array));
  }

  kwGlRecorder gl;
  kwVisualContext* device = nullptr;
};

// Named events cut a frame into sections: the draw calls after an event
// with a name count for it (summed when the name comes again) until the
// next event; the counts of the last frame ended are kept, and a frame
// without sections keeps those of the one before.
TEST_F(FrameTest, NamedEventsCountTheDrawCallsOfTheirSections) {
  make();
  ASSERT_TRUE(device->beginScene());
  device->_drawCallCount += 1;  // before any section: not counted
  device->setNamedEvent("shadow");
  device->_drawCallCount += 3;
  device->setNamedEvent("main");
  device->_drawCallCount += 2;
  device->setNamedEvent("");
  device->_drawCallCount += 5;  // between sections
  device->setNamedEvent("shadow");
  device->_drawCallCount += 1;
  device->setNamedEvent("hud");
  EXPECT_TRUE(device->getLastFrameSectionDrawCalls().empty()) << "nothing before the frame ends";
  device->endScene();
  // "shadow" gets 3 + 1 = 4 from its two sections, and the 1 and 5 counted outside a named section
  // appear nowhere. Sections stand in order of first appearance, and "hud" is listed with 0
  // although nothing was drawn in it.
  const std::vector<std::pair<std::string, int>> want = {{"shadow", 4}, {"main", 2}, {"hud", 0}};
  EXPECT_EQ(device->getLastFrameSectionDrawCalls(), want);
  ASSERT_TRUE(device->beginScene());
  device->_drawCallCount += 7;
  device->endScene();
  EXPECT_EQ(device->getLastFrameSectionDrawCalls(), want) << "a frame without sections";
  ASSERT_TRUE(device->beginScene());
  device->setNamedEvent("main");
  device->_drawCallCount += 9;
  device->endScene();
  EXPECT_EQ(device->getLastFrameSectionDrawCalls(), (std::vector<std::pair<std::string, int>>{{"main", 9}}));
}

TEST_F(FrameTest, TransientArraysAreFreedAtTheEndOfTheNextFrame) {
  make();
  // Two buffers of 32768 bytes share 65536; the third slot stays empty without triple buffering.
  EXPECT_EQ(device->_dynamicVertexBuffer[0].getSize(), 32768u);
  EXPECT_EQ(device->_dynamicVertexBuffer[1].getSize(), 32768u);
  EXPECT_FALSE(device->_dynamicVertexBuffer[2].hasData());
  kwVertexArray* array = transient();
  device->advanceFrame();  // ends frame N
  // The array outlives the end of its own frame by one more, so a draw from frame N can still read
  // it during N+1.
  EXPECT_TRUE(allocated(array));
  device->advanceFrame();  // ends frame N+1
  EXPECT_FALSE(allocated(array));
  EXPECT_EQ(device->_drawSequenceId, 2u);
}

TEST_F(FrameTest, TripleBufferingKeepsThemOneFrameLonger) {
  set("Gfx/@tripleBuffer", "true");
  make();
  // The same 65536 bytes split three ways: 65536 / 3 is 21845 with 1 left over, which is dropped.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->_dynamicVertexBuffer[i].getSize(), 21845u) << i;
  void* blocks[3] = {device->_dynamicVertexBuffer[0].getData(), device->_dynamicVertexBuffer[1].getData(),
                     device->_dynamicVertexBuffer[2].getData()};
  kwVertexArray* array = transient();
  device->advanceFrame();
  device->advanceFrame();
  // With two buffers the array would be gone by now; the third one delays its release to the third
  // advance.
  EXPECT_TRUE(allocated(array));
  device->advanceFrame();
  EXPECT_FALSE(allocated(array));
  // Three rotations bring every block back to its place.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->_dynamicVertexBuffer[i].getData(), blocks[i]) << i;
}

TEST_F(FrameTest, BadSizeSettingsAreReportedAndTheDefaultKept) {
  // The capture has to exist before make(), since the settings are read, and the warnings raised,
  // while the device is created.
  Core::kwReportCapture capture;
  set("Gfx/@dynamicVertexBufferSize", "-5");
  set("Gfx/@texturePoolSize", "999999999");
  set("Gfx/@shaderPoolSize", "12");
  make();
  EXPECT_EQ(device->_dynamicVertexBuffer[0].getSize(), 32768u);
  EXPECT_EQ(device->_textures->_capacity, 1024u);
  EXPECT_EQ(device->_shaders->_capacity, 12u);
  // One warning each for -5 and 999999999. The 12 is in range and is taken as given, without a
  // warning.
  EXPECT_EQ(capture.count(Core::kWarning), 2);
}

TEST_F(FrameTest, DefaultShaderConstantsComeFromTheSettings) {
  Core::kwReportCapture capture;
  set("Gfx/DefaultShaderConstants/@kw_fresh_constant", "1 2 3 4");
  set("Gfx/DefaultShaderConstants/@kw_broken", "not numbers");
  make();
  kwVCConstant* fresh = device->_shaderConstantHelper->findConstant(Core::kwStringRef("kw_fresh_constant"));
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh->_value, nullptr);
  // The last of the four numbers shows that the whole text was parsed, not just its start.
  EXPECT_EQ(static_cast<const float*>(fresh->_value)[3], 4.0f);
  // The unreadable value is skipped.
  kwVCConstant* broken = device->_shaderConstantHelper->findConstant(Core::kwStringRef("kw_broken"));
  // Either outcome counts as skipped: no record at all, or a record that has no value.
  EXPECT_TRUE(broken == nullptr || broken->_value == nullptr);
}

TEST_F(FrameTest, FrameRateTextOnTheThirdHalfSecondFrame) {
  make();
  // The texts are static, shared by all devices, so one left by an earlier test would spoil the
  // check for an empty text.
  kwBaseVisualContext::resetStatisticsTexts();
  device->showFrameRate(0.5f, 0.0f);
  device->showFrameRate(0.5f, 0.0f);
  EXPECT_STREQ(kwBaseVisualContext::getFrameRateText(), "");
  device->showFrameRate(0.5f, 0.0f);
  // Frames of 0.5 s run at 1 / 0.5 = 2 per second. The first two calls only accumulate, and the
  // third writes the text.
  EXPECT_STREQ(kwBaseVisualContext::getFrameRateText(), "[ 2: 2]   2 fps");
  device->_primitiveCount = 300;
  device->showRenderingStats(0.5f);
  device->_primitiveCount = 100;
  device->showRenderingStats(0.5f);
  EXPECT_STREQ(kwBaseVisualContext::getRenderingStatsText(), "");
  device->_primitiveCount = 200;
  device->showRenderingStats(0.5f);
  EXPECT_STREQ(kwBaseVisualContext::getRenderingStatsText(), "200 ppf");
  // The accumulators restart: two more frames give no new text.
  device->showFrameRate(0.25f, 0.0f);
  // A 0.25 s frame is 4 per second, but one frame after the restart is too few to replace the old
  // text.
  EXPECT_STREQ(kwBaseVisualContext::getFrameRateText(), "[ 2: 2]   2 fps");
}

// The user pointer is the counter to raise, so one function can serve several registrations told
// apart by that pointer.
void countCall(void* user) { ++*static_cast<int*>(user); }

TEST_F(FrameTest, SwapCallbacksRunInListOrderAndAreRemovedByPair) {
  make();
  int a = 0;
  int b = 0;
  device->addSwapCallback(&countCall, &a);
  device->addSwapCallback(&countCall, &a);
  device->addSwapCallback(&countCall, &b);
  device->advanceFrame();
  // The same pair may be registered twice and then runs twice per frame; duplicates are not
  // merged.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  // Two removals match the two registrations of &a. The entry for &b has the same function but
  // another pointer, so it stays and its counter goes on to 2.
  device->removeSwapCallback(&countCall, &a);
  device->removeSwapCallback(&countCall, &a);
  device->advanceFrame();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
}

TEST_F(FrameTest, DefaultStateEmptiesTheReleaseListsAndSetsTheState) {
  make();
  device->_timer->getElapsedTime();
  transient();
  const uint32_t before = device->_drawSequenceId;
  device->setDefaultState();
  // The sequence id rises by 2, as it does for two advanceFrame calls, which is just enough to
  // free an array on list 0 when there are two buffers.
  EXPECT_EQ(device->_drawSequenceId, before + 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->getDynamicVertexArrays(i)->getCount(), 0) << i;
  EXPECT_EQ(device->_vertexArrays->getAllocatedCount(), 0u);
  // The values are untyped memory, so each cast must match how the constant is stored: 32-bit
  // integers for the switch and the mask, a float for the reference value.
  EXPECT_EQ(*static_cast<const uint32_t*>(device->_depthTestEnableConstant->_value), 1u);
  EXPECT_EQ(*static_cast<const float*>(device->_alphaTestRefValueConstant->_value), 0.5f);
  EXPECT_EQ(*static_cast<const uint32_t*>(device->_colorMaskConstant->_value), 0xFFFFFFFFu);
  EXPECT_EQ(device->_textureAniso.getData()[7], 1);
  EXPECT_EQ(device->_textureWrapFilter.getData()[7].x, KW_GFX_TEXTURE_WRAP_REPEAT);
  // The OpenGL ES state is set directly too.
  EXPECT_GE(gl.count("glBlendFunc"), 1);
  EXPECT_EQ(gl.count("glPixelStorei"), 2);
}

TEST_F(FrameTest, PipelineModesAndStereo) {
  make();
  // A variant is put in place by hand so that its removal can be seen. Shader mode keeps it, while
  // mode 1 drops it.
  device->_pixelShaderVariant =
      static_cast<kwShaderVariant*>(kwShaderVariant::getClassMetaSafe()->createInstance(nullptr));
  device->setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE_SHADER);
  EXPECT_NE(device->_pixelShaderVariant, nullptr);
  device->setPixelPipelineMode(static_cast<KW_GFX_PIXEL_PIPELINE_MODE>(1));
  EXPECT_EQ(device->_pixelShaderVariant, nullptr);
  device->setStereo3dMode(KW_GFX_STEREO3D_HARDWARE);
  // The request is ignored, not remembered: once hardware stereo is enabled, the mode has to be
  // set again.
  EXPECT_EQ(device->_stereo3dMode, KW_GFX_STEREO3D_DISABLED);
  device->_hardwareStereo3dEnabled = true;
  device->setStereo3dMode(KW_GFX_STEREO3D_HARDWARE);
  EXPECT_EQ(device->_stereo3dMode, KW_GFX_STEREO3D_HARDWARE);
  EXPECT_STREQ(device->getVendorString().c_str(), "Quern_OGLES_2_0");
  EXPECT_FALSE(device->hasFixedFunctionSupport());
  EXPECT_EQ(device->resizeBackBuffer(0, 0), Keel::kSuccess);
}

TEST(VersionCheck, AcceptsOpenGlEsTwoAndLaterInAnyCase) {
  struct Row {
    const char* text;
    bool accepted;
  };
  // The major version is read as a whole number, so 10.1 passes and is not taken for 1. The words
  // may follow other text, as in "Vendor OpenGL ES 10.1", but "ES-CM" does not match, and empty or
  // null text is refused.
  const Row rows[] = {{"OpenGL ES 2.0", true},
                      {"OpenGL ES 3.2 Mesa 22.3.6", true},
                      {"opengl es 2.0 IMGSGX543", true},
                      {"Vendor OpenGL ES 10.1", true},
                      {"OpenGL ES-CM 1.1", false},
                      {"OpenGL ES 1.1", false},
                      {"OpenGL 4.6", false},
                      {"", false},
                      {nullptr, false}};
  for (const Row& r : rows) EXPECT_EQ(kwPlatformVisualContext::isAcceptedVersion(r.text), r.accepted) << (r.text ? r.text : "null");
}

}  // namespace
}  // namespace Gfx
