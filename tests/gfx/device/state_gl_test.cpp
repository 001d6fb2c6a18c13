#include <cstring>

#include "tests/gfx/gfx_fixture.h"

// The OpenGL ES side of the render state, on the recording fake.

namespace Gfx {
namespace {

class StateGlTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->_blendMinMax = true;
    gl.clear();
  }
  std::vector<double> argsOf(const char* name) {
    std::vector<kwGlCall> calls = gl.named(name);
    return calls.empty() ? std::vector<double>{} : calls.back().args;
  }
};

TEST_F(StateGlTest, FixedFunctionStateOnlyReachesTheCache) {
  device->setLightingState(true);
  kwFogSettings fog;
  fog.mode = 1;
  device->setFog(fog);
  device->setFogState(true);
  device->setAlphaFunc(KW_GFX_ALPHA_FUNCTION_LESS);
  device->setAlphaTestState(true);
  device->setColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
  device->setTextureStageFunction(0, KW_GFX_TEXTURE_FUNCTION_ADD);
  device->setNormalizeNormalsState(true);
  device->setShadingMode(KW_GFX_SHADING_MODE_FLAT);
  device->setMaterialMode(KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE);
  device->setTextureEnv(0, Es1::TEXTURE_ENV_MODE, 1);
  EXPECT_TRUE(gl.calls.empty()) << gl.names().front();
  EXPECT_EQ(value<uint32_t>(device->_lightingEnableConstant), 1u);
  EXPECT_EQ(value<int>(device->_alphaTestFunctionConstant), KW_GFX_ALPHA_FUNCTION_LESS);
  // OpenGL ES 2.0 state still goes through.
  device->setBlendingState(true);
  EXPECT_EQ(gl.names(), std::vector<std::string>{"glEnable"});
  EXPECT_EQ(argsOf("glEnable"), std::vector<double>{GL_BLEND});
}

TEST_F(StateGlTest, SwitchesCallOnlyOnAChange) {
  device->setCullFaceState(true);
  device->setCullFaceState(true);
  device->setDitherState(true);
  device->setStencilState(true);
  device->setDepthWriteState(true);
  device->setDepthWriteState(false);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glEnable", "glEnable", "glEnable", "glDepthMask", "glDepthMask"}));
  // A cached 2 is on: true makes no call.
  *static_cast<uint32_t*>(device->_cullFaceEnableConstant->_value) = 2;
  gl.clear();
  device->setCullFaceState(true);
  EXPECT_TRUE(gl.calls.empty());
  // The same for the depth mask; false then goes through.
  *static_cast<uint32_t*>(device->_depthWriteEnableConstant->_value) = 2;
  device->setDepthWriteState(true);
  EXPECT_TRUE(gl.calls.empty());
  device->setDepthWriteState(false);
  EXPECT_EQ(gl.names(), std::vector<std::string>{"glDepthMask"});
  EXPECT_EQ(argsOf("glDepthMask"), std::vector<double>{GL_FALSE});
  gl.clear();
  // The depth test does not even cache an unchanged switch.
  drain();
  device->setDepthTestState(false);
  EXPECT_FALSE(helper->isQueued(device->_depthTestEnableConstant));
  EXPECT_TRUE(gl.calls.empty());
}

