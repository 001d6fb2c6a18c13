#include "tools/kwtool/toy_command.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "plinth/sim/plinth_sim_rig.h"
#include "plinth/tag/tag_key_text.h"
#include "plinth/tag/tag_layout.h"
#include "tools/kwtool/object_system_start.h"

namespace {

constexpr int kMaxFrames = 30 * 600;  // ten minutes of virtual time

int usage() {
  std::fprintf(stderr,
               "usage: kwtool toy read TAG.bin [--key-text TEXT | --key-text-hex HEX]\n"
               "       kwtool toy save TAG.bin DATA.bin OUT.bin [--key-text TEXT | --key-text-hex HEX]\n"
               "       kwtool toy reset TAG.bin OUT.bin [--key-text TEXT | --key-text-hex HEX]\n");
  return 2;
}

// The key text as the setting takes it: plain or as hexadecimal digits.
struct KeyText {
  const char* value = nullptr;
  bool hex = false;
};

int fail(const std::string& reason) {
  std::fprintf(stderr, "kwtool toy: %s\n", reason.c_str());
  return 1;
}

// The whole file, or false.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  uint8_t buffer[4096];
  size_t n = 0;
  // Reading stops once the file is plainly too large to be taken.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && out.size() <= 4096) out.insert(out.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool writeFile(const std::string& path, const uint8_t* bytes, size_t length) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes, 1, length, file) == length;
  return std::fclose(file) == 0 && ok;
}

const char* checkName(int check) {
  switch (check) {
    case qmrWexelTag::kCheckHeaderStep:
      return "header";
    case qmrWexelTag::kCheckChooseCopiesStep:
      return "choose_copies";
    case qmrWexelTag::kCheckPartAStep:
      return "part_a";
    default:
      return "part_b";
  }
}

// Runs frames until the toy record is idle again.
bool finishRequest(PlinthSimRig& rig) {
  PlinthToy& toy = rig.toy(0);
  return rig.runUntil([&] { return !toy.busy() && toy.doneReading() && toy.doneWriting(); }, kMaxFrames);
}

// The tag on slot 0, read until the library is done with it; 0 or an exit code.
int readTag(PlinthSimRig& rig, const std::vector<uint8_t>& image) {
  if (!rig.start()) return fail("the simulated reader did not start");
  rig.sim().placeTag(0, image.data());
  qmrWexelTag& tag = rig.toy(0).tag();
  if (!rig.runUntil([&] { return tag.getPresence() == kJustArrived; }, kMaxFrames) ||
      !rig.runUntil([&] { return tag.getPresence() == kPresent && tag.state() == qmrWexelTag::kIdle; }, kMaxFrames)) {
    return fail("the tag library did not finish reading the tag");
  }
  if (tag.stop().code != 0 && tag.stop().code != qmrWexelTag::kChecksumError) {
    return fail("the tag's blocks could not be read");
  }
  return 0;
}

int commandRead(PlinthSimRig& rig, const std::vector<uint8_t>& image) {
  if (const int failed = readTag(rig, image)) return failed;
  const qmrWexelTag& tag = rig.toy(0).tag();
  const qmrWexelTag::Stop& stop = tag.stop();
  if (stop.code == 0) {
    std::printf("status ok\n");
  } else {
    std::printf("status checksum-error %s %d %d\n", checkName(stop.check), stop.region, stop.area);
  }
  std::printf("current %d %d\n", tag.currentArea(0), tag.currentArea(1));
  if (stop.code != 0) return 0;
  PlinthToy& toy = rig.toy(0);
  toy.requestReadMagicMoment();
  toy.requestReadData();
  if (!finishRequest(rig) || toy.error() != kNoError) return fail("the toy data could not be read");
  std::printf("data ");
  for (int i = 0; i < PlinthTagLayout::kToyDataSize; ++i) std::printf("%02x", toy.toyData()[i]);
  std::printf("\n");
  return 0;
}

