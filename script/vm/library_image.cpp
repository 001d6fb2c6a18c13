/*
 * Reads typed records out of a library image held as separate byte blocks, and checks such an
 * image for consistency. setBlocks() has to run first: it sizes the blocks from the header and
 * caches the leading words of block 7, which the record readers use as area offsets. A reader
 * turns an index into a byte position and assembles its record from words, and a word past the end
 * of its block reads as 0. Since a bad index thus gives zeros instead of an error,
 * validateLibraryImage() walks the records through the same readers and stops at the first fault
 * with a message.
 */
#include "script/vm/library_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace DotNet {

namespace {

// The two element types with rules of their own: an object type is looked up by name, and a string
// value is stored as a text offset plus one.
constexpr uint32_t kElementTypeObjectCode = 0x1C;
constexpr uint32_t kElementTypeStringCode = 0x0E;
constexpr size_t kInternalSuffixLength = 9;  // "_Internal"

// The element types whose static values are plain numbers (the payload is
// the value); every other static value holds a reference and must be null.
bool isNumberElement(uint32_t elementType) {
  // The range ends at 13, so the string code 0x0E (14) is not a number; run() deals with plain
  // strings before it asks here.
  return (elementType >= 2 && elementType <= 13) || elementType == 0x11 || elementType == 0x18 ||
         elementType == 0x19 || elementType == 0x55;
}

// The checks of one image, stopping at the first fault.
class Validator {
 public:
  Validator(const LibraryImage& image, int prefixLength, char* why, size_t size)
      : _image(image), _prefixLength(prefixLength), _why(why), _size(size) {}

  int run();

 private:
  // Writes the message and returns false, so that a check can end with "return fail(...)". The
  // format is argument 2 in the attribute because the hidden this pointer counts as argument 1.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A first-and-count range inside a table of count entries.
  bool range(int64_t first, int64_t count, int64_t tableCount, const char* what, const char* table, int index);
  // A text of block A; limit -1 for any length.
  bool name(uint32_t offset, int limit, const char* what, int index);
  // Leaves room in a name buffer for the closing zero and for a prefix of _prefixLength
  // characters.
  bool typeName(uint32_t offset, const char* what, int index) {
    return name(offset, kLibraryNameBuffer - 1 - _prefixLength, what, index);
  }
  bool triple(const LibraryTypeTriple& t, const char* what, int index);
  bool area(int offsetWord, int countWord, int recordSize, const char* what);
  bool method(const LibraryMethodRecord& m, bool definition, int index);