// Each enable switch from every word it can hold in its own storage (a
// constant written as an int may hold 2 or all ones): the word after the
// call, whether it was marked, and the one call the driver hears.
TEST_F(StateGlTest, SwitchesFromEveryHeldWord) {
  struct Switch {
    GLenum cap;
    kwVCConstant* kwVisualContext::*record;
    void (kwVisualContext::*set)(bool);
  };
  const Switch switches[] = {
      {GL_BLEND, &kwVisualContext::_blendingEnableConstant, &kwVisualContext::setBlendingState},
      {GL_DEPTH_TEST, &kwVisualContext::_depthTestEnableConstant, &kwVisualContext::setDepthTestState},
      {GL_CULL_FACE, &kwVisualContext::_cullFaceEnableConstant, &kwVisualContext::setCullFaceState},
      {GL_STENCIL_TEST, &kwVisualContext::_stencilEnableConstant, &kwVisualContext::setStencilState},
  };
  struct Case {
    uint32_t held;
    bool on;
    const char* call;  // null: none
  };
  const Case cases[] = {
      {0u, false, nullptr},         {0u, true, "glEnable"},         {1u, false, "glDisable"},
      {1u, true, nullptr},          {2u, false, "glDisable"},       {2u, true, nullptr},
      {0xFFFFFFFFu, false, "glDisable"}, {0xFFFFFFFFu, true, nullptr},
  };
  for (const Switch& sw : switches) {
    kwVCConstant* record = device->*sw.record;
    for (const Case& c : cases) {
      *static_cast<uint32_t*>(record->_value) = c.held;
      drain();
      gl.clear();
      (device->*sw.set)(c.on);
      const uint32_t now = c.on ? 1u : 0u;
      const std::string what = "cap " + std::to_string(sw.cap) + " held " + std::to_string(c.held) + " on " +
                               std::to_string(c.on);
      EXPECT_EQ(value<uint32_t>(record), now) << what;
      EXPECT_EQ(helper->isQueued(record), c.held != now) << what;
      if (c.call == nullptr) {
        EXPECT_TRUE(gl.calls.empty()) << what;
      } else {
        ASSERT_EQ(gl.names(), std::vector<std::string>{c.call}) << what;
        EXPECT_EQ(argsOf(c.call), std::vector<double>{static_cast<double>(sw.cap)}) << what;
      }
    }
  }
}

// The switches and functions a draw sets most keep their constants' values
// in the device's own words; a constant bound to other storage since (as a
// shader parameter of that name binds it) is still filtered by the value it
// holds there, and one without a value calls on every change as before.
TEST_F(StateGlTest, DrawStateFollowsItsConstantsWhereverTheyAreBound) {
  device->setBlendingState(true);
  device->setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_GREATER);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ZERO);
  EXPECT_EQ(value<uint32_t>(device->_blendingEnableConstant), 1u);
  EXPECT_EQ(value<int>(device->_depthTestFunctionConstant), KW_GFX_DEPTH_TEST_FUNCTION_GREATER);
  EXPECT_EQ(static_cast<const int32_t*>(device->_blendingModeConstant->_value)[0], KW_GFX_BLENDING_FUNCTION_ONE);
  EXPECT_TRUE(helper->isQueued(device->_blendingEnableConstant));
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glEnable", "glDepthFunc", "glBlendFunc"}));
  // Rebound: the new storage's value decides, and the setter writes there
  // (storage that outlives the device, as a shader parameter's does).
  static uint32_t blend;
  static int32_t depth[4];
  static int32_t mode[4];
  blend = 1;
  depth[0] = KW_GFX_DEPTH_TEST_FUNCTION_LESS;
  mode[0] = KW_GFX_BLENDING_FUNCTION_ZERO;
  mode[1] = KW_GFX_BLENDING_FUNCTION_ONE;
  helper->bindStorage(device->_blendingEnableConstant, &blend, kwConstantTypeBool, 1);
  helper->bindStorage(device->_depthTestFunctionConstant, depth, kwConstantTypeInt, 1);
  helper->bindStorage(device->_blendingModeConstant, mode, kwConstantTypeVec4i, 1);
  gl.clear();
  drain();
  const uint32_t before = counter();
  device->setBlendingState(true);
  device->setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_LESS);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ZERO, KW_GFX_BLENDING_FUNCTION_ONE);
  EXPECT_TRUE(gl.calls.empty()) << gl.names().front();
  EXPECT_EQ(counter(), before);
  device->setBlendingState(false);
  device->setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_ALWAYS);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ONE);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glDisable", "glDepthFunc", "glBlendFunc"}));
  EXPECT_EQ(blend, 0u);
  EXPECT_EQ(depth[0], KW_GFX_DEPTH_TEST_FUNCTION_ALWAYS);
  EXPECT_EQ(mode[0], KW_GFX_BLENDING_FUNCTION_ONE);
  EXPECT_TRUE(helper->isQueued(device->_depthTestFunctionConstant));
  // Without a value (its storage released): on calls every time, off never.
  helper->releaseStorage(device->_cullFaceEnableConstant);
  gl.clear();
  device->setCullFaceState(true);
  device->setCullFaceState(true);
  device->setCullFaceState(false);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glEnable", "glEnable"}));
}

