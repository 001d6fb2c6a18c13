#include <gtest/gtest.h>

#include "core/runtime/platform/bit_mask.h"
#include "tests/support/tracking_test_pool.h"

namespace {

TEST(BitMask, GrowingClearsBitsAboveTheOldCount) {
  TrackingTestPool pool;  // the words are list elements in a pool
  Core::kwBitMask mask(&pool);
  ASSERT_EQ(mask.setBitCount(40), 0);
  ASSERT_EQ(mask.getCount(), 2);
  mask[0] = 0xFFFFFFFFu;
  mask[1] = 0xFFFFFFFFu;  // bits 40-63 set behind the count
  ASSERT_EQ(mask.setBitCount(70), 0);
  ASSERT_EQ(mask.getCount(), 3);
  EXPECT_EQ(mask[0], 0xFFFFFFFFu);
  EXPECT_EQ(mask[1], 0xFFu);
  EXPECT_EQ(mask[2], 0u);
  EXPECT_EQ(mask.getBitCount(), 70u);
}

TEST(BitMask, ShrinkingKeepsTheRemainingWords) {
  TrackingTestPool pool;  // the words are list elements in a pool
  Core::kwBitMask mask(&pool);
  mask.setBitCount(96);
  for (int i = 0; i < 3; ++i) mask[i] = 0xA5A5A5A5u;
  mask.setBitCount(33);
  EXPECT_EQ(mask.getCount(), 2);
  EXPECT_EQ(mask[1], 0xA5A5A5A5u);  // bits above 33 untouched until the mask grows
  mask.setBitCount(64);             // growing within word 1: its bits from 33 clear
  EXPECT_EQ(mask[1], 0x1u);
  mask.setBitCount(64 + 200);       // from a whole-word count: only new words clear
  EXPECT_EQ(mask[1], 0x1u);
  for (int i = 2; i < mask.getCount(); ++i) EXPECT_EQ(mask[i], 0u) << i;
  mask.clearAll();
  EXPECT_EQ(mask[0], 0u);
  mask.setBitCount(0);
  EXPECT_EQ(mask.getCount(), 0);
}

}  // namespace
