/*
 * Turns the raw bytes of a .NET assembly into table cells, heap views and method bodies that can
 * be queried. Metadata::read walks the PE headers to the section table, uses it to find the CLI
 * header and the metadata root, notes the streams, and ends in readTables, which decodes the rows
 * and checks their indices. The later queries (cell, decode, string, blob, childRange, methodBody)
 * work on the state that read() left behind, so they mean something only after it has returned
 * true. Parsing runs through Cursor, whose sticky `ok` flag lets a run of reads be tested once at
 * its end. The static schema arrays drive both the width of each column and the check of its
 * values.
 */
#include "tools/cilimport/cli_metadata.h"

#include <cstring>

namespace Cil {

// ---------------------------------------------------------------- Cursor

uint8_t Cursor::u8() {
  // The position moves only on success, so a failed read leaves `pos` where it was. Since has()
  // also tests `ok`, later reads on this cursor fail too, even ones that would fit.
  if (!has(1)) {
    ok = false;
    return 0;
  }
  return data[pos++];
}

uint16_t Cursor::u16() {
  if (!has(2)) {
    ok = false;
    return 0;
  }
  const uint16_t value = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
  pos += 2;
  return value;
}

uint32_t Cursor::u32() {
  if (!has(4)) {
    ok = false;
    return 0;
  }
  uint32_t value = 0;
  // Each byte is widened to 32 bits before the shift; as a plain int, a top byte of 0x80 or more
  // shifted by 24 would reach the sign bit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data[pos + static_cast<size_t>(i)]) << (8 * i);
  pos += 4;
  return value;
}

uint64_t Cursor::u64() {
  // The two halves are read in separate statements because the order in which operands of one
  // expression are evaluated is not fixed, and the low half comes first in the bytes.
  const uint64_t low = u32();
  const uint64_t high = u32();
  return low | (high << 32);
}

// The top bits of the first byte give the length: 0xxxxxxx is one byte, 10xxxxxx two, 110xxxxx
// four. Unlike the fixed-width reads, the bytes that follow are most significant first. For
// example 0x81 0x02 gives (1 << 8) | 2 = 258. A truncated value also returns a number, so callers
// must test `ok`.
uint32_t Cursor::compressed() {
  const uint8_t first = u8();
  if ((first & 0x80) == 0) return first;
  if ((first & 0xC0) == 0x80) return (static_cast<uint32_t>(first & 0x3F) << 8) | u8();
  if ((first & 0xE0) == 0xC0) {
    uint32_t value = static_cast<uint32_t>(first & 0x1F) << 24;
    value |= static_cast<uint32_t>(u8()) << 16;
    value |= static_cast<uint32_t>(u8()) << 8;
    value |= u8();
    return value;
  }
  ok = false;  // 0xE0 and above encode nothing
  return 0;
}

int32_t Cursor::compressedSigned() {
  // The value is rotated left by one (sign in bit 0) within its width.
  const size_t start = pos;
  // The width has to come from how far the cursor moved, because the raw value alone does not show
  // which form was used, and the amount subtracted for a negative number depends on it.
  const uint32_t raw = compressed();
  if (!ok) return 0;
  const size_t width = pos - start;
  const int bits = width == 1 ? 7 : width == 2 ? 14 : 29;
  const uint32_t magnitude = raw >> 1;
  if ((raw & 1) == 0) return static_cast<int32_t>(magnitude);
  // For a negative number the remaining bits are offset by half the range of the width. The single
  // byte 0x7B is raw 123, so the magnitude is 61 and the result 61 - 64 = -3; the byte 0x01 gives
  // the lowest one-byte value, -64.
  return static_cast<int32_t>(magnitude) - (int32_t{1} << (bits - 1));
}

void Cursor::skip(size_t n) {
  if (!has(n)) {
    ok = false;
    return;
  }
  pos += n;
}

// Returns a pointer into the underlying bytes, not a copy, so it is valid only as long as they
// are. Taking 0 bytes succeeds while the cursor is good.
const uint8_t* Cursor::take(size_t n) {
  if (!has(n)) {
    ok = false;
    return nullptr;
  }
  const uint8_t* at = data + pos;
  pos += n;
  return at;
}

// ---------------------------------------------------------------- schema

namespace {

// Column kinds: a table number (a simple index into that table), or one of
// these.
constexpr int kU16 = 1000;
// The kinds share one int space with table numbers, which stay below kTableCount (45). Values from
// 1000 and from 2000 therefore cannot be mistaken for a table.
constexpr int kU32 = 1001;
constexpr int kStr = 1002;
constexpr int kGuid = 1003;
constexpr int kBlob = 1004;
constexpr int kCodedBase = 2000;
// The enum position is added to the base and subtracted again to index kCodedSchemas:
// Coded::kHasConstant becomes 2001 and finds entry 1. The enum and that array must keep the same
// order.
constexpr int coded(Coded kind) { return kCodedBase + static_cast<int>(kind); }

// One table's row layout. Nine is the widest row, reached by Assembly and AssemblyRef. Unused
// entries are zero, which is also the number of the Module table, so loops must stop at `count`
// and not look for an end mark.
struct Schema {
  int count;
  int columns[9];
};

// Partition II 22, in table-number order.
constexpr Schema kSchemas[kTableCount] = {
    {5, {kU16, kStr, kGuid, kGuid, kGuid}},                                 // Module
    {3, {coded(Coded::kResolutionScope), kStr, kStr}},                      // TypeRef
    {6, {kU32, kStr, kStr, coded(Coded::kTypeDefOrRef), kField, kMethodDef}},  // TypeDef
    {1, {kField}},                                                          // FieldPtr
    {3, {kU16, kStr, kBlob}},                                               // Field
    {1, {kMethodDef}},                                                      // MethodPtr
    {6, {kU32, kU16, kU16, kStr, kBlob, kParam}},                           // MethodDef
    {1, {kParam}},                                                          // ParamPtr
    {3, {kU16, kU16, kStr}},                                                // Param
    {2, {kTypeDef, coded(Coded::kTypeDefOrRef)}},                           // InterfaceImpl
    {3, {coded(Coded::kMemberRefParent), kStr, kBlob}},                     // MemberRef
    {3, {kU16, coded(Coded::kHasConstant), kBlob}},                         // Constant (type byte, pad)
    {3, {coded(Coded::kHasCustomAttribute), coded(Coded::kCustomAttributeType), kBlob}},  // CustomAttribute
    {2, {coded(Coded::kHasFieldMarshal), kBlob}},                           // FieldMarshal
    {3, {kU16, coded(Coded::kHasDeclSecurity), kBlob}},                     // DeclSecurity
    {3, {kU16, kU32, kTypeDef}},                                            // ClassLayout
    {2, {kU32, kField}},                                                    // FieldLayout
    {1, {kBlob}},                                                           // StandAloneSig
    {2, {kTypeDef, kEvent}},                                                // EventMap
    {1, {kEvent}},                                                          // EventPtr
    {3, {kU16, kStr, coded(Coded::kTypeDefOrRef)}},                         // Event
    {2, {kTypeDef, kProperty}},                                             // PropertyMap
    {1, {kProperty}},                                                       // PropertyPtr
    {3, {kU16, kStr, kBlob}},                                               // Property
    {3, {kU16, kMethodDef, coded(Coded::kHasSemantics)}},                   // MethodSemantics
    {3, {kTypeDef, coded(Coded::kMethodDefOrRef), coded(Coded::kMethodDefOrRef)}},  // MethodImpl
    {1, {kStr}},                                                            // ModuleRef
    {1, {kBlob}},                                                           // TypeSpec
    {4, {kU16, coded(Coded::kMemberForwarded), kStr, kModuleRef}},          // ImplMap
    {2, {kU32, kField}},                                                    // FieldRVA
    {2, {kU32, kU32}},                                                      // EncLog
    {1, {kU32}},                                                            // EncMap
    {9, {kU32, kU16, kU16, kU16, kU16, kU32, kBlob, kStr, kStr}},           // Assembly
    {1, {kU32}},                                                            // AssemblyProcessor
    {3, {kU32, kU32, kU32}},                                                // AssemblyOS
    {9, {kU16, kU16, kU16, kU16, kU32, kBlob, kStr, kStr, kBlob}},          // AssemblyRef
    {2, {kU32, kAssemblyRef}},                                              // AssemblyRefProcessor
    {4, {kU32, kU32, kU32, kAssemblyRef}},                                  // AssemblyRefOS
    {3, {kU32, kStr, kBlob}},                                               // File
    {5, {kU32, kU32, kStr, kStr, coded(Coded::kImplementation)}},           // ExportedType
    {4, {kU32, kU32, kStr, coded(Coded::kImplementation)}},                 // ManifestResource
    {2, {kTypeDef, kTypeDef}},                                              // NestedClass
    {4, {kU16, kU16, coded(Coded::kTypeOrMethodDef), kStr}},                // GenericParam
    {2, {coded(Coded::kMethodDefOrRef), kBlob}},                            // MethodSpec
    {2, {kGenericParam, coded(Coded::kTypeDefOrRef)}},                      // GenericParamConstraint
};

// A coded index packs a tag into its low `bits` bits and a row number above them. The tag is the
// position in `tables`, so the order of the entries is part of the format. As in Schema, entries
// past `count` are zero and would read as Module.
struct CodedSchema {
  int bits;
  int count;
  int tables[22];  // -1: a tag that names no table
};

// Partition II 24.2.6, in Coded order.
constexpr CodedSchema kCodedSchemas[static_cast<int>(Coded::kCount)] = {
    {2, 3, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, 3, {kField, kParam, kProperty}},
    {5, 22, {kMethodDef, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity,
             kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile, kExportedType,
             kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, 2, {kField, kParam}},
    {2, 3, {kTypeDef, kMethodDef, kAssembly}},
    {3, 5, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {1, 2, {kEvent, kProperty}},
    {1, 2, {kMethodDef, kMemberRef}},
    {1, 2, {kField, kMethodDef}},
    {2, 3, {kFile, kAssemblyRef, kExportedType}},
    {3, 5, {-1, -1, kMethodDef, kMemberRef, -1}},
    {2, 4, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, 2, {kTypeDef, kMethodDef}},
};

// A list column: its rows run to the next parent row's value, so it may
// point one past the end of its table.
bool isListColumn(int table, int column) {
  // These columns may hold the row count plus one: with 10 fields in the file, a last type that
  // owns none can hold 11. readTables relaxes its limit for them alone.
  return (table == kTypeDef && (column == Col::kTypeDefFields || column == Col::kTypeDefMethods)) ||
         (table == kMethodDef && column == Col::kMethodParams) || (table == kEventMap && column == 1) ||
         (table == kPropertyMap && column == 1);
}

}  // namespace

// ---------------------------------------------------------------- reading

bool Metadata::fail(const std::string& why) {
  _error = why;
  return false;
}

// Gives the width in bytes, 2 or 4, of a column in this image. It depends on the heap flags and on
// the row counts of other tables, so all counts must be read before the first call.
int Metadata::columnSize(int kind) const {
  if (kind == kU16) return 2;
  if (kind == kU32) return 4;
  if (kind == kStr) return _wideStrings ? 4 : 2;
  if (kind == kGuid) return _wideGuids ? 4 : 2;
  if (kind == kBlob) return _wideBlobs ? 4 : 2;
  if (kind >= kCodedBase) {
    const CodedSchema& schema = kCodedSchemas[kind - kCodedBase];
    uint32_t largest = 0;
    for (int i = 0; i < schema.count; ++i) {
      if (schema.tables[i] >= 0 && _rowCount[schema.tables[i]] > largest) largest = _rowCount[schema.tables[i]];
    }
    // The tag takes bits away from the row number, so the largest table the tag can name decides.
    // With a 2-bit tag the limit is 1 << 14: 16383 rows still fit in 2 bytes, 16384 rows need 4.
    return largest < (1u << (16 - schema.bits)) ? 2 : 4;
  }
  return _rowCount[kind] < 0x10000u ? 2 : 4;
}

// The first section whose raw data holds the address decides, and the range may not run on into
// another section. With a section at address 0x2000 and file offset 0x200, RVA 0x2050 maps to
// 0x250. A length of 0 still needs an address inside a section.
bool Metadata::rvaToOffset(uint32_t rva, uint32_t length, size_t* offset) const {
  for (const Section& section : _sections) {
    if (rva < section.virtualAddress) continue;
    const uint32_t delta = rva - section.virtualAddress;
    // The raw size is compared, not the virtual one: an address in the part that the loader would
    // fill with zeros has no bytes in the file.
    if (delta >= section.rawSize) continue;
    if (length > section.rawSize - delta) return false;
    // The sum is made in 64 bits, since two 32-bit values from the file could wrap and appear to
    // lie inside it.
    const uint64_t at = static_cast<uint64_t>(section.rawOffset) + delta;
    if (at > _size || length > _size - at) return false;
    *offset = static_cast<size_t>(at);
    return true;
  }
  return false;
}

// Each step depends on the one before: sections must be known before any RVA can be mapped, and
// the heaps before the table cells can be checked. On false some tables may already be filled, so
// the contents are not to be used.
bool Metadata::read(const uint8_t* data, size_t size) {
  _data = data;
  _size = size;
  _error.clear();
  _sections.clear();
  for (int t = 0; t < kTableCount; ++t) {
    _rowCount[t] = 0;
    _cells[t].clear();
  }
  Cursor file(data, size);

  // DOS stub and PE signature.
  if (file.u16() != 0x5A4D || !file.ok) return fail("not a PE file: no \"MZ\" mark");
  // Setting `pos` directly is not checked by itself; has() compares it with the size at the next
  // read, so a short file clears `ok` there.
  file.pos = 0x3C;
  const uint32_t peOffset = file.u32();
  if (!file.ok || peOffset > size) return fail("the PE header offset lies outside the file");
  file.pos = peOffset;
  if (file.u32() != 0x00004550u || !file.ok) return fail("not a PE file: no \"PE\" signature");
  file.skip(2);  // machine
  const uint16_t sectionCount = file.u16();
  file.skip(12);
  const uint16_t optionalSize = file.u16();
  file.skip(2);
  if (!file.ok) return fail("the COFF header is cut short");
  const size_t optionalStart = file.pos;
  const uint16_t magic = file.u16();
  size_t directories = 0;
  if (magic == 0x10B) {
    // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one,
    // whose address-sized fields are wider. The directory count is the 4 bytes just before them.
    directories = optionalStart + 96;
  } else if (magic == 0x20B) {
    directories = optionalStart + 112;
  } else {
    return fail("the optional header is neither PE32 nor PE32+");
  }
  file.pos = directories - 4;
  const uint32_t directoryCount = file.u32();
  // The CLI header is directory 14, so at least 15 entries of 8 bytes must be declared and fit in
  // the stated header size. For PE32 that means 96 + 120 = 216 bytes or more.
  if (!file.ok || directoryCount < 15 || directories + 15 * 8 > optionalStart + optionalSize) {
    return fail("the optional header has no CLI header directory");
  }
  file.pos = directories + 14 * 8;
  const uint32_t cliRva = file.u32();
  const uint32_t cliSize = file.u32();
  if (!file.ok) return fail("the optional header is cut short");

  if (sectionCount == 0 || sectionCount > 96) return fail("the section count is out of range");
  // The section table follows the optional header by its stated size, which can be larger than the
  // directories read above.
  file.pos = optionalStart + optionalSize;
  for (int i = 0; i < sectionCount; ++i) {
    Section section;
    file.skip(8);
    section.virtualSize = file.u32();
    section.virtualAddress = file.u32();
    section.rawSize = file.u32();
    section.rawOffset = file.u32();
    file.skip(16);
    if (!file.ok) return fail("the section table is cut short");
    _sections.push_back(section);
  }

  // CLI header.
  size_t at = 0;
  if (cliRva == 0 || cliSize < 72 || !rvaToOffset(cliRva, 72, &at)) {
    return fail("not a CLI assembly: no CLI header inside the file");
  }
  Cursor cli(data + at, 72);
  cli.skip(8);
  const uint32_t metadataRva = cli.u32();
  const uint32_t metadataSize = cli.u32();
  cli.skip(4);
  _entryPoint = cli.u32();
  // Twenty bytes are the fixed fields of the root with an empty version string: 4 for the
  // signature, 8 skipped, 4 for the string length, 2 for flags and 2 for the stream count.
  if (metadataSize < 20 || !rvaToOffset(metadataRva, metadataSize, &at)) {
    return fail("the metadata lies outside the file");
  }

  // Metadata root and stream headers.
  Cursor root(data + at, metadataSize);
  if (root.u32() != 0x424A5342u) return fail("the metadata has no \"BSJB\" signature");
  root.skip(8);
  const uint32_t versionLength = root.u32();
  if (!root.ok || versionLength > 255) return fail("the metadata version string is too long");
  root.skip(versionLength);
  root.skip(2);
  const uint16_t streamCount = root.u16();
  if (!root.ok) return fail("the metadata root is cut short");
  Cursor tables;
  bool haveTables = false;
  for (int i = 0; i < streamCount; ++i) {
    const uint32_t offset = root.u32();
    const uint32_t length = root.u32();
    char name[33] = {};
    size_t n = 0;
    // Names end in a NUL within 32 bytes. Leaving the loop with n == 32 means none was found;
    // otherwise n is the length without the NUL.
    for (; n < 32; ++n) {
      name[n] = static_cast<char>(root.u8());
      if (name[n] == 0) break;
    }
    if (!root.ok || n == 32) return fail("a metadata stream header is malformed");
    // A name with its NUL is padded to a multiple of four. "#~" takes 3 bytes and skips 1, "#US"
    // takes 4 and skips none, "#Strings" takes 9 and skips 3.
    root.skip((4 - ((n + 1) % 4)) % 4);
    if (!root.ok || offset > metadataSize || length > metadataSize - offset) {
      return fail(std::string("the metadata stream ") + name + " lies outside the metadata");
    }
    const Cursor stream(root.data + offset, length);
    if (std::strcmp(name, "#~") == 0) {
      // The table stream is only remembered here, because streams may come in any order and
      // checking the cells needs the sizes of the heaps. If a name occurs twice, the later stream
      // replaces the earlier one.
      tables = stream;
      haveTables = true;
    } else if (std::strcmp(name, "#Strings") == 0) {
      _strings = stream;
    } else if (std::strcmp(name, "#US") == 0) {
      _userStrings = stream;
    } else if (std::strcmp(name, "#Blob") == 0) {
      _blobs = stream;
    } else if (std::strcmp(name, "#GUID") == 0) {
      _guidSize = length;
    } else if (std::strcmp(name, "#-") == 0) {
      return fail("the metadata tables are in the uncompressed \"#-\" form, which is not read");
    }
  }
  if (!haveTables) return fail("the metadata has no \"#~\" table stream");
  if (_strings.size == 0 || _strings.data[_strings.size - 1] != 0) {
    // A string heap that does not end in NUL could run a name off its end.
    if (_strings.size != 0) return fail("the #Strings heap does not end with a NUL");
  }
  return readTables(tables);
}

bool Metadata::readTables(Cursor cursor) {
  cursor.skip(6);
  const uint8_t heapSizes = cursor.u8();
  cursor.skip(1);
  const uint64_t valid = cursor.u64();
  cursor.skip(8);  // sorted
  if (!cursor.ok) return fail("the table stream header is cut short");
  // Refused, not skipped: without a schema the row size of such a table is unknown, and its count
  // would also shift what follows.
  if ((valid >> kTableCount) != 0) return fail("the table stream holds tables this reader does not know");
  if ((heapSizes & ~0x07u) != 0) return fail("the table stream has heap flags this reader does not know");
  _wideStrings = (heapSizes & 0x01) != 0;
  _wideGuids = (heapSizes & 0x02) != 0;
  _wideBlobs = (heapSizes & 0x04) != 0;
  for (int t = 0; t < kTableCount; ++t) {
    // A count is stored only for tables whose bit is set, in table order. The others keep the 0
    // that read() gave them.
    if ((valid >> t) & 1u) _rowCount[t] = cursor.u32();
  }
  if (!cursor.ok) return fail("the table row counts are cut short");

  for (int t = 0; t < kTableCount; ++t) {
    const uint32_t count = _rowCount[t];
    if (count == 0) continue;
    const Schema& schema = kSchemas[t];
    size_t rowSize = 0;
    int sizes[9] = {};
    for (int c = 0; c < schema.count; ++c) {
      sizes[c] = columnSize(schema.columns[c]);
      rowSize += static_cast<size_t>(sizes[c]);
    }
    // Every row must be present before anything is allocated for it.
    if (cursor.pos > cursor.size || count > (cursor.size - cursor.pos) / rowSize) {
      return fail("metadata table " + std::to_string(t) + " runs past the end of the table stream");
    }
    std::vector<uint32_t>& cells = _cells[t];
    cells.resize(static_cast<size_t>(count) * static_cast<size_t>(schema.count));
    size_t k = 0;
    for (uint32_t row = 0; row < count; ++row) {
      // Both widths are stored as 32-bit values, so nothing after this point needs to know how
      // wide a column was in the file.
      for (int c = 0; c < schema.count; ++c) cells[k++] = sizes[c] == 2 ? cursor.u16() : cursor.u32();
    }
  }
  if (!cursor.ok) return fail("the metadata tables are cut short");

  // Every heap offset and index is checked once, here.
  for (int t = 0; t < kTableCount; ++t) {
    const Schema& schema = kSchemas[t];
    for (uint32_t row = 1; row <= _rowCount[t]; ++row) {
      for (int c = 0; c < schema.count; ++c) {
        const int kind = schema.columns[c];
        const uint32_t value = cell(t, row, c);
        auto where = [&] { return "metadata table " + std::to_string(t) + " row " + std::to_string(row); };
        if (kind == kStr) {
          if (value != 0 && (value >= _strings.size)) return fail(where() + " names a string outside #Strings");
        } else if (kind == kBlob) {
          if (value != 0 && value >= _blobs.size) return fail(where() + " names a blob outside #Blob");
        } else if (kind == kGuid) {
          // GUID indices count from 1 in units of 16 bytes, so index 2 needs a heap of at least 32
          // bytes. The product is made in 64 bits so that a large index cannot wrap.
          if (value != 0 && (static_cast<uint64_t>(value) * 16 > _guidSize)) return fail(where() + " names a GUID outside #GUID");
        } else if (kind >= kCodedBase) {
          const CodedSchema& coded = kCodedSchemas[kind - kCodedBase];
          const uint32_t tag = value & ((1u << coded.bits) - 1);
          const uint32_t index = value >> coded.bits;
          // Row 0 means no reference and is accepted whatever its tag says. Otherwise the tag must
          // name a table that has the row: for TypeDefOrRef, 0x0D is tag 1 and row 3, so TypeRef
          // needs three rows.
          if (index == 0) continue;
          if (tag >= static_cast<uint32_t>(coded.count) || coded.tables[tag] < 0 || index > _rowCount[coded.tables[tag]]) {
            return fail(where() + " holds a coded index outside its table");
          }
        } else if (kind < kTableCount) {
          const uint32_t limit = _rowCount[kind] + (isListColumn(t, c) ? 1u : 0u);
          if (value > limit) return fail(where() + " holds an index outside its table");
        }
      }
    }
  }
  return true;
}

// Rows count from 1 but are stored from 0. TypeDef has 6 columns, so its row 3, column 1 is
// element 2 * 6 + 1 = 13. Nothing is checked here, and row 0 would index far outside the vector.
uint32_t Metadata::cell(int table, uint32_t row, int column) const {
  const Schema& schema = kSchemas[table];
  return _cells[table][static_cast<size_t>(row - 1) * static_cast<size_t>(schema.count) + static_cast<size_t>(column)];
}

// Checks the tag and row again, since the value need not come from a column that read() has
// verified. A bad one becomes table -1, row 0. A null reference with a valid tag keeps its table
// number, so callers must test the row as well.
CodedIndex Metadata::decode(Coded kind, uint32_t value) const {
  const CodedSchema& schema = kCodedSchemas[static_cast<int>(kind)];
  const uint32_t tag = value & ((1u << schema.bits) - 1);
  CodedIndex out;
  out.row = value >> schema.bits;
  out.table = tag < static_cast<uint32_t>(schema.count) ? schema.tables[tag] : -1;
  if (out.table < 0 || out.row > _rowCount[out.table]) out = CodedIndex{};
  return out;
}

const char* Metadata::string(uint32_t offset) const {
  // The offset may point into the middle of a stored string and then yields its tail; the NUL that
  // read() requires at the end of the heap bounds it.
  if (offset >= _strings.size) return "";
  return reinterpret_cast<const char*>(_strings.data + offset);
}

bool Metadata::blob(uint32_t offset, Cursor* out) const {
  Cursor cursor = _blobs;
  if (offset >= cursor.size) {
    *out = Cursor(nullptr, 0);
    return offset == 0;  // no blob heap and offset 0: the empty blob
  }
  // A blob begins with its compressed length, which is not part of the result. The cursor handed
  // out covers just the content and starts at 0, so reading it cannot stray into the next blob.
  cursor.pos = offset;
  const uint32_t length = cursor.compressed();
  const uint8_t* bytes = cursor.take(length);
  if (!cursor.ok) return false;
  *out = Cursor(bytes, length);
  return true;
}

bool Metadata::userString(uint32_t offset, std::string* out) const {
  out->clear();
  Cursor cursor = _userStrings;
  if (offset >= cursor.size) return false;
  cursor.pos = offset;
  const uint32_t length = cursor.compressed();
  const uint8_t* bytes = cursor.take(length);
  if (!cursor.ok) return false;
  if (length == 0) return true;
  // The length counts bytes, flag included: a two-character string has length 5 and gives (5 - 1)
  // / 2 = 2 units.
  const uint32_t units = (length - 1) / 2;  // the last byte is a flag
  for (uint32_t i = 0; i < units; ++i) {
    uint32_t code = static_cast<uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= units) return false;
      const uint32_t low = static_cast<uint32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // A surrogate pair carries 10 bits in each half. 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. The extra step of `i` passes over the low half, which would otherwise be
      // refused as a lone one. On such a refusal `out` keeps the text converted so far.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    // UTF-8 takes one to four bytes by the size of the code point, six bits in each byte after the
    // first. 0xE9 becomes 0xC3 0xA9.
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return true;
}

bool Metadata::methodBody(uint32_t rva, MethodBody* out, std::string* why) const {
  *out = MethodBody{};
  size_t at = 0;
  if (!rvaToOffset(rva, 1, &at)) {
    *why = "its body lies outside the file";
    return false;
  }
  const uint8_t first = _data[at];
  // A tiny header is one byte: the low two bits are the format and the upper six the code size, at
  // most 63. 0x2A means 10 bytes of code. Such a body has no locals and no data sections, and its
  // stack limit is fixed at 8.
  if ((first & 3) == 2) {
    out->maxStack = 8;
    out->codeSize = first >> 2;
    if (!rvaToOffset(rva + 1, out->codeSize, &at)) {
      *why = "its body runs past the end of its section";
      return false;
    }
    out->code = _data + at;
    return true;
  }
  if ((first & 3) != 3) {
    *why = "its body header is neither tiny nor fat";
    return false;
  }
  if (!rvaToOffset(rva, 12, &at)) {
    *why = "its body header runs past the end of its section";
    return false;
  }
  Cursor header(_data + at, 12);
  const uint16_t flagsAndSize = header.u16();
  out->maxStack = header.u16();
  out->codeSize = header.u32();
  out->localSignature = header.u32();
  // The top four bits give the header size in 4-byte units, so 3 stands for 12 bytes. 0x3013 is a
  // 12-byte fat header with the locals flag set and no further sections.
  if ((flagsAndSize >> 12) != 3) {
    *why = "its fat body header has a size other than 12 bytes";
    return false;
  }
  out->moreSections = (flagsAndSize & 0x08) != 0;
  out->initLocals = (flagsAndSize & 0x10) != 0;
  if (rva > 0xFFFFFFFFu - 12 || !rvaToOffset(rva + 12, out->codeSize, &at)) {
    *why = "its body runs past the end of its section";
    return false;
  }
  out->code = _data + at;
  if (!out->moreSections) return true;
  // The data sections, each at the next 4-byte boundary after the code or
  // the section before it, chained by their "more sections" flag.
  uint64_t next = (static_cast<uint64_t>(rva) + 12 + out->codeSize + 3) & ~uint64_t{3};
  for (bool more = true; more;) {
    if (next > 0xFFFFFFFFu - 4 || !rvaToOffset(static_cast<uint32_t>(next), 4, &at)) {
      *why = "its exception-handling clauses lie outside the file";
      return false;
    }
    const uint8_t kind = _data[at];
    const bool fat = (kind & 0x40) != 0;
    more = (kind & 0x80) != 0;
    // A fat section stores its size in three bytes, a small one in a single byte. Both count the
    // 4-byte section header, and the clauses start after it in either form.
    const uint32_t dataSize = fat ? (_data[at + 1] | (_data[at + 2] << 8) | (static_cast<uint32_t>(_data[at + 3]) << 16))
                                  : _data[at + 1];
    const uint32_t clauseSize = fat ? 24 : 12;
    // The size must be the header plus whole clauses, for example 4 + 2 * 12 = 28 for two small
    // ones. This makes the loop below end exactly at the end of the section, so its reads cannot
    // run short.
    if ((kind & 0x3F) != 0x01 || dataSize < 4 || (dataSize - 4) % clauseSize != 0) {
      *why = "its data section after the code is not a table of exception-handling clauses";
      return false;
    }
    if (!rvaToOffset(static_cast<uint32_t>(next), dataSize, &at)) {
      *why = "its exception-handling clauses run past the end of their section";
      return false;
    }
    Cursor clauses(_data + at + 4, dataSize - 4);
    while (!clauses.atEnd()) {
      ExceptionClause clause;
      // Small clauses use 2, 2, 1, 2, 1 and 4 bytes, which makes 12; fat ones use six 4-byte
      // fields, which makes 24. Both are widened into the same struct.
      clause.flags = fat ? clauses.u32() : clauses.u16();
      clause.tryOffset = fat ? clauses.u32() : clauses.u16();
      clause.tryLength = fat ? clauses.u32() : clauses.u8();
      clause.handlerOffset = fat ? clauses.u32() : clauses.u16();
      clause.handlerLength = fat ? clauses.u32() : clauses.u8();
      clause.classTokenOrFilter = clauses.u32();
      // Each offset is tested before it is subtracted from the code size, so the subtraction
      // cannot wrap and let an oversized length through.
      if (clause.tryOffset > out->codeSize || clause.tryLength > out->codeSize - clause.tryOffset ||
          clause.handlerOffset > out->codeSize || clause.handlerLength > out->codeSize - clause.handlerOffset) {
        *why = "an exception-handling clause names code outside the body";
        return false;
      }
      out->clauses.push_back(clause);
    }
    // The size is at least 4, so the position moves forward every time; a chain of sections must
    // end or leave the mapped bytes, and the loop terminates.
    next += (dataSize + 3) & ~3u;
  }
  return true;
}

// The row must exist in the parent table, and `childTable` must be the table that the column
// points into. If type row 2 starts its fields at 4 and row 3 at 7, row 2 owns [4, 7), which is
// fields 4, 5 and 6.
void Metadata::childRange(int parentTable, uint32_t row, int column, int childTable, uint32_t* first,
                          uint32_t* end) const {
  const uint32_t limit = _rowCount[childTable] + 1;
  uint32_t start = cell(parentTable, row, column);
  uint32_t stop = row < _rowCount[parentTable] ? cell(parentTable, row + 1, column) : limit;
  // readTables lets 0 through in a list column. As a start it gives an empty range at the end of
  // the table; as the next row's start it is taken as the end of the table.
  if (start == 0) start = limit;
  if (start > limit) start = limit;
  if (stop > limit || stop == 0) stop = limit;
  // The starts are not required to rise from row to row. A next start below this one gives an
  // empty range, so callers can loop from first to end without a check of their own.
  if (stop < start) stop = start;
  *first = start;
  *end = stop;
}

}  // namespace Cil
