// libFuzzer target: a stream of bytes from the toy reader, as the accessory
// delivers it, through the transport into the command protocol, the slots'
// block caches and the tag library.
//
// Input: one byte choosing the read chunk (0: whatever arrived), then frames
// of [n][n bytes]: the bytes that arrive before that frame. After the last
// frame every toy is asked for its header and data, and what came back is
// looked at.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessory/accessory.h"
#include "platform/accessory/memory_accessory.h"
#include "plinth/reader/plinth_transport.h"
#include "plinth/tag/tag_cipher.h"

namespace {

constexpr char kKeyText[] = "TEST-ONLY placeholder for the 53-byte toy key text...";

std::FILE* quiet() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PlatformAccessory::RunLoop loop;
  PlatformAccessory::AccessoryManager manager(loop);
  PlinthTagCipher cipher;
  cipher.setKeyText(kKeyText, 53);
  auto reader = std::make_shared<PlatformAccessory::MemoryAccessory>(
      "Plinth", std::vector<std::string>{PlinthTransport::kProtocolString});
  PlinthTransport transport(&manager, &cipher);
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) transport.toy(i).setLineOutput(quiet());
  manager.plugIn(reader);
  transport.enable();
  transport.connect();
  transport.protocol().setAntennaWanted(true);
  reader->setReadChunk(data[0] % 33);

  size_t at = 1;
  int frames = 0;
  auto frame = [&] {
    loop.pump();
    transport.update(1.0f / 30.0f);
    loop.pump();
    reader->takeWritten();
    ++frames;
  };
  while (at < size && frames < 4096) {
    const size_t n = data[at++];
    const size_t take = n < size - at ? n : size - at;
    reader->deliver(data + at, take);
    at += take;
    frame();
  }
  // Ask every toy for what it holds, and look at it.
  unsigned sum = 0;
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) {
    PlinthToy& toy = transport.toy(i);
    toy.requestReadTagData();
    toy.requestReadMagicMoment();
    toy.requestReadData();
  }
  for (int f = 0; f < 64; ++f) frame();
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) {
    PlinthToy& toy = transport.toy(i);
    for (int b = 0; b < 32; ++b) sum += toy.header()[b];
    for (int b = 0; b < 176; ++b) sum += toy.toyData()[b];
    sum += static_cast<unsigned>(toy.error() + toy.tag().getResult() + toy.tag().state() + toy.tag().getPresence());
    PlinthSlot* slot = transport.protocol().slot(i);
    sum += static_cast<unsigned>(slot->cachedBlocks ^ slot->zeroBlocks);
  }
  uint8_t r = 0, g = 0, b = 0;
  transport.protocol().color(r, g, b);
  sum += r + g + b + static_cast<unsigned>(transport.protocol().batteryRemaining() * 91.0f);
  volatile unsigned keep = sum;
  (void)keep;
  return 0;
}
