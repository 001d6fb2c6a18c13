/*
 * Decodes and builds the contents of the KWB sections that the locator has framed. Each decoder
 * checks counts and lengths against the bytes of its section before using them, then hands the
 * items in file order to a visitor, which can stop the decoding by returning nonzero. Texts and
 * field records passed to a visitor point into the section and are not copied, so they last only
 * as long as the image. The builders append the same layouts to a write buffer; where a size is
 * known only at the end, a zero is written first and patched afterwards.
 */
#include "core/io/kwb/kwb_sections.h"

#include <cstring>

#include "core/runtime/text/report.h"

namespace Core {

namespace {

const char* nameOf(const char* fileName) { return fileName != nullptr ? fileName : ""; }

// Reports the damage and returns 1, so that a decoder can report and fail in one return statement.
int bad(const char* fileName, const char* section, const char* what) {
  kwReportError("kwKWBFile::readFile(%s) - the %s section is damaged: %s.", nameOf(fileName), section, what);
  return 1;
}

// The three header words (size, 1, count) of a sized section; the size word
// was checked by the locator. The count must be possible in the bytes left
// when each item takes at least minItemBytes.
int readSectionHeader(kwKWBCursor& at, size_t minItemBytes, const char* fileName, const char* section, int& count) {
  at.readWord();
  at.readWord();
  const uint32_t n = at.readWord();
  if (at.failed()) return bad(fileName, section, "its header is cut");
  // Dividing the bytes left avoids the overflow that multiplying a large count could cause. With
  // 40 bytes left and at least 5 per item, a count of 8 passes and 9 fails.
  if (n > at.remaining() / minItemBytes) return bad(fileName, section, "its count exceeds its size");
  count = static_cast<int>(n);
  return 0;
}

void appendHeaderPlaceholder(kwKWBWriteBuffer& out, int count) {
  out.appendWord(0);
  out.appendWord(1);
  out.appendWord(static_cast<uint32_t>(count));
}

// Length with the closing zero: "abc" gives 4, and null counts as the empty text with 1.
size_t textBytes(const char* text) { return text != nullptr ? std::strlen(text) + 1 : 1; }

}  // namespace

// Decodes one 6-byte record on demand; record 2 starts at byte 12. j is not checked, so the caller
// must keep it from 0 to fieldCount - 1.
kwKWBFieldRecord kwKWBClassRecord::field(int j) const {
  kwKWBCursor at(fieldBytes + static_cast<size_t>(j) * kwKWBFieldRecordBytes, kwKWBFieldRecordBytes, swapped);
  kwKWBFieldRecord record;
  record.kind = at.readShort();
  record.fieldIndex = at.readShort();
  record.size = at.readShort();
  return record;
}

int kwKWBDecodeStrings(kwKWBSpan section, bool swap, const char* fileName, kwKWBTextVisitor visitor, void* context,
                       int* countOut) {
  kwKWBCursor at(section, swap);
  at.readWord();
  const uint32_t count = at.readWord();
  if (at.failed()) return bad(fileName, "string table", "its header is cut");
  // Each string takes at least its 4-byte length word, which bounds the count before the caller
  // sees it.
  if (count > at.remaining() / 4) return bad(fileName, "string table", "its count exceeds its size");
  // Set before the first visit, so a visitor can already use the total. It also stays set when a
  // later string turns out damaged.
  if (countOut != nullptr) *countOut = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = at.readWord();
    const char* text = at.failed() ? nullptr : at.readSizedText(length);
    if (text == nullptr) return bad(fileName, "string table", "a string runs past the section or lacks its zero");
    if (visitor != nullptr && visitor(context, static_cast<int>(i), text) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildStrings(kwKWBWriteBuffer& out, const char* const* texts, int count) {
  const size_t start = out.size();
  out.appendWord(0);
  out.appendWord(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* text = texts[i];
    // Null and empty texts are both stored as length 0 with no bytes at all, not even a zero. The
    // texts "ab" and "" give a section of 8 + 4 + 3 + 4 = 19 bytes.
    const size_t n = text != nullptr && text[0] != 0 ? std::strlen(text) + 1 : 0;
    out.appendWord(static_cast<uint32_t>(n));
    out.appendBytes(text, n);
  }
  // Measured from start, because the buffer may already hold other sections.
  out.patchWord(start, static_cast<uint32_t>(out.size() - start));
}

int kwKWBDecodeKinds(kwKWBSpan section, int count, bool swap, const char* fileName, kwKWBTextVisitor visitor,
                     void* context) {
  if (count < 0 || static_cast<size_t>(count) > section.size / kwKWBKindRecordBytes) {
    return bad(fileName, "field-kind", "its count exceeds its size");
  }
  kwKWBCursor records(section, swap);
  // The records lie together at the front and the names follow them, so two cursors advance side
  // by side. With 3 kinds the names begin at byte 36. The count comes from the caller because the
  // section has no header of its own.
  kwKWBCursor names(section.data + static_cast<size_t>(count) * kwKWBKindRecordBytes,
                    section.size - static_cast<size_t>(count) * kwKWBKindRecordBytes, swap);
  for (int i = 0; i < count; ++i) {
    const uint32_t length = records.readWord();
    records.readWord();
    records.readWord();
    const char* name = names.readSizedText(length);
    // Length 0 is refused because a stored kind name includes its closing zero, so even an empty
    // one has length 1.
    if (name == nullptr || length == 0) return bad(fileName, "field-kind", "a kind name runs past the section");
    if (visitor != nullptr && visitor(context, i, name) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildKinds(kwKWBWriteBuffer& out, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    out.appendWord(static_cast<uint32_t>(textBytes(names[i])));
    out.appendWord(1);
    out.appendWord(0);
  }
  for (int i = 0; i < count; ++i) out.appendText(names[i]);
}

// Reads only the count; the alignment values themselves are not looked at. The upper limit keeps
// the conversion to int in range.
int kwKWBDecodeAlignments(kwKWBSpan section, bool swap, const char* fileName, int& count) {
  kwKWBCursor at(section, swap);
  at.readWord();
  at.readWord();
  const uint32_t n = at.readWord();
  if (at.failed() || n > 0x7FFFFFFFu) return bad(fileName, "alignment", "its header is damaged");
  count = static_cast<int>(n);
  return 0;
}

uint32_t kwKWBNameBlockLength(const char* name) {
  const uint32_t n = static_cast<uint32_t>(textBytes(name));
  // Rounds up to an even length, so that the shorts of the field records after the name start at
  // an even offset in the section. "Node" takes 5 bytes with its zero and gets 6; "abc" takes 4
  // and keeps 4.
  return (n + 1u) & ~1u;
}

int kwKWBDecodeClasses(kwKWBSpan section, int count, bool swap, const char* fileName, kwKWBClassVisitor visitor,
                       void* context) {
  if (count < 0 || static_cast<size_t>(count) > section.size / kwKWBClassRecordBytes) {
    return bad(fileName, "class", "its count exceeds its size");
  }
  kwKWBCursor records(section, swap);
  const size_t bodyStart = static_cast<size_t>(count) * kwKWBClassRecordBytes;
  // Fixed records come first; the body then holds, class by class, a name block followed by that
  // class's field records.
  kwKWBCursor body(section.data + bodyStart, section.size - bodyStart, swap);
  for (int i = 0; i < count; ++i) {
    kwKWBClassRecord record;
    record.swapped = swap;
    const uint32_t nameLength = records.readWord();
    records.readWord();
    records.readWord();
    const uint32_t fieldCount = records.readWord();
    const int32_t parent = records.readInt();
    const uint32_t positions = records.readWord();
    if (nameLength == 0) return bad(fileName, "class", "a class name block is empty");
    const uint8_t* nameBlock = body.readBytes(nameLength);
    // The block may carry padding after the name, so the zero is searched for anywhere inside it.
    // Without one, reading the name as text would run on into the field records.
    if (nameBlock == nullptr || std::memchr(nameBlock, 0, nameLength) == nullptr) {
      return bad(fileName, "class", "a class name runs past the section");
    }
    // Class 3 may name -1 for no parent, or 0 to 2. This rules out cycles and means a visitor has
    // already seen the parent when it gets the child.
    if (parent < -1 || parent >= i) return bad(fileName, "class", "a parent position does not name an earlier class");
    // Checked by division before the multiplication below, which then stays within the bytes left.
    if (fieldCount > body.remaining() / kwKWBFieldRecordBytes) {
      return bad(fileName, "class", "a class's field records run past the section");
    }
    if (positions > 0xFFFFu) return bad(fileName, "class", "a field-position count is beyond 65535");
    record.name = reinterpret_cast<const char*>(nameBlock);
    record.fieldCount = static_cast<int>(fieldCount);
    record.parent = parent;
    record.positionCount = static_cast<int>(positions);
    record.fieldBytes = body.readBytes(fieldCount * kwKWBFieldRecordBytes);
    if (visitor != nullptr && visitor(context, i, record) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildClasses(kwKWBWriteBuffer& out, const kwKWBClassDesc* classes, int count) {
  for (int i = 0; i < count; ++i) {
    out.appendWord(kwKWBNameBlockLength(classes[i].name));
    out.appendWord(1);
    out.appendWord(0);
    out.appendWord(static_cast<uint32_t>(classes[i].fieldCount));
    out.appendInt(classes[i].parent);
    out.appendWord(static_cast<uint32_t>(classes[i].positionCount));
  }
  for (int i = 0; i < count; ++i) {
    const char* name = classes[i].name != nullptr ? classes[i].name : "";
    const size_t n = std::strlen(name);
    out.appendBytes(name, n);
    // Writes the closing zero and any padding in one go: 2 zeros for "Node", 1 for "abc".
    out.appendZeros(kwKWBNameBlockLength(name) - n);
    for (int j = 0; j < classes[i].fieldCount; ++j) {
      out.appendShort(classes[i].fields[j].kind);
      out.appendShort(classes[i].fields[j].fieldIndex);
      out.appendShort(classes[i].fields[j].size);
    }
  }
}

int kwKWBDecodeExternals(kwKWBSpan section, bool swap, const char* fileName, kwKWBTextVisitor visitor, void* context) {
  kwKWBCursor at(section, swap);
  int count = 0;
  // The least an external directory can take is 5 bytes: its 4-byte length word and the zero of an
  // empty name.
  if (readSectionHeader(at, 5, fileName, "external-directory", count) != 0) return 1;
  kwKWBCursor lengths(at.here(), static_cast<size_t>(count) * 4, swap);
  // All length words precede the names, so a second cursor reads them while this one moves on to
  // the names. For 2 directories the names start at byte 12 + 8 = 20. The count check above
  // guarantees that the length words fit.
  at.skip(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) {
    const uint32_t length = lengths.readWord();
    const char* name = length == 0 ? nullptr : at.readSizedText(length);
    if (name == nullptr) return bad(fileName, "external-directory", "a directory name runs past the section");
    if (visitor != nullptr && visitor(context, i, name) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildExternals(kwKWBWriteBuffer& out, const char* const* names, int count) {
  const size_t start = out.size();
  appendHeaderPlaceholder(out, count);
  for (int i = 0; i < count; ++i) out.appendWord(static_cast<uint32_t>(textBytes(names[i])));
  for (int i = 0; i < count; ++i) out.appendText(names[i]);
  out.patchWord(start, static_cast<uint32_t>(out.size() - start));
}

int kwKWBDecodeDependencies(kwKWBSpan section, bool swap, const char* fileName, kwKWBPairVisitor visitor,
                            void* context) {
  kwKWBCursor at(section, swap);
  int count = 0;
  // A name and a path of one zero byte each make 2 the minimum. They are stored in pairs without
  // lengths, so each text ends at its zero.
  if (readSectionHeader(at, 2, fileName, "dependency", count) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    const char* name = at.readText();
    const char* path = at.readText();
    if (name == nullptr || path == nullptr) return bad(fileName, "dependency", "a name or path runs past the section");
    if (visitor != nullptr && visitor(context, i, name, path) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildDependencies(kwKWBWriteBuffer& out, const char* const* names, const char* const* paths, int count) {
  const size_t start = out.size();
  appendHeaderPlaceholder(out, count);
  for (int i = 0; i < count; ++i) {
    out.appendText(names[i]);
    out.appendText(paths[i]);
  }
  out.patchWord(start, static_cast<uint32_t>(out.size() - start));
}

int kwKWBDecodeHandleNames(kwKWBSpan section, bool swap, const char* fileName, kwKWBHandleVisitor visitor,
                           void* context) {
  kwKWBCursor at(section, swap);
  int count = 0;
  if (readSectionHeader(at, 5, fileName, "handle-name", count) != 0) return 1;
  // Hashes come first and names after them, matched by position. The hash is passed on as stored
  // and is not compared with the name.
  kwKWBCursor hashes(at.here(), static_cast<size_t>(count) * 4, swap);
  at.skip(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) {
    const uint32_t hash = hashes.readWord();
    const char* name = at.readText();
    if (name == nullptr) return bad(fileName, "handle-name", "a name runs past the section");
    if (visitor != nullptr && visitor(context, i, hash, name) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildHandleNames(kwKWBWriteBuffer& out, const uint32_t* hashes, const char* const* names, int count) {
  const size_t start = out.size();
  appendHeaderPlaceholder(out, count);
  for (int i = 0; i < count; ++i) out.appendWord(hashes[i]);
  for (int i = 0; i < count; ++i) out.appendText(names[i]);
  out.patchWord(start, static_cast<uint32_t>(out.size() - start));
}

int kwKWBDecodePools(kwKWBSpan names, kwKWBSpan ids, int version, bool swap, const char* fileName,
                     kwKWBPoolVisitor visitor, void* context) {
  kwKWBCursor at(names, swap);
  at.readWord();
  const uint32_t count = at.readWord();
  // Every pool name has at least its zero byte, so there cannot be more pools than bytes left.
  if (at.failed() || count > at.remaining()) return bad(fileName, "memory-pool name", "its count exceeds its size");
  kwKWBCursor idAt(ids, swap);
  if (version >= 10) {
    const uint32_t idSize = idAt.readWord();
    // Computed in 64 bits so that a large count cannot wrap round to a matching size. For 3 pools
    // the id part must be exactly 16 bytes.
    if (idAt.failed() || idSize != 4 + 4 * static_cast<uint64_t>(count)) {
      return bad(fileName, "memory-pool id", "its size does not match the pool count");
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = at.readText();
    if (name == nullptr) return bad(fileName, "memory-pool name", "a name runs past the section");
    // Before version 10 no ids are stored, and a pool's position in the list serves as its id.
    const int fileId = version >= 10 ? idAt.readInt() : static_cast<int>(i);
    if (visitor != nullptr && visitor(context, static_cast<int>(i), fileId, name) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildPools(kwKWBWriteBuffer& nameOut, kwKWBWriteBuffer& idOut, const char* const* names, const int* ids,
                     int count) {
  const size_t start = nameOut.size();
  nameOut.appendWord(0);
  nameOut.appendWord(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) nameOut.appendText(names[i]);
  nameOut.patchWord(start, static_cast<uint32_t>(nameOut.size() - start));
  // The id part has only a size word as its header, unlike the name part with size and count, so
  // its length is known at once and needs no patching.
  idOut.appendWord(static_cast<uint32_t>(4 + 4 * count));
  for (int i = 0; i < count; ++i) idOut.appendInt(ids[i]);
}

int kwKWBDecodeEntryIndex(kwKWBSpan section, int recordCount, bool swap, const char* fileName,
                          kwKWBIndexVisitor visitor, void* context, int* countOut) {
  kwKWBCursor at(section, swap);
  at.readWord();
  const uint32_t count = at.readWord();
  if (at.failed() || count > at.remaining() / 2) return bad(fileName, "entry index", "its count exceeds its size");
  if (countOut != nullptr) *countOut = static_cast<int>(count);
  for (uint32_t k = 0; k < count; ++k) {
    // Entry k is stored as the position of the shared record it uses. With 2 records, the index 0,
    // 0, 1 describes three entries of which the first two share record 0; a value of 2 is refused.
    const int record = at.readShort();
    if (record >= recordCount) {
      kwReportError("kwKWBFile::readFile(%s) - entry %u of the entry index names shared record %d of %d.",
                    nameOf(fileName), k, record, recordCount);
      return 1;
    }
    if (visitor != nullptr && visitor(context, static_cast<int>(k), record) != 0) return 1;
  }
  return 0;
}

void kwKWBBuildEntryIndex(kwKWBWriteBuffer& out, const uint16_t* records, int count) {
  // Two header words plus one short per entry: 3 entries give 14 bytes, the exact size that the
  // locator demands.
  out.appendWord(static_cast<uint32_t>(8 + 2 * count));
  out.appendWord(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) out.appendShort(records[i]);
}

int kwKWBPeekRecord(const kwKWBCursor& at, const char* fileName, const char* section, int& classIndex, int& size) {
  // Works on a second cursor, so the caller's position stays at the start of the record and its 8
  // header bytes can be read again.
  kwKWBCursor peek(at.here(), at.remaining(), at.swapped());
  const uint32_t c = peek.readWord();
  const uint32_t s = peek.readWord();
  // The size includes the record header, so anything below 8 is impossible; refusing it also
  // ensures that a caller stepping by the size always moves forward. On failure neither output is
  // set.
  if (peek.failed() || s < static_cast<uint32_t>(kwKWBRecordHeaderBytes) || s > at.remaining()) {
    kwReportError("kwKWBFile::readFile(%s) - a record of the %s section has size %u with %zu bytes left.",
                  nameOf(fileName), section, s, at.remaining());
    return 1;
  }
  // Passed on as read; whether it names an existing class is for the caller to check.
  classIndex = static_cast<int>(c);
  size = static_cast<int>(s);
  return 0;
}

}  // namespace Core