// A constant that leaves its word while the word still holds the value of
// the next call: the storage it went to decides, for switches, pairs and
// functions alike.
TEST_F(StateGlTest, AConstantMovedOffItsWordIsReadWhereItWent) {
  device->setStencilState(true);
  device->setCullFaceMode(KW_GFX_CULL_FACE_MODE_FRONT);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ZERO);
  static uint32_t stencil;
  static uint32_t cull;
  static int32_t mode[4];
  stencil = 0;
  cull = KW_GFX_CULL_FACE_MODE_BACK;
  mode[0] = KW_GFX_BLENDING_FUNCTION_ZERO;
  mode[1] = KW_GFX_BLENDING_FUNCTION_ZERO;
  helper->bindStorage(device->_stencilEnableConstant, &stencil, kwConstantTypeBool, 1);
  helper->bindStorage(device->_cullFaceModeConstant, &cull, kwConstantTypeInt, 1);
  helper->bindStorage(device->_blendingModeConstant, mode, kwConstantTypeVec4i, 1);
  gl.clear();
  device->setStencilState(true);
  device->setCullFaceMode(KW_GFX_CULL_FACE_MODE_FRONT);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ZERO);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glEnable", "glCullFace", "glBlendFunc"}));
  EXPECT_EQ(stencil, 1u);
  EXPECT_EQ(cull, static_cast<uint32_t>(KW_GFX_CULL_FACE_MODE_FRONT));
  EXPECT_EQ(mode[0], KW_GFX_BLENDING_FUNCTION_ONE);
  // The stencil function sends the reference and mask it finds, in its
  // words or wherever they went.
  device->setStencilRefVal(3);
  device->setStencilReadMask(0x0Fu);
  device->setStencilFunc(KW_GFX_STENCIL_FUNCTION_LESS);
  EXPECT_EQ(argsOf("glStencilFunc"), (std::vector<double>{GL_LESS, 3, 0x0F}));
  static uint32_t ref;
  ref = 7;
  helper->bindStorage(device->_stencilRefValueConstant, &ref, kwConstantTypeInt, 1);
  device->setStencilFunc(KW_GFX_STENCIL_FUNCTION_GREATER);
  EXPECT_EQ(argsOf("glStencilFunc"), (std::vector<double>{GL_GREATER, 7, 0x0F}));
  // Even a function value of all ones, which a moved word holds, reaches
  // the storage.
  gl.clear();
  device->setCullFaceMode(static_cast<KW_GFX_CULL_FACE_MODE>(-1));
  EXPECT_EQ(cull, 0xFFFFFFFFu);
  EXPECT_TRUE(gl.calls.empty());
}

