/*
 * Walks a KWB image once from front to back and records a span for each section its version and
 * flags call for. A section's place is known only after the ones before it have been stepped over,
 * so the order of the calls is the file order and must not change. One Locator carries the
 * position and a failure state through the walk; after a failure the remaining steps do nothing
 * and the result is kBadFraming. The spans point into the caller's image and copy nothing.
 */
#include "core/io/kwb/kwb_layout.h"

#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Cursor over the bytes after the header, with a failure flag that is never cleared. takeSized and
// word test the flag themselves; take does not, so its callers test ok() first.
class Locator {
 public:
  Locator(const uint8_t* data, size_t size, const char* fileName, bool swap)
      : _cursor(data, size, swap), _fileName(fileName != nullptr ? fileName : "") {}

  // The next n bytes as a span; reports and fails when the file ends first.
  bool take(const char* section, size_t n, kwKWBSpan& span) {
    const uint8_t* p = _cursor.readBytes(n);
    if (p == nullptr) {
      kwReportError("kwKWBFile::readFile(%s) - the %s section needs %zu bytes, the file has %zu left.", _fileName,
                    section, n, _cursor.remaining());
      _ok = false;
      return false;
    }
    span.data = p;
    span.size = n;
    return true;
  }

  // A section that starts with its own size word (sizes include the header
  // of headerBytes bytes).
  bool takeSized(const char* section, size_t headerBytes, kwKWBSpan& span) {
    if (!_ok) return false;
    // The size is read through a second cursor, so the main one stays at the section's start and
    // the span taken below includes the size word.
    kwKWBCursor peek(_cursor.here(), _cursor.remaining(), _cursor.swapped());
    const uint32_t size = peek.readWord();
    if (peek.failed() || size < headerBytes) {
      kwReportError("kwKWBFile::readFile(%s) - the %s section has size %u, below its %zu header bytes.", _fileName,
                    section, size, headerBytes);
      _ok = false;
      return false;
    }
    return take(section, size, span);
  }

  uint32_t word(const char* section) {
    if (!_ok) return 0;
    const uint32_t v = _cursor.readWord();
    if (_cursor.failed()) {
      kwReportError("kwKWBFile::readFile(%s) - the file ends inside the %s section.", _fileName, section);
      _ok = false;
    }
    return v;
  }

  bool ok() const { return _ok; }
  void fail() { _ok = false; }
  const char* fileName() const { return _fileName; }
  kwKWBCursor& cursor() { return _cursor; }

 private:
  kwKWBCursor _cursor;
  const char* _fileName;
  bool _ok = true;
};

}  // namespace

kwKWBLocateResult kwKWBLocateSections(const void* data, size_t size, const char* fileName, kwKWBLayout& layout) {
  layout = kwKWBLayout();
  if (data == nullptr || size < static_cast<size_t>(kwKWBHeaderBytes)) return kwKWBLocateResult::kNotKWB;
  if (kwKWBDecodeHeader(data, layout.header) != 0) return kwKWBLocateResult::kNotKWB;
  const kwKWBHeader& h = layout.header;
  layout.version = h.getVersion();
  layout.swapped = h.swapped;
  const int v = layout.version;
  // Refused before any section is walked, so the layout then holds only the header, version and
  // byte order.
  if (v <= 4 && h.hasFlag(kwKWBFlagExternal)) return kwKWBLocateResult::kOldExternal;

  const auto* bytes = static_cast<const uint8_t*>(data);
  Locator at(bytes + kwKWBHeaderBytes, size - kwKWBHeaderBytes, fileName, h.swapped);

  if (v == kwKWBVersion) {
    layout.thumbnailBlockCount = at.word("thumbnail");
    for (uint32_t i = 0; at.ok() && i < layout.thumbnailBlockCount; ++i) {
      const uint32_t blockSize = at.word("thumbnail");
      kwKWBSpan block;
      if (!at.take("thumbnail", blockSize, block)) break;
      // Blocks past the third are still taken, because the next section starts after the last
      // block, but they are not recorded. A block's span leaves out its size word.
      if (i < static_cast<uint32_t>(kwKWBThumbnailBlocks)) layout.thumbnailBlocks[i] = block;
    }
  }
  if (v >= 8) at.takeSized("string table", 8, layout.strings);
  // Versions 3 and later keep the field kinds here; versions 0 to 2 have them after the memory
  // blocks, and the same span is filled there.
  if (v >= 3 && at.ok()) at.take("field-kind", h.get(kwKWBKindBytes), layout.kinds);
  if (v >= 3 && v <= 8) at.takeSized("alignment", kwKWBSectionHeaderBytes, layout.alignments);
  if (at.ok()) at.take("class", h.get(kwKWBClassBytes), layout.classes);
  if (v >= 5 && h.hasFlag(kwKWBFlagExternal)) at.takeSized("external-directory", kwKWBSectionHeaderBytes, layout.externals);
  if (h.hasFlag(kwKWBFlagDependencies)) at.takeSized("dependency", kwKWBSectionHeaderBytes, layout.dependencies);
  if (h.hasFlag(kwKWBFlagHandleNames)) at.takeSized("handle-name", kwKWBSectionHeaderBytes, layout.handleNames);
  if (h.hasFlag(kwKWBFlagPoolNames)) {
    at.takeSized("memory-pool name", 8, layout.poolNames);
    if (v >= 10) at.takeSized("memory-pool id", 4, layout.poolIds);
  }
  if (at.ok()) at.take("entry", h.get(kwKWBEntryBytes), layout.entries);
  if (h.hasFlag(kwKWBFlagSharedEntries) && at.ok()) {
    kwKWBCursor peek(at.cursor().here(), at.cursor().remaining(), h.swapped);
    const uint32_t indexSize = peek.readWord();
    const uint32_t indexCount = peek.readWord();
    // The size counts its two header words and one short per entry: 5 entries need 18 bytes. With
    // 19 the division still gives 5, so the remainder is tested as well.
    if (peek.failed() || indexSize < 8 || (indexSize - 8) / 2 != indexCount || (indexSize - 8) % 2 != 0) {
      kwReportError("kwKWBFile::readFile(%s) - the entry index has size %u for %u entries.", at.fileName(), indexSize,
                    indexCount);
      at.fail();
    } else {
      at.take("entry index", indexSize, layout.entryIndex);
    }
  }
  if (v >= 5 && h.hasFlag(kwKWBFlagInfo)) {
    layout.hasInfoPlace = true;
    layout.infoPlace = static_cast<int32_t>(at.word("info-list place"));
  }
  if (at.ok()) at.take("object", h.get(kwKWBObjectBytes), layout.objects);
  if (at.ok()) at.take("memory-block", h.get(kwKWBMemoryBytes), layout.memory);
  if (v <= 2 && at.ok()) at.take("field-kind", h.get(kwKWBKindBytes), layout.kinds);
  if (v <= 4 && h.hasFlag(kwKWBFlagInfo)) {
    layout.hasInfoPlace = true;
    layout.infoPlace = static_cast<int32_t>(at.word("info-list place"));
  }
  // After a failure some spans may already be filled, so the layout is complete only with kOk.
  return at.ok() ? kwKWBLocateResult::kOk : kwKWBLocateResult::kBadFraming;
}

}  // namespace Core
