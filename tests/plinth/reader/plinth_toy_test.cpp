/*
 * Raises requests on a toy record and checks how they end: the record's error and done flags, the
 * result of the tag beneath it, and the writes that reached the simulator. SetUp has started the
 * reader before each test body. A raised request waits in the record until a frame can start it as
 * a tag operation, so tests run frames until the record is busy or idle before judging it. Some
 * tests put a tag down and act before it has settled, to cover the frames in between.
 */
#include "plinth/reader/plinth_toy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/plinth/sim_fixture.h"

using namespace PlinthTest;

class PlinthToyTest : public SimFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(start()); }

  // Both copies hold the same data.
  TagImage written(uint8_t seed) {
    TagImageBuilder b;
    b.writeCopy(0, makeToyData(seed), 1);
    b.writeCopy(1, makeToyData(seed), 2);
    return b.image();
  }
  // The tag operations the toy record starts, in order, until it is idle.
  std::vector<int> startedKinds(int slot) {
    std::vector<int> kinds;
    PlinthToy& toy = rig.toy(slot);
    bool wasBusy = false;
    // The frame limit keeps a record that never becomes idle from hanging the test; the list is
    // then returned as far as it got.
    for (int i = 0; i < kMaxFrames && !idleToy(slot); ++i) {
      rig.frame();
      // A kind is added when the record turns busy or when the kind changes while it stays busy.
      // The record is looked at once a frame, so two equal operations with no idle frame between
      // them count as one.
      if (toy.busy() && (!wasBusy || kinds.empty() || kinds.back() != toy.requestKind())) kinds.push_back(toy.requestKind());
      wasBusy = toy.busy();
    }
    return kinds;
  }
};

TEST_F(PlinthToyTest, RequestsRunInOrderOfPrecedence) {
  ASSERT_TRUE(place(0, written(4)));
  PlinthToy& toy = rig.toy(0);
  // The save is raised first and expected last, the header read raised last and expected first, so
  // the order found cannot come from the order of the calls.
  toy.requestWrite();
  toy.requestReadData();
  toy.requestReadMagicMoment();
  toy.requestReadTagData();
  EXPECT_FALSE(toy.doneReading());
  EXPECT_EQ(startedKinds(0), (std::vector<int>{qmrWexelTag::kReadHeader, qmrWexelTag::kReadPartA,
                                               qmrWexelTag::kReadPartB, qmrWexelTag::kWriteSave}));
  EXPECT_EQ(toy.error(), kNoError);
  EXPECT_EQ(std::memcmp(toy.header(), written(4).data(), 32), 0);
  // The read came first, so the save wrote back what was read: nothing changed.
  EXPECT_TRUE(rig.sim().writes().empty());
}

TEST_F(PlinthToyTest, RequestsWithoutAToyDisappear) {
  PlinthToy& toy = rig.toy(3);
  toy.requestReadData();
  toy.requestWrite();
  // One frame is enough to drop both requests, and an empty place is not an error.
  rig.frame();
  EXPECT_TRUE(toy.doneReading());
  EXPECT_TRUE(toy.doneWriting());
  EXPECT_EQ(toy.error(), kNoError);
}

TEST_F(PlinthToyTest, NothingStartsInTheFrameOfArrival) {
  rig.sim().placeTag(0, written(4).data());
  PlinthToy& toy = rig.toy(0);
  ASSERT_TRUE(rig.runUntil([&] { return tag(0).getPresence() == kJustArrived; }, kMaxFrames));
  toy.requestReadTagData();
  rig.frame();
  EXPECT_FALSE(toy.busy());  // the update of that frame still saw the arrival
  // The request was kept through the arrival frame and starts by itself; it is not raised again.
  ASSERT_TRUE(rig.runUntil([&] { return toy.busy(); }, 5));
}

