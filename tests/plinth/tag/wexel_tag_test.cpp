#include "plinth/tag/wexel_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plinth/tag/tag_key_text.h"
#include "tests/plinth/sim_fixture.h"
#include "tests/support/report_capture.h"

using namespace PlinthTest;

namespace {

const ToyData kOld = makeToyData(1);
const ToyData kOther = makeToyData(2);
const ToyData kNew = makeToyData(3);

struct Fixture {
  const char* name;
  std::function<TagImageBuilder()> make;
  int stopCode;  // 0: ready
  int check;
  int region;
  int area;
  int current[2];
  bool region1Zeros = false;  // the mask disowns region 1: it reads as zeros whatever it holds
};

TagImageBuilder blank() { return TagImageBuilder(); }
TagImageBuilder oneSave() {
  TagImageBuilder b;
  b.writeCopy(1, kOld, 1);
  return b;
}
TagImageBuilder twin() {
  TagImageBuilder b;
  b.writeCopy(0, kOld, 1);
  b.writeCopy(1, kOld, 2);
  return b;
}
TagImageBuilder bothValid() {
  TagImageBuilder b;
  b.writeCopy(0, kOld, 2);
  b.writeCopy(1, kOther, 1);
  return b;
}
TagImageBuilder wrap() {
  TagImageBuilder b;
  b.writeCopy(0, kOther, 255);
  b.writeCopy(1, kOld, 0);
  return b;
}
TagImageBuilder gap() {
  TagImageBuilder b;
  b.writeCopy(0, kOld, 5);
  b.writeCopy(1, kOther, 7);
  return b;
}
TagImageBuilder badHeader() {
  TagImageBuilder b;
  b.writeCopy(0, kOld, 1);
  b.plain[1][14] ^= 1;
  return b;
}
TagImageBuilder badAreaHeaderInNewer() {
  TagImageBuilder b;
  b.writeCopy(0, kOld, 1);
  b.writeCopy(1, kOther, 2);
  b.block(1, 0)[8] ^= 1;  // region 0's newer copy fails; region 1's newer copy stands
  return b;
}
TagImageBuilder badPartBInCurrent() {
  TagImageBuilder b;
  b.writeCopy(1, kOld, 1);
  b.block(1, 6)[3] ^= 1;
  return b;
}
TagImageBuilder badPartBInOther() {
  TagImageBuilder b;
  b.writeCopy(0, kOther, 1);
  b.writeCopy(1, kOld, 2);
  b.block(0, 6)[3] ^= 1;
  return b;
}
TagImageBuilder badRegion1InCurrent() {
  TagImageBuilder b;
  b.writeCopy(1, kOld, 1);
  b.block(1, 12)[0] ^= 1;
  return b;
}
TagImageBuilder badRegion1InNewer() {
  TagImageBuilder b;
  b.writeCopy(0, kOther, 1);
  b.writeCopy(1, kOld, 2);
  b.block(1, 12)[0] ^= 1;  // region 1's newer copy fails its checksum: the older one stands
  return b;
}
TagImageBuilder tornRegion1InNewer() {
  TagImageBuilder b;
  b.writeCopy(0, kOther, 1);
  b.writeCopy(1, kOld, 2);
  std::memset(b.block(1, 9), 0x5C, 8);  // its first block half overwritten
  return b;
}
TagImageBuilder badRegion1InBoth() {
  TagImageBuilder b;
  b.writeCopy(0, kOther, 1);
  b.writeCopy(1, kOld, 2);
  b.block(0, 13)[4] ^= 1;
  b.block(1, 12)[0] ^= 1;
  return b;
}
TagImageBuilder inUseClearOverStaleCopies() {
  // Region 1 never written in this format, but both its areas hold stale
  // copies whose counters do not follow each other.
  TagImageBuilder b;
  b.writeRegion(1, 0, kOld, 1, false);
  b.writeRegion(0, 1, kOther, 5);
  b.writeRegion(1, 1, kOld, 9);
  return b;
}
TagImageBuilder inUseClear() {
  TagImageBuilder b;
  b.writeCopy(1, kOld, 1, false);  // region 1 holds data the mask says is not there
  return b;
}

using W = qmrWexelTag;
const Fixture kFixtures[] = {
    {"blank", blank, 0, W::kCheckNone, -1, -1, {0, 0}},
    {"one save", oneSave, 0, W::kCheckNone, -1, -1, {1, 1}},
    {"twin copies", twin, 0, W::kCheckNone, -1, -1, {1, 1}},
    {"both valid 2/1", bothValid, 0, W::kCheckNone, -1, -1, {0, 0}},
    {"counters 255/0", wrap, 0, W::kCheckNone, -1, -1, {1, 1}},
    {"counters 5/7", gap, 8, W::kCheckChooseCopiesStep, 0, -1, {-1, -1}},
    {"bad header", badHeader, 8, W::kCheckHeaderStep, -1, -1, {-1, -1}},
    {"bad area header in the newer copy", badAreaHeaderInNewer, 0, W::kCheckNone, -1, -1, {0, 1}},
    {"bad part B in the current copy", badPartBInCurrent, 8, W::kCheckPartBStep, 0, 1, {1, 1}},
    {"bad part B in the other copy", badPartBInOther, 0, W::kCheckNone, -1, -1, {1, 1}},
    // A region 1 copy counts only when its whole-region checksum holds; the
    // only written copy failing leaves the blank one, as for region 0.
    {"bad region 1 in the only copy", badRegion1InCurrent, 0, W::kCheckNone, -1, -1, {1, 0}},
    {"bad region 1 in the newer copy", badRegion1InNewer, 0, W::kCheckNone, -1, -1, {1, 0}},
    {"torn region 1 first block in the newer copy", tornRegion1InNewer, 0, W::kCheckNone, -1, -1, {1, 0}},
    {"bad region 1 in both copies", badRegion1InBoth, 8, W::kCheckChooseCopiesStep, 1, -1, {1, -1}},
    {"in-use bit clear over region 1 data", inUseClear, 0, W::kCheckNone, -1, -1, {1, 0}},
    {"in-use bit clear over stale region 1 copies 5/9", inUseClearOverStaleCopies, 0, W::kCheckNone, -1, -1, {1, 0},
     true},
};

ToyData expectedData(const Fixture& f) {
  ToyData data = f.make().readImage(f.current[0], f.current[1]);
  if (f.region1Zeros) std::fill(data.begin() + 112, data.end(), 0);
  return data;
}

bool sameRegion(const ToyData& a, const ToyData& b, int region) {
  const size_t from = region == 0 ? 0 : 112;
  const size_t to = region == 0 ? 112 : 176;
  return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

}  // namespace

class WexelTag : public SimFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(start()); }
};