  // Held by reference: the image has to outlive the validator, which lives for one
  // validateLibraryImage() call.
  const LibraryImage& _image;
  int _prefixLength;
  char* _why;
  size_t _size;
};

bool Validator::fail(const char* format, ...) {
  if (_why != nullptr && _size > 0) {
    va_list args;
    va_start(args, format);
    // Cuts the message to the buffer's size and still ends it with a zero.
    std::vsnprintf(_why, _size, format, args);
    va_end(args);
  }
  return false;
}

bool Validator::range(int64_t first, int64_t count, int64_t tableCount, const char* what, const char* table,
                      int index) {
  // An empty range passes whatever its first index is, so that index means nothing when the count
  // is 0.
  if (count == 0) return true;
  // With a table of 5, first 3 and count 2 pass (3 + 2 = 5), while first 4 and count 2 fail and
  // are reported as 4..5 of 5. The 64-bit parameters keep the sum of two 32-bit values from
  // overflowing.
  if (first < 0 || count < 0 || first + count > tableCount) {
    return fail("%s %d names %s %lld..%lld of %lld", what, index, table, static_cast<long long>(first),
                static_cast<long long>(first + count - 1), static_cast<long long>(tableCount));
  }
  return true;
}

bool Validator::name(uint32_t offset, int limit, const char* what, int index) {
  const char* text = _image.text(offset);
  if (text == nullptr) {
    return fail("%s %d: the text at offset %u does not end inside the identifier blob (%u bytes)", what, index, offset,
                _image.blob().size);
  }
  // text() has already found the closing zero inside the blob, so strlen stays within it. The
  // limit counts characters without that zero, and a negative limit turns the length check off.
  if (limit >= 0 && std::strlen(text) > static_cast<size_t>(limit)) {
    return fail("%s %d: the name \"%.40s...\" is longer than %d characters", what, index, text, limit);
  }
  return true;
}

bool Validator::triple(const LibraryTypeTriple& t, const char* what, int index) {
  if (t.elementType > 0xFF) return fail("%s %d: element type %u is not a type code", what, index, t.elementType);
  // The name offset matters just for an object type that is not an array. In other triples it is
  // not checked, so nothing may be assumed about it.
  if (t.elementType == kElementTypeObjectCode && t.arrayFlag == 0) return typeName(t.nameOffset, what, index);
  return true;
}

bool Validator::area(int offsetWord, int countWord, int recordSize, const char* what) {
  // The parameters are positions in the layout block's word table, not values: area(15, 16, ...)
  // takes the offset from word 15 and the count from word 16.
  const uint64_t offset = _image.layoutWord(offsetWord);
  const int64_t count = _image.layoutCount(countWord);
  if (count < 0) return fail("the layout block gives %s a count of %lld", what, static_cast<long long>(count));
  // Computed in 64 bits so that a large count cannot wrap round to a small end. Three 4-byte
  // entries at offset 100 end at 112, which fits a block of 112 bytes but not one of 111. An empty
  // area still needs an offset within the block.
  const uint64_t end = offset + static_cast<uint64_t>(count) * static_cast<uint64_t>(recordSize);
  if (end > _image.layoutBlock().size) {
    return fail("the %s (%lld at offset %llu) reach past the layout block (%u bytes)", what,
                static_cast<long long>(count), static_cast<unsigned long long>(offset), _image.layoutBlock().size);
  }
  return true;
}

bool Validator::method(const LibraryMethodRecord& m, bool definition, int index) {
  const char* what = definition ? "method definition" : "method reference";
  if (!typeName(m.declaringType, what, index)) return false;
  // Reserves 9 characters for the "_Internal" suffix besides the closing zero, so the longest
  // accepted name still fits the buffer with the suffix added.
  if (!name(m.name, kLibraryNameBuffer - 1 - static_cast<int>(kInternalSuffixLength), what, index)) return false;
  if (!triple(m.returnType, what, index)) return false;
  // The first cast makes the whole sum 64-bit. The three counts are limited one by one and then
  // together, since counts that are acceptable alone can still add up to too many slots.
  const int64_t slots = static_cast<int64_t>(m.parameterCount) + m.localCount + m.maxStack;
  if (m.parameterCount < 0 || m.localCount < 0 || m.maxStack < 0 || m.parameterCount > kLibraryMaxFrameCount ||
      m.localCount > kLibraryMaxFrameCount || m.maxStack > kLibraryMaxFrameCount || slots > kLibraryMaxFrameSlots) {
    return fail("%s %d: %d parameters, %d locals and a stack of %d do not fit a frame", what, index, m.parameterCount,
                m.localCount, m.maxStack);
  }
  const int64_t types = _image.referencedTypeCount();
  if (!range(m.firstParameter, m.parameterCount, types, what, "referenced types", index)) return false;
  if (!range(m.firstLocal, m.localCount, types, what, "referenced types", index)) return false;
  // A body is checked for definitions with a length above 0; a reference's body fields are left
  // unread.
  if (definition && m.bodyLength > 0 && _image.body(m.bodyOffset, m.bodyLength) == nullptr) {
    return fail("method definition %d: its body (%u bytes at %u) lies outside the layout block", index, m.bodyLength,
                m.bodyOffset);
  }
  return true;
}

// Returns 0 when the image passes and 1 at the first fault. Sizes and areas come before the
// records, because the loops further down trust the counts and offsets checked here.
int Validator::run() {
  const LibrarySpan& layout = _image.layoutBlock();
  // Has to precede the other checks: the missing words of a short block read as 0 and would pass
  // for empty areas.
  if (layout.size < kLibraryLayoutWords * 4) {
    fail("the layout block (%u bytes) is shorter than its 19 words", layout.size);
    return 1;
  }
  // Method metas lie in a block of their own, parallel to the definitions in the layout block.
  // Equal counts let one index i serve for both methodDef(i) and methodMeta(i).
  if (_image.headerWord(5) != _image.layoutWord(7)) {
    fail("the header counts %u method metas but the layout block %u method definitions", _image.headerWord(5),
         _image.layoutWord(7));
    return 1;
  }
  if (_image.headerWord(3) != _image.layoutWord(8)) {
    fail("the header counts %u method references but the layout block %u", _image.headerWord(3), _image.layoutWord(8));
    return 1;
  }
  // The sum is made in 64 bits; two 32-bit words added as they are could wrap and seem to fit.
  const uint64_t stringEnd = static_cast<uint64_t>(_image.layoutWord(2)) + _image.layoutWord(1);
  if (stringEnd > layout.size) {
    fail("the string area (%u bytes at %u) reaches past the layout block (%u bytes)", _image.layoutWord(1),
         _image.layoutWord(2), layout.size);
    return 1;
  }
  // A start equal to the block's size is accepted, which suits an image without bodies; body()
  // checks the extent of a single body.
  if (_image.layoutWord(4) > layout.size) {
    fail("the body area begins at %u, past the layout block (%u bytes)", _image.layoutWord(4), layout.size);
    return 1;
  }
  // Once the six areas are known to fit, an index below its count reaches a record that lies
  // wholly inside the block.
  if (!area(6, 7, kLibraryMethodRecordSize, "method definitions") || !area(9, 10, kLibraryTypeRecordSize, "types") ||
      !area(11, 12, kLibraryReferencedTypeSize, "referenced types") ||
      !area(13, 14, kLibraryStaticFieldSize, "static fields") || !area(15, 16, 4, "field references") ||
      !area(17, 18, kLibraryTypeSpecSize, "type specs")) {
    return 1;
  }

  const int64_t referenced = _image.referencedTypeCount();
  const int64_t fields = _image.fieldRecordCount();
  const int64_t attributes = _image.attributeCount();
  const int64_t words = _image.argumentWordCount();
  const int64_t parameters = _image.parameterMetaCount();

  // The argument words are themselves text offsets. Checking them all once here means an attribute
  // needs just its index ranges checked below.
  for (int i = 0; i < _image.argumentWordCount(); ++i) {
    if (!name(_image.argumentWord(i), -1, "attribute argument word", i)) return 1;
  }
  for (int i = 0; i < _image.attributeCount(); ++i) {
    const LibraryAttributeRecord a = _image.attribute(i);
    if (!name(a.className, kLibraryNameBuffer - 1, "attribute", i)) return 1;
    if (a.count < 0) {
      fail("attribute %d has %d arguments", i, a.count);
      return 1;
    }
    // Names and values are two runs of equal length in the same word table: count 2 with firstName
    // 4 and firstValue 6 uses words 4 and 5 for names, 6 and 7 for values.
    if (!range(a.firstName, a.count, words, "attribute", "argument words", i) ||
        !range(a.firstValue, a.count, words, "attribute", "argument words", i)) {
      return 1;
    }
  }
  for (int i = 0; i < _image.fieldRecordCount(); ++i) {
    const LibraryFieldRecord f = _image.field(i);
    if (!name(f.name, kLibraryNameBuffer - 1, "field record", i) || !triple(f.type, "field record", i) ||
        !range(f.firstAttribute, f.attributeCount, attributes, "field record", "attributes", i)) {
      return 1;
    }
    // For a plain string field the default is stored as offset plus one, so that 0 can mean no
    // default: 5 stands for the text at offset 4.
    if (f.type.elementType == kElementTypeStringCode && f.type.arrayFlag == 0 && f.defaultWord != 0 &&
        !name(f.defaultWord - 1, -1, "field record", i)) {
      return 1;
    }
  }
  for (int i = 0; i < _image.parameterMetaCount(); ++i) {
    const LibraryParameterMetaRecord p = _image.parameterMeta(i);
    if (!name(p.name, -1, "parameter meta", i) ||
        !range(p.firstAttribute, p.attributeCount, attributes, "parameter meta", "attributes", i)) {
      return 1;
    }
  }
  // Types, type specs and methods refer to these entries by index range, so their contents are
  // checked once here and just the ranges elsewhere.
  for (int i = 0; i < referenced; ++i) {
    if (!triple(_image.referencedType(i), "referenced type", i)) return 1;
  }
  for (int i = 0; i < _image.typeCount(); ++i) {
    const LibraryTypeRecord t = _image.type(i);
    if (!typeName(t.name, "type", i) || !triple(t.base, "type", i) ||
        !range(t.firstInterface, t.interfaceCount, referenced, "type", "referenced types", i) ||
        !range(t.firstField, t.fieldCount, fields, "type", "field records", i) ||
        !range(t.firstAttribute, t.attributeCount, attributes, "type", "attributes", i)) {
      return 1;
    }
  }
  for (int i = 0; i < _image.typeSpecCount(); ++i) {
    const LibraryTypeSpecRecord s = _image.typeSpec(i);
    if (!typeName(s.name, "type spec", i) || !triple(s.generic, "type spec", i) ||
        !range(s.firstTemplate, s.templateCount, referenced, "type spec", "referenced types", i)) {
      return 1;
    }
  }
  for (int i = 0; i < _image.methodDefCount(); ++i) {
    const LibraryMethodRecord m = _image.methodDef(i);
    if (!method(m, true, i)) return 1;
    const LibraryMethodMetaRecord meta = _image.methodMeta(i);
    // An importTag of 0 means there is none, and it is skipped, whereas 0 in the other two texts
    // is an ordinary offset. The return value needs exactly one parameter meta. The parameter
    // count comes from the method record, as the meta has none: 2 parameters from firstParameter 5
    // need metas 5 and 6.
    if ((meta.importTag != 0 && !name(meta.importTag, -1, "method meta", i)) || !name(meta.name, -1, "method meta", i) ||
        !name(meta.entryPoint, -1, "method meta", i) ||
        !range(meta.returnParameter, 1, parameters, "method meta", "parameter metas", i) ||
        !range(meta.firstParameter, m.parameterCount, parameters, "method meta", "parameter metas", i)) {
      return 1;
    }
  }
  for (int i = 0; i < _image.methodRefCount(); ++i) {
    if (!method(_image.methodRef(i), false, i)) return 1;
  }
  for (int i = 0; i < _image.staticFieldCount(); ++i) {
    const LibraryStaticFieldRecord s = _image.staticField(i);
    // A static field's name lies in the layout block's string area, not in the identifier blob
    // that the field records use.
    if (_image.stringAreaText(s.name) == nullptr) {
      fail("static field %d: its name at %u does not end inside the string area", i, s.name);
      return 1;
    }
    if (!triple(s.type, "static field", i)) return 1;
    if (s.type.elementType == kElementTypeStringCode && s.type.arrayFlag == 0) {
      // Offset plus one again, this time into the string area: 0 is a null string, and 1 is the
      // text at offset 0.
      if (s.payload[0] != 0 && _image.stringAreaText(s.payload[0] - 1) == nullptr) {
        fail("static field %d: its text at %u does not end inside the string area", i, s.payload[0] - 1);
        return 1;
      }
      continue;
    }
    // A number may have any payload but needs representation 0. Any other type needs a zero
    // payload and one of the three null representations. An array of numbers counts as a reference
    // here, so a payload of 7 passes for a plain number and fails for an array.
    const bool number = s.type.arrayFlag == 0 && isNumberElement(s.type.elementType);
    const bool payload = s.payload[0] != 0 || s.payload[1] != 0;
    const uint32_t r = s.representation;
    const bool nullObject = r == 0 || r == 0x10001u || r == 0x40001u;
    if ((!number && payload) || (number && r != 0) || (!number && !nullObject)) {
      fail("static field %d: a value of element type %u with payload 0x%08x%08x and representation 0x%x is neither a "
           "number nor a null object",
           i, s.type.elementType, s.payload[1], s.payload[0], r);
      return 1;
    }
  }
  for (int i = 0; i < _image.fieldRefCount(); ++i) {
    // A field reference is a single name offset, held to the same length limit as a type name.
    if (!typeName(_image.fieldRef(i), "field reference", i)) return 1;
  }
  return 0;
}

}  // namespace

