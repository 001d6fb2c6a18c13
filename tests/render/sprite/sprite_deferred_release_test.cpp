#include <gtest/gtest.h>

#include "render/attrs/texture_attrs.h"
#include "render/sprite/sprite_manager.h"
#include "tests/render/context/render_context_fixture.h"

// While a draw thread may still read the last frame, the sprite manager
// hands each living bucket's texture binding and extra attributes to the
// attribute queue's deferred release.

namespace Render {

KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)

namespace {

using SpriteDeferredRelease = RenderContextTest;

TEST_F(SpriteDeferredRelease, ALivingBucketsAttributesOutliveTheFrameOnlyWhileThreaded) {
  context->setup();
  kwSpriteManager* sprites = context->getSpriteManager();
  ASSERT_NE(sprites, nullptr);
  Attrs::kwAttrQueue* queue = context->getAttrQueue();
  ASSERT_NE(queue, nullptr);
  ASSERT_NE(queue->_deferredObjects0, nullptr);
  auto* extra = make<Attrs::kwAttrList>();
  kwSprite* sprite = sprites->createSprite();
  sprite->setRect(Math::kwVec2f(0, 0), Math::kwVec2f(10, 10));
  sprite->_hidden = false;
  Core::kwObjectReplaceRef(sprite->_renderAttrs, extra);
  sprite->_renderAttrs = extra;

  const int before = queue->_deferredObjects0->getCount();
  sprites->update(320, 240);
  EXPECT_EQ(queue->_deferredObjects0->getCount(), before) << "drawn on this thread: nothing deferred";

  queue->setThreaded(1);
  sprites->update(320, 240);
  queue->setThreaded(0);
  ASSERT_EQ(queue->_deferredObjects0->getCount(), before + 1);
  EXPECT_EQ(queue->_deferredObjects0->getAt(before), extra);
  sprites->destroySprite(sprite);
  sprites->update(320, 240);
  EXPECT_EQ(sprites->_buckets->getCount(), 0);
  extra->release();
}

}  // namespace
}  // namespace Render