TEST_F(WexelTag, ReadsEveryFixture) {
  for (const Fixture& f : kFixtures) {
    PlinthSimRig& r = rig;
    ASSERT_TRUE(place(0, f.make().image())) << f.name;
    const qmrWexelTag& t = tag(0);
    EXPECT_EQ(t.stop().code, f.stopCode) << f.name;
    EXPECT_EQ(t.stop().check, f.check) << f.name;
    EXPECT_EQ(t.stop().region, f.region) << f.name;
    EXPECT_EQ(t.stop().area, f.area) << f.name;
    EXPECT_EQ(t.ready(), f.stopCode == 0) << f.name;
    if (f.stopCode == 0 || f.check == W::kCheckPartBStep) {
      EXPECT_EQ(t.currentArea(0), f.current[0]) << f.name;
      EXPECT_EQ(t.currentArea(1), f.current[1]) << f.name;
    }
    if (f.stopCode == 0) {
      EXPECT_EQ(readData(0), kNoError) << f.name;
      EXPECT_EQ(toyData(0), expectedData(f)) << f.name;
    } else {
      // The checks stopped: a read ends at once with the checksum error.
      EXPECT_EQ(readData(0), kToyNeedsReset) << f.name;
    }
    r.sim().removeTag(0);
    ASSERT_TRUE(r.runUntil([&] { return tag(0).getPresence() == kNotPresent; }, kMaxFrames));
  }
}