uint32_t LibrarySpan::word(uint64_t offset) const {
  // A word that does not fit whole gives 0, so a read at offset 6 of an 8-byte span returns 0 even
  // though two bytes remain. Callers cannot tell this from a stored 0.
  if (offset + 4 > size) return 0;
  const uint8_t* p = data + offset;
  // Puts the bytes together with the lowest first, which works at any alignment and on any host
  // byte order: 01 02 00 00 gives 0x201.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool LibraryImage::blockSizes(const uint32_t header[kLibraryHeaderWords], uint64_t sizes[kLibraryBlockCount]) {
  // Bytes per counted entry, in block order. Blocks 0 and 7 are counted in bytes and therefore
  // have size 1.
  static constexpr int kRecordSizes[kLibraryBlockCount] = {
      1, kLibraryMethodRecordSize, kLibraryFieldRecordSize, kLibraryMethodMetaSize, kLibraryParameterMetaSize,
      kLibraryAttributeRecordSize, 4, 1};
  for (int b = 0; b < kLibraryBlockCount; ++b) {
    // Counts start at header word 2, so block 0 takes word 2 and block 7 takes word 9. A word of
    // 0x80000000 or more turns negative and is refused; the sizes filled in before it stay set.
    const int32_t count = static_cast<int32_t>(header[2 + b]);
    if (count < 0) return false;
    sizes[b] = static_cast<uint64_t>(count) * static_cast<uint64_t>(kRecordSizes[b]);
  }
  return true;
}

