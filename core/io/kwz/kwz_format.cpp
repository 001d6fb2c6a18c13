/*
 * Reads the byte-level parts of a KWZ image and checks them before use: the header, the chain of
 * fixup sections and the packed position lists, together with the encoder for those lists. The
 * header supplies the offset, size and count by which the fixup block is found and split, and the
 * payload of a position section is then expanded into word positions. The functions share no state
 * and return 0 or 1. Section names and payloads are pointers into the caller's bytes, so that
 * buffer must outlive them.
 */
#include "core/io/kwz/kwz_format.h"

#include <cstring>

#include "core/object/containers/memory_block.h"
#include "core/runtime/text/report.h"

namespace Core {

int kwKWZReadHeader(const uint8_t* bytes, kwKWZHeader* header) {
  if (bytes == nullptr || header == nullptr) return 1;
  header->magic = kwKWZLoad32(bytes + 0);
  header->version = kwKWZLoad32(bytes + 4);
  header->layoutHash = kwKWZLoad32(bytes + 8);
  header->platform = kwKWZLoad32(bytes + 12);
  header->fixupCount = kwKWZLoad32(bytes + 16);
  header->reserved = kwKWZLoad32(bytes + 20);
  header->fixupOffset = kwKWZLoad32(bytes + 24);
  header->fixupSize = kwKWZLoad32(bytes + 28);
  header->fixupAlignment = kwKWZLoad32(bytes + 32);
  header->sectionCount = 0;
  const char* names = reinterpret_cast<const char*>(bytes + kwKWZSectionNamesOffset);
  for (int i = 0; i < kwKWZMaxSections; ++i) {
    const uint8_t* at = bytes + kwKWZSectionTableOffset + static_cast<size_t>(i) * kwKWZSectionEntrySize;
    kwKWZSectionEntry entry;
    entry.nameOffset = kwKWZLoad32(at + 0);
    entry.fileOffset = kwKWZLoad32(at + 4);
    entry.size = kwKWZLoad32(at + 8);
    entry.alignment = kwKWZLoad32(at + 12);
    // Tested before the name, so unused entries may hold any name offset. An empty section
    // (0xFFFFFFFF) is non-zero and keeps its place in the list.
    if (entry.size == 0) break;
    // The range test comes first so that the length given to memchr cannot wrap; finding the zero
    // lets later code treat the name as a C string.
    if (entry.nameOffset >= kwKWZSectionNamesCapacity ||
        std::memchr(names + entry.nameOffset, 0, kwKWZSectionNamesCapacity - entry.nameOffset) == nullptr) {
      kwReportError("KWZ: section %d has its name at %u, outside the %u bytes of names.", i, entry.nameOffset,
                    static_cast<unsigned>(kwKWZSectionNamesCapacity));
      return 1;
    }
    entry.name = names + entry.nameOffset;
    header->sections[header->sectionCount++] = entry;
  }
  return 0;
}

bool kwKWZIsMetaDataSection(const char* name) {
  return name != nullptr && std::strcmp(name, kwKWZMetaDataSectionName) == 0;
}

int kwKWZSplitFixups(const uint8_t* block, size_t size, uint32_t fixupCount, std::vector<kwKWZFixupSection>* out) {
  out->clear();
  size_t at = 0;
  for (uint32_t i = 0; i < fixupCount; ++i) {
    // The first test keeps size - at from wrapping.
    if (at > size || size - at < kwKWZFixupHeadSize) {
      kwReportError("KWZ: fixup section %u of %u starts at %zu, past the %zu-byte fixup block.", i, fixupCount, at, size);
      return 1;
    }
    const uint8_t* head = block + at;
    const uint32_t length = kwKWZLoad32(head + 8);
    const uint32_t payloadOffset = kwKWZLoad32(head + 12);
    // A length of at least 16 makes each round advance, and the payload bounds keep length -
    // payloadOffset from wrapping. Length 24 with payload offset 16 leaves 8 payload bytes.
    if (length < kwKWZFixupHeadSize || length > size - at || payloadOffset < kwKWZFixupHeadSize || payloadOffset > length) {
      kwReportError("KWZ: fixup section %u has length %u and payload offset %u; %zu bytes remain.", i, length,
                    payloadOffset, size - at);
      return 1;
    }
    kwKWZFixupSection section;
    section.tag = kwKWZLoad32(head + 0);
    section.count = kwKWZLoad32(head + 4);
    section.payload = head + payloadOffset;
    section.payloadBytes = length - payloadOffset;
    out->push_back(section);
    at += length;
  }
  // The header's count and the block agree: a block that holds further
  // sections lost them from the count.
  if (size - at >= kwKWZFixupHeadSize) {
    // Fewer than 16 left-over bytes cannot hold a head and are accepted.
    kwReportError("KWZ: the fixup block holds %zu bytes past its %u sections.", size - at, fixupCount);
    out->clear();
    return 1;
  }
  return 0;
}

namespace {

// Appends 4-bit units to a byte stream, low half first.
struct NibbleWriter {
  std::vector<uint8_t>* out;
  bool high = false;
  void put(uint8_t unit) {
    if (!high) {
      out->push_back(unit & 0xF);
    } else {
      out->back() = static_cast<uint8_t>(out->back() | ((unit & 0xF) << 4));
    }
    high = !high;
  }
};

}  // namespace

int kwKWZEncodePositions(const uint32_t* positions, size_t count, std::vector<uint8_t>* out) {
  out->clear();
  NibbleWriter writer{out};
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t position = positions[i];
    // Since previous starts at 0, position 0 is refused. Ascending multiples of 4 differ by at
    // least 4, so the subtraction below cannot wrap.
    if (position <= previous || (position & 3u) != 0) return 1;
    // Positions 8 and 300 give values 1 and 72, hence units 1, then 8, 9, 1, stored as bytes 0x81
    // 0x19.
    uint32_t value = (position - previous - 4u) >> 2;
    // Three bits per unit, least significant first.
    do {
      const uint8_t bits = static_cast<uint8_t>(value & 7u);
      value >>= 3;
      writer.put(static_cast<uint8_t>(bits | (value != 0 ? 8u : 0u)));
    } while (value != 0);
    previous = position;
  }
  return 0;
}