int commandWrite(PlinthSimRig& rig, const std::vector<uint8_t>& image, const std::vector<uint8_t>* data,
                 const std::string& outPath) {
  if (const int failed = readTag(rig, image)) return failed;
  PlinthToy& toy = rig.toy(0);
  rig.sim().clearLogs();
  if (data != nullptr) {
    std::memcpy(toy.toyData(), data->data(), PlinthTagLayout::kToyDataSize);
    toy.requestWrite();
  } else {
    toy.requestReset();
  }
  if (!finishRequest(rig)) return fail("the tag library did not finish the request");
  std::printf("result %d\n", toy.tag().getResult());
  std::printf("writes");
  for (const PlinthReaderSim::Write& w : rig.sim().writes()) std::printf(" %d", w.block);
  std::printf("\n");
  if (!writeFile(outPath, rig.sim().tagImage(0), PlinthTagLayout::kTagSize)) return fail("cannot write " + outPath);
  return 0;
}

int run(const std::string& command, const std::vector<std::string>& files, const KeyText& keyText) {
  std::vector<uint8_t> image;
  if (!readFile(files[0], image)) return fail("cannot read " + files[0]);
  if (image.size() != static_cast<size_t>(PlinthTagLayout::kTagSize)) {
    return fail(files[0] + " is not a 1,024-byte tag image (" + std::to_string(image.size()) + " bytes)");
  }
  std::vector<uint8_t> data;
  if (command == "save") {
    if (!readFile(files[1], data)) return fail("cannot read " + files[1]);
    if (data.size() != static_cast<size_t>(PlinthTagLayout::kToyDataSize)) {
      return fail(files[1] + " is not a 176-byte toy data image (" + std::to_string(data.size()) + " bytes)");
    }
  }
  if (keyText.value != nullptr) {
    Core::kwRegistry* registry = Core::kwGetCoreRegistry();
    const char* setting = keyText.hex ? PlinthTagKeyText::kHexSetting : PlinthTagKeyText::kSetting;
    if (registry == nullptr || registry->setString(setting, keyText.value) != 0) {
      return fail("cannot set the key text");
    }
  }
  // The rig's transport takes the key text from the setting when it starts.
  PlinthSimRig rig;
  // The toy records' failure lines stay out of the printed result.
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) rig.toy(i).setLineOutput(stderr);
  if (command == "read") return commandRead(rig, image);
  if (command == "save") return commandWrite(rig, image, &data, files[2]);
  return commandWrite(rig, image, nullptr, files[1]);
}

}  // namespace

int kwtoolToyCommand(int argc, char** argv) {
  if (argc < 1) return usage();
  const std::string command = argv[0];
  std::vector<std::string> files;
  KeyText keyText;
  for (int i = 1; i < argc; ++i) {
    const bool plain = std::strcmp(argv[i], "--key-text") == 0;
    if (plain || std::strcmp(argv[i], "--key-text-hex") == 0) {
      if (++i >= argc || keyText.value != nullptr) return usage();
      keyText.value = argv[i];
      keyText.hex = !plain;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  const size_t wanted = command == "read" ? 1 : command == "save" ? 3 : command == "reset" ? 2 : 0;
  if (wanted == 0 || files.size() != wanted) return usage();
  if (keyText.value != nullptr && !keyText.hex && std::strlen(keyText.value) != PlinthTagCipher::kKeyTextLength) {
    return fail("the key text must be 53 bytes, not " + std::to_string(std::strlen(keyText.value)));
  }
  uint8_t parsed[PlinthTagCipher::kKeyTextLength];
  if (keyText.hex && !PlinthTagKeyText::parseHex(keyText.value, parsed, sizeof parsed)) {
    return fail("the key text in hex must be 106 hexadecimal digits");
  }
  if (kwtool::startObjectSystem() != 0) return 1;
  const int result = run(command, files, keyText);
  kwtool::stopObjectSystem();
  return result;
}
