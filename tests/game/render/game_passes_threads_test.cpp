#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "game/module/wyl3_module.h"
#include "game/render/game_render_passes.h"
#include "gfx/device/shader_constant_helper.h"
#include "script/values/register_all_types.h"
#include "tests/render/context/render_context_fixture.h"

// The game's passes write their attributes on the main thread every frame
// while the draw thread applies the frame before: each frame is drawn with
// the values written for it.

namespace Attrs {
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
using namespace Core;
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)
}  // namespace Attrs

// The LUT attribute logging each value it applies (on the draw thread).
class LoggingLUTAttr : public LUTBlendSettingsAttr {
  KW_CLASS(LoggingLUTAttr, LUTBlendSettingsAttr, KW_NO_FIELDS)
 public:
  LoggingLUTAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override {
    {
      std::lock_guard<std::mutex> hold(lock());
      applied().push_back(_lutBlendFactor);
    }
    LUTBlendSettingsAttr::apply(vc);
  }
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<float>& applied() {
    static std::vector<float> values;
    return values;
  }
};
KW_REGISTER_CLASS(LoggingLUTAttr, KW_NO_FIELDS)

// The wibble clock logging each time it applies (on the draw thread).
class LoggingWibbleClock : public WibbleTimeParametersAttr {
  KW_CLASS(LoggingWibbleClock, WibbleTimeParametersAttr, KW_NO_FIELDS)
 public:
  LoggingWibbleClock() = default;
  void apply(Gfx::kwVisualContext* vc) override {
    {
      std::lock_guard<std::mutex> hold(LoggingLUTAttr::lock());
      applied().push_back(_time);
    }
    WibbleTimeParametersAttr::apply(vc);
  }
  static std::vector<float>& applied() {
    static std::vector<float> values;
    return values;
  }
};
KW_REGISTER_CLASS(LoggingWibbleClock, KW_NO_FIELDS)

namespace Render {
using namespace Core;
KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)

namespace {

const char kPixel[] =
    "uniform mediump float lut_blend_factor;\n"
    "void main() { gl_FragColor = vec4(lut_blend_factor); }\n";
const char kVertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "void main() { gl_Position = kw_matrix_mvp * kw_vertex_position; }\n";

TEST_F(RenderContextTest, TheDrawThreadAppliesEachFramesOwnLUTFactor) {
  resetGameModuleStatics();
  DotNet::registerAllTypes();
  registerGameModule();
  context->setup();
  auto* settings = make<RendererSettingsData>();
  auto* pass = make<LUTBlendRenderPass>();
  Core::kwObjectHandleManager::getInstance()->add(
      pass->_settingsData, settings, Core::kwHandleName(Core::kwName("system"), Core::kwName("RendererSettings")),
      false);
  // The pass's attribute replaced by the logging one, wired as it was.
  auto* logging = make<LoggingLUTAttr>();
  Attrs::kwAttrList* list = pass->getDefaultRenderStateList();
  ASSERT_NE(list, nullptr);
  const int at = list->find(pass->_settingsAttr);
  ASSERT_GE(at, 0);
  list->remove(at);
  Core::kwObjectRelease(pass->_settingsAttr);
  pass->_settingsAttr = logging;  // takes the creation reference
  logging->_readOnlyCopy = true;
  list->append(logging);
  pass->_texCoordCountOverride = 1;
  pass->setShaders(kPixel, "lut_blend_factor", kVertex, "kw_matrix_mvp");
  pass->activate();
  context->getRenderer()->setRootPass(pass);
  // A first frame on this thread compiles the pass's shaders: the test's
  // pools are not thread-safe, as the program's draw-thread pools are made
  // before it starts the thread. Its factor, 0, is left out below.
  settings->_lutBlendFactor = 0.0f;
  context->renderFrame();
  context->setMultithreaded(true);
  constexpr int kFrames = 12;
  for (int i = 0; i < kFrames; ++i) {
    settings->_lutBlendFactor = static_cast<float>(i + 1) / 16.0f;
    context->renderFrame();
  }
  context->setMultithreaded(false);
  // The switch-off's flush may drop the last frame.
  // Between frames the stacks go back to the class's default state (0),
  // which is left out; a frame may apply its value more than once.
  std::vector<float> drawn;
  for (float value : LoggingLUTAttr::applied()) {
    if (value != 0.0f && (drawn.empty() || drawn.back() != value)) drawn.push_back(value);
  }
  ASSERT_GE(drawn.size(), static_cast<size_t>(kFrames - 1));
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i], static_cast<float>(i + 1) / 16.0f) << "frame " << i;
  }
  context->getRenderer()->setRootPass(nullptr);
  pass->release();
  settings->release();
}

// A clock the main thread advances in place every frame, handed to the
// context before each frame as the renderer settings hand the wibble clock:
// the draw thread applies each frame's own time.
TEST_F(RenderContextTest, TheDrawThreadAppliesEachFramesOwnPreRenderClock) {
  resetGameModuleStatics();
  DotNet::registerAllTypes();
  registerGameModule();
  context->setup();
  auto* clock = make<LoggingWibbleClock>();
  clock->_readOnlyCopy = true;
  clock->_time = 0.0f;
  context->addPreRenderAttr(clock);
  context->renderFrame();  // on this thread, as above
  context->setMultithreaded(true);
  constexpr int kFrames = 12;
  for (int i = 0; i < kFrames; ++i) {
    clock->_time = static_cast<float>(i + 1) * 0.25f;
    context->addPreRenderAttr(clock);
    context->renderFrame();
    clock->_time = -1.0f;  // the next update's work, before the draw thread is done
  }
  context->setMultithreaded(false);
  std::vector<float> drawn;
  {
    std::lock_guard<std::mutex> hold(LoggingLUTAttr::lock());
    for (float value : LoggingWibbleClock::applied()) {
      if (value != 0.0f && (drawn.empty() || drawn.back() != value)) drawn.push_back(value);
    }
  }
  ASSERT_GE(drawn.size(), static_cast<size_t>(kFrames - 1));
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i], static_cast<float>(i + 1) * 0.25f) << "frame " << i;
  }
  clock->release();
}

}  // namespace
}  // namespace Render
