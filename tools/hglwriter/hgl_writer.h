#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The script library writer: builds .hgl files (the compiled script
// libraries the runtime loads) from typed descriptions, with every block,
// count and offset computed.
//
// File layout, all words 32-bit little-endian:
//   header   10 words: H0 our mark, H1 the writer version (neither is read
//            by the loader), H2 size of block A, H3-H8 the record counts of
//            blocks B-G, H9 size of block L
//   A        identifier blob: NUL-terminated names by offset (offset 0 is
//            the empty name, which also stands for "none")
//   B        method references, 84 bytes each
//   C        field records, 48 bytes each
//   D        method metas, 24 bytes each (one per method definition)
//   E        parameter metas, 16 bytes each
//   F        attribute records, 20 bytes each
//   G        attribute argument words (block A offsets of names and values)
//   L        the layout block: 19 words, then the string area, the body
//            area, the method definitions (84 bytes), the types (44), the
//            referenced types (12), the static fields (48), the field
//            references (4) and the type specs (28), each area 4-aligned
//
// Tokens: calls carry `index << 1 | isReference | referencedType << 16`
// (15-bit indices, so the writer refuses more than 32767 definitions or
// references); ldstr carries 0x70000000 | string-area offset; fields,
// static fields and types carry plain indices.
//
// The writer is the one encoder of the format: tests build libraries with
// it (also damaged ones, through the patch helpers of Image), and so does
// the assembly importer.

namespace Hgl {

// ECMA-335 element types the records use.
enum ElementType : uint32_t {
  kVoid = 1,
  kBoolean = 2,
  kChar = 3,
  kI1 = 4,
  kU1 = 5,
  kI2 = 6,
  kU2 = 7,
  kI4 = 8,
  kU4 = 9,
  kI8 = 10,
  kU8 = 11,
  kR4 = 12,
  kR8 = 13,
  kString = 14,
  kValueType = 17,
  kClass = 18,
  kObject = 28,
};

// Method flags (the low half of word 20 of a method record).
enum MethodFlags : uint16_t {
  kStatic = 4,
  kConstructor = 8,
  kBindNoNative = 0x20,
  kBindByIndex = 0x40,
};

// A type-reference triple: element type, array flag, name (block A offset,
// used only for a class that is not an array).
struct TypeTriple {
  uint32_t elementType = kVoid;
  uint32_t arrayFlag = 0;
  uint32_t nameOffset = 0;
};

struct Attribute {
  std::string className;
  std::vector<std::pair<std::string, std::string>> arguments;  // field name, value text
};

// An instance field of a script class, or a member of a script enum (name
// and value in defaultWord).
struct Field {
  std::string name;
  uint32_t flags = 0;        // bit 0 handle, bit 1 constructs its object
  uint32_t defaultWord = 0;  // default, blob offset + 1 of a text, or array length
  TypeTriple type;
  std::vector<Attribute> attributes;
};

struct Type {
  std::string name;
  TypeTriple base;  // element type 8 makes an enum
  bool native = false;
  std::vector<TypeTriple> interfaces;
  std::vector<Field> fields;
  std::vector<Attribute> attributes;
};

struct Parameter {
  std::string name;
  std::vector<Attribute> attributes;
};

// A method definition (with a body area entry) or a method reference.
struct Method {
  std::string declaringType;
  std::string name;
  std::vector<TypeTriple> parameters;  // `this` first for instance methods
  std::vector<TypeTriple> locals;
  TypeTriple returnType;
  uint32_t maxStack = 0;
  std::vector<uint8_t> body;
  uint16_t flags = 0;
  int16_t methodIndex = -1;
  // The import description (definitions only).
  std::string importTag;
  std::string entryPoint;
  Parameter returnParameter;
  std::vector<Parameter> parameterNames;  // missing entries are unnamed
};

struct StaticField {
  std::string name;  // in the string area
  uint32_t flags = 0;  // bit 1: a fresh instance after the load
  uint32_t payload[2] = {0, 0};
  TypeTriple type;
  uint32_t representation = 0;
};

struct TypeSpec {
  std::string name;
  TypeTriple generic;
  std::vector<TypeTriple> templateParameters;
};

// Record sizes and layout-block words.
constexpr int kHeaderWords = 10;
constexpr int kLayoutWords = 19;
constexpr int kMethodRecordSize = 84;
constexpr int kFieldRecordSize = 48;
constexpr int kMethodMetaSize = 24;
constexpr int kParameterMetaSize = 16;
constexpr int kAttributeRecordSize = 20;
constexpr int kTypeRecordSize = 44;
constexpr int kReferencedTypeSize = 12;
constexpr int kStaticFieldSize = 48;
constexpr int kTypeSpecSize = 28;
constexpr int kMaxMethods = 32767;
constexpr uint32_t kMark = 0x57474C48u;  // "HLGW"
constexpr uint32_t kVersion = 1;

// The areas of a file, for the patch helpers.
enum class Area {
  kBlob,           // A
  kMethodRefs,     // B
  kFields,         // C
  kMethodMetas,    // D
  kParameterMetas, // E
  kAttributes,     // F
  kArgumentWords,  // G
  kLayout,         // L
  kStrings,        // inside L
  kBodies,
  kMethodDefs,
  kTypes,
  kReferencedTypes,
  kStaticFields,
  kFieldRefs,
  kTypeSpecs,
};

// A built file and where its parts lie, with helpers that damage it on
// purpose (all offsets are file offsets; words little-endian).
struct Image {
  std::vector<uint8_t> bytes;
  std::string error;  // why nothing was built (bytes empty)

