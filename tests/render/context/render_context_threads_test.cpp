#include "core/object/registration/class_registration.h"
#include "gfx/device/base_visual_context.h"
#include "render/camera/render_camera.h"
#include "render/passes/render_pass.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/render/context/render_context_fixture.h"

// The render context's draw thread on the recording fake of OpenGL ES.

namespace Attrs {
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
using namespace Core;
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)
}  // namespace Attrs

namespace Render {

using namespace Core;
KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSyncProbeAttr, KW_NO_FIELDS)

namespace {

// With a draw thread, the first application of each attribute class runs
// on the draw thread, before the frame it came with draws; switching the
// thread off gives the classes theirs again on the main thread.
TEST_F(RenderContextTest, AttributeClassesAreSynchronizedOnTheDrawThread) {
  context->setup();
  kwSyncProbeAttr::getClassMetaSafe();  // classes register on first use
  kwSyncProbeAttr::log().clear();
  context->setMultithreaded(true);
  for (int i = 0; i < 4; ++i) context->renderFrame();
  context->setMultithreaded(false);
  ASSERT_GE(kwSyncProbeAttr::log().size(), 1u);
  EXPECT_EQ(kwSyncProbeAttr::log()[0].vc, device);
  EXPECT_NE(kwSyncProbeAttr::log()[0].thread, std::this_thread::get_id());
  const size_t threaded = kwSyncProbeAttr::log().size();
  EXPECT_EQ(threaded, 1u);
  context->renderFrame();
  ASSERT_EQ(kwSyncProbeAttr::log().size(), threaded + 1);
  EXPECT_EQ(kwSyncProbeAttr::log().back().thread, std::this_thread::get_id());
}

TEST_F(RenderContextTest, TheDrawThreadIsMadeOnceAndFramesGoThroughTheQueue) {
  context->setup();
  context->setMultithreaded(false);  // direct already: nothing happens
  EXPECT_EQ(context->_threadMode, kThreadNone);
  context->setMultithreaded(true);
  context->setMultithreaded(true);
  EXPECT_EQ(context->_threadMode, kThreadDraw);
  EXPECT_TRUE(device->_isThreaded);
  // The draw thread owns the device (transient arrays it makes get buffer
  // objects of their own, not room in the main thread's dynamic area).
  EXPECT_NE(device->_deviceOwner, 0);
  EXPECT_NE(device->_deviceOwner, Gfx::kwBaseVisualContext::getCurrentThreadId());
  Attrs::kwAttrQueue* queue = context->getAttrQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_TRUE(queue->isThreaded());
  Attrs::kwProbeAttr* attr = probe(3);
  for (int i = 0; i < 3; ++i) {
    context->addPreRenderAttr(attr);
    context->renderFrame();
  }
  context->setMultithreaded(false);
  attr->release();
  EXPECT_FALSE(device->_isThreaded);
  EXPECT_EQ(device->_deviceOwner, 0);
  EXPECT_FALSE(queue->isThreaded());
  EXPECT_EQ(queue->_frameStart, nullptr);
  // Frames drawn by the thread before the switch-off's flush.
  for (int value : probeLog()) EXPECT_EQ(value, 3);
  EXPECT_LE(probeLog().size(), 3u);
  EXPECT_GE(context->getFramesDrawn(), static_cast<int>(probeLog().size()));
}

TEST_F(RenderContextTest, ThreadedFramesRunThePassesOnTheMainThreadAndDrawOnTheDrawThread) {
  context->setup();
  tree({"a", "|", "b"});
  context->setMultithreaded(true);
  std::vector<std::string> walked;
  for (int i = 0; i < 6; ++i) {
    kwProbePass::log().clear();
    Attrs::kwProbeAttr* attr = probe(i, true);  // recorded as a copy
    context->addPostRenderAttr(attr);
    attr->release();
    context->renderFrame();
    for (const std::string& entry : kwProbePass::log()) walked.push_back(entry);
  }
  context->setMultithreaded(false);
  // Children begin before their parent (the root begins in the section
  // that reaches it), parents end first.
  EXPECT_EQ(walked, (std::vector<std::string>{"a>", "top<", "a<", "b>", "top>", "b<", "a>", "top<", "a<", "b>", "top>",
                                               "b<", "a>", "top<", "a<", "b>", "top>", "b<"}));
  // Drawn in order; the flush of the switch-off may drop the last frame.
  const std::vector<int> drawn = probeLog();
  ASSERT_GE(drawn.size(), 5u);
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], static_cast<int>(i));
}