// Stores the block pointers without copying the bytes, so the caller has to keep the blocks alive
// as long as the image is read.
void LibraryImage::setBlocks(const uint32_t header[kLibraryHeaderWords], const uint8_t* const blocks[kLibraryBlockCount]) {
  uint64_t sizes[kLibraryBlockCount] = {};
  std::memcpy(_header, header, sizeof(_header));
  // A failed blockSizes() may have filled some entries already. Clearing them all leaves the image
  // empty instead of half usable.
  if (!blockSizes(header, sizes)) std::memset(sizes, 0, sizeof(sizes));
  for (int b = 0; b < kLibraryBlockCount; ++b) {
    _blocks[b].data = blocks[b];
    // A null block gets size 0, so word reads from it give 0 without touching the pointer.
    _blocks[b].size = blocks[b] != nullptr ? static_cast<uint32_t>(sizes[b]) : 0;
  }
  // Has to follow the loop above, since it reads through block 7. The layout words are copied
  // once, and the area offsets used by the readers below come from this copy.
  for (int i = 0; i < kLibraryLayoutWords; ++i) _layout[i] = _blocks[7].word(static_cast<uint64_t>(i) * 4);
}

LibraryTypeTriple LibraryImage::triple(const LibrarySpan& span, uint64_t at) const {
  return {span.word(at), span.word(at + 4), span.word(at + 8)};
}