TEST_F(WexelTag, SaveOfUnchangedDataWritesNothing) {
  ASSERT_TRUE(place(0, twin().image()));
  ASSERT_EQ(readData(0), kNoError);
  rig.sim().clearLogs();
  EXPECT_EQ(save(0, toyData(0)), 0);
  EXPECT_TRUE(rig.sim().writes().empty());
  EXPECT_EQ(tag(0).currentArea(0), 1);
  EXPECT_EQ(tag(0).currentArea(1), 1);
}

TEST_F(WexelTag, SaveWritesOnlyChangedBlocksIntoTheOtherCopyFirstBlockLast) {
  ASSERT_TRUE(place(0, twin().image()));
  ASSERT_EQ(readData(0), kNoError);
  ToyData data = toyData(0);
  data[9 * 16 + 5] ^= 0x5A;  // image block 9 is region 1's r = 12
  rig.sim().clearLogs();
  EXPECT_EQ(save(0, data), 0);
  // Area 0 holds the other copy: r = 12 (block 48), then region 1's first block (45).
  EXPECT_EQ(writtenBlocks(), (std::vector<int>{20, 17}));
  EXPECT_EQ(tag(0).currentArea(0), 1);
  EXPECT_EQ(tag(0).currentArea(1), 0);
  const auto plain = decodeImage(storedImage(0));
  EXPECT_EQ(plain[17][2], 3);  // counter 2 + 1
  // Read afresh, the toy gives the saved data.
  rig.sim().removeTag(0);
  ASSERT_TRUE(rig.runUntil([&] { return tag(0).getPresence() == kNotPresent; }, kMaxFrames));
  ASSERT_TRUE(place(0, storedImage(0)));
  ASSERT_EQ(readData(0), kNoError);
  // Apart from region 1's new counter and checksum (image bytes 112-114).
  const ToyData read = toyData(0);
  EXPECT_TRUE(std::equal(read.begin() + 115, read.end(), data.begin() + 115));
  EXPECT_TRUE(sameRegion(read, data, 0));
}

TEST_F(WexelTag, FirstSaveOfABlankToyWritesArea1AndSwitchesOnlyAtTheEnd) {
  ASSERT_TRUE(place(0, blank().image()));
  rig.sim().clearLogs();
  PlinthToy& toy = rig.toy(0);
  std::memcpy(toy.toyData(), kNew.data(), kNew.size());
  toy.requestWrite();
  size_t seen = 0;
  while (!idleToy(0) || toy.busy()) {
    rig.frame();
    if (rig.sim().writes().size() != seen) {
      seen = rig.sim().writes().size();
      // Until the last block is on the tag, the old copies stay current.
      if (!idleToy(0)) {
        EXPECT_EQ(tag(0).currentArea(0), 0) << "after write " << seen;
      }
    }
    ASSERT_LT(rig.frames(), 100000);
  }
  EXPECT_EQ(tag(0).getResult(), 0);
  // Every region's other blocks, last region first; region 1's first block;
  // region 0's area header last. Region 1's stale copy in area 0 is blank already.
  EXPECT_EQ(writtenBlocks(), (std::vector<int>{46, 48, 49, 37, 38, 40, 41, 42, 44, 45, 36}));
  EXPECT_EQ(tag(0).currentArea(0), 1);
  EXPECT_EQ(tag(0).currentArea(1), 1);
  const auto plain = decodeImage(storedImage(0));
  EXPECT_EQ(plain[36][9], 1);
  EXPECT_EQ(plain[45][2], 1);
  EXPECT_EQ(plain[37][6] & 1, 1);  // in-use mask
}

TEST_F(WexelTag, SaveBlanksAStaleRegionCopyBeforeAnyFirstBlock) {
  // Region 1 holds stale data in area 0 that the mask disowns: the save
  // writes region 1 into area 1 and makes the stale copy blank before the
  // first blocks go on, so that no cut leaves the stale copy current.
  TagImageBuilder b;
  b.writeCopy(0, kOther, 2, false);
  b.writeRegion(1, 1, kOther, 3);  // would be newer than anything written next
  ASSERT_TRUE(place(0, b.image()));
  EXPECT_EQ(tag(0).currentArea(1), 0);
  ASSERT_EQ(readData(0), kNoError);
  EXPECT_TRUE(sameRegion(toyData(0), ToyData{}, 1));
  rig.sim().clearLogs();
  EXPECT_EQ(save(0, kNew), 0);
  const std::vector<int> writes = writtenBlocks();
  const auto blanked = std::find(writes.begin(), writes.end(), 17);
  const auto firstBlock = std::find(writes.begin(), writes.end(), 45);
  ASSERT_NE(blanked, writes.end());
  ASSERT_NE(firstBlock, writes.end());
  EXPECT_LT(blanked, firstBlock);
  EXPECT_EQ(writes.back(), 36);
  const TagImage after = storedImage(0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[17 * 16 + i], 0) << i;
}

