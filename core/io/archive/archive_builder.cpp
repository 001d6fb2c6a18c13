/*
 * Packs files held in memory into one block archive and reports what became of each of them. Paths
 * are hashed as members are added, and a repeated hash is refused there, so the layout step can
 * sort by hash without ties. Building then runs in two phases: first every block is encoded and
 * every offset fixed in 64-bit arithmetic, then the bytes are appended strictly front to back
 * through Writer. The writing phase relies on the sizes from the first phase, so a change to one
 * must be matched in the other. Allocation failures surface as exceptions and become a return of
 * 1.
 */
#include "core/io/archive/archive_builder.h"

#include <dirent.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/io/file_path.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// The largest file position that a 32-bit offset word can hold.
constexpr uint64_t kOffsetLimit = 0xFFFFFFFFull;

// Rounds up to a multiple of unit, which must not be 0: with unit 16, 33 becomes 48 and 48 stays
// 48. The 64-bit type keeps the sum from wrapping for sizes near 4 GiB.
uint64_t roundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// Appends words in the archive's byte order.
struct Writer {
  std::vector<uint8_t>& out;
  bool bigEndian;

  void put8(uint8_t v) { out.push_back(v); }
  // The swap comes first and the bytes then go out low byte first, so the result doesn't depend on
  // the host's byte order: big-endian 0x1234 becomes 0x3412 and is written as 12 34.
  void put16(uint16_t v) {
    if (bigEndian) v = kwArchiveSwap16(v);
    putLittle16(v);
  }
  void put32(uint32_t v) {
    if (bigEndian) v = kwArchiveSwap32(v);
    putLittle32(v);
  }
  void putLittle16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void putLittle32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Fills with zeros up to an absolute size of the output, not by a count. A size below the
  // current one would cut bytes off, so callers pass positions at or after the end.
  void padTo(uint64_t size) { out.resize(size, 0); }
};