// Serves both definitions, which lie in the layout block, and references, which lie in block 1;
// the two share one record layout. The words it does not read are passed over.
LibraryMethodRecord LibraryImage::methodRecord(const LibrarySpan& span, uint64_t at) const {
  LibraryMethodRecord m;
  m.declaringType = span.word(at + 4);
  m.name = span.word(at + 16);
  m.parameterCount = static_cast<int32_t>(span.word(at + 32));
  m.localCount = static_cast<int32_t>(span.word(at + 36));
  m.maxStack = static_cast<int32_t>(span.word(at + 40));
  m.returnType = triple(span, at + 44);
  m.firstParameter = static_cast<int32_t>(span.word(at + 64));
  m.firstLocal = static_cast<int32_t>(span.word(at + 68));
  m.bodyOffset = span.word(at + 72);
  m.bodyLength = span.word(at + 76);
  // One word holds two signed 16-bit values, flags in the low half and the method index in the
  // high half: 0x00030010 gives flags 0x10 and index 3, and a half of 0xFFFF becomes -1.
  const uint32_t last = span.word(at + 80);
  m.flags = static_cast<int16_t>(last & 0xFFFFu);
  m.methodIndex = static_cast<int16_t>(last >> 16);
  return m;
}

LibraryMethodRecord LibraryImage::methodDef(int i) const {
  // Layout word 6 is where the definitions start within block 7. The sum is 64-bit because one
  // operand is cast before multiplying. The index is not checked here, so callers have to stay
  // below the count.
  return methodRecord(_blocks[7], _layout[6] + static_cast<uint64_t>(i) * kLibraryMethodRecordSize);
}