// For every fixture and cut point: the tag leaves right after write k of a
// save or a reset, or in the middle of write k (the block torn: half new,
// half what it held). Read afresh, each region holds its old or its new data
// and every check passes: no cut leaves a toy that needs a reset.
TEST_F(WexelTag, EveryCutOfASaveOrResetLeavesEachRegionOldOrNew) {
  enum Operation { kSave, kReset };
  for (const Fixture& f : kFixtures) {
    if (f.stopCode != 0) continue;
    for (Operation op : {kSave, kReset}) {
      const std::string what = std::string(f.name) + (op == kSave ? " / save" : " / reset");
      auto replace = [&](PlinthSimRig& r, SimBench* self) {
        const TagImage stored = [&] {
          TagImage image{};
          std::memcpy(image.data(), r.sim().tagImage(0), image.size());
          return image;
        }();
        r.sim().removeTag(0);
        EXPECT_TRUE(r.runUntil([&] { return r.toy(0).tag().getPresence() == kNotPresent; }, kMaxFrames));
        return self->place(0, stored);
      };
      auto run = [&](SimBench& self, int cut, bool torn, ToyData& read) {
        PlinthSimRig& r = self.rig;
        EXPECT_TRUE(self.place(0, f.make().image())) << what;
        r.sim().clearLogs();
        if (cut > 0 && torn) r.sim().tearWrite(0, cut);
        if (cut > 0 && !torn) r.sim().removeTagAfterWrites(0, cut);
        const int result = op == kSave ? self.save(0, kNew) : self.reset(0);
        const int writes = static_cast<int>(r.sim().writes().size());
        EXPECT_TRUE(replace(r, &self)) << what;
        EXPECT_EQ(r.toy(0).tag().stop().code, 0) << what << " cut " << cut;
        EXPECT_EQ(self.readData(0), kNoError) << what << " cut " << cut;
        read = self.toyData(0);
        return cut == 0 ? (result == 0 ? writes : -1) : result;
      };
      ToyData updated{};
      int total = 0;
      {
        SimBench reference;
        EXPECT_TRUE(reference.start());
        total = run(reference, 0, false, updated);
        ASSERT_GT(total, 0) << what;
      }
      const ToyData old = expectedData(f);
      for (int cut = 1; cut <= total; ++cut) {
        for (bool torn : {false, true}) {
          const std::string at = what + (torn ? " torn at " : " cut after ") + std::to_string(cut);
          SimBench attempt;
          EXPECT_TRUE(attempt.start());
          ToyData read{};
          EXPECT_EQ(run(attempt, cut, torn, read), qmrWexelTag::kSaveError) << at;
          for (int region = 0; region < 2; ++region) {
            EXPECT_TRUE(sameRegion(read, old, region) || sameRegion(read, updated, region)) << at << " region " << region;
          }
        }
      }
    }
  }
}

TEST_F(WexelTag, ResetLeavesBothAreasBlank) {
  ASSERT_TRUE(place(0, bothValid().image()));
  rig.sim().clearLogs();
  EXPECT_EQ(reset(0), 0);
  // Region 1's other copy, its current copy, then region 0's.
  EXPECT_EQ(writtenBlocks(), (std::vector<int>{45, 17, 36, 8}));
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_TRUE(tag(0).ready());
  EXPECT_EQ(readData(0), kNoError);
  EXPECT_EQ(toyData(0), ToyData{});
  const TagImage after = storedImage(0);
  for (int block : {8, 17, 36, 45}) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[block * 16 + i], 0) << block;
  }
}