// The draw setters in a long run of random states, some values outside
// their enumerations: the driver hears exactly the calls a plain filter
// gives (each piece against the value it held before), in order, and each
// value reaches its constant.
TEST_F(StateGlTest, ARandomRunOfDrawStatesCallsOnEveryChangeAndNothingElse) {
  struct State {
    int blend, source, destination, depthTest, depthFunction, depthWrite, cull, cullMode, stencil, stencilFunction;
  };
  auto setAll = [this](const State& s) {
    device->setBlendingState(s.blend != 0);
    device->setBlendingMode(static_cast<KW_GFX_BLENDING_FUNCTION>(s.source),
                            static_cast<KW_GFX_BLENDING_FUNCTION>(s.destination));
    device->setDepthTestState(s.depthTest != 0);
    device->setDepthTestFunction(static_cast<KW_GFX_DEPTH_TEST_FUNCTION>(s.depthFunction));
    device->setDepthWriteState(s.depthWrite != 0);
    device->setCullFaceState(s.cull != 0);
    device->setCullFaceMode(static_cast<KW_GFX_CULL_FACE_MODE>(s.cullMode));
    device->setStencilState(s.stencil != 0);
    device->setStencilFunc(static_cast<KW_GFX_STENCIL_FUNCTION>(s.stencilFunction));
  };
  State last{0, 1, 0, 1, 3, 1, 1, 0, 0, 7};
  setAll(last);
  gl.clear();
  // The reference filter, as names and arguments.
  std::vector<std::pair<std::string, std::vector<double>>> expected;
  auto toggle = [&expected](GLenum cap, int was, int now) {
    if (was != now) expected.push_back({now != 0 ? "glEnable" : "glDisable", {static_cast<double>(cap)}});
  };
  auto compare = [](int f) -> double { return kwOglVisualContext::compareFunction(f); };
  uint32_t seed = 2024u;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % n);
  };
  for (int draw = 0; draw < 400; ++draw) {
    State s = last;
    auto pick = [&](int& field, int range) {
      if (next(2) == 0) field = next(8) == 0 ? -1 - next(3) : next(static_cast<uint32_t>(range));
    };
    pick(s.blend, 2);
    pick(s.source, 11);
    pick(s.destination, 10);
    pick(s.depthTest, 2);
    pick(s.depthFunction, 8);
    pick(s.depthWrite, 2);
    pick(s.cull, 2);
    pick(s.cullMode, 2);
    pick(s.stencil, 2);
    pick(s.stencilFunction, 8);
    // Switches take bools.
    for (int* b : {&s.blend, &s.depthTest, &s.depthWrite, &s.cull, &s.stencil}) *b = *b != 0 ? 1 : 0;
    toggle(GL_BLEND, last.blend, s.blend);
    if (s.source != last.source || s.destination != last.destination) {
      const GLenum from = kwOglVisualContext::blendSource(s.source);
      const GLenum to = kwOglVisualContext::blendDestination(s.destination);
      if (from != kwOglVisualContext::kNone && to != kwOglVisualContext::kNone) {
        expected.push_back({"glBlendFunc", {static_cast<double>(from), static_cast<double>(to)}});
      }
    }
    toggle(GL_DEPTH_TEST, last.depthTest, s.depthTest);
    if (s.depthFunction != last.depthFunction && compare(s.depthFunction) != kwOglVisualContext::kNone) {
      expected.push_back({"glDepthFunc", {compare(s.depthFunction)}});
    }
    if (s.depthWrite != last.depthWrite) expected.push_back({"glDepthMask", {static_cast<double>(s.depthWrite)}});
    toggle(GL_CULL_FACE, last.cull, s.cull);
    if (s.cullMode != last.cullMode && (s.cullMode == 0 || s.cullMode == 1)) {
      expected.push_back({"glCullFace", {s.cullMode == 0 ? double{GL_BACK} : double{GL_FRONT}}});
    }
    toggle(GL_STENCIL_TEST, last.stencil, s.stencil);
    if (s.stencilFunction != last.stencilFunction && compare(s.stencilFunction) != kwOglVisualContext::kNone) {
      expected.push_back({"glStencilFunc", {compare(s.stencilFunction), 0, double{0xFFFFFFFFu}}});
    }
    setAll(s);
    last = s;
  }
  ASSERT_EQ(gl.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(gl.calls[i].name, expected[i].first) << "call " << i;
    EXPECT_EQ(gl.calls[i].args, expected[i].second) << "call " << i << " " << expected[i].first;
  }
  EXPECT_EQ(value<int>(device->_depthTestFunctionConstant), last.depthFunction);
  EXPECT_EQ(value<int>(device->_stencilFunctionConstant), last.stencilFunction);
  EXPECT_EQ(value<int>(device->_cullFaceModeConstant), last.cullMode);
  EXPECT_EQ(static_cast<const int32_t*>(device->_blendingModeConstant->_value)[1], last.destination);
}