  // File offset and byte size of each area.
  std::map<Area, std::pair<uint32_t, uint32_t>> areas;

  uint32_t areaOffset(Area area) const { return areas.at(area).first; }
  uint32_t areaSize(Area area) const { return areas.at(area).second; }
  uint32_t recordOffset(Area area, int index, int word = 0) const;

  uint32_t word(uint32_t offset) const;
  void setWord(uint32_t offset, uint32_t value);
  void setByte(uint32_t offset, uint8_t value) { bytes.at(offset) = value; }
  void setHeader(int index, uint32_t value) { setWord(static_cast<uint32_t>(index) * 4, value); }
  uint32_t header(int index) const { return word(static_cast<uint32_t>(index) * 4); }
  void setLayoutWord(int index, uint32_t value) { setWord(areaOffset(Area::kLayout) + static_cast<uint32_t>(index) * 4, value); }
  uint32_t layoutWord(int index) const { return word(areaOffset(Area::kLayout) + static_cast<uint32_t>(index) * 4); }
  void setRecordWord(Area area, int index, int word, uint32_t value) { setWord(recordOffset(area, index, word), value); }
  void truncate(size_t size) { bytes.resize(size); }
};

class Writer {
 public:
  Writer();

  // Block A: the offset of a name (each text stored once; "" is offset 0).
  uint32_t name(const std::string& text);
  // The offset + 1 form (handle texts, string defaults); 0 for none.
  uint32_t nameRef(const std::string& text) { return name(text) + 1; }
  // The string area: the offset of a text (each stored once).
  uint32_t string(const std::string& text);
  uint32_t stringToken(const std::string& text) { return 0x70000000u | string(text); }

  // Type triples.
  TypeTriple classType(const std::string& typeName) { return {kObject, 0, name(typeName)}; }
  static TypeTriple simple(uint32_t elementType) { return {elementType, 0, 0}; }
  static TypeTriple arrayOf(TypeTriple item) {
    item.arrayFlag = 1;
    return item;
  }

  // Referenced types: appends the triples in order; the index of the first.
  int referencedTypes(const std::vector<TypeTriple>& triples);
  int referencedType(const TypeTriple& triple) { return referencedTypes({triple}); }

  // Definitions; each returns its index.
  int addType(const Type& type);
  int addMethod(const Method& method);
  int addMethodRef(const Method& method);
  int addStatic(const StaticField& field);
  // A static string field (a null text when value is null).
  int addStaticString(const std::string& fieldName, const char* value);
  int addFieldRef(const std::string& qualifiedName);
  int addTypeSpec(const TypeSpec& spec);

  // Call tokens.
  static uint32_t defToken(int index, int referencedType = 0) {
    return (static_cast<uint32_t>(index) << 1) | (static_cast<uint32_t>(referencedType) << 16);
  }
  static uint32_t refToken(int index, int referencedType = 0) { return defToken(index, referencedType) | 1u; }

  // The parameter and return counts of a definition or reference, for the
  // IL builder's stack computation.
  const Method& method(int index) const { return _methods.at(static_cast<size_t>(index)); }
  const Method& methodRef(int index) const { return _methodRefs.at(static_cast<size_t>(index)); }

  // The whole file; an empty image with an error when the library cannot
  // be encoded (too many methods).
  Image build() const;

 private:
  struct AttributeRange {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  AttributeRange addAttributes(const std::vector<Attribute>& attributes);
  void appendMethodRecord(std::vector<uint8_t>& out, const Method& method, const std::pair<int, int>& types,
                          bool definition, uint32_t bodyOffset) const;

  std::vector<uint8_t> _blob;
  std::map<std::string, uint32_t> _blobIndex;
  std::vector<uint8_t> _strings;
  std::map<std::string, uint32_t> _stringIndex;
  std::vector<TypeTriple> _referencedTypes;
  std::vector<Type> _types;
  std::vector<std::pair<uint32_t, uint32_t>> _typeFieldRanges;      // first field record, count
  std::vector<AttributeRange> _typeAttributes;
  std::vector<uint32_t> _typeInterfaceFirst;
  std::vector<std::vector<uint32_t>> _fieldRecords;                 // 12 words each
  std::vector<std::vector<uint32_t>> _attributeRecords;             // 5 words each
  std::vector<uint32_t> _argumentWords;
  std::vector<Method> _methods;
  std::vector<Method> _methodRefs;
  std::vector<std::pair<int, int>> _methodTypes;     // first parameter, first local (definitions)
  std::vector<std::pair<int, int>> _methodRefTypes;  // the same for references
  std::vector<uint32_t> _methodMetaFirstParameter;
  std::vector<std::vector<uint32_t>> _parameterRecords;  // 4 words each
  std::vector<uint32_t> _methodMetaReturn;
  std::vector<StaticField> _statics;
  std::vector<uint32_t> _fieldRefs;
  std::vector<TypeSpec> _typeSpecs;
  std::vector<int> _typeSpecFirst;
};

}  // namespace Hgl