TEST_F(WexelTag, ToyRemovedDuringASaveGivesASaveError) {
  ASSERT_TRUE(place(0, oneSave().image()));
  PlinthToy& toy = rig.toy(0);
  std::memcpy(toy.toyData(), kNew.data(), kNew.size());
  toy.requestWrite();
  ASSERT_TRUE(rig.runUntil([&] { return rig.sim().writes().size() == 3; }, kMaxFrames));
  rig.sim().removeTag(0);
  ASSERT_TRUE(rig.runUntil([&] { return !toy.busy(); }, kMaxFrames));
  EXPECT_EQ(tag(0).getResult(), qmrWexelTag::kSaveError);
  EXPECT_EQ(toy.error(), kToyRejected);
  EXPECT_TRUE(toy.doneWriting());
}

TEST_F(WexelTag, RequestsAreCheckedAndNeverWaitForEver) {
  PlinthSlot* slot = rig.protocol().slot(0);
  qmrWexelTag lone;  // no slot
  uint8_t buffer[1024] = {};
  lone.requestRead(qmrWexelTag::kReadHeader, buffer, 32, 0);
  EXPECT_EQ(lone.getResult(), qmrWexelTag::kBadParameter);

  // A save right after arrival, before the checks have finished: not ready.
  rig.sim().placeTag(0, oneSave().image().data());
  ASSERT_TRUE(rig.runUntil([&] { return slot->presence == kPresent; }, kMaxFrames));
  qmrWexelTag& t = tag(0);
  t.requestWrite(qmrWexelTag::kWriteSave, kNew.data(), 176, 0, buffer, 1024);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kNotReady);
  t.clearError();
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));

  struct Case {
    const char* what;
    std::function<void()> call;
    int result;
  };
  const Case cases[] = {
      {"read kind 3", [&] { t.requestRead(3, buffer, 96, 0); }, qmrWexelTag::kBadParameter},
      {"short part A buffer", [&] { t.requestRead(qmrWexelTag::kReadPartA, buffer, 63, 0); }, qmrWexelTag::kBadParameter},
      {"no buffer", [&] { t.requestRead(qmrWexelTag::kReadPartB, nullptr, 96, 0); }, qmrWexelTag::kBadParameter},
      {"short save work", [&] { t.requestWrite(qmrWexelTag::kWriteSave, kNew.data(), 176, 0, buffer, 223); },
       qmrWexelTag::kBadParameter},
      {"short save data", [&] { t.requestWrite(qmrWexelTag::kWriteSave, kNew.data(), 175, 0, buffer, 1024); },
       qmrWexelTag::kBadParameter},
      {"short reset work", [&] { t.requestWrite(qmrWexelTag::kWriteReset, nullptr, 0, 0, buffer, 1023); },
       qmrWexelTag::kBadParameter},
      {"format", [&] { t.requestWrite(qmrWexelTag::kWriteFormat, nullptr, 0, 0, buffer, 1024); },
       qmrWexelTag::kBadParameter},
      {"format with data", [&] { t.requestWrite(qmrWexelTag::kWriteFormat, buffer, 32, 0, buffer, 1024); },
       qmrWexelTag::kBadParameter},
      {"no work", [&] { t.requestWrite(qmrWexelTag::kWriteNoWork, nullptr, 0, 0, buffer, 1024); },
       qmrWexelTag::kBadParameter},
      {"corrupt elsewhere", [&] { t.requestWrite(qmrWexelTag::kWriteCorrupt, buffer, 16, 144, buffer, 1024); },
       qmrWexelTag::kBadParameter},
      {"header", [&] { t.requestRead(qmrWexelTag::kReadHeader, buffer, 32, 0); }, qmrWexelTag::kDone},
  };
  for (const Case& c : cases) {
    t.clearError();
    c.call();
    EXPECT_EQ(t.getResult(), c.result) << c.what;
  }
  EXPECT_EQ(std::memcmp(buffer, oneSave().image().data(), 32), 0);

  // A request while another runs abandons it.
  t.requestWrite(qmrWexelTag::kWriteSave, kNew.data(), 176, 0, buffer, 1024);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kBusy);
  t.requestRead(qmrWexelTag::kReadHeader, buffer, 32, 0);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kBadParameter);
  rig.runFrames(200);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kBadParameter);
  EXPECT_EQ(t.currentArea(0), 1);  // the abandoned save switched nothing
}

