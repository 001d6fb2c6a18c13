/*
 * Collects the parts of a library and lays them out as one binary image of 32-bit words. The add
 * calls append to flat tables, store each name once and return the index of the new entry; build()
 * then turns the tables into a header, seven blocks and a last block that opens with a table of
 * its own areas. Records point at each other by index or offset, so entries of one range must stay
 * adjacent and nothing may be reordered after it is added. build() looks up names without adding
 * them, which is why the add calls register each name it will need. The finished image also keeps
 * the position of its areas, so that single words can be read or changed in place.
 */
#include "tools/hglwriter/hgl_writer.h"

#include "tools/hglwriter/word_output.h"

namespace Hgl {

namespace {

// Takes 12 bytes. Field records spell out the same three words in the same order in addType, so
// the two must change together.
void putTriple(std::vector<uint8_t>& out, const TypeTriple& triple) {
  putWord(out, triple.elementType);
  putWord(out, triple.arrayFlag);
  putWord(out, triple.nameOffset);
}

// Pads with zeros up to the next multiple of 4: a size of 5 becomes 8, and 8 stays 8.
void align4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

uint32_t size32(size_t n) { return static_cast<uint32_t>(n); }

}  // namespace

// Byte position in the image of one word of one record. The sizes chosen here must match the words
// build() writes per record, or later indices land in the wrong record. Areas without a case count
// as single words, so field reference 3 lies 12 bytes into its area. Neither index nor word is
// checked against the area.
uint32_t Image::recordOffset(Area area, int index, int word) const {
  int size = 4;
  switch (area) {
    case Area::kMethodRefs:
    case Area::kMethodDefs:
      size = kMethodRecordSize;
      break;
    case Area::kFields:
      size = kFieldRecordSize;
      break;
    case Area::kMethodMetas:
      size = kMethodMetaSize;
      break;
    case Area::kParameterMetas:
      size = kParameterMetaSize;
      break;
    case Area::kAttributes:
      size = kAttributeRecordSize;
      break;
    case Area::kTypes:
      size = kTypeRecordSize;
      break;
    case Area::kReferencedTypes:
      size = kReferencedTypeSize;
      break;
    case Area::kStaticFields:
      size = kStaticFieldSize;
      break;
    case Area::kTypeSpecs:
      size = kTypeSpecSize;
      break;
    default:
      size = 4;
      break;
  }
  return areaOffset(area) + static_cast<uint32_t>(index * size + word * 4);
}

// Reads the low byte first: 78 56 34 12 gives 0x12345678. The offset need not be a multiple of 4,
// and at() throws when a byte lies past the end.
uint32_t Image::word(uint32_t offset) const {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}

// The inverse of word(). It overwrites four existing bytes and never grows the image, so other
// offsets stay valid.
void Image::setWord(uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

Writer::Writer() {
  _blob.push_back(0);  // offset 0: the empty name
  _blobIndex[""] = 0;
}

// Returns the offset of the zero-terminated text in the blob, adding it on first use. Offsets stay
// valid because the blob only grows. After the opening zero byte, "Foo" gets 1 and "Bar" gets 5,
// and a second "Foo" gets 1 again.
uint32_t Writer::name(const std::string& text) {
  auto found = _blobIndex.find(text);
  if (found != _blobIndex.end()) return found->second;
  const uint32_t offset = size32(_blob.size());
  _blob.insert(_blob.end(), text.begin(), text.end());
  _blob.push_back(0);
  _blobIndex[text] = offset;
  return offset;
}

// Works like name() on a separate table that ends up inside the last block. Its offsets count from
// the start of the strings area and cannot be exchanged with blob offsets.
uint32_t Writer::string(const std::string& text) {
  auto found = _stringIndex.find(text);
  if (found != _stringIndex.end()) return found->second;
  const uint32_t offset = size32(_strings.size());
  _strings.insert(_strings.end(), text.begin(), text.end());
  _strings.push_back(0);
  _stringIndex[text] = offset;
  return offset;
}

// Appends the triples as one unbroken run and returns where it starts; the length is written
// separately from the caller's list. Equal triples are not shared, and an empty list returns the
// current end, to be read with a count of 0.
int Writer::referencedTypes(const std::vector<TypeTriple>& triples) {
  const int first = static_cast<int>(_referencedTypes.size());
  _referencedTypes.insert(_referencedTypes.end(), triples.begin(), triples.end());
  return first;
}

Writer::AttributeRange Writer::addAttributes(const std::vector<Attribute>& attributes) {
  AttributeRange range{size32(_attributeRecords.size()), size32(attributes.size())};
  for (const Attribute& attribute : attributes) {
    // Names and values form two runs, which is why there are two loops. Two arguments starting at
    // word 10 put their names in 10 and 11 and their values in 12 and 13, and the record's single
    // count serves both.
    const uint32_t firstName = size32(_argumentWords.size());
    for (const auto& argument : attribute.arguments) _argumentWords.push_back(name(argument.first));
    const uint32_t firstValue = size32(_argumentWords.size());
    for (const auto& argument : attribute.arguments) _argumentWords.push_back(name(argument.second));
    _attributeRecords.push_back(
        {0, name(attribute.className), firstName, firstValue, size32(attribute.arguments.size())});
  }
  return range;
}

// The fields of a type are found by first index and count, so they are added together here. The
// range, attribute and interface lists each gain one entry per type and share the index that is
// returned.
int Writer::addType(const Type& type) {
  const uint32_t firstField = size32(_fieldRecords.size());
  for (const Field& field : type.fields) {
    const AttributeRange attributes = addAttributes(field.attributes);
    _fieldRecords.push_back({0, name(field.name), field.flags, attributes.first, attributes.count, 0, field.defaultWord,
                             0, field.type.elementType, field.type.arrayFlag, field.type.nameOffset, 0});
  }
  _typeFieldRanges.emplace_back(firstField, size32(type.fields.size()));
  _typeAttributes.push_back(addAttributes(type.attributes));
  _typeInterfaceFirst.push_back(size32(referencedTypes(type.interfaces)));
  // Only registers the name: build() is const and finds it with at(), which throws for a name
  // never added.
  name(type.name);
  _types.push_back(type);
  return static_cast<int>(_types.size()) - 1;
}

// Adds a definition together with its import description. Each list indexed by method grows by one
// entry per call, so the returned index is valid in all of them.
int Writer::addMethod(const Method& method) {
  name(method.declaringType);
  name(method.name);
  const int firstParameter = referencedTypes(method.parameters);
  const int firstLocal = referencedTypes(method.locals);
  _methodTypes.emplace_back(firstParameter, firstLocal);
  // The import description: a return record, then one per parameter.
  auto addParameter = [this](const Parameter& parameter) {
    // The attributes go into their own table first, since the parameter record stores their range.
    const AttributeRange attributes = addAttributes(parameter.attributes);
    _parameterRecords.push_back({0, name(parameter.name), attributes.first, attributes.count});
    return size32(_parameterRecords.size()) - 1;
  };
  // The return record comes first and the parameter records follow directly. If the return is
  // record 7, the first parameter is 8, even when there are no parameters and 8 is just the end.
  _methodMetaReturn.push_back(addParameter(method.returnParameter));
  _methodMetaFirstParameter.push_back(size32(_parameterRecords.size()));
  for (size_t i = 0; i < method.parameters.size(); ++i) {
    // A parameter without a description gets a default one, so the number of records equals the
    // parameter count in the method record. Surplus descriptions are ignored.
    addParameter(i < method.parameterNames.size() ? method.parameterNames[i] : Parameter{});
  }
  name(method.importTag);
  name(method.entryPoint);
  _methods.push_back(method);
  return static_cast<int>(_methods.size()) - 1;
}

// References get no import description, and build() writes zero for their body offset and size.
int Writer::addMethodRef(const Method& method) {
  name(method.declaringType);
  name(method.name);
  const int firstParameter = referencedTypes(method.parameters);
  const int firstLocal = referencedTypes(method.locals);
  _methodRefTypes.emplace_back(firstParameter, firstLocal);
  _methodRefs.push_back(method);
  return static_cast<int>(_methodRefs.size()) - 1;
}

// Static field names live in the strings table, not in the blob, and build() looks them up there.
int Writer::addStatic(const StaticField& field) {
  string(field.name);
  _statics.push_back(field);
  return static_cast<int>(_statics.size()) - 1;
}

int Writer::addStaticString(const std::string& fieldName, const char* value) {
  StaticField field;
  field.name = fieldName;
  field.type = simple(kString);
  // The offset is stored plus one, so that 0 can mean null. With an empty table, "ab" gets offset
  // 0 and payload 1, and the field's name, added afterwards, follows at 3.
  field.payload[0] = value != nullptr ? string(value) + 1 : 0;
  return addStatic(field);
}

// Stores just a blob offset. Adding the same name twice gives two indices with the same offset.
int Writer::addFieldRef(const std::string& qualifiedName) {
  _fieldRefs.push_back(name(qualifiedName));
  return static_cast<int>(_fieldRefs.size()) - 1;
}

int Writer::addTypeSpec(const TypeSpec& spec) {
  name(spec.name);
  _typeSpecFirst.push_back(referencedTypes(spec.templateParameters));
  _typeSpecs.push_back(spec);
  return static_cast<int>(_typeSpecs.size()) - 1;
}

// Writes 21 words, the same layout for references and definitions; kMethodRecordSize has to agree
// with it. The type indices in the pair point into the shared list of referenced types.
void Writer::appendMethodRecord(std::vector<uint8_t>& out, const Method& method, const std::pair<int, int>& types,
                                bool definition, uint32_t bodyOffset) const {
  putWord(out, 0);
  putWord(out, _blobIndex.at(method.declaringType));
  putWord(out, 0);
  putWord(out, 0);
  putWord(out, _blobIndex.at(method.name));
  putWord(out, 0);
  putWord(out, 0);
  putWord(out, 0);
  putWord(out, size32(method.parameters.size()));
  putWord(out, size32(method.locals.size()));
  putWord(out, method.maxStack);
  putTriple(out, method.returnType);
  putWord(out, 0);
  putWord(out, 0);
  putWord(out, static_cast<uint32_t>(types.first));
  putWord(out, static_cast<uint32_t>(types.second));
  putWord(out, definition ? bodyOffset : 0);
  putWord(out, definition ? size32(method.body.size()) : 0);
  // Flags fill the low half and the method index the high half: flags 3 with index -1 give
  // 0xFFFF0003.
  putWord(out, static_cast<uint32_t>(method.flags) | (static_cast<uint32_t>(static_cast<uint16_t>(method.methodIndex)) << 16));
}

// Changes nothing in the writer. When there are too many methods, the returned image has its error
// set and no bytes, so callers must look at error first.
Image Writer::build() const {
  Image image;
  if (_methods.size() > kMaxMethods || _methodRefs.size() > kMaxMethods) {
    image.error = "a library holds at most 32767 method definitions and as many references";
    return image;
  }
  std::vector<uint8_t> blockB, blockC, blockD, blockE, blockF, blockG, blockL;
  for (size_t i = 0; i < _methodRefs.size(); ++i) appendMethodRecord(blockB, _methodRefs[i], _methodRefTypes[i], false, 0);
  for (const auto& record : _fieldRecords) {
    for (uint32_t w : record) putWord(blockC, w);
  }
  for (size_t i = 0; i < _methods.size(); ++i) {
    const Method& method = _methods[i];
    // One record per definition, in the same order as the definitions, so one index serves both.
    for (uint32_t w : {0u, _blobIndex.at(method.importTag), _blobIndex.at(method.name), _blobIndex.at(method.entryPoint),
                       _methodMetaReturn[i], _methodMetaFirstParameter[i]}) {
      putWord(blockD, w);
    }
  }
  for (const auto& record : _parameterRecords) {
    for (uint32_t w : record) putWord(blockE, w);
  }
  for (const auto& record : _attributeRecords) {
    for (uint32_t w : record) putWord(blockF, w);
  }
  for (uint32_t w : _argumentWords) putWord(blockG, w);

  // Block L: the 19 words first, then the areas.
  uint32_t words[kLayoutWords] = {};
  // Space for the table is reserved before any area is laid out, so that offsets include it: the
  // first area starts at 19 * 4 = 76. The values are filled in at the end.
  blockL.resize(kLayoutWords * 4);
  std::map<Area, std::pair<uint32_t, uint32_t>> inL;
  // Aligns before noting the start, so the padding belongs to no area. Positions in inL count from
  // the start of this block, not of the image.
  auto beginArea = [&](Area area) {
    align4(blockL);
    inL[area].first = size32(blockL.size());
  };
  auto endArea = [&](Area area) { inL[area].second = size32(blockL.size()) - inL[area].first; };

  beginArea(Area::kStrings);
  blockL.insert(blockL.end(), _strings.begin(), _strings.end());
  endArea(Area::kStrings);
  // Here the size comes before the offset, while the record areas below store offset and then
  // count. Words 0, 3 and 5 are not assigned and stay zero.
  words[1] = inL[Area::kStrings].second;
  words[2] = inL[Area::kStrings].first;

  beginArea(Area::kBodies);
  // Bodies are packed without padding and their offsets count from this point: bodies of 5 and 3
  // bytes get offsets 0 and 5. They precede the definitions, whose records need these offsets.
  const uint32_t bodyArea = size32(blockL.size());
  std::vector<uint32_t> bodyOffsets;
  for (const Method& method : _methods) {
    bodyOffsets.push_back(size32(blockL.size()) - bodyArea);
    blockL.insert(blockL.end(), method.body.begin(), method.body.end());
  }
  endArea(Area::kBodies);
  words[4] = bodyArea;

  beginArea(Area::kMethodDefs);
  for (size_t i = 0; i < _methods.size(); ++i) {
    appendMethodRecord(blockL, _methods[i], _methodTypes[i], true, bodyOffsets[i]);
  }
  endArea(Area::kMethodDefs);
  words[6] = inL[Area::kMethodDefs].first;
  words[7] = size32(_methods.size());
  words[8] = size32(_methodRefs.size());

  beginArea(Area::kTypes);
  for (size_t i = 0; i < _types.size(); ++i) {
    const Type& type = _types[i];
    putWord(blockL, 0);
    putTriple(blockL, type.base);
    putWord(blockL, _typeInterfaceFirst[i]);
    putWord(blockL, size32(type.interfaces.size()));
    putWord(blockL, _blobIndex.at(type.name));
    const uint32_t fieldCount = _typeFieldRanges[i].second & 0xFFFFu;
    // The native flag and the field count share a word: a native type with 3 fields gives
    // 0x00030001.
    putWord(blockL, (type.native ? 1u : 0u) | (fieldCount << 16));
    putWord(blockL, _typeFieldRanges[i].first);
    putWord(blockL, _typeAttributes[i].first);
    putWord(blockL, _typeAttributes[i].count);
  }
  endArea(Area::kTypes);
  words[9] = inL[Area::kTypes].first;
  words[10] = size32(_types.size());

  beginArea(Area::kReferencedTypes);
  for (const TypeTriple& triple : _referencedTypes) putTriple(blockL, triple);
  endArea(Area::kReferencedTypes);
  words[11] = inL[Area::kReferencedTypes].first;
  words[12] = size32(_referencedTypes.size());

  beginArea(Area::kStaticFields);
  for (const StaticField& field : _statics) {
    putWord(blockL, 0);
    putWord(blockL, _stringIndex.at(field.name));
    putWord(blockL, field.flags);
    putWord(blockL, 0);
    putWord(blockL, 0);
    putWord(blockL, 0);
    // For a field from addStaticString, the first payload word is the string's offset plus one.
    putWord(blockL, field.payload[0]);
    putWord(blockL, field.payload[1]);
    putTriple(blockL, field.type);
    putWord(blockL, field.representation);
  }
  endArea(Area::kStaticFields);
  words[13] = inL[Area::kStaticFields].first;
  words[14] = size32(_statics.size());

  beginArea(Area::kFieldRefs);
  for (uint32_t w : _fieldRefs) putWord(blockL, w);
  endArea(Area::kFieldRefs);
  words[15] = inL[Area::kFieldRefs].first;
  words[16] = size32(_fieldRefs.size());

  beginArea(Area::kTypeSpecs);
  for (size_t i = 0; i < _typeSpecs.size(); ++i) {
    const TypeSpec& spec = _typeSpecs[i];
    putWord(blockL, 0);
    putWord(blockL, _blobIndex.at(spec.name));
    putTriple(blockL, spec.generic);
    // The parameters themselves are in the referenced types area; the spec keeps only the start
    // and length of its run.
    putWord(blockL, static_cast<uint32_t>(_typeSpecFirst[i]));
    putWord(blockL, size32(spec.templateParameters.size()));
  }
  endArea(Area::kTypeSpecs);
  words[17] = inL[Area::kTypeSpecs].first;
  words[18] = size32(_typeSpecs.size());
  // All offsets are known by now, so the table goes into the reserved space, low byte first like
  // the words read by word().
  for (int i = 0; i < kLayoutWords; ++i) {
    for (int b = 0; b < 4; ++b) blockL[static_cast<size_t>(i * 4 + b)] = static_cast<uint8_t>(words[i] >> (8 * b));
  }

  // The header and the blocks in order.
  std::vector<uint8_t>& out = image.bytes;
  // Ten words, so the blob starts at byte 40. The blob and the last block are given in bytes, the
  // others as numbers of entries; the order must match the place() calls below.
  for (uint32_t w : {kMark, kVersion, size32(_blob.size()), size32(_methodRefs.size()), size32(_fieldRecords.size()),
                     size32(_methods.size()), size32(_parameterRecords.size()), size32(_attributeRecords.size()),
                     size32(_argumentWords.size()), size32(blockL.size())}) {
    putWord(out, w);
  }
  // Notes the position before appending. No padding goes between blocks, so one that follows a
  // blob of odd length starts at an odd offset.
  auto place = [&](Area area, const std::vector<uint8_t>& block) {
    image.areas[area] = {size32(out.size()), size32(block.size())};
    out.insert(out.end(), block.begin(), block.end());
  };
  place(Area::kBlob, _blob);
  place(Area::kMethodRefs, blockB);
  place(Area::kFields, blockC);
  place(Area::kMethodMetas, blockD);
  place(Area::kParameterMetas, blockE);
  place(Area::kAttributes, blockF);
  place(Area::kArgumentWords, blockG);
  const uint32_t layoutStart = size32(out.size());
  place(Area::kLayout, blockL);
  // Turns positions within the last block into positions in the image: with the block at 200, an
  // area at 76 is listed at 276. The table inside the block keeps its relative offsets.
  for (const auto& entry : inL) {
    image.areas[entry.first] = {layoutStart + entry.second.first, entry.second.second};
  }
  return image;
}

}  // namespace Hgl
