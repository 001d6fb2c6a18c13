#include "plinth/tag/wexel_tag.h"

#include <gtest/gtest.h>

#include "tests/plinth/sim_fixture.h"

using namespace PlinthTest;

class WexelTag : public SimFixture {};

TEST_F(WexelTag, BlankTagReadsZerosAndItsFirstSaveWritesArea1) {
  ASSERT_TRUE(start());
  TagImageBuilder blank;
  ASSERT_TRUE(place(0, blank.image()));
  EXPECT_TRUE(tag(0).ready());
  EXPECT_EQ(tag(0).currentArea(0), 0);
  EXPECT_EQ(tag(0).currentArea(1), 0);
  EXPECT_EQ(readData(0), kNoError);
  EXPECT_EQ(toyData(0), ToyData{});

  const ToyData data = makeToyData(5);
  EXPECT_EQ(save(0, data), 0);
  EXPECT_EQ(tag(0).currentArea(0), 1);
  EXPECT_EQ(tag(0).currentArea(1), 1);
  const auto plain = decodeImage(storedImage(0));
  EXPECT_EQ(plain[36][9], 1);       // region 0 counter
  EXPECT_EQ(plain[45][2], 1);       // region 1 counter
}
