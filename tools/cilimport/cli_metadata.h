#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The reader of CLI assemblies: a PE image (PE32 or PE32+) whose CLI header
// points at ECMA-335 metadata (Partition II, sections 24 and 25).
//
// The image is outside input. Every offset, size and index is checked
// against the bytes it points into before it is used; nothing is overlaid on
// the bytes: headers, table rows, heaps and method bodies are decoded field
// by field, little-endian, through the bounded Cursor below. A failure gives
// false and a sentence in `error`.
//
// What is read:
//   - the section table, to map relative virtual addresses to file offsets
//     (an RVA must lie inside a section's raw data);
//   - the CLI header and the metadata root with its streams #~, #Strings,
//     #US, #Blob and #GUID (the uncompressed "#-" form is refused);
//   - every table of the "#~" stream, row by row: each row becomes its
//     column values (coded indices kept as they stand, decoded by the
//     helpers below), with every simple and coded index checked against the
//     row count of the table it names (0 allowed: "none");
//   - method bodies on request, with their header (tiny or fat) checked,
//     and the exception-handling clauses that follow the code.

namespace Cil {

// A read position over bounded bytes. A read past the end yields 0 and
// clears `ok` for good, so a caller may read a whole record and test once.
struct Cursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool ok = true;

  Cursor() = default;
  Cursor(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

  bool has(size_t n) const { return ok && pos <= size && n <= size - pos; }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  // An unsigned compressed integer (1, 2 or 4 bytes, Partition II 23.2).
  uint32_t compressed();
  // A signed compressed integer.
  int32_t compressedSigned();
  void skip(size_t n);
  // The next n bytes (null with `ok` cleared when they are not there).
  const uint8_t* take(size_t n);
  bool atEnd() const { return pos >= size; }
};

// Metadata tables by number.
enum Table : uint8_t {
  kModule = 0x00,
  kTypeRef = 0x01,
  kTypeDef = 0x02,
  kFieldPtr = 0x03,
  kField = 0x04,
  kMethodPtr = 0x05,
  kMethodDef = 0x06,
  kParamPtr = 0x07,
  kParam = 0x08,
  kInterfaceImpl = 0x09,
  kMemberRef = 0x0A,
  kConstant = 0x0B,
  kCustomAttribute = 0x0C,
  kFieldMarshal = 0x0D,
  kDeclSecurity = 0x0E,
  kClassLayout = 0x0F,
  kFieldLayout = 0x10,
  kStandAloneSig = 0x11,
  kEventMap = 0x12,
  kEventPtr = 0x13,
  kEvent = 0x14,
  kPropertyMap = 0x15,
  kPropertyPtr = 0x16,
  kProperty = 0x17,
  kMethodSemantics = 0x18,
  kMethodImpl = 0x19,
  kModuleRef = 0x1A,
  kTypeSpec = 0x1B,
  kImplMap = 0x1C,
  kFieldRva = 0x1D,
  kEncLog = 0x1E,
  kEncMap = 0x1F,
  kAssembly = 0x20,
  kAssemblyProcessor = 0x21,
  kAssemblyOs = 0x22,
  kAssemblyRef = 0x23,
  kAssemblyRefProcessor = 0x24,
  kAssemblyRefOs = 0x25,
  kFile = 0x26,
  kExportedType = 0x27,
  kManifestResource = 0x28,
  kNestedClass = 0x29,
  kGenericParam = 0x2A,
  kMethodSpec = 0x2B,
  kGenericParamConstraint = 0x2C,
  kTableCount = 0x2D,
};

// Coded index kinds (Partition II 24.2.6).
enum class Coded : uint8_t {
  kTypeDefOrRef,
  kHasConstant,
  kHasCustomAttribute,
  kHasFieldMarshal,
  kHasDeclSecurity,
  kMemberRefParent,
  kHasSemantics,
  kMethodDefOrRef,
  kMemberForwarded,
  kImplementation,
  kCustomAttributeType,
  kResolutionScope,
  kTypeOrMethodDef,
  kCount,
};

// A decoded coded index: the table it names and the 1-based row (0: none).
struct CodedIndex {
  int table = -1;  // -1 for a tag that names no table
  uint32_t row = 0;
};

// Columns of the tables the importer reads, by position in the row.
namespace Col {
enum TypeRef { kTypeRefScope = 0, kTypeRefName = 1, kTypeRefNamespace = 2 };
enum TypeDef { kTypeDefFlags = 0, kTypeDefName, kTypeDefNamespace, kTypeDefExtends, kTypeDefFields, kTypeDefMethods };
enum Field { kFieldFlags = 0, kFieldName, kFieldSignature };
enum MethodDef { kMethodRva = 0, kMethodImplFlags, kMethodFlags, kMethodName, kMethodSignature, kMethodParams };
enum Param { kParamFlags = 0, kParamSequence, kParamName };
enum InterfaceImpl { kInterfaceClass = 0, kInterfaceInterface };
enum MemberRef { kMemberRefParent = 0, kMemberRefName, kMemberRefSignature };
enum Constant { kConstantType = 0, kConstantParent, kConstantValue };
enum StandAloneSig { kStandAloneSignature = 0 };
enum MethodImpl { kMethodImplClass = 0, kMethodImplBody, kMethodImplDeclaration };
enum TypeSpec { kTypeSpecSignature = 0 };
enum ImplMap { kImplMapFlags = 0, kImplMapMember };
enum FieldRva { kFieldRvaRva = 0, kFieldRvaField };
enum AssemblyRef { kAssemblyRefName = 6 };
enum NestedClass { kNestedClassNested = 0, kNestedClassEnclosing };
enum GenericParam { kGenericParamOwner = 2, kGenericParamName = 3 };
enum MethodSpec { kMethodSpecMethod = 0, kMethodSpecInstantiation };
enum ClassLayout { kClassLayoutPacking = 0, kClassLayoutSize, kClassLayoutParent };
}  // namespace Col

// One exception-handling clause of a method body (Partition II 25.4.6),
// offsets and lengths in bytes of the body's code.
struct ExceptionClause {
  uint32_t flags = 0;  // 0 catch, 1 filter, 2 finally, 4 fault
  uint32_t tryOffset = 0;
  uint32_t tryLength = 0;
  uint32_t handlerOffset = 0;
  uint32_t handlerLength = 0;
  uint32_t classTokenOrFilter = 0;
};

// A method body: header fields and the code bytes (a view into the image).
struct MethodBody {
  uint32_t maxStack = 0;
  uint32_t localSignature = 0;  // a StandAloneSig token, 0 for none
  bool initLocals = false;
  bool moreSections = false;  // exception-handling clauses follow the code
  const uint8_t* code = nullptr;
  uint32_t codeSize = 0;
  // The clauses of the data sections after the code (moreSections), each
  // checked to lie inside the code.
  std::vector<ExceptionClause> clauses;
};

class Metadata {
 public:
  // Reads the image; false with error() set when it is not a well-formed
  // CLI assembly. The bytes must outlive the reader.
  bool read(const uint8_t* data, size_t size);
  const std::string& error() const { return _error; }