LibraryMethodRecord LibraryImage::methodRef(int i) const {
  return methodRecord(_blocks[1], static_cast<uint64_t>(i) * kLibraryMethodRecordSize);
}

LibraryTypeRecord LibraryImage::type(int i) const {
  const LibrarySpan& l = _blocks[7];
  const uint64_t at = _layout[9] + static_cast<uint64_t>(i) * kLibraryTypeRecordSize;
  LibraryTypeRecord t;
  t.base = triple(l, at + 4);
  t.firstInterface = static_cast<int32_t>(l.word(at + 16));
  t.interfaceCount = static_cast<int32_t>(l.word(at + 20));
  t.name = l.word(at + 24);
  t.flags = l.byte(at + 28);
  // A 16-bit count with its low byte first: bytes 02 01 give 0x0102, which is 258. It sits in the
  // same word as the flags byte and is therefore read bytewise.
  t.fieldCount = static_cast<uint16_t>(l.byte(at + 30) | (l.byte(at + 31) << 8));
  t.firstField = static_cast<int32_t>(l.word(at + 32));
  t.firstAttribute = static_cast<int32_t>(l.word(at + 36));
  t.attributeCount = static_cast<int32_t>(l.word(at + 40));
  return t;
}

LibraryTypeSpecRecord LibraryImage::typeSpec(int i) const {
  const LibrarySpan& l = _blocks[7];
  const uint64_t at = _layout[17] + static_cast<uint64_t>(i) * kLibraryTypeSpecSize;
  LibraryTypeSpecRecord s;
  s.name = l.word(at + 4);
  s.generic = triple(l, at + 8);
  s.firstTemplate = static_cast<int32_t>(l.word(at + 20));
  s.templateCount = static_cast<int32_t>(l.word(at + 24));
  return s;
}

LibraryFieldRecord LibraryImage::field(int i) const {
  const LibrarySpan& c = _blocks[2];
  const uint64_t at = static_cast<uint64_t>(i) * kLibraryFieldRecordSize;
  LibraryFieldRecord f;
  f.name = c.word(at + 4);
  f.flags = c.word(at + 8);
  f.firstAttribute = static_cast<int32_t>(c.word(at + 12));
  f.attributeCount = static_cast<int32_t>(c.word(at + 16));
  // Kept as the raw word; what it means depends on the field's type, and for a plain string it is
  // a text offset plus one.
  f.defaultWord = c.word(at + 24);
  f.type = triple(c, at + 32);
  return f;
}

LibraryStaticFieldRecord LibraryImage::staticField(int i) const {
  const LibrarySpan& l = _blocks[7];
  const uint64_t at = _layout[13] + static_cast<uint64_t>(i) * kLibraryStaticFieldSize;
  LibraryStaticFieldRecord s;
  s.name = l.word(at + 4);
  s.flags = l.word(at + 8);
  // The payload is a 64-bit value in two halves, the low one first.
  s.payload[0] = l.word(at + 24);
  s.payload[1] = l.word(at + 28);
  s.type = triple(l, at + 32);
  s.representation = l.word(at + 44);
  return s;
}

