// libFuzzer target: the toy script reader. Input: the text of a toy script;
// the images it names are found by name (a.bin a whole tag, short.bin a
// byte short). What it accepts must hold frames in order, slots 0 to 15 and
// whole tag images, and it is played on a simulated reader behind an
// in-memory accessory for the frames it names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/accessory/accessory.h"
#include "plinth/sim/toy_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto loader = [](const std::string& path, std::vector<uint8_t>& bytes) {
    if (path == "toys/a.bin") {
      bytes.assign(1024, 0x5A);
      return true;
    }
    if (path == "toys/short.bin") {
      bytes.assign(1023, 0);
      return true;
    }
    return false;
  };
  ToyScript script;
  std::string error;
  if (!parseToyScript(text, "toys", loader, script, error)) {
    if (error.rfind("line ", 0) != 0 || !script.events.empty()) std::abort();
    return 0;
  }
  long last = 0;
  for (const ToyScriptEvent& e : script.events) {
    if (e.frame < last || e.slot < 0 || e.slot > 15) std::abort();
    if (e.kind == ToyScriptEvent::kPlace && e.image.size() != 1024) std::abort();
    last = e.frame;
  }
  PlatformAccessory::RunLoop loop;
  PlatformAccessory::AccessoryManager manager(loop);
  ToyScriptFeed feed(manager, std::move(script));
  const long frames = last < 200 ? last + 2 : 200;
  for (long f = 0; f < frames; ++f) {
    feed.beforeUpdate(1.0f / 30.0f);
    loop.pump();
    feed.afterUpdate();
  }
  return 0;
}