// All ones is what a moved word holds; a function that holds that value in
// its own word (never moved) keeps it like any other: the same value again
// marks nothing and calls nothing, and the next real value goes through.
TEST_F(StateGlTest, AFunctionValueOfAllOnesInItsOwnWordIsKept) {
  const auto allOnes = [](auto e) { return static_cast<decltype(e)>(-1); };
  device->setCullFaceMode(allOnes(KW_GFX_CULL_FACE_MODE_BACK));
  device->setDepthTestFunction(allOnes(KW_GFX_DEPTH_TEST_FUNCTION_LESS));
  device->setStencilFunc(allOnes(KW_GFX_STENCIL_FUNCTION_LESS));
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_EQ(value<uint32_t>(device->_cullFaceModeConstant), 0xFFFFFFFFu);
  EXPECT_EQ(value<uint32_t>(device->_depthTestFunctionConstant), 0xFFFFFFFFu);
  EXPECT_EQ(value<uint32_t>(device->_stencilFunctionConstant), 0xFFFFFFFFu);
  drain();
  const uint32_t before = counter();
  device->setCullFaceMode(allOnes(KW_GFX_CULL_FACE_MODE_BACK));
  device->setDepthTestFunction(allOnes(KW_GFX_DEPTH_TEST_FUNCTION_LESS));
  device->setStencilFunc(allOnes(KW_GFX_STENCIL_FUNCTION_LESS));
  EXPECT_EQ(counter(), before);
  EXPECT_FALSE(helper->isQueued(device->_cullFaceModeConstant));
  EXPECT_FALSE(helper->isQueued(device->_depthTestFunctionConstant));
  EXPECT_FALSE(helper->isQueued(device->_stencilFunctionConstant));
  EXPECT_TRUE(gl.calls.empty());
  device->setCullFaceMode(KW_GFX_CULL_FACE_MODE_FRONT);
  device->setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_GEQUAL);
  device->setStencilFunc(KW_GFX_STENCIL_FUNCTION_NOTEQUAL);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glCullFace", "glDepthFunc", "glStencilFunc"}));
  EXPECT_EQ(argsOf("glCullFace"), std::vector<double>{GL_FRONT});
  EXPECT_EQ(argsOf("glDepthFunc"), std::vector<double>{GL_GEQUAL});
  EXPECT_EQ(argsOf("glStencilFunc").front(), GL_NOTEQUAL);
}

// The helper tells a device when a constant leaves its word, and stops once
// the device is gone though the helper lives on.
TEST_F(StateGlTest, AHelperKeptPastItsDeviceWritesNothingIntoIt) {
  auto* other = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(other, nullptr);
  kwShaderConstantHelper* kept = other->_shaderConstantHelper;
  kwVCConstant* record = other->_blendingEnableConstant;
  ASSERT_NE(record, nullptr);
  kept->addRefInternal();
  Core::kwObjectRelease(other);
  EXPECT_EQ(kept->_watchMoved, nullptr);
  static uint32_t elsewhere = 1;
  kept->bindStorage(record, &elsewhere, kwConstantTypeBool, 1);
  Core::kwObjectRelease(kept);
}

TEST_F(StateGlTest, FloatStateUsesTheTolerance) {
  device->setClearDepth(1.0f + 4e-7f);
  EXPECT_EQ(gl.count("glClearDepthf"), 0);
  EXPECT_TRUE(helper->isQueued(device->_clearDepthConstant));
  device->setClearDepth(0.5f);
  EXPECT_EQ(gl.count("glClearDepthf"), 1);
  // Polygon offset: on, a change below the tolerance, then off.
  gl.clear();
  device->setDepthOffset(1.0f, 2.0f);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glEnable", "glPolygonOffset"}));
  EXPECT_EQ(argsOf("glEnable"), std::vector<double>{GL_POLYGON_OFFSET_FILL});
  gl.clear();
  device->setDepthOffset(1.0f + 3e-7f, 2.0f);
  EXPECT_TRUE(gl.calls.empty());
  device->setDepthOffset(0.0f, 0.0f);
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glDisable", "glPolygonOffset"}));
  EXPECT_EQ(argsOf("glPolygonOffset"), (std::vector<double>{0.0, 0.0}));
  // The clear colour compares each component exactly.
  gl.clear();
  device->setClearColor(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1e-9f));
  EXPECT_EQ(gl.count("glClearColor"), 1);
}

