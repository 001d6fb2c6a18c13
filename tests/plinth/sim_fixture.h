#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plinth/sim/plinth_sim_rig.h"
#include "tests/plinth/tag_image_builder.h"

// A reader on the bench with the tests' key text, and the steps the
// scenarios repeat: placing a tag and waiting for the tag library to finish
// reading it, reading the toy data through the toy record, saving, resetting.
namespace PlinthTest {

class SimBench {
 public:
  static constexpr int kMaxFrames = 6000;

  SimBench() { rig.cipher().setKeyText(kKeyText, 53); }

  bool start() { return rig.start(); }

  qmrWexelTag& tag(int slot) { return rig.toy(slot).tag(); }

  // The tag library has finished with the toy on the slot (ready or stopped).
  bool settled(int slot) {
    return rig.toy(slot).tag().getPresence() == kPresent && rig.toy(slot).tag().state() == qmrWexelTag::kIdle;
  }

  bool place(int slot, const TagImage& image) {
    rig.sim().placeTag(slot, image.data());
    // First the arrival, then the end of the reading.
    if (!rig.runUntil([&] { return tag(slot).getPresence() == kJustArrived; }, kMaxFrames)) return false;
    return rig.runUntil([&] { return settled(slot); }, kMaxFrames);
  }

  bool idleToy(int slot) {
    PlinthToy& toy = rig.toy(slot);
    return !toy.busy() && toy.doneReading() && toy.doneWriting();
  }

  // Reads parts A and B into the toy record's image; the toy's error after.
  int readData(int slot) {
    PlinthToy& toy = rig.toy(slot);
    toy.requestReadMagicMoment();
    toy.requestReadData();
    EXPECT_TRUE(rig.runUntil([&] { return idleToy(slot); }, kMaxFrames));
    return toy.error();
  }

  ToyData toyData(int slot) {
    ToyData data{};
    std::memcpy(data.data(), rig.toy(slot).toyData(), data.size());
    return data;
  }

  // Saves the data through the toy record; the tag's result.
  int save(int slot, const ToyData& data) {
    PlinthToy& toy = rig.toy(slot);
    std::memcpy(toy.toyData(), data.data(), data.size());
    toy.requestWrite();
    EXPECT_TRUE(rig.runUntil([&] { return idleToy(slot); }, kMaxFrames));
    return tag(slot).getResult();
  }

  int reset(int slot) {
    PlinthToy& toy = rig.toy(slot);
    toy.requestReset();
    EXPECT_TRUE(rig.runUntil([&] { return idleToy(slot); }, kMaxFrames));
    return tag(slot).getResult();
  }

  TagImage storedImage(int slot) {
    TagImage image{};
    std::memcpy(image.data(), rig.sim().tagImage(slot), image.size());
    return image;
  }

  std::vector<int> writtenBlocks() {
    std::vector<int> blocks;
    for (const PlinthReaderSim::Write& w : rig.sim().writes()) blocks.push_back(w.block);
    return blocks;
  }

  PlinthSimRig rig;
};

class SimFixture : public ::testing::Test, public SimBench {};

}  // namespace PlinthTest
