#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/kwb/kwb_format.h"
#include "core/io/kwb/kwb_stream.h"

// A declarative builder of KWB file images for tests: every section is a
// byte vector (already in the image's byte order), and build() lays them out
// in the file order of the chosen version, with the header's sizes and
// counts taken from the fields below. It makes the files the writer never
// writes (old versions, unshared entries, damaged framing).
namespace kwtest {

inline std::vector<uint8_t> bytesOf(const Core::kwKWBWriteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

struct KWBImage {
  int version = Core::kwKWBVersion;
  uint32_t flags = 0;
  bool swap = false;

  std::vector<std::vector<uint8_t>> thumbnailBlocks;  // version 12
  std::vector<uint8_t> strings, kinds, alignments, classes, externals, dependencies, handleNames, poolNames, poolIds,
      entries, entryIndex, objects, memory;
  uint32_t kindCount = 0, classCount = 0, entryCount = 0, objectCount = 0, memoryCount = 0;
  int32_t infoPlace = -1;

  void word(std::vector<uint8_t>& out, uint32_t v) const {
    if (swap) v = Core::kwKWBSwap32(v);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
  }
  static void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
    out.insert(out.end(), part.begin(), part.end());
  }

  std::vector<uint8_t> build() const {
    Core::kwKWBHeader h;
    h.set(Core::kwKWBEntryBytes, static_cast<uint32_t>(entries.size()));
    h.set(Core::kwKWBEntryCount, entryCount);
    h.set(Core::kwKWBClassBytes, static_cast<uint32_t>(classes.size()));
    h.set(Core::kwKWBClassCount, classCount);
    h.set(Core::kwKWBObjectBytes, static_cast<uint32_t>(objects.size()));
    h.set(Core::kwKWBObjectCount, objectCount);
    h.set(Core::kwKWBMemoryBytes, static_cast<uint32_t>(memory.size()));
    h.set(Core::kwKWBMemoryCount, memoryCount);
    h.set(Core::kwKWBKindBytes, static_cast<uint32_t>(kinds.size()));
    h.set(Core::kwKWBKindCount, kindCount);
    h.set(Core::kwKWBCookieWord, Core::kwKWBCookie);
    h.setVersionAndFlags(version, flags);
    std::vector<uint8_t> out(Core::kwKWBHeaderBytes);
    Core::kwKWBEncodeHeader(h, swap, out.data());
    const int v = version;
    const bool info = (flags & Core::kwKWBFlagInfo) != 0;
    if (v == 12) {
      word(out, static_cast<uint32_t>(thumbnailBlocks.size()));
      for (const auto& block : thumbnailBlocks) {
        word(out, static_cast<uint32_t>(block.size()));
        append(out, block);
      }
    }
    if (v >= 8) append(out, strings);
    if (v >= 3) append(out, kinds);
    if (v >= 3 && v <= 8) append(out, alignments);
    append(out, classes);
    if (v >= 5 && (flags & Core::kwKWBFlagExternal)) append(out, externals);
    if (flags & Core::kwKWBFlagDependencies) append(out, dependencies);
    if (flags & Core::kwKWBFlagHandleNames) append(out, handleNames);
    if (flags & Core::kwKWBFlagPoolNames) {
      append(out, poolNames);
      if (v >= 10) append(out, poolIds);
    }
    append(out, entries);
    if (flags & Core::kwKWBFlagSharedEntries) append(out, entryIndex);
    if (v >= 5 && info) word(out, static_cast<uint32_t>(infoPlace));
    append(out, objects);
    append(out, memory);
    if (v <= 2) append(out, kinds);
    if (v <= 4 && info) word(out, static_cast<uint32_t>(infoPlace));
    return out;
  }
};

}  // namespace kwtest