  uint32_t rows(int table) const { return _rowCount[static_cast<size_t>(table)]; }
  // The column value of a 1-based row (checked by the caller: 1 <= row <=
  // rows(table)).
  uint32_t cell(int table, uint32_t row, int column) const;
  CodedIndex decode(Coded kind, uint32_t value) const;
  CodedIndex codedCell(int table, uint32_t row, int column, Coded kind) const {
    return decode(kind, cell(table, row, column));
  }

  // Heap reads: a string (always NUL-terminated inside #Strings; "" for a
  // bad offset, which read() rules out for every string column), a blob
  // (false when its length runs past the heap) and a user string (UTF-16
  // converted to UTF-8; false for a bad offset or a lone surrogate).
  const char* string(uint32_t offset) const;
  bool blob(uint32_t offset, Cursor* out) const;
  bool userString(uint32_t offset, std::string* out) const;

  // The file offset of an RVA with at least `length` raw bytes behind it.
  bool rvaToOffset(uint32_t rva, uint32_t length, size_t* offset) const;
  // The `length` raw bytes at an RVA (a field's constant data), or null
  // when the image does not hold them all.
  const uint8_t* rvaBytes(uint32_t rva, uint32_t length) const {
    size_t at = 0;
    return rvaToOffset(rva, length, &at) ? _data + at : nullptr;
  }
  // The body at an RVA; false with a reason.
  bool methodBody(uint32_t rva, MethodBody* out, std::string* why) const;

  // The range of child rows [first, end) a parent row owns through a list
  // column (TypeDef's fields and methods, MethodDef's params), following
  // the next parent row's start or the end of the child table.
  void childRange(int parentTable, uint32_t row, int column, int childTable, uint32_t* first, uint32_t* end) const;

  // The entry point token of the CLI header (0 for a library).
  uint32_t entryPoint() const { return _entryPoint; }

 private:
  bool fail(const std::string& why);
  bool readTables(Cursor cursor);
  int columnSize(int kind) const;

  const uint8_t* _data = nullptr;
  size_t _size = 0;
  std::string _error;

  struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
  };
  std::vector<Section> _sections;
  uint32_t _entryPoint = 0;

  // Heaps: views into the image.
  Cursor _strings;
  Cursor _userStrings;
  Cursor _blobs;
  uint32_t _guidSize = 0;
  bool _wideStrings = false;
  bool _wideGuids = false;
  bool _wideBlobs = false;

  uint32_t _rowCount[kTableCount] = {};
  std::vector<uint32_t> _cells[kTableCount];  // rows x columns, row-major
};

}  // namespace Cil