TEST_F(StateGlTest, ColorMaskRedundancyUsesTheTargetsOwnMask) {
  device->setColorMask(true, true, true, true, KW_GFX_RENDER_TARGET_0);
  device->setColorMask(true, true, true, true, KW_GFX_RENDER_TARGET_0);
  EXPECT_EQ(gl.count("glColorMask"), 1);
  device->setColorMask(true, false, true, true, KW_GFX_RENDER_TARGET_0);
  EXPECT_EQ(argsOf("glColorMask"), (std::vector<double>{1, 0, 1, 1}));
  // Target 1 is beyond the device's one colour target: ignored.
  gl.clear();
  device->setColorMask(true, true, true, true, static_cast<KW_GFX_RENDER_TARGET_INDEX>(1));
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(StateGlTest, TextureUnitsAtTheLimitChangeNothing) {
  drain();
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_CLAMP, 8);
  device->setTextureFilter(KW_GFX_TEXTURE_FILTER_LINEAR, KW_GFX_TEXTURE_FILTER_LINEAR, 8);
  EXPECT_EQ(helper->getDirtyCount(), 0);
  EXPECT_EQ(device->_dirtySamplers, 0);
  // A changed wrap marks the unit for its next bind; no call now.
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_REPEAT, 5);
  EXPECT_EQ(device->_dirtySamplers, 1 << 5);
  device->_dirtySamplers = 0;
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_REPEAT, 5);
  EXPECT_EQ(device->_dirtySamplers, 0);
  device->setTextureFilter(KW_GFX_TEXTURE_FILTER_ANISOTROPIC, KW_GFX_TEXTURE_FILTER_NEAREST, 2);
  EXPECT_EQ(device->_dirtySamplers, 1 << 2);
  // A device with fewer units than the cache checks its own count.
  device->_maxTextureUnits = 4;
  device->_dirtySamplers = 0;
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_CLAMP, 4);
  EXPECT_EQ(device->_dirtySamplers, 0);
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(StateGlTest, BlendFactorsEquationsAndStencilOperationsMapToTheirValues) {
  struct Blend {
    KW_GFX_BLENDING_FUNCTION s, d;
    std::vector<double> call;  // empty: no call
  };
  const Blend blends[] = {
      {KW_GFX_BLENDING_FUNCTION_SOURCE_COLOR, KW_GFX_BLENDING_FUNCTION_ONE, {GL_SRC_COLOR, GL_ONE}},
      {KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_DESTINATION_COLOR, {GL_ONE, GL_DST_COLOR}},
      {KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_COLOR, KW_GFX_BLENDING_FUNCTION_ONE_MINUS_DESTINATION_COLOR,
       {GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_DST_COLOR}},
      {KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA_SATURATE, KW_GFX_BLENDING_FUNCTION_ZERO, {GL_SRC_ALPHA_SATURATE, GL_ZERO}},
      {KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA_SATURATE, {}},
      {static_cast<KW_GFX_BLENDING_FUNCTION>(40), KW_GFX_BLENDING_FUNCTION_ONE, {}},
  };
  for (const Blend& b : blends) {
    gl.clear();
    device->setBlendingMode(b.s, b.d);
    EXPECT_EQ(argsOf("glBlendFunc"), b.call) << b.s << " " << b.d;
    EXPECT_EQ(value<int>(device->_blendingModeConstant, 0), b.s);
  }
  struct Equation {
    KW_GFX_BLENDING_EQUATION e;
    double gl;
  };
  for (const Equation& q : {Equation{KW_GFX_BLENDING_EQUATION_SUBTRACT, GL_FUNC_SUBTRACT},
                            Equation{KW_GFX_BLENDING_EQUATION_MIN, Es3::MIN}, Equation{KW_GFX_BLENDING_EQUATION_MAX, Es3::MAX},
                            Equation{KW_GFX_BLENDING_EQUATION_ADD, GL_FUNC_ADD}}) {
    gl.clear();
    device->setBlendingEquation(q.e);
    EXPECT_EQ(argsOf("glBlendEquationOES"), std::vector<double>{q.gl}) << q.e;
  }
  // Without MIN and MAX in the driver only the cache changes.
  device->_blendMinMax = false;
  gl.clear();
  device->setBlendingEquation(KW_GFX_BLENDING_EQUATION_MIN);
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_EQ(value<int>(device->_blendingEquationConstant), KW_GFX_BLENDING_EQUATION_MIN);
  // Stencil: OpenGL ES order (fail, depth fail, depth pass), every operation mapped.
  gl.clear();
  device->setStencilOps(KW_GFX_STENCIL_OPERATION_KEEP, KW_GFX_STENCIL_OPERATION_REPLACE, KW_GFX_STENCIL_OPERATION_INCR);
  EXPECT_EQ(argsOf("glStencilOp"), (std::vector<double>{GL_KEEP, GL_INCR, GL_REPLACE}));
  device->setStencilOps(KW_GFX_STENCIL_OPERATION_ZERO, KW_GFX_STENCIL_OPERATION_INVERT, KW_GFX_STENCIL_OPERATION_INCR_WRAP);
  EXPECT_EQ(argsOf("glStencilOp"), (std::vector<double>{GL_ZERO, GL_INCR_WRAP, GL_INVERT}));
  device->setStencilOps(KW_GFX_STENCIL_OPERATION_DECR_WRAP, KW_GFX_STENCIL_OPERATION_DECR, KW_GFX_STENCIL_OPERATION_KEEP);
  EXPECT_EQ(argsOf("glStencilOp"), (std::vector<double>{GL_DECR_WRAP, GL_KEEP, GL_DECR}));
  gl.clear();
  device->setStencilOps(static_cast<KW_GFX_STENCIL_OPERATION>(9), KW_GFX_STENCIL_OPERATION_KEEP,
                        KW_GFX_STENCIL_OPERATION_KEEP);
  EXPECT_TRUE(gl.calls.empty());
  // The comparison table: out-of-range values are cached and call nothing.
  device->setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_GREATER);
  EXPECT_EQ(argsOf("glDepthFunc"), std::vector<double>{GL_GREATER});
  gl.clear();
  device->setDepthTestFunction(static_cast<KW_GFX_DEPTH_TEST_FUNCTION>(-3));
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_EQ(value<int>(device->_depthTestFunctionConstant), -3);
  // The stencil function takes the cached reference and read mask.
  device->setStencilRefVal(7);
  EXPECT_EQ(argsOf("glStencilFunc"), (std::vector<double>{GL_ALWAYS, 7, 4294967295.0}));
}