// Compressed payload of one block (length word, properties, data), or empty
// when the encoder could not make it.
std::vector<uint8_t> encodeLzma(const uint8_t* data, uint32_t size, const kwArchiveBuildOptions& options) {
  lzma_options_lzma lzma;
  if (lzma_lzma_preset(&lzma, std::min<uint32_t>(options.lzmaPreset, 9)) != 0) return {};
  // Each block is encoded on its own, so no match can reach back further than one block and a
  // larger dictionary would gain nothing.
  lzma.dict_size = kwArchiveBlockSize;
  lzma.ext_flags = 0;
  lzma.ext_size_low = UINT32_MAX;
  lzma.ext_size_high = UINT32_MAX;
  // Plain LZMA1 ends its data with an end marker. The EXT variant with ext_flags 0 leaves it out,
  // and the size fields set to all ones declare the size as unknown.
  const lzma_filter filters[2] = {
      {options.lzmaEndMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(kwArchiveLengthPrefixSize + kwArchiveLzmaPropertiesSize + size + size / 2 + 256);
  size_t written = 0;
  uint8_t* body = out.data() + kwArchiveLengthPrefixSize + kwArchiveLzmaPropertiesSize;
  const size_t room = out.size() - kwArchiveLengthPrefixSize - kwArchiveLzmaPropertiesSize;
  // The length prefix has 16 bits, so a longer payload can't be described. Running out of room
  // also lands here; the empty result makes the caller store the block raw, so it isn't an error.
  if (lzma_raw_buffer_encode(filters, nullptr, data, size, body, &written, room) != LZMA_OK || written > 0xFFFF) {
    return {};
  }
  out[0] = static_cast<uint8_t>(written);
  out[1] = static_cast<uint8_t>(written >> 8);
  // The standard LZMA property byte: lc 3, lp 0 and pb 2 give (2 * 5 + 0) * 9 + 3 = 93, or 0x5D.
  // The dictionary size follows in four little-endian bytes.
  out[2] = static_cast<uint8_t>((lzma.pb * 5 + lzma.lp) * 9 + lzma.lc);
  for (int i = 0; i < 4; ++i) out[3 + i] = static_cast<uint8_t>(lzma.dict_size >> (8 * i));
  out.resize(kwArchiveLengthPrefixSize + kwArchiveLzmaPropertiesSize + written);
  return out;
}

std::vector<uint8_t> encodeDeflate(const uint8_t* data, uint32_t size, const kwArchiveBuildOptions& options) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum.
  // The clamp turns level 0 and zlib's default of -1 into 1.
  if (deflateInit2(&stream, std::clamp(options.deflateLevel, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // With deflateBound's room a single Z_FINISH call can complete the stream, so no output loop is
  // needed and anything but Z_STREAM_END counts as failure.
  std::vector<uint8_t> out(kwArchiveLengthPrefixSize + deflateBound(&stream, size));
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = size;
  stream.next_out = out.data() + kwArchiveLengthPrefixSize;
  stream.avail_out = static_cast<uInt>(out.size() - kwArchiveLengthPrefixSize);
  const int ret = deflate(&stream, Z_FINISH);
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  if (ret != Z_STREAM_END || written > 0xFFFF) return {};
  out[0] = static_cast<uint8_t>(written);
  out[1] = static_cast<uint8_t>(written >> 8);
  out.resize(kwArchiveLengthPrefixSize + written);
  return out;
}

// One member laid out: its block payloads and block-table entries.
struct Layout {
  std::vector<uint8_t> bytes;    // the member's data as it goes into the archive
  std::vector<uint32_t> entries; // B + 1 entries with their flags (empty when stored whole)
  kwArchiveBlockTable table = kArchiveSmallTable;
  // Index within the member's own table, not within all three tables together.
  uint32_t firstEntry = 0;
  uint32_t compressedBlocks = 0;
};

// Appends the regular files below root/relative, as paths relative to root, descending into each
// subfolder at its sorted place. The sort makes the result independent of the order readdir
// returns, and with it which of two paths with equal hashes is refused. On failure, files keeps
// what was found so far.
int listFolder(const std::string& root, const std::string& relative, std::vector<std::string>& files) {
  const std::string here = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(here.c_str());
  if (dir == nullptr) {
    kwReportError("Archive builder: cannot read folder '%s'.", here.c_str());
    return 1;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  // All names are collected before any recursion, so only one directory handle is open at a time
  // however deep the tree is.
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    // stat follows links, so a link to a file is listed as a file. An entry that can't be examined
    // is skipped without failing the folder.
    if (stat((root + "/" + path).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (listFolder(root, path, files) != 0) return 1;
    } else if (S_ISREG(info.st_mode)) {
      files.push_back(path);
    }
  }
  return 0;
}

}  // namespace

kwArchiveBuilder::kwArchiveBuilder(const kwArchiveBuildOptions& options) : _options(options) {}

uint32_t kwArchiveBuilder::hashPath(const char* path) const {
  const bool noCase = (_options.flags & kArchiveCaseInsensitive) != 0;
  if ((_options.flags & kArchiveHashFileName) != 0) {
    // The reader hashes what a path object calls the file name and
    // extension; the builder asks the same object.
    kwFilePath* object = kwFilePath::instantiate(nullptr);
    if (object != nullptr) {
      object->set(path);
      const uint32_t hash = kwArchiveHashText(object->getFileAndExtension(), noCase);
      object->release();
      return hash;
    }
  }
  return kwArchiveHashText(path, noCase);
}

int kwArchiveBuilder::addFile(const char* path, const void* data, uint32_t size, uint32_t modificationTime) {
  if (path == nullptr) return 1;
  const uint32_t hash = hashPath(path);
  // Compares hashes rather than paths, so adding the same path twice is refused as well. Each call
  // scans all members added so far.
  for (const Member& m : _members) {
    if (m.hash == hash) {
      kwReportError("Archive builder: '%s' and '%s' have the same path hash 0x%08X; only one could be found.",
                    m.path.c_str(), path, hash);
      return 1;
    }
  }
  try {
    Member member{path, hash, modificationTime, {}};
    // An empty member may come with a null data pointer, so the pointer is left alone when size is
    // 0.
    if (size != 0) member.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    _members.push_back(std::move(member));
  } catch (...) {
    kwReportError("Archive builder: out of memory adding '%s' (%u bytes).", path, size);
    return 1;
  }
  return 0;
}

// Stops at the first failure, but members added before it stay in the builder.
int kwArchiveBuilder::addFolder(const char* folder) {
  try {
    std::vector<std::string> files;
    if (folder == nullptr || listFolder(folder, "", files) != 0) return 1;
    for (const std::string& relative : files) {
      const std::string full = std::string(folder) + "/" + relative;
      FILE* file = std::fopen(full.c_str(), "rb");
      if (file == nullptr) {
        kwReportError("Archive builder: cannot open '%s'.", full.c_str());
        return 1;
      }
      std::vector<uint8_t> bytes;
      uint8_t chunk[65536];
      size_t n = 0;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
      const bool failed = std::ferror(file) != 0;
      std::fclose(file);
      // addFile takes a 32-bit size, so anything larger must be refused before the cast below.
      if (failed || bytes.size() > 0xFFFFFFFFull) {
        kwReportError("Archive builder: cannot read '%s' (or it is 4 GiB or larger).", full.c_str());
        return 1;
      }
      struct stat info;
      // A file whose time can't be read is still added, with time 0.
      const uint32_t time = stat(full.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_mtime) : 0;
      if (addFile(relative.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), time) != 0) return 1;
    }
  } catch (...) {
    kwReportError("Archive builder: out of memory reading folder '%s'.", folder);
    return 1;
  }
  return 0;
}

int kwArchiveBuilder::build(std::vector<uint8_t>& out) {
  const uint32_t unit = _options.unit;
  // A power of two has a single bit set, so 16 & 15 is 0 while 48 & 47 is 32 and is refused.
  // Together with the upper limit this makes a full raw block a whole number of units, 2048 of
  // them when the unit is 16.
  if (unit == 0 || unit > kwArchiveBlockSize || (unit & (unit - 1)) != 0) {
    kwReportError("Archive builder: unit %u is not a power of two from 1 to %u.", unit, kwArchiveBlockSize);
    return 1;
  }
  if (_options.compression > kArchiveCompressionLzma || (_options.flags & ~kArchiveKnownFlags) != 0) {
    kwReportError("Archive builder: unknown compression %u or flags 0x%X.", _options.compression, _options.flags);
    return 1;
  }
  try {
    return buildUnchecked(out);
  } catch (...) {
    kwReportError("Archive builder: out of memory.");
    return 1;
  }
}

int kwArchiveBuilder::buildUnchecked(std::vector<uint8_t>& out) {
  const kwArchiveBuildOptions& o = _options;
  const uint32_t unit = o.unit;
  std::vector<Member*> order;
  for (Member& m : _members) order.push_back(&m);
  // The table of contents needs ascending hashes. From here on, index i means the same member in
  // order, layouts and dataOffsets.
  std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->hash < b->hash; });
  const uint32_t n = static_cast<uint32_t>(order.size());

  // Blocks and block-table entries of every member.
  const bool blocked = o.compression != kArchiveCompressionNone || o.blockRawMembers;
  std::vector<Layout> layouts(n);
  uint64_t tableCounts[3] = {0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    const Member& m = *order[i];
    Layout& l = layouts[i];
    const uint32_t size = static_cast<uint32_t>(m.data.size());
    if (!blocked) {
      l.bytes = m.data;
      continue;
    }
    // With unit 16, a member of 2032 bytes is exactly 127 units and uses the small table; 2033
    // bytes selects the medium one. The choice rests on the raw size, before anything is
    // compressed.
    l.table = kwArchiveTableFor(size, unit);
    const uint32_t flag = l.table == kArchiveSmallTable ? 0x80u : (l.table == kArchiveMediumTable ? 0x8000u : 0x80000000u);
    const uint32_t blocks = kwArchiveBlockCount(size);
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint8_t* raw = m.data.data() + uint64_t{b} * kwArchiveBlockSize;
      const uint32_t length = kwArchiveBlockLength(size, b);
      std::vector<uint8_t> payload;
      if (o.compression == kArchiveCompressionLzma) payload = encodeLzma(raw, length, o);
      if (o.compression == kArchiveCompressionDeflate) payload = encodeDeflate(raw, length, o);
      // Sizes are compared after padding, since only whole units are saved. With unit 16 and a
      // full block, a payload of 32750 bytes pads to 32752 and is kept, but one of 32760 pads to
      // 32768 and the raw bytes are stored.
      const bool compressed = !payload.empty() && roundUp(payload.size(), unit) < roundUp(length, unit);
      const uint64_t units = l.bytes.size() / unit;
      if (units > kwArchiveTableOffsetLimit(l.table)) {
        kwReportError("Archive builder: '%s' does not fit its block table.", m.path.c_str());
        return 1;
      }
      l.entries.push_back(static_cast<uint32_t>(units) | (compressed ? flag : 0));
      if (compressed) {
        l.bytes.insert(l.bytes.end(), payload.begin(), payload.end());
        ++l.compressedBlocks;
      } else {
        l.bytes.insert(l.bytes.end(), raw, raw + length);
      }
      l.bytes.resize(roundUp(l.bytes.size(), unit), 0);
    }
    const uint64_t endUnits = l.bytes.size() / unit;
    if (endUnits > kwArchiveTableOffsetLimit(l.table)) {
      kwReportError("Archive builder: '%s' does not fit its block table.", m.path.c_str());
      return 1;
    }
    // The extra entry marks where the last block ends and carries no flag. With unit 16, take a
    // 40000-byte member whose first block packs into 10000 bytes and whose second stays raw: the
    // entries are 0x8000, 625 and 1077. An empty blocked member has just this one entry, 0.
    l.entries.push_back(static_cast<uint32_t>(endUnits));
    l.firstEntry = static_cast<uint32_t>(tableCounts[l.table]);
    tableCounts[l.table] += l.entries.size();
    // File-info word 2 has only 28 bits for the first entry; a larger index would run into the
    // compression bits above them.
    if (tableCounts[l.table] > kwArchiveFirstEntryMask) {
      kwReportError("Archive builder: too many blocks for one block table.");
      return 1;
    }
  }

  // Placement: header, table of contents, member data, name table.
  const uint64_t fixed = uint64_t{n} * 16 + tableCounts[kArchiveLargeTable] * 4 + tableCounts[kArchiveMediumTable] * 2;
  // The 16 bytes per member in the fixed part are one hash and three file-info words. With the
  // small table last, the 32-bit and 16-bit tables before it stay aligned to their entry size.
  const uint64_t tocSize = std::max<uint64_t>(roundUp(fixed + tableCounts[kArchiveSmallTable], 4), 4);
  uint64_t position = roundUp(kwArchiveHeaderSize + tocSize, unit);
  std::vector<uint32_t> dataOffsets(n);
  for (uint32_t i = 0; i < n; ++i) {
    position = roundUp(position, unit);
    dataOffsets[i] = static_cast<uint32_t>(position);
    position += layouts[i].bytes.size();
    // The offset was narrowed before this check, but a position past 32 bits can only grow, so a
    // truncated offset always ends in this error.
    if (position > kOffsetLimit) {
      kwReportError("Archive builder: the archive would exceed 4 GiB.");
      return 1;
    }
  }
  const uint64_t nameOffset = roundUp(position, 4);
  uint64_t nameSize = 0;
  if (o.nameTable) {
    nameSize = uint64_t{n} * 4;
    for (const Member* m : order) nameSize += m->path.size() + 1 + 4;
  }
  if (nameOffset + nameSize > kOffsetLimit) {
    kwReportError("Archive builder: the archive would exceed 4 GiB.");
    return 1;
  }

  // Search hints.
  uint32_t divisor = 1;
  uint32_t window = 0;
  if (n > 0) {
    // For one member the rounded-up quotient would be 2^32, which doesn't fit the word, so the
    // largest value stands in. For three members it is 1431655766, and hash 0x80000000 gets guess
    // 1. An empty archive keeps divisor 1, never 0.
    divisor = n == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(((uint64_t{1} << 32) + n - 1) / n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t guess = order[i]->hash / divisor;
      // The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping.
      const uint32_t distance = guess > i ? guess - i : i - guess;
      window = std::max(window, distance);
    }
  }

  // The caller's vector is touched only after every limit check has passed, so an archive refused
  // by one of them leaves its old contents in place.
  out.clear();
  out.reserve(static_cast<size_t>(nameOffset + nameSize));
  Writer w{out, o.bigEndian};
  // The order must follow kwArchiveHeaderWord. Compression isn't among these words, as each member
  // records its own.
  const uint32_t header[kwArchiveHeaderWords] = {
      kwArchiveMagic,
      kwArchiveVersion,
      static_cast<uint32_t>(tocSize),
      n,
      unit,
      divisor,
      window,
      o.nameTable ? static_cast<uint32_t>(nameOffset) : 0,
      static_cast<uint32_t>(nameSize),
      static_cast<uint32_t>(tableCounts[kArchiveLargeTable]),
      static_cast<uint32_t>(tableCounts[kArchiveMediumTable]),
      0,
      o.flags,
  };
  for (uint32_t word : header) w.put32(word);
  for (const Member* m : order) w.put32(m->hash);
  for (uint32_t i = 0; i < n; ++i) {
    const Layout& l = layouts[i];
    w.put32(dataOffsets[i]);
    w.put32(static_cast<uint32_t>(order[i]->data.size()));
    // An LZMA member whose entries start at index 5 gets 0x20000005.
    w.put32(l.entries.empty() ? kwArchiveStoredWhole : (l.firstEntry | (o.compression << kwArchiveCompressionShift)));
  }
  // Within a table the members go in the same order in which firstEntry was assigned above;
  // another order would make those indices point at foreign entries.
  for (int table = kArchiveLargeTable; table >= kArchiveSmallTable; --table) {
    for (uint32_t i = 0; i < n; ++i) {
      const Layout& l = layouts[i];
      if (l.entries.empty() || l.table != table) continue;
      for (uint32_t e : l.entries) {
        if (table == kArchiveLargeTable) w.put32(e);
        if (table == kArchiveMediumTable) w.put16(static_cast<uint16_t>(e));
        if (table == kArchiveSmallTable) w.put8(static_cast<uint8_t>(e));
      }
    }
  }
  w.padTo(kwArchiveHeaderSize + tocSize);
  for (uint32_t i = 0; i < n; ++i) {
    // Closes the gap up to the next unit boundary, which whole members can leave because their
    // bytes aren't padded.
    w.padTo(dataOffsets[i]);
    out.insert(out.end(), layouts[i].bytes.begin(), layouts[i].bytes.end());
  }
  if (o.nameTable) {
    w.padTo(nameOffset);
    // The first record lies just behind the n offset words. A path of three characters takes 3 + 1
    // + 4 = 8 bytes, so the next offset is 8 higher; this sum must match both nameSize and the
    // records written below.
    uint32_t at = n * 4;
    for (const Member* m : order) {
      w.put32(at);
      at += static_cast<uint32_t>(m->path.size() + 1 + 4);
    }
    for (const Member* m : order) {
      out.insert(out.end(), m->path.begin(), m->path.end());
      w.put8(0);
      w.putLittle32(m->time);
    }
  }

  // Replaced only once the archive's bytes are complete, so a build refused by a check leaves the
  // previous list.
  _built.clear();
  for (uint32_t i = 0; i < n; ++i) {
    kwArchiveBuiltMember b;
    b.path = order[i]->path;
    b.hash = order[i]->hash;
    b.size = static_cast<uint32_t>(order[i]->data.size());
    b.dataOffset = dataOffsets[i];
    b.storedWhole = layouts[i].entries.empty();
    b.table = layouts[i].table;
    b.blocks = kwArchiveBlockCount(b.size);
    b.compressedBlocks = layouts[i].compressedBlocks;
    _built.push_back(b);
  }
  return 0;
}

int kwArchiveBuilder::writeFile(const char* nativePath) {
  std::vector<uint8_t> bytes;
  // Building comes before opening, so a failed build doesn't truncate an existing file.
  if (build(bytes) != 0) return 1;
  FILE* file = std::fopen(nativePath, "wb");
  if (file == nullptr) {
    kwReportError("Archive builder: cannot create '%s'.", nativePath);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes what is still buffered, so a full disk may show up only here. It is called even
  // after a short write, to release the handle.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    kwReportError("Archive builder: cannot write '%s'.", nativePath);
    return 1;
  }
  return 0;
}

}  // namespace Core
