#include <gtest/gtest.h>

#include <vector>

#include "platform/eagl/eagl_input_view.h"

// The view's touch slots and what it writes into the touch device's
// hardware block.

namespace PlatformView {
namespace {

class EaglInputViewTest : public ::testing::Test {
 protected:
  void SetUp() override { connect(view); }
  void connect(EaglInputView& v) {
    v.setSignalSource([this] { return block; });
    v.attach(&source);
  }
  // Down signal, x and y of slot t.
  std::vector<float> slotSignals(int t) const { return {block[t], block[11 + 2 * t], block[12 + 2 * t]}; }

  float block[33] = {};
  ScriptedTouchSource source;
  EaglInputView view{EaglInputView::kMaxTouches, 2.0f};
};

using V = std::vector<float>;

TEST_F(EaglInputViewTest, TouchesTakeTheFirstFreeSlotAndScaleTheirPosition) {
  source.began({{100, 1.0f, 2.0f}, {200, 3.0f, 4.0f}});
  EXPECT_EQ(view.slot(0), 100u);
  EXPECT_EQ(view.slot(1), 200u);
  EXPECT_EQ(slotSignals(0), V({1.0f, 2.0f, 4.0f}));
  EXPECT_EQ(slotSignals(1), V({1.0f, 6.0f, 8.0f}));

  source.moved({{200, 5.0f, 6.0f}, {999, 7.0f, 7.0f}});  // an unknown touch is ignored
  EXPECT_EQ(slotSignals(1), V({1.0f, 10.0f, 12.0f}));
  EXPECT_EQ(slotSignals(2), V({0.0f, 0.0f, 0.0f}));

  // Ending frees the slot and keeps the last position.
  source.ended({{100, 8.0f, 9.0f}});
  EXPECT_EQ(view.slot(0), 0u);
  EXPECT_EQ(slotSignals(0), V({0.0f, 16.0f, 18.0f}));
  source.moved({{100, 1.0f, 1.0f}});
  EXPECT_EQ(slotSignals(0), V({0.0f, 16.0f, 18.0f}));

  // The next touch takes the freed slot; one already down does not move.
  source.began({{300, 0.5f, 0.5f}, {200, 0.0f, 0.0f}});
  EXPECT_EQ(view.slot(0), 300u);
  EXPECT_EQ(view.slot(1), 200u);
  EXPECT_EQ(view.slot(2), 0u);
  EXPECT_EQ(slotSignals(0), V({1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(slotSignals(1), V({1.0f, 10.0f, 12.0f}));

  // A cancel is an end.
  source.cancelled({{200, 2.0f, 3.0f}});
  EXPECT_EQ(view.slot(1), 0u);
  EXPECT_EQ(slotSignals(1), V({0.0f, 4.0f, 6.0f}));
}

// A tap that begins and ends before the engine reads the block stays down
// until the read; a touch read down ends at once. Without a reader that
// calls signalsRead nothing is held.
TEST_F(EaglInputViewTest, AnEndBeforeTheBeginWasReadWaitsForTheRead) {
  view.holdUnreadEnds(true);
  source.began({{100, 1.0f, 2.0f}});
  source.ended({{100, 3.0f, 4.0f}});
  EXPECT_EQ(slotSignals(0), V({1.0f, 6.0f, 8.0f})) << "down where it ended, for the frame that reads it";
  EXPECT_EQ(view.slot(0), 100u);
  source.began({{200, 5.0f, 5.0f}});  // the held slot stays taken
  EXPECT_EQ(view.slot(1), 200u);
  view.signalsRead();
  EXPECT_EQ(slotSignals(0), V({0.0f, 6.0f, 8.0f}));
  EXPECT_EQ(view.slot(0), 0u);
  // Touch 200 was read down: its end is written at once.
  source.ended({{200, 5.0f, 5.0f}});
  EXPECT_EQ(slotSignals(1), V({0.0f, 10.0f, 10.0f}));
  view.signalsRead();

  EaglInputView plain;
  ScriptedTouchSource other;
  plain.setSignalSource([this] { return block; });
  plain.attach(&other);
  other.began({{300, 1.0f, 1.0f}});
  other.ended({{300, 1.0f, 1.0f}});
  EXPECT_EQ(block[0], 0.0f);
}

TEST_F(EaglInputViewTest, ClearingAllFreesEverySlot) {
  std::vector<Touch> touches;
  for (int i = 0; i < 11; ++i) touches.push_back({static_cast<uintptr_t>(i + 1), 1.0f, 1.0f});
  source.began(touches);
  for (int t = 0; t < 11; ++t) EXPECT_EQ(block[t], 1.0f) << t;
  source.clearAll();
  for (int t = 0; t < 11; ++t) {
    EXPECT_EQ(view.slot(t), 0u);
    EXPECT_EQ(slotSignals(t), V({0.0f, 2.0f, 2.0f})) << t;
  }
  // The touches that were down are no longer known.
  source.ended({{3, 4.0f, 4.0f}});
  EXPECT_EQ(slotSignals(2), V({0.0f, 2.0f, 2.0f}));
}

TEST_F(EaglInputViewTest, TouchesBeyondTheSupportedSlotsAreNotTracked) {
  struct Case {
    int supported;
    int expected;
  };
  for (const Case& c : {Case{2, 2}, Case{0, 1}, Case{11, 11}, Case{40, 11}}) {
    SCOPED_TRACE(c.supported);
    EaglInputView small(c.supported);
    std::fill(std::begin(block), std::end(block), 0.0f);
    connect(small);
    EXPECT_EQ(small.supportedTouches(), c.expected);
    std::vector<Touch> touches;
    for (int i = 0; i < 12; ++i) touches.push_back({static_cast<uintptr_t>(i + 1), 1.0f, 1.0f});
    source.began(touches);
    source.moved(touches);
    for (int t = 0; t < 11; ++t) EXPECT_EQ(block[t], t < c.expected ? 1.0f : 0.0f) << t;
  }
}

TEST_F(EaglInputViewTest, WithoutABlockTheSlotsAreStillKept) {
  view.setSignalSource([] { return static_cast<float*>(nullptr); });
  source.began({{5, 1.0f, 1.0f}});
  EXPECT_EQ(view.slot(0), 5u);
  view.setSignalSource(nullptr);
  source.moved({{5, 1.0f, 1.0f}});
  source.clearAll();
  EXPECT_EQ(view.slot(0), 0u);
  for (float v : block) EXPECT_EQ(v, 0.0f);
}

TEST_F(EaglInputViewTest, OneViewPerSourceAndTheLayerIsTheViews) {
  EaglInputView other;
  other.attach(&source);
  EXPECT_EQ(source.responder(), &other);
  // The view that lost the source does not take it back on leaving.
  view.attach(nullptr);
  EXPECT_EQ(source.responder(), &other);
  other.layer()->setBounds(640, 960);
  EXPECT_EQ(other.layer()->width(), 640);
  EXPECT_EQ(other.contentScaleFactor(), 1.0f);
}

TEST(EaglInputViewLifetime, EitherSideMayGoFirst) {
  float block[33] = {};
  {
    EaglInputView view;
    view.setSignalSource([&block] { return block; });
    {
      ScriptedTouchSource source;
      view.attach(&source);
    }
    // The view no longer refers to the source and leaves cleanly.
  }
  ScriptedTouchSource source;
  {
    EaglInputView view;
    view.setSignalSource([&block] { return block; });
    view.attach(&source);
  }
  EXPECT_EQ(source.responder(), nullptr);
  source.began({{1, 1.0f, 1.0f}});
  EXPECT_EQ(block[0], 0.0f);
}

}  // namespace
}  // namespace PlatformView