TEST_F(PlinthToyTest, ToyLeavingDuringARequestIsRejected) {
  ASSERT_TRUE(place(0, written(4)));
  PlinthToy& toy = rig.toy(0);
  toy.requestReadData();
  toy.requestWrite();
  ASSERT_TRUE(rig.runUntil([&] { return toy.busy(); }, kMaxFrames));
  // Force the read to wait on the reader: take the tag away at once.
  rig.sim().removeTag(0);
  ASSERT_TRUE(rig.runUntil([&] { return !toy.busy(); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kToyRejected);
  EXPECT_TRUE(toy.doneReading());
  // The one rejection ends the waiting save as well as the read that was running, so a caller
  // polling either flag is released.
  EXPECT_TRUE(toy.doneWriting());
}

TEST_F(PlinthToyTest, ChecksumErrorNeedsAResetWhichMakesTheToyBlank) {
  TagImageBuilder b;
  // Unlike the copies of written(), these hold different data and their numbers, 5 and 7, are not
  // consecutive.
  b.writeCopy(0, makeToyData(1), 5);
  b.writeCopy(1, makeToyData(2), 7);
  ASSERT_TRUE(place(0, b.image()));
  PlinthToy& toy = rig.toy(0);
  EXPECT_EQ(readData(0), kToyNeedsReset);
  // Done means ended, not succeeded: the flag is also true after an error, so callers must look at
  // error() too.
  EXPECT_TRUE(toy.doneReading());
  // The tag still holds its checksum error; the reset starts all the same.
  EXPECT_EQ(reset(0), 0);
  EXPECT_EQ(toy.error(), kNoError);
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_EQ(readData(0), kNoError);
  // After the reset the toy data reads as all zeros, with neither of the earlier copies showing
  // through.
  EXPECT_EQ(toyData(0), ToyData{});
}

TEST_F(PlinthToyTest, ToyForAnotherGameCannotBeUsed) {
  TagImageBuilder b;
  b.setHeader(7, 8, 9, 1);
  ASSERT_TRUE(place(0, b.image()));
  PlinthToy& toy = rig.toy(0);
  toy.requestReadTagData();
  toy.requestReadData();
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(0); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kToyCanNotBeUsed);
  EXPECT_TRUE(toy.doneReading());
}

TEST_F(PlinthToyTest, RaisingARequestClearsAStaleError) {
  // With 1000 corrupted replies in store, retries cannot outlast the fault. It must still spare
  // the header reads, which the last part of the test needs.
  rig.sim().corruptReplies('Q', 1000, PlinthReaderSim::kCorruptEmpty, 36);
  ASSERT_TRUE(place(0, written(4)));
  PlinthToy& toy = rig.toy(0);
  EXPECT_EQ(readData(0), kToyRejected);  // load error
  EXPECT_EQ(tag(0).getResult(), qmrWexelTag::kLoadError);
  // The next request starts, and ends, instead of waiting behind the old result.
  toy.requestReadTagData();
  // Both values are checked before a frame runs: raising the request clears the record's error and
  // the tag's result at once.
  EXPECT_EQ(toy.error(), kNoError);
  EXPECT_EQ(tag(0).getResult(), qmrWexelTag::kDone);
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(0); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kNoError);  // the header was read
  EXPECT_EQ(std::memcmp(toy.header(), written(4).data(), 32), 0);
}

TEST_F(PlinthToyTest, FormatIsRefused) {
  ASSERT_TRUE(place(0, written(4)));
  PlinthToy& toy = rig.toy(0);
  toy.requestFormat();
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(0); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kToyRejected);
  // The tag's own result gives the reason, while the record reports the general kToyRejected. No
  // write may have gone out by then.
  EXPECT_EQ(tag(0).getResult(), qmrWexelTag::kBadParameter);
  EXPECT_TRUE(rig.sim().writes().empty());
}

TEST_F(PlinthToyTest, WriteBeforeTheChecksFinishWaitsAndRuns) {
  // The tag is put down without place(), so that the test can act when it is present but its
  // checks are still running.
  rig.sim().placeTag(0, written(4).data());
  PlinthToy& toy = rig.toy(0);
  ASSERT_TRUE(rig.runUntil([&] { return tag(0).getPresence() == kPresent; }, kMaxFrames));
  // The save takes its data from the record's buffer, so the buffer is filled before the request
  // is raised.
  std::memcpy(toy.toyData(), makeToyData(9).data(), 176);
  toy.requestWrite();
  rig.frame();
  EXPECT_FALSE(toy.doneWriting());  // not ready yet: tried again each frame
  EXPECT_EQ(toy.error(), kNoError);
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(0); }, kMaxFrames));
  EXPECT_EQ(tag(0).getResult(), 0);
  // The data of seed 9 differs from that on the tag, so unlike a save of unchanged data this one
  // must write.
  EXPECT_FALSE(rig.sim().writes().empty());
}