TEST_F(StateGlTest, QueriesAndLights) {
  gl.nextName = 42;
  void* query = device->createQuery();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(query), 42u);
  device->beginQuery(query);
  EXPECT_EQ(device->_currentQuery, query);
  device->endQuery(nullptr);
  EXPECT_EQ(device->_currentQuery, nullptr);
  int result = 5;
  EXPECT_EQ(device->getQueryResult(query, &result), Keel::kFailure);
  EXPECT_EQ(result, 0);
  gl.queryObject[GL_QUERY_RESULT_AVAILABLE_EXT] = 1;
  gl.queryObject[GL_QUERY_RESULT_EXT] = 1;
  EXPECT_EQ(device->getQueryResult(query, &result), Keel::kSuccess);
  EXPECT_EQ(result, 1);
  // Lights: records without slots (no light slots on this device).
  const int light = device->createLight(KW_GFX_LIGHT_TYPE_SPOT);
  ASSERT_GE(light, 0);
  EXPECT_FALSE(device->setLightState(light, true));
  device->_maxLights = 2;
  EXPECT_TRUE(device->setLightState(light, true));
  kwOglInternalLight* record = device->getLight(light);
  EXPECT_EQ(record->_glIndex, 0);
  EXPECT_TRUE(device->setLightState(light, false));
  EXPECT_TRUE(device->setLightState(light, true));
  EXPECT_EQ(record->_glIndex, 0);  // its slot again
  Math::kwMatrix44f modelview;
  modelview.makeIdentity();
  modelview.m[3][0] = 10.0f;
  device->setMatrix(1, modelview);
  device->setLightPosition(light, Math::kwVec3f(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(record->_position.x, 11.0f);
  device->setLightDirection(light, Math::kwVec3f(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(record->_direction.z, -1.0f);
  device->deleteLight(light);
  EXPECT_EQ(device->getLight(light), nullptr);
  // No fixed-function call was made.
  EXPECT_EQ(gl.count("glLightfv"), 0);
  EXPECT_EQ(gl.count("glEnable"), 0);
}

}  // namespace
}  // namespace Gfx