LibraryMethodMetaRecord LibraryImage::methodMeta(int i) const {
  const LibrarySpan& d = _blocks[3];
  const uint64_t at = static_cast<uint64_t>(i) * kLibraryMethodMetaSize;
  LibraryMethodMetaRecord m;
  m.importTag = d.word(at + 4);
  m.name = d.word(at + 8);
  m.entryPoint = d.word(at + 12);
  m.returnParameter = static_cast<int32_t>(d.word(at + 16));
  m.firstParameter = static_cast<int32_t>(d.word(at + 20));
  return m;
}

LibraryParameterMetaRecord LibraryImage::parameterMeta(int i) const {
  const LibrarySpan& e = _blocks[4];
  const uint64_t at = static_cast<uint64_t>(i) * kLibraryParameterMetaSize;
  return {e.word(at + 4), static_cast<int32_t>(e.word(at + 8)), static_cast<int32_t>(e.word(at + 12))};
}

LibraryAttributeRecord LibraryImage::attribute(int i) const {
  const LibrarySpan& f = _blocks[5];
  const uint64_t at = static_cast<uint64_t>(i) * kLibraryAttributeRecordSize;
  return {f.word(at + 4), static_cast<int32_t>(f.word(at + 8)), static_cast<int32_t>(f.word(at + 12)),
          static_cast<int32_t>(f.word(at + 16))};
}

LibraryTypeTriple LibraryImage::referencedType(int i) const {
  return triple(_blocks[7], _layout[11] + static_cast<uint64_t>(i) * kLibraryReferencedTypeSize);
}

uint32_t LibraryImage::fieldRef(int i) const { return _blocks[7].word(_layout[15] + static_cast<uint64_t>(i) * 4); }

uint32_t LibraryImage::argumentWord(int i) const { return _blocks[6].word(static_cast<uint64_t>(i) * 4); }

// Returns a text of block 0, or null when the offset is outside it or no zero byte follows before
// the block's end. A non-null result can therefore be used as a C string.
const char* LibraryImage::text(uint32_t offset) const {
  const LibrarySpan& a = _blocks[0];
  if (offset >= a.size) return nullptr;
  const void* end = std::memchr(a.data + offset, 0, a.size - offset);
  return end != nullptr ? reinterpret_cast<const char*>(a.data + offset) : nullptr;
}

const uint8_t* LibraryImage::stringArea() const {
  const LibrarySpan& l = _blocks[7];
  // Checked again on this call, so a text lookup stays inside the block even for an image that was
  // not validated.
  if (static_cast<uint64_t>(_layout[2]) + _layout[1] > l.size) return nullptr;
  return l.data + _layout[2];
}

const char* LibraryImage::stringAreaText(uint32_t offset) const {
  const uint8_t* area = stringArea();
  const uint32_t size = _layout[1];
  if (area == nullptr || offset >= size) return nullptr;
  // The search stops at the end of the string area, not of the block, so a text cannot borrow its
  // closing zero from the data behind the area.
  const void* end = std::memchr(area + offset, 0, size - offset);
  return end != nullptr ? reinterpret_cast<const char*>(area + offset) : nullptr;
}

const uint8_t* LibraryImage::body(uint32_t offset, uint32_t length) const {
  const LibrarySpan& l = _blocks[7];
  // Offsets count from the start of the body area. With layout word 4 at 1000, offset 24 and
  // length 16 cover bytes 1024 to 1039 and need a block of at least 1040 bytes.
  const uint64_t start = static_cast<uint64_t>(_layout[4]) + offset;
  if (start + length > l.size) return nullptr;
  return l.data + start;
}

// The buffer is emptied first, so after a return of 0 it holds an empty string. It may be null
// when no message is wanted. prefixLength has to stay below kLibraryNameBuffer, because name()
// takes a negative limit as no limit.
int validateLibraryImage(const LibraryImage& image, int prefixLength, char* why, size_t size) {
  if (why != nullptr && size > 0) why[0] = '\0';
  Validator validator(image, prefixLength, why, size);
  return validator.run();
}

}  // namespace DotNet
