#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/archive/archive_format.h"

// Writes block archives (archive_format.h) from files held in memory: the
// tool side of the format, used by kwtool and by tests.
//
// Choices the reader leaves open:
// - Members are stored whole without compression; with deflate or LZMA they
//   are blocked, and each block is kept compressed only when that saves at
//   least one unit of U, else it is stored raw. U must be a power of two no
//   larger than the block size, so a member's blocks never need more units
//   than its raw bytes and always fit the table its size selects.
// - Member data starts on a unit boundary, in hash order, after the table of
//   contents; the name table (optional) follows the data, 4-byte aligned.
// - Hash placement: divisor = ceil(2^32 / n), window = the largest distance
//   of a position from its guess, so every member lies in its window.
// - LZMA blocks use a 32 KiB dictionary, with or without an end marker.
// - Header word 11 is written 0. The table of contents is padded to a
//   multiple of 4 bytes and is never empty.
//
// Two paths with the same hash under the archive's flags cannot both be
// found, so the second one is refused.

namespace Core {

struct kwArchiveBuildOptions {
  uint32_t compression = kArchiveCompressionLzma;  // kwArchiveCompression
  uint32_t unit = 16;                              // U, a power of two <= 32768
  uint32_t flags = kArchiveCaseInsensitive | kArchiveRelativePaths;
  bool bigEndian = false;
  bool nameTable = true;
  bool lzmaEndMarker = false;
  uint32_t lzmaPreset = 6;    // 0-9
  int deflateLevel = 9;       // 1-9
  bool blockRawMembers = false;  // with no compression: blocked raw members instead of whole ones
};

// What the builder did with one member, in hash order.
struct kwArchiveBuiltMember {
  std::string path;
  uint32_t hash = 0;
  uint32_t size = 0;
  uint32_t dataOffset = 0;
  bool storedWhole = false;
  kwArchiveBlockTable table = kArchiveSmallTable;
  uint32_t blocks = 0;
  uint32_t compressedBlocks = 0;
};

class kwArchiveBuilder {
 public:
  explicit kwArchiveBuilder(const kwArchiveBuildOptions& options = kwArchiveBuildOptions());

  // The hash a path gets under the options' flags (the path as the member is
  // named: relative to the archive with kArchiveRelativePaths).
  uint32_t hashPath(const char* path) const;
  // Adds a member (the bytes are copied). 1 with a report when its hash
  // equals that of an earlier member, or memory is short.
  int addFile(const char* path, const void* data, uint32_t size, uint32_t modificationTime = 0);
  // Adds every regular file below a host folder, named by its path relative
  // to the folder with '/' separators, in name order. 1 with a report when
  // the folder cannot be read or a file refused.
  int addFolder(const char* folder);

  // The archive's bytes; 1 with a report when the options are invalid or the
  // archive would exceed the format's 32-bit offsets.
  int build(std::vector<uint8_t>& out);
  // build(), then the bytes into a host file.
  int writeFile(const char* nativePath);

  const std::vector<kwArchiveBuiltMember>& getMembers() const { return _built; }

 private:
  struct Member {
    std::string path;
    uint32_t hash;
    uint32_t time;
    std::vector<uint8_t> data;
  };
  int buildUnchecked(std::vector<uint8_t>& out);

  kwArchiveBuildOptions _options;
  std::vector<Member> _members;
  std::vector<kwArchiveBuiltMember> _built;
};

}  // namespace Core