// A rebuild in a threaded frame waits for the draw thread and keeps what
// the frame being recorded holds: its dynamic geometry (staged by the main
// thread before the rebuild) stays, and the device advances once, at the
// frame's submit.
TEST_F(RenderContextTest, AThreadedRebuildKeepsTheDynamicGeometryOfTheFrameBeingRecorded) {
  context->setup();
  tree({"a", "b"});
  context->setMultithreaded(true);
  context->renderFrame();
  Gfx::kwVertexFormat* positions = Gfx::Vx::makeFormat({{Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_POSITION}});
  ASSERT_NE(positions, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    context->getRenderer()->_passManager->_rebuildNeeded = true;
    Gfx::kwVertexArray* array = device->createVertexArray(3, positions, Gfx::KW_GFX_DRAW_TRIANGLES, true);
    ASSERT_NE(array, nullptr);
    const uint32_t sequence = device->_drawSequenceId;
    context->renderFrame();
    EXPECT_FALSE(context->getRenderer()->_passManager->_rebuildNeeded) << "frame " << frame;
    EXPECT_EQ(device->_drawSequenceId, sequence + 1) << "frame " << frame;
    EXPECT_NE(array->_format, nullptr) << "frame " << frame << ": the array is still held";
  }
  context->setMultithreaded(false);
  positions->release();
}

// The passes' draw calls are counted on the draw thread and read on the
// main thread while it draws: each pass's section, in drawing order.
TEST_F(RenderContextTest, ThePassesDrawCallsAreReadWhileTheDrawThreadDraws) {
  context->setup();
  tree({"a", "b"});
  context->setMultithreaded(true);
  for (int i = 0; i < 20; ++i) {
    context->renderFrame();
    for (const auto& [name, calls] : context->getLastPassDrawCalls()) {
      EXPECT_FALSE(name.empty());
      EXPECT_EQ(calls, 0) << name;
    }
  }
  context->setMultithreaded(false);
  const std::vector<std::pair<std::string, int>> want = {{"top", 0}, {"a", 0}, {"b", 0}};
  EXPECT_EQ(context->getLastPassDrawCalls(), want);
}

// A scene pass rewrites its viewport and clear every frame while the draw
// thread applies the frame before: each frame draws with its own values.
TEST_F(RenderContextTest, AScenePassDrawsEachFrameWithThatFramesViewportAndClear) {
  context->setup();
  auto* scene = make<kwSceneRenderPass>();
  scene->_clearMode = 1;
  context->getRenderer()->setRootPass(scene);
  kwRenderCamera* camera = context->getCamera("main");
  ASSERT_NE(camera, nullptr);
  camera->_fixedViewport = true;
  context->setMultithreaded(true);
  gl.clear();
  constexpr int kFrames = 12;
  for (int i = 0; i < kFrames; ++i) {
    camera->_viewportWidth = 100 + i;
    scene->_clearColor = Math::kwVec4f(static_cast<float>(i) / 16.0f, 0.0f, 0.0f, 1.0f);
    context->renderFrame();
  }
  context->setMultithreaded(false);
  std::vector<int> widths;
  for (const Gfx::kwGlCall& call : gl.named("glViewport")) {
    if (call.args.size() >= 4 && call.args[2] >= 100) widths.push_back(static_cast<int>(call.args[2]));
  }
  std::vector<float> reds;
  for (const Gfx::kwGlCall& call : gl.named("glClearColor")) {
    if (!call.args.empty()) reds.push_back(static_cast<float>(call.args[0]));
  }
  // The switch-off's flush may drop the last frame.
  ASSERT_GE(widths.size(), static_cast<size_t>(kFrames - 1));
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(widths[i], 100 + static_cast<int>(i));
  ASSERT_GE(reds.size(), static_cast<size_t>(kFrames - 1));
  for (size_t i = 0; i < reds.size(); ++i) EXPECT_FLOAT_EQ(reds[i], static_cast<float>(i) / 16.0f);
  context->getRenderer()->setRootPass(nullptr);
  scene->release();
}

}  // namespace
}  // namespace Render