int kwKWZDecodePositions(const uint8_t* bytes, size_t size, uint32_t count, std::vector<uint32_t>* out) {
  out->clear();
  // Each value takes at least one unit: a count beyond the units the bytes
  // hold cannot be met (and must not size a reservation).
  if (count > size * 2) {
    kwReportError("KWZ: a position list of %u entries cannot fit %zu bytes.", count, size);
    return 1;
  }
  out->reserve(count);
  size_t unitIndex = 0;
  const size_t units = size * 2;
  uint64_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    int shift = 0;
    // Bytes 0x81 0x19 read back as 1, giving 0 + 4 + 4 = 8, then 0 + (1 << 3) + (1 << 6) = 72,
    // giving 8 + 288 + 4 = 300.
    for (;;) {
      if (unitIndex >= units) {
        kwReportError("KWZ: a position list ends after %u of %u entries.", i, count);
        return 1;
      }
      const uint8_t byte = bytes[unitIndex >> 1];
      const uint8_t unit = (unitIndex & 1) == 0 ? (byte & 0xF) : (byte >> 4);
      ++unitIndex;
      if (shift < 32) value |= static_cast<uint32_t>(unit & 7u) << shift;  // bits beyond 31 are lost
      shift += 3;
      if ((unit & 8u) == 0) break;
    }
    // Summed in 64 bits so that passing 32 bits shows in the test below instead of wrapping to a
    // smaller position.
    const uint64_t position = previous + 4u * static_cast<uint64_t>(value) + 4u;
    if (position > 0xFFFFFFFFull) {
      kwReportError("KWZ: position %u of a list passes 32 bits.", i);
      return 1;
    }
    out->push_back(static_cast<uint32_t>(position));
    previous = position;
  }
  // Units left after the last entry are not examined; an odd number of units always leaves a spare
  // half byte.
  return 0;
}

uint32_t kwKWZAlignmentCode(uint32_t alignment) { return kwMemoryAlignmentCode(alignment); }

}  // namespace Core
