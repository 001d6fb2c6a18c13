// libFuzzer target: any 1,024 bytes as the stored image of a toy's tag,
// placed on the simulated reader and taken through the tag library: read,
// checked, its data read, saved, read again, reset, read again.
//
// Input: the tag image (shorter inputs are padded with zeros), then
// optionally the 176 bytes of toy data to save.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plinth/sim/plinth_sim_rig.h"

namespace {

constexpr char kKeyText[] = "TEST-ONLY placeholder for the 53-byte toy key text...";
constexpr int kMaxFrames = 3000;

std::FILE* quiet() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

bool idle(PlinthToy& toy) { return !toy.busy() && toy.doneReading() && toy.doneWriting(); }

unsigned look(PlinthToy& toy) {
  unsigned sum = static_cast<unsigned>(toy.error() + toy.tag().getResult() + toy.tag().stop().check +
                                       toy.tag().currentArea(0) + toy.tag().currentArea(1));
  for (int b = 0; b < 32; ++b) sum += toy.header()[b];
  for (int b = 0; b < 176; ++b) sum += toy.toyData()[b];
  return sum;
}

void readAll(PlinthSimRig& rig) {
  PlinthToy& toy = rig.toy(0);
  qmrWexelTag& tag = toy.tag();
  rig.runUntil([&] { return tag.getPresence() == kPresent && tag.state() == qmrWexelTag::kIdle; }, kMaxFrames);
  toy.requestReadTagData();
  toy.requestReadMagicMoment();
  toy.requestReadData();
  rig.runUntil([&] { return idle(toy); }, kMaxFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t image[1024] = {};
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  uint8_t toyData[176];
  for (int i = 0; i < 176; ++i) toyData[i] = static_cast<uint8_t>(i * 7 + 3);
  if (size > sizeof image) std::memcpy(toyData, data + sizeof image, size - sizeof image < 176 ? size - sizeof image : 176);

  PlinthSimRig rig;
  rig.cipher().setKeyText(kKeyText, 53);
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) rig.toy(i).setLineOutput(quiet());
  if (!rig.start()) __builtin_trap();  // the simulated reader always starts
  rig.sim().placeTag(0, image);
  rig.runUntil([&] { return rig.toy(0).tag().getPresence() == kJustArrived; }, kMaxFrames);

  PlinthToy& toy = rig.toy(0);
  unsigned sum = 0;
  readAll(rig);
  sum += look(toy);
  std::memcpy(toy.toyData(), toyData, sizeof toyData);
  toy.requestWrite();
  rig.runUntil([&] { return idle(toy); }, kMaxFrames);
  const int saved = toy.tag().getResult();
  readAll(rig);
  sum += look(toy);
  // A saved toy reads back what was saved.
  if (saved == 0 && toy.error() == kNoError && toy.tag().ready() &&
      std::memcmp(toy.toyData() + 128, toyData + 128, 48) != 0) {
    __builtin_trap();
  }
  toy.requestReset();
  rig.runUntil([&] { return idle(toy); }, kMaxFrames);
  readAll(rig);
  sum += look(toy);
  volatile unsigned keep = sum;
  (void)keep;
  return 0;
}
