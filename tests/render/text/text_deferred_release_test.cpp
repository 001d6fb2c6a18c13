/*
 * Draws one text carrying an extra attribute list, first with the attribute queue unthreaded and
 * then threaded, and reads what each update appended to the queue's first deferred list. It ends
 * by destroying the text and updating once more, after which the bucket list must be empty.
 */
#include <gtest/gtest.h>

#include "render/scene/font_classes.h"
#include "render/text/text_manager.h"
#include "tests/render/context/render_context_fixture.h"

// While a draw thread may still read the last frame, the text manager
// hands each living bucket's texture binding and extra attributes to the
// attribute queue's deferred release.

namespace Render {

KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)

namespace {

using TextDeferredRelease = RenderContextTest;

TEST_F(TextDeferredRelease, ALivingBucketsAttributesOutliveTheFrameOnlyWhileThreaded) {
  context->setup();
  kwTextManager* texts = context->getTextManager();
  ASSERT_NE(texts, nullptr);
  ASSERT_NE(texts->_defaultFont, nullptr) << "the built-in font";
  Attrs::kwAttrQueue* queue = context->getAttrQueue();
  ASSERT_NE(queue, nullptr);
  auto* extra = make<Attrs::kwAttrList>();
  kwText* text = texts->createText();
  text->setString("Score");
  Core::kwObjectReplaceRef(text->_renderAttrs, extra);
  text->_renderAttrs = extra;

  const int before = queue->_deferredObjects0->getCount();
  texts->update();
  EXPECT_EQ(queue->_deferredObjects0->getCount(), before) << "drawn on this thread: nothing deferred";
  ASSERT_EQ(texts->_buckets->getCount(), 1);
  kwTextBucket* bucket = texts->_buckets->getAt(0);

  // Threaded mode surrounds just this one update, so the entries from index `before` on come from
  // it.
  queue->setThreaded(1);
  texts->update();
  queue->setThreaded(0);
  const int added = queue->_deferredObjects0->getCount() - before;
  // The binding, if the bucket has one, goes in ahead of the extra list: with `before` at 0 they
  // sit at 0 and 1, and without a binding the extra list sits at 0.
  const int expected = bucket->_textureBindAttr != nullptr ? 2 : 1;
  ASSERT_EQ(added, expected);
  if (expected == 2) {
    EXPECT_EQ(queue->_deferredObjects0->getAt(before), bucket->_textureBindAttr);
  }
  EXPECT_EQ(queue->_deferredObjects0->getAt(before + expected - 1), extra);
  texts->destroyText(text);
  texts->update();
  EXPECT_EQ(texts->_buckets->getCount(), 0);
  extra->release();
}

}  // namespace
}  // namespace Render