TEST_F(WexelTag, StoppedChecksEndReadsAndSavesAtOnce) {
  ASSERT_TRUE(place(0, gap().image()));
  qmrWexelTag& t = tag(0);
  uint8_t buffer[1024] = {};
  t.clearError();
  t.requestRead(qmrWexelTag::kReadPartB, buffer, 96, 0);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kChecksumError);
  t.clearError();
  t.requestWrite(qmrWexelTag::kWriteSave, kNew.data(), 176, 0, buffer, 1024);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kChecksumError);  // not "not ready" for ever
  // The header itself is sound: a reset is accepted.
  t.clearError();
  t.requestWrite(qmrWexelTag::kWriteReset, nullptr, 0, 0, buffer, 1024);
  EXPECT_EQ(t.getResult(), qmrWexelTag::kBusy);
}

TEST_F(WexelTag, BlockThatCannotBeReadFiveTimesFailsTheReadAndTheReset) {
  // Every answer for block 8 comes without its block.
  rig.sim().corruptReplies('Q', 1000, PlinthReaderSim::kCorruptEmpty, 8);
  ASSERT_TRUE(place(0, oneSave().image()));
  EXPECT_EQ(tag(0).stop().code, qmrWexelTag::kLoadError);
  EXPECT_EQ(tag(0).stop().check, qmrWexelTag::kCheckChooseCopiesStep);
  EXPECT_EQ(readData(0), kToyRejected);
  EXPECT_EQ(reset(0), qmrWexelTag::kSaveError);
}

TEST_F(WexelTag, CorruptWritesTheFirstBlockSoTheToyNeedsAReset) {
  ASSERT_TRUE(place(0, twin().image()));
  PlinthToy& toy = rig.toy(0);
  toy.requestCorrupt();
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(0); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kNoError);
  EXPECT_EQ(writtenBlocks(), (std::vector<int>{8, 36}));
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_EQ(readData(0), kToyNeedsReset);
  EXPECT_EQ(reset(0), 0);
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_EQ(readData(0), kNoError);
  EXPECT_EQ(toyData(0), ToyData{});
}

TEST_F(WexelTag, VerifyMismatchIsRetriedThenFailsTheSave) {
  ASSERT_TRUE(place(0, oneSave().image()));
  rig.sim().corruptWrites(-1, 1);  // one bad write: the next attempt holds
  EXPECT_EQ(save(0, kNew), 0);
  rig.sim().corruptWrites(-1, -1);  // every write goes wrong
  EXPECT_EQ(save(0, kOld), qmrWexelTag::kSaveError);
  EXPECT_EQ(rig.toy(0).error(), kToyRejected);
}

// With the placeholder key text (no setting) a toy still reads, but a save
// or a reset would write blocks the real toy cannot read: both are refused,
// reported, and nothing is written.
TEST(WexelTagPlaceholder, ThePlaceholderKeyTextRefusesSavesAndResets) {
  SimBench bench;
  bench.rig.cipher().setKeyText(PlinthTagKeyText::defaultText(), 53);
  ASSERT_TRUE(bench.rig.cipher().usesPlaceholder());
  ASSERT_TRUE(bench.start());
  TagImageBuilder b(PlinthTagKeyText::defaultText());
  b.writeCopy(1, kOld, 1);
  ASSERT_TRUE(bench.place(0, b.image()));
  ASSERT_EQ(bench.readData(0), kNoError);
  EXPECT_EQ(bench.toyData(0), b.readImage(1, 1));
  bench.rig.sim().clearLogs();
  Core::kwReportCapture capture;
  EXPECT_EQ(bench.reset(0), qmrWexelTag::kGeneralError);
  EXPECT_EQ(bench.rig.toy(0).error(), kToyRejected);
  EXPECT_EQ(bench.save(0, kNew), qmrWexelTag::kGeneralError);
  EXPECT_TRUE(bench.rig.sim().writes().empty());
  EXPECT_EQ(capture.count(Core::kError), 2);
  for (const auto& report : capture.reports()) EXPECT_NE(report.text.find("placeholder"), std::string::npos);
}
