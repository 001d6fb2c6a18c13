#include "core/object/registration/class_registration.h"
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

namespace {

TEST_F(RenderContextTest, TheDrawThreadIsMadeOnceAndFramesGoThroughTheQueue) {
  context->setup();
  context->setMultithreaded(false);  // direct already: nothing happens
  EXPECT_EQ(context->_threadMode, kThreadNone);
  context->setMultithreaded(true);
  context->setMultithreaded(true);
  EXPECT_EQ(context->_threadMode, kThreadDraw);
  EXPECT_TRUE(device->_isThreaded);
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

}  // namespace
}  // namespace Render
