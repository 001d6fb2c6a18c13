/*
 * Builds the complete image of a KWZ file in memory from a set of root objects. write places the
 * root list and the optional name lists; placeObject reserves room for an object and queues it,
 * and writeObject fills in one queued object at a time, which may queue the objects it refers to,
 * until the queue runs dry. Objects and blocks go to sections chosen by memory pool, and words the
 * loader has to patch are noted in position lists. assemble then joins header, fixup block and
 * sections. Roots must be added before write, and _failed, once set, fails the whole write.
 */
#include "core/io/kwz/kwz_saver.h"

#include <algorithm>
#include <cstring>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/resolver_lookup.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/memory_handle.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Values copied byte for byte are made sound by their kind: no byte of
// the file is left to what the host memory held (a bool as 0 or 1, a
// struct's padding 0).
void normalizeWritten(const kwKWZElement& element, uint8_t* bytes, uint32_t count) {
  // Without a kind there is no rule to apply. Elements are stepped by their size in the file, not
  // by their host size, because the bytes already lie in the image.
  if (element.kindField == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t size = static_cast<size_t>(std::max(1, element.targetSize));
    element.kindField->normalizeElementBytes(bytes + static_cast<size_t>(i) * size);
  }
}

// Rounds up by division, so the alignment need not be a power of two: 5 with alignment 4 gives 8,
// and 8 stays 8. Alignments 0 and 1 return the value unchanged, which also keeps 0 out of the
// division.
uint32_t roundUp(uint32_t value, uint32_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// The name a pool is bound to in the pool frames ("Default" when none).
kwStringRef boundName(kwMemoryPool* pool) {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context != nullptr && pool != nullptr) {
    // A pool without an id, or an id with an empty name, falls through to the default name, so a
    // section is never left nameless in the header.
    const int id = context->getPoolIdOfPool(pool, -1);
    const char* name = id >= 0 ? context->getPoolNameOfId(id, -1) : "";
    if (name != nullptr && name[0] != '\0') return kwStringRef(name);
  }
  return kwStringRef("Default");
}

}  // namespace

KW_REGISTER_CLASS(kwKWZSaverFile, KW_FIELDS_kwKWZSaverFile)

int kwKWZSaverFile::grow(size_t bytes) {
  // Makes room for the given total size, not for that many more bytes. Growing may move the
  // buffer, so a pointer from at() or data() must not be kept across a call that can reserve
  // space; the saver passes section offsets around instead and asks for the address just before it
  // stores.
  if (bytes <= _capacity) return 0;
  // The 27-bit offsets cap a section; the last step is cut to that size.
  const size_t capacity = std::min<size_t>(roundUp(static_cast<uint32_t>(std::min<size_t>(bytes, kwKWZOffsetMask)), kwKWZSaverGrowStep),
                                           kwMemorySizeMask);
  // The request was cut to the largest size a section may have, so a capacity still below it means
  // that the section cannot hold the data.
  if (bytes > capacity) return 1;
  kwMemoryPool* pool = getMemoryPool();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  if (_buffer.reallocateAligned(capacity, 64, pool) != 0) return 1;
  // The new part must be zero: null references, empty strings, struct padding and alignment gaps
  // are never stored, and rely on the image already holding 0 there.
  std::memset(data() + _capacity, 0, capacity - _capacity);
  _capacity = capacity;
  return 0;
}

kwKWZSaver::kwKWZSaver() = default;

// The sections are released through _files alone; _poolFiles names the same ones without a
// reference of its own. Plans must live as long as the saver, since the queued objects point to
// them.
kwKWZSaver::~kwKWZSaver() {
  for (kwKWZSaverFile* file : _files) kwObjectRelease(file);
  for (auto& entry : _plans) delete entry.second.second;
}

// The three lists grow together, so that index i names the same root in each; write relies on this
// when it pairs names with objects. A null object is refused before any list changes, and a
// missing name is stored as an empty one.
int kwKWZSaver::addRoot(kwObject* object, const char* name, const char* nameSpace) {
  if (object == nullptr) return 1;
  _roots.push_back(object);
  _rootNames.emplace_back(name != nullptr ? name : "");
  _rootNamespaces.emplace_back(nameSpace != nullptr ? nameSpace : "");
  return 0;
}

// The section of an object or block follows from where its memory lies now. An address that no
// pool claims counts as one of the Default pool.
kwMemoryPool* kwKWZSaver::poolHolding(const void* address) const {
  kwMemoryContext* context = kwMemoryContext::get();
  kwMemoryPool* pool = context != nullptr ? context->findPoolForAddress(address) : nullptr;
  return pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdDefault);
}

kwKWZSaverFile* kwKWZSaver::getSaverFile(kwMemoryPool* pool, uint32_t size) {
  auto found = _poolFiles.find(pool);
  // A section is reused while its size plus the request stays below the offset limit. Past that, a
  // further section is made for the same pool and replaces the old one in _poolFiles, so later
  // requests go there while the full one stays in _files. A request of 0 bytes just finds or
  // creates the pool's section.
  if (found != _poolFiles.end() && static_cast<uint64_t>(found->second->_size) + size < kwKWZOffsetMask) return found->second;
  auto* file = static_cast<kwKWZSaverFile*>(kwKWZSaverFile::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdDefault)));
  if (file == nullptr) {
    kwReportError("KWZ: cannot create a section for %u bytes.", size);
    _failed = true;
    return nullptr;
  }
  // The index is the position the section gets in _files, and with it the number that encoded
  // pointers, empty block records and the section table use.
  file->_index = static_cast<int>(_files.size());
  file->_filePool = pool;
  file->_filePoolName = boundName(pool);
  // Offset 0 stays unused, so that nothing placed in the first section can encode to 0, the value
  // that stands for null and for a block without data.
  file->_size = 4;
  file->_maxAlignment = 4;
  if (file->grow(static_cast<size_t>(size) + 4) != 0) {
    kwReportError("KWZ: cannot allocate a %u-byte section.", size);
    // The section enters _files only after its first growth succeeded, so on failure it must be
    // released here; the destructor would not see it.
    kwObjectRelease(file);
    _failed = true;
    return nullptr;
  }
  _files.push_back(file);
  _poolFiles[pool] = file;
  return file;
}

// Appends space to the section and returns its offset. With 20 bytes in use, 12 bytes at alignment
// 16 start at offset 32, and the section then ends at 44. A failure returns 0 and sets _failed, so
// callers test _failed and not the offset before they write.
uint32_t kwKWZSaver::reserve(kwKWZSaverFile* file, uint32_t size, uint32_t alignment) {
  alignment = std::max<uint32_t>(alignment, 1);
  const uint32_t offset = roundUp(static_cast<uint32_t>(file->_size), alignment);
  // The largest alignment asked for becomes that of the section in the file; without it, an offset
  // aligned inside the section would not be aligned in the file.
  file->_maxAlignment = std::max<unsigned>(file->_maxAlignment, alignment);
  const uint64_t end = static_cast<uint64_t>(offset) + size;
  if (file->grow(static_cast<size_t>(end)) != 0) {
    // Reported once; the write fails and nothing lands past the buffer.
    if (!_failed) kwReportError("KWZ: a section cannot grow to %llu bytes.", static_cast<unsigned long long>(end));
    _failed = true;
    return 0;
  }
  file->_size = static_cast<size_t>(end);
  return offset;
}

int kwKWZSaver::addTableString(const char* text) {
  // Interned texts are unique per pool: the pointer is the key.
  kwStringRef ref(text);
  auto found = _stringIndex.find(ref.c_str());
  if (found != _stringIndex.end()) return found->second;
  const int index = static_cast<int>(_strings.size());
  _stringIndex[ref.c_str()] = index;
  // Besides giving the string its place in the table, the entry keeps the interned text alive. If
  // the text were freed, another string could get the same address and be taken for this one.
  _strings.push_back(ref);
  return index;
}

// Gives the word to store for a text, in one of two forms. In table mode, index 3 is stored as 3
// for a counted field and as 0x80000003 for an uncounted one. The caller records the word's
// position in the list that belongs to the mode.
bool kwKWZSaver::addString(const char* text, bool counted, uint32_t* value) {
  if (!_inlineStrings) {
    // Table mode: the index, bit 31 set for fields that do not count.
    *value = static_cast<uint32_t>(addTableString(text)) | (counted ? 0u : kwKWZFlagBit);
    return true;
  }
  // Inline mode: the text with its zero, once per distinct string, at a
  // 2-byte boundary of the String pool's section; the value is the plain
  // encoded pointer whatever the field's counting.
  kwStringRef ref(text);
  auto found = _inlineTexts.find(ref.c_str());
  if (found != _inlineTexts.end()) {
    *value = found->second;
    return true;
  }
  const uint32_t size = static_cast<uint32_t>(std::strlen(ref.c_str()) + 1);
  kwKWZSaverFile* file = getSaverFile(kwGetMemoryPool(kwPoolIdString), size);
  if (file == nullptr) return false;
  const uint32_t offset = reserve(file, size, 2);
  // A failed reserve returned offset 0, so copying now would overwrite the start of the section.
  if (_failed) return false;
  std::memcpy(at(file, offset), ref.c_str(), size);
  *value = encodePointer(offset, file);
  _inlineTexts[ref.c_str()] = *value;
  _inlineRefs.push_back(ref);  // keeps the interned text (the map's key) alive
  return true;
}

// Returns the class's layout plan, made on first use, and its type index. The index is the class's
// position in _typeNames, which assemble writes out in the same order, so the list must never be
// reordered. On failure nothing is remembered, the result is null and the index is left unset.
kwKWZClassPlan* kwKWZSaver::planFor(kwMetaObject* meta, int* typeIndex) {
  auto found = _plans.find(meta);
  if (found != _plans.end()) {
    *typeIndex = found->second.first;
    return found->second.second;
  }
  auto* plan = new kwKWZClassPlan;
  if (kwKWZPlanClass(meta, plan) != 0) {
    delete plan;
    return nullptr;
  }
  *typeIndex = static_cast<int>(_typeNames.size());
  _typeNames.push_back(meta);
  _plans[meta] = {*typeIndex, plan};
  return plan;
}

// Gives an object its place in the file without writing its fields, which are left to the queue.
// Since the object is known in _placed from here on, cycles end: when A refers to B and B back to
// A, writing B finds A already placed. Each object is therefore written once, however many
// references lead to it.
int kwKWZSaver::placeObject(kwObject* object, uint32_t* encoded) {
  auto found = _placed.find(object);
  if (found != _placed.end()) {
    *encoded = found->second;
    return 0;
  }
  kwMetaObject* meta = object->getMeta();
  // A save class stands in for the object's class only when it is one of
  // its ancestors: the object's fields then hold every field it names.
  if (meta != nullptr && meta->hasProperty(kwMetaHasSaveMetaFunction)) {
    kwMetaGetFunction function = meta->getSaveMetaFunction();
    kwMetaObject* saved = function != nullptr ? function() : nullptr;
    if (saved != nullptr && object->isOfType(saved)) meta = saved;
  }
  int typeIndex = 0;
  kwKWZClassPlan* plan = meta != nullptr ? planFor(meta, &typeIndex) : nullptr;
  if (plan == nullptr) {
    kwReportError("KWZ: cannot write an object of class '%s'.", object->getTypeName());
    return 1;
  }
  // The room needed comes from the plan's size in the file, which can differ from the object's
  // size in memory.
  kwKWZSaverFile* file = getSaverFile(poolHolding(object), static_cast<uint32_t>(plan->targetSize));
  if (file == nullptr) return 1;
  const uint32_t offset = reserve(file, static_cast<uint32_t>(plan->targetSize), static_cast<uint32_t>(plan->targetAlignment));
  if (_failed) return 1;
  // The object's first word holds the type index, and its position goes to _objects, the list
  // written as RVTB. That tells the loader which words to turn from a type index into a class.
  kwKWZStore32(at(file, offset), static_cast<uint32_t>(typeIndex));
  *encoded = encodePointer(offset, file);
  _placed[object] = *encoded;
  _objects.push_back(*encoded);
  _pending.push_back(Pending{object, plan, file, offset});
  return 0;
}

// Adds one to the reference count in the placed object's header word, once per counted reference
// written to it. A count of 3 becomes 4 and the bits above the count are kept; a count at its
// maximum stays there, since a carry would spill into those bits.
void kwKWZSaver::addStoredReference(uint32_t encoded) {
  kwKWZSaverFile* file = fileOf(encoded);
  uint8_t* word = at(file, kwKWZPointerOffset(encoded) + kwKWZObjectHeaderOffset);
  const uint32_t value = kwKWZLoad32(word);
  const uint32_t count = value & kwObjectCountMask;
  if (count < kwObjectCountMask) kwKWZStore32(word, (value & ~kwObjectCountMask) | (count + 1));
}

// Looks for a name under which the object can be found outside this file. The directory's direct
// dependencies are searched first, in order, then the global resolvers. A dependency that holds
// the object without a name for it is passed over, as the file could not refer to it.
bool kwKWZSaver::findExternalName(const kwObject* object, const char** nameSpace, const char** name) const {
  for (int i = 0; _directory != nullptr && i < _directory->getDependencyCount(); ++i) {
    kwObjectDirectory* dependency = _directory->getDependency(i);
    if (dependency == nullptr || dependency->_objectList == nullptr || !dependency->_useNameList) continue;
    const int index = dependency->_objectList->find(object);
    if (index < 0) continue;
    const char* text = dependency->getObjectName(index).getText();
    if (text == nullptr || text[0] == '\0') continue;
    *nameSpace = dependency->getName().getText() != nullptr ? dependency->getName().getText() : "";
    *name = text;
    return true;
  }
  kwStringRef space;
  kwStringRef text;
  if (kwFindReferenceName(kwGetGlobalResolverSet(), const_cast<kwObject*>(object), space, text) == 0) {
    // The caller gets bare pointers into these texts, so the saver keeps a reference to both; the
    // local ones end with this call.
    _resolvedNames.push_back(space);
    _resolvedNames.push_back(text);
    *nameSpace = space.c_str();
    *name = text.c_str();
    return true;
  }
  return false;
}

// Writes a reference in the first form that fits: nothing for null, as the word is already 0; a
// name pair for an object of a dependency or resolver; a handle for one in a system namespace;
// otherwise a pointer to the object placed in this file. The outside forms must be tried first, or
// objects that belong elsewhere would be copied into the file.
int kwKWZSaver::writeObjectRef(kwKWZSaverFile* file, uint32_t offset, kwObject* object, bool counted) {
  if (object == nullptr) return 0;
  const char* nameSpace = nullptr;
  const char* name = nullptr;
  if (findExternalName(object, &nameSpace, &name)) {
    // The name comes first and the namespace second, both as string table indices even when other
    // strings are written inline. References to the same name share one pair.
    const std::pair<int, int> pair(addTableString(name), addTableString(nameSpace));
    size_t index = 0;
    while (index < _namedPairs.size() && _namedPairs[index] != pair) ++index;
    if (index == _namedPairs.size()) _namedPairs.push_back(pair);
    // The flag bit here marks a counted reference, the reverse of its meaning in a string word,
    // where it marks an uncounted one. Pair 2 is stored as 0x80000002 when counted and as 2 when
    // not.
    kwKWZStore32(at(file, offset), static_cast<uint32_t>(index) | (counted ? kwKWZFlagBit : 0u));
    _namedRefs.push_back(encodePointer(offset, file));
    return 0;
  }
  // An object known by a handle of a system namespace is not the file's:
  // the loader finds it again through the handle manager.
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  if (handles != nullptr && handles->isInSystemNamespace(object)) {
    kwHandle handle;
    handles->getHandleForObject(handle, object);
    // Without a usable handle the object is written into the file like any other.
    if (handle.getRawData() != nullptr) {
      const uint32_t index = addExternalHandle(handle.getRawData());
      kwKWZStore32(at(file, offset), index | (counted ? kwKWZFlagBit : 0u));
      _externalRefs.push_back(encodePointer(offset, file));
      return 0;
    }
  }
  uint32_t encoded = 0;
  if (placeObject(object, &encoded) != 0) return 1;
  if (counted) addStoredReference(encoded);
  // The address is taken only now, because placing the object may have grown this same section and
  // moved its buffer.
  kwKWZStore32(at(file, offset), encoded);
  _pointers.push_back(encodePointer(offset, file));
  return 0;
}

// Returns the index of a handle's record in the EXID table, with one entry per record however many
// fields name it. The list holds a reference to each record, because assemble reads the name
// hashes from it after all objects are written.
uint32_t kwKWZSaver::addExternalHandle(kwHandle::Data* record) {
  auto found = _externalIndex.find(record);
  if (found != _externalIndex.end()) return found->second;
  const uint32_t index = static_cast<uint32_t>(_externalHandles.size());
  record->addRef();
  _externalHandles.push_back(kwHandle::adopt(record));
  _externalIndex[record] = index;
  return index;
}

// Writes a handle as an index into a table of pairs, each a size word and the encoded pointer of
// the block. The block's data is placed while the shared lock is held. A handle whose block is
// empty still gets a pair, with size 0 and pointer 0.
int kwKWZSaver::writeMemoryHandle(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host,
                                  const kwKWZElement& element, const char* what) {
  const auto* field = reinterpret_cast<const kwMemoryHandle*>(host);
  if (field->isNull()) return 0;  // a null handle stays 0
  kwMemoryHandle handle(*field);
  kwMemory block;
  if (handle.lockShared(&block) != 0) {
    kwReportError("KWZ: the memory handle of %s cannot be locked.", what);
    return 1;
  }
  uint32_t encoded = 0, alignment = static_cast<uint32_t>(block.getAlignment());
  uint32_t targetBytes = 0;
  int result = 0;
  if (block.hasData() && block.getSize() > 0) {
    result = placeBlock(&block, element, what, &encoded, &alignment);
    const size_t hostElement = static_cast<size_t>(std::max(1, element.hostSize));
    // The pair needs the size in the file: 24 host bytes of 8-byte elements that take 4 bytes each
    // in the file count as 12.
    targetBytes = static_cast<uint32_t>(block.getSize() / hostElement * static_cast<size_t>(std::max(1, element.targetSize)));
  }
  // The lock is given back before the result is tested, so that a failed placement does not leave
  // the block locked.
  handle.unlockShared();
  if (result != 0) return 1;
  // The size word keeps the alignment code; bit 31 (the block lies inside a
  // section) is set for blocks with data.
  const std::pair<uint32_t, uint32_t> pair(kwKWZMemoryWord(targetBytes, kwKWZAlignmentCode(alignment), encoded != 0), encoded);
  size_t index = 0;
  while (index < _memoryHandlePairs.size() && _memoryHandlePairs[index] != pair) ++index;
  // Two handles to one block produce equal pairs, because placeBlock returns the same pointer for
  // the same data, and so they share an entry.
  if (index == _memoryHandlePairs.size()) _memoryHandlePairs.push_back(pair);
  kwKWZStore32(at(file, offset), static_cast<uint32_t>(index));
  // The first pair has index 0, which looks just like a null handle in the image. Only the
  // recorded position tells the two apart, so it must not be left out.
  _memoryHandleWords.push_back(encodePointer(offset, file));
  return 0;
}

// Places a block's data once and converts it element by element. 40 host bytes of 8-byte elements
// that take 4 bytes in the file make 5 elements and 20 bytes. The caller has to rule out empty
// blocks first.
int kwKWZSaver::placeBlock(const kwMemory* block, const kwKWZElement& element, const char* what, uint32_t* encoded,
                           uint32_t* alignment) {
  const size_t hostBytes = block->getSize();
  const size_t hostElement = static_cast<size_t>(std::max(1, element.hostSize));
  const uint32_t count = static_cast<uint32_t>(hostBytes / hostElement);
  const uint64_t targetBytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(std::max(1, element.targetSize));
  // A leftover part of an element has no form in the file, and a block at or above the offset
  // limit cannot fit in a section.
  if (hostBytes % hostElement != 0 || targetBytes >= kwKWZOffsetMask) {
    kwReportError("KWZ: the block of %s holds %zu bytes, not a whole number of %zu-byte elements or too large.", what,
                  hostBytes, hostElement);
    return 1;
  }
  *alignment = std::max<uint32_t>(static_cast<uint32_t>(block->getAlignment()), static_cast<uint32_t>(element.alignment));
  auto found = _placed.find(block->getData());
  if (found != _placed.end()) {
    *encoded = found->second;
    return 0;
  }
  kwKWZSaverFile* dataFile = getSaverFile(poolHolding(block->getData()), static_cast<uint32_t>(targetBytes));
  if (dataFile == nullptr) return 1;
  const uint32_t dataOffset = reserve(dataFile, static_cast<uint32_t>(targetBytes), *alignment);
  if (_failed) return 1;
  *encoded = encodePointer(dataOffset, dataFile);
  // Entered under the address of the data, so that other fields with the same block share this
  // copy and raw references to it can be resolved in write.
  _placed[block->getData()] = *encoded;
  const auto* host = static_cast<const uint8_t*>(block->getData());
  // Plain bytes are copied in one piece, which relies on such elements having the same size in
  // memory and in the file.
  if (element.kind == kwKWZKind::kBytes) {
    std::memcpy(at(dataFile, dataOffset), host, static_cast<size_t>(targetBytes));
    normalizeWritten(element, at(dataFile, dataOffset), count);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The offset is passed on rather than an address, because writing an element may reserve space
    // in this very section.
    if (writeElement(dataFile, dataOffset + i * static_cast<uint32_t>(element.targetSize), host + i * hostElement,
                     element, what) != 0) {
      return 1;
    }
  }
  return 0;
}

// Writes the two-word record of a block: the size word, then the encoded pointer to its data. Only
// the second word is noted for patching, at offset plus 4.
int kwKWZSaver::writeMemory(kwKWZSaverFile* file, uint32_t offset, const kwMemory* block, const kwKWZElement& element,
                            const char* what) {
  const size_t hostBytes = block->getSize();
  const size_t hostElement = static_cast<size_t>(std::max(1, element.hostSize));
  const uint32_t count = static_cast<uint32_t>(hostBytes / hostElement);
  const uint64_t targetBytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(std::max(1, element.targetSize));
  if (!block->hasData() || count == 0) {
    // An empty record: the loader binds it to the pool of the section named
    // in bits 0-26.
    kwMemoryPool* pool = block->getMemoryPool();
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
    // Asking for 0 bytes creates the pool's section if there is none yet, so a pool that holds
    // nothing but empty blocks still appears in the file and the record can name it.
    kwKWZSaverFile* poolFile = getSaverFile(pool, 0);
    if (poolFile == nullptr) return 1;
    kwKWZStore32(at(file, offset), kwKWZMemoryWord(static_cast<uint32_t>(poolFile->_index), block->getAlignmentCode(), false));
    kwKWZStore32(at(file, offset + 4), 0);
    // The low bits hold a section index here and a byte size in a filled record. The clear top bit
    // and this position list mark the difference for the loader.
    _emptyRecords.push_back(encodePointer(offset, file));
    return 0;
  }
  uint32_t encoded = 0, alignment = 0;
  if (placeBlock(block, element, what, &encoded, &alignment) != 0) return 1;
  kwKWZStore32(at(file, offset),
               kwKWZMemoryWord(static_cast<uint32_t>(targetBytes), kwKWZAlignmentCode(alignment), true));
  kwKWZStore32(at(file, offset + 4), encoded);
  _pointers.push_back(encodePointer(offset + 4, file));
  return 0;
}

// Converts one value from its host form to its file form at the given offset. A value that is null
// or empty stores nothing, as the image is already 0. Kinds that need patching at load time also
// record their position in the list for that kind.
int kwKWZSaver::writeElement(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host, const kwKWZElement& element,
                             const char* what) {
  switch (element.kind) {
    case kwKWZKind::kBytes:
      std::memcpy(at(file, offset), host, static_cast<size_t>(element.targetSize));
      normalizeWritten(element, at(file, offset), 1);
      return 0;
    case kwKWZKind::kSignedPointerInt: {
      int64_t value = 0;
      std::memcpy(&value, host, sizeof(value));
      // Pointer-sized integers take 8 bytes here and 4 in the file. A value such as 5000000000
      // fails the write rather than losing its upper half.
      if (value < INT32_MIN || value > INT32_MAX) {
        kwReportError("KWZ: %s holds %lld, beyond the 32-bit range of the file.", what, static_cast<long long>(value));
        return 1;
      }
      kwKWZStore32(at(file, offset), static_cast<uint32_t>(static_cast<int32_t>(value)));
      return 0;
    }
    case kwKWZKind::kUnsignedPointerInt: {
      uint64_t value = 0;
      std::memcpy(&value, host, sizeof(value));
      if (value > UINT32_MAX) {
        kwReportError("KWZ: %s holds %llu, beyond the 32-bit range of the file.", what, static_cast<unsigned long long>(value));
        return 1;
      }
      kwKWZStore32(at(file, offset), static_cast<uint32_t>(value));
      return 0;
    }
    case kwKWZKind::kObjectRef: {
      kwObject* object = nullptr;
      std::memcpy(&object, host, sizeof(object));
      return writeObjectRef(file, offset, object, element.counted);
    }
    case kwKWZKind::kRawRef: {
      const void* target = nullptr;
      std::memcpy(&target, host, sizeof(target));
      // The target may be placed only later, so the reference is set aside and resolved in write.
      // Unlike an object reference, it does not bring its target into the file.
      if (target != nullptr) _rawRefs.push_back(RawRef{file, offset, target});
      return 0;
    }
    case kwKWZKind::kString: {
      const char* text = reinterpret_cast<const kwStringRef*>(host)->c_str();
      if (text == nullptr || text[0] == '\0') return 0;  // empty strings stay 0
      uint32_t value = 0;
      if (!addString(text, element.counted, &value)) return 1;
      kwKWZStore32(at(file, offset), value);
      (_inlineStrings ? _inlineStringWords : _stringWords).push_back(encodePointer(offset, file));
      return 0;
    }
    case kwKWZKind::kCompound:
      // A struct element of a block, member by member.
      for (const kwKWZFieldPlan& m : *element.members) {
        // Offsets and strides are kept separately for the two layouts, since pointers make host
        // structs larger. Gaps between members are not copied and stay 0 in the file.
        for (int i = 0; i < m.count; ++i) {
          if (writeElement(file, offset + static_cast<uint32_t>(m.targetOffset + i * m.element.targetSize),
                           host + m.hostOffset + static_cast<size_t>(i) * static_cast<size_t>(m.element.hostSize),
                           m.element, what) != 0) {
            return 1;
          }
        }
      }
      return 0;
    case kwKWZKind::kCustom: {
      // The kind converts a writable copy in place and records its own
      // fixups through the writer; the image takes its platform bytes.
      auto* kind = static_cast<kwCustomKWZSaverMetaField*>(element.kindField);
      // The buffer fits the larger of both forms, because the conversion happens in place: a
      // 16-byte host value with a 24-byte file form gets 24 bytes, the last 8 of them starting as
      // 0.
      const size_t bytes = static_cast<size_t>(std::max(element.hostSize, element.targetSize));
      std::vector<uint8_t> copy(bytes, 0);
      std::memcpy(copy.data(), host, static_cast<size_t>(element.hostSize));
      if (kind->saveKWZValue(_writing, copy.data(), this, file, static_cast<int>(offset), kind, element.counted ? 1 : 0,
                             kwKWZDataPlatform) != 0) {
        return 1;
      }
      // The kind was given the saver and may have reserved space through it, so the address in the
      // section is taken only after it returns.
      std::memcpy(at(file, offset), copy.data(), static_cast<size_t>(element.targetSize));
      return 0;
    }
    case kwKWZKind::kHandle: {
      kwHandle::Data* record = reinterpret_cast<const kwHandle*>(host)->getRawData();
      if (record == nullptr) return 0;  // a null handle stays 0
      kwKWZStore32(at(file, offset), addExternalHandle(record));
      // As with memory handles, index 0 equals the word of a null handle, and the recorded
      // position is what marks a real one.
      _handleWords.push_back(encodePointer(offset, file));
      return 0;
    }
    // Blocks, vectors and memory handles are handled by writeObject as direct fields. They have no
    // case here, so one met inside a struct or as an element of a block is reported and fails the
    // write.
    default:
      kwReportError("KWZ: %s has no platform-4 form.", what);
      return 1;
  }
}

int kwKWZSaver::writeElements(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host, int count,
                              const kwKWZElement& element, bool persistent, const char* what) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* value = host + static_cast<size_t>(i) * static_cast<size_t>(element.hostSize);
    if (!persistent && element.kind != kwKWZKind::kBytes && element.kind != kwKWZKind::kSignedPointerInt &&
        element.kind != kwKWZKind::kUnsignedPointerInt && element.kind != kwKWZKind::kCustom) {
      continue;  // a transient reference, string or pointer is written as its null default
    }
    if (writeElement(file, offset + static_cast<uint32_t>(i * element.targetSize), value, element, what) != 0) return 1;
  }
  return 0;
}

// Fills in the space reserved for one queued object. The item is taken by value because the fields
// may queue more objects, and growing _pending would invalidate a reference into it.
int kwKWZSaver::writeObject(Pending item) {
  kwObject* object = item.object;
  _writing = object;
  // These calls run before any field is read, as they may change what the fields hold; their
  // counterparts follow once the last field is written.
  object->clean();
  object->preparePlatformWrite();
  object->preWrite();
  const auto* base = reinterpret_cast<const uint8_t*>(object);
  for (const kwKWZFieldPlan& f : item.plan->fields) {
    kwMetaField* field = f.field;
    const uint32_t offset = item.offset + static_cast<uint32_t>(f.targetOffset);
    const bool persistent = f.persistent;
    const char* what = field->_fieldName.c_str();
    const uint8_t* host = base + f.hostOffset;
    if (f.element.kind == kwKWZKind::kMemory || f.element.kind == kwKWZKind::kVector) {
      if (!persistent) {
        // A transient block is written as an empty record bound to its pool.
        kwMemory empty;
        // A vector is a count word followed by a block record, so the record starts 4 bytes in.
        // The count of a transient vector is not stored and stays 0.
        if (writeMemory(item.file, offset + (f.element.kind == kwKWZKind::kVector ? 4 : 0), &empty, f.inner, what) != 0) return 1;
        continue;
      }
      if (f.element.kind == kwKWZKind::kMemory) {
        if (writeMemory(item.file, offset, reinterpret_cast<const kwMemory*>(host), f.inner, what) != 0) return 1;
      } else {
        const auto* vector = reinterpret_cast<const kwVectorBase*>(host);
        // The element count is stored apart from the block record, whose size word holds the byte
        // size of the data.
        kwKWZStore32(at(item.file, offset), static_cast<uint32_t>(vector->getCount()));
        if (writeMemory(item.file, offset + 4, &vector->getMemory(), f.inner, what) != 0) return 1;
      }
      continue;
    }
    if (f.element.kind == kwKWZKind::kMemoryHandle) {
      // A transient memory handle is written as null.
      if (persistent && writeMemoryHandle(item.file, offset, host, f.inner, what) != 0) return 1;
      continue;
    }
    // A transient value is written as its default value, not the object's.
    if (!persistent) {
      // The default replaces the object's value as the source of the copy, so for an array field
      // it must provide all of its elements, laid out as in the object.
      const void* defaultValue = field->getDefault();
      if (defaultValue != nullptr) host = static_cast<const uint8_t*>(defaultValue);
      else {
        static const uint8_t zeros[64] = {};
        if (f.element.hostSize * f.count > static_cast<int>(sizeof(zeros))) continue;  // the image is already zero
        host = zeros;
      }
    }
    if (writeElements(item.file, offset, host, f.count, f.element, persistent, what) != 0) return 1;
  }
  object->postWrite();
  object->finishPlatformWrite();
  return 0;
}

// Produces the whole file, or an empty vector and 1 on failure. The roots are wrapped in temporary
// list objects that are placed and written like any other object, and the loader reaches the
// contents of the file through them.
int kwKWZSaver::write(std::vector<uint8_t>* file) {
  file->clear();
  int result = 0;
  kwObjectList* rootList = nullptr;
  kwNameList* names = nullptr;
  kwNameList* namespaces = nullptr;
  uint32_t rootEncoded = 0, namesEncoded = 0, namespacesEncoded = 0;
  bool anyName = false, anyNamespace = false;
  for (size_t i = 0; i < _roots.size(); ++i) {
    anyName = anyName || !_rootNames[i].isEmpty();
    anyNamespace = anyNamespace || !_rootNamespaces[i].isEmpty();
  }
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDefault);
  rootList = static_cast<kwObjectList*>(kwObjectList::getClassMetaSafe()->createInstance(pool));
  if (rootList == nullptr) return 1;
  for (kwObject* root : _roots) rootList->append(root);
  if (anyName) {
    names = static_cast<kwNameList*>(kwNameList::getClassMetaSafe()->createInstance(pool));
    // Unnamed roots get an empty entry, so the list stays in step with the root list. When no root
    // has a name, no list is written.
    for (const kwStringRef& name : _rootNames) names->append(kwName(name.c_str()));
  }
  if (anyNamespace) {
    namespaces = static_cast<kwNameList*>(kwNameList::getClassMetaSafe()->createInstance(pool));
    for (const kwStringRef& name : _rootNamespaces) namespaces->append(kwName(name.c_str()));
  }
  result |= placeObject(rootList, &rootEncoded);
  if (names != nullptr) result |= placeObject(names, &namesEncoded);
  if (namespaces != nullptr) result |= placeObject(namespaces, &namespacesEncoded);
  // The queue grows while it is worked off, so its size is read again each time round. With names
  // but no namespaces, the two lists are entries 0 and 1, and the objects they lead to follow from
  // entry 2 on.
  for (size_t i = 0; i < _pending.size() && result == 0; ++i) result = writeObject(_pending[i]);
  // Some failures only set _failed, for example a section that could not grow, so it is tested
  // before the image is used.
  if (_failed) result = 1;
  if (result == 0) {
    // Raw references name objects or blocks placed in the file.
    for (const RawRef& raw : _rawRefs) {
      // Only now is everything placed that ever will be. The target must be the start of an object
      // or block; an address inside one is not found and is stored as null with a warning.
      auto found = _placed.find(raw.target);
      if (found == _placed.end()) {
        kwReportWarning("KWZ: a raw reference to %p names nothing written to the file; it is stored as null.", raw.target);
        continue;
      }
      kwKWZStore32(at(raw.file, raw.offset), found->second);
      _pointers.push_back(encodePointer(raw.offset, raw.file));
    }
    result = assemble(file, rootEncoded, namesEncoded, namespacesEncoded);
  }
  // The lists are released only after the queue is done, since _pending refers to them by bare
  // pointer.
  kwObjectRelease(rootList);
  kwObjectRelease(names);
  kwObjectRelease(namespaces);
  if (result != 0) file->clear();
  return result;
}

namespace {

// Appends one fixup section: the 16-byte head, then the payload padded to
// a multiple of 4 bytes.
void appendFixup(std::vector<uint8_t>* block, uint32_t tag, uint32_t count, const std::vector<uint8_t>& payload) {
  const size_t start = block->size();
  // The length covers head and padding: a 10-byte payload is padded to 12 and, with the 16-byte
  // head, gives 28. The loader can step from one section to the next by it.
  const uint32_t length = static_cast<uint32_t>(kwKWZFixupHeadSize + roundUp(static_cast<uint32_t>(payload.size()), 4));
  block->resize(start + length, 0);
  // Taken after the resize, which may move the block.
  uint8_t* head = block->data() + start;
  kwKWZStore32(head + 0, tag);
  kwKWZStore32(head + 4, count);
  kwKWZStore32(head + 8, length);
  kwKWZStore32(head + 12, static_cast<uint32_t>(kwKWZFixupHeadSize));
  // An empty payload may have a null data pointer, which memcpy must not be given.
  if (!payload.empty()) std::memcpy(head + kwKWZFixupHeadSize, payload.data(), payload.size());
}

// The terminating zero is copied too, as it is the only thing that separates one text from the
// next.
void appendText(std::vector<uint8_t>* payload, const char* text) {
  const size_t length = std::strlen(text);
  payload->insert(payload->end(), text, text + length + 1);
}

int appendPositions(std::vector<uint8_t>* block, uint32_t tag, std::vector<uint32_t> positions) {
  if (positions.empty()) return 0;
  // The list is passed by value, so sorting leaves the caller's list as it is. unique drops only
  // neighbouring duplicates and therefore needs the sorted order. The count in the head is the one
  // after duplicates are gone.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<uint8_t> payload;
  if (kwKWZEncodePositions(positions.data(), positions.size(), &payload) != 0) return 1;
  appendFixup(block, tag, static_cast<uint32_t>(positions.size()), payload);
  return 0;
}

void appendPointer(std::vector<uint8_t>* block, uint32_t tag, uint32_t encoded) {
  std::vector<uint8_t> payload(4);
  kwKWZStore32(payload.data(), encoded);
  appendFixup(block, tag, 1, payload);
}

}  // namespace

// Joins the collected tables and the sections into the file. It must run after the last object is
// written, since it only reads the string, type, handle and position lists. fixupCount has to rise
// by one for each section appended, because the header tells the loader how many there are.
int kwKWZSaver::assemble(std::vector<uint8_t>* file, uint32_t rootList, uint32_t nameList, uint32_t namespaceList) {
  if (_files.size() > static_cast<size_t>(kwKWZMaxSections)) {
    kwReportError("KWZ: %zu sections are more than the %d a file holds.", _files.size(), kwKWZMaxSections);
    return 1;
  }
  std::vector<uint8_t> fixups;
  uint32_t fixupCount = 0;
  // Dependencies stand first: the loader loads them before anything else.
  if (_directory != nullptr && _directory->getDependencyCount() > 0) {
    std::vector<uint8_t> payload;
    for (int i = 0; i < _directory->getDependencyCount(); ++i) {
      kwObjectDirectory* dependency = _directory->getDependency(i);
      const char* name = dependency != nullptr ? dependency->getName().getText() : nullptr;
      // An unnamed dependency is left out, because an empty name would end the list before its
      // other entries.
      if (name == nullptr || name[0] == '\0') continue;
      appendText(&payload, name);
      appendText(&payload, dependency->getPath() != nullptr ? dependency->getPath() : "");
    }
    // The count in the head stays 0, so the end is marked in the data. A single dependency "a"
    // with path "b" gives the bytes a, 0, b, 0 and the closing 0.
    payload.push_back(0);  // the empty name ends the list
    appendFixup(&fixups, kwKWZTagTDEP, 0, payload);
    ++fixupCount;
  }
  if (!_strings.empty()) {
    std::vector<uint8_t> payload;
    for (const kwStringRef& text : _strings) appendText(&payload, text.c_str());
    appendFixup(&fixups, kwKWZTagTSTR, static_cast<uint32_t>(_strings.size()), payload);
    ++fixupCount;
  }
  {
    std::vector<uint8_t> payload;
    // The order matters: the type index in each object's first word counts along this list.
    for (kwMetaObject* meta : _typeNames) appendText(&payload, meta->getName().c_str());
    appendFixup(&fixups, kwKWZTagTMET, static_cast<uint32_t>(_typeNames.size()), payload);
    ++fixupCount;
  }
  if (!_namedPairs.empty()) {
    std::vector<uint8_t> payload(_namedPairs.size() * 8);
    for (size_t i = 0; i < _namedPairs.size(); ++i) {
      kwKWZStore32(payload.data() + 8 * i, static_cast<uint32_t>(_namedPairs[i].first));
      kwKWZStore32(payload.data() + 8 * i + 4, static_cast<uint32_t>(_namedPairs[i].second));
    }
    appendFixup(&fixups, kwKWZTagEXNM, static_cast<uint32_t>(_namedPairs.size()), payload);
    ++fixupCount;
  }
  if (!_externalHandles.empty()) {
    // Each handle by its name hashes; the loader finds or creates the
    // record of that name.
    std::vector<uint8_t> payload(_externalHandles.size() * 8);
    for (size_t i = 0; i < _externalHandles.size(); ++i) {
      const kwHandle::Data* record = _externalHandles[i].getRawData();
      kwKWZStore32(payload.data() + 8 * i, record->_name.getHash());
      kwKWZStore32(payload.data() + 8 * i + 4, record->_namespace.getHash());
    }
    appendFixup(&fixups, kwKWZTagEXID, static_cast<uint32_t>(_externalHandles.size()), payload);
    ++fixupCount;
  }
  if (!_memoryHandlePairs.empty()) {
    std::vector<uint8_t> payload(_memoryHandlePairs.size() * 8);
    for (size_t i = 0; i < _memoryHandlePairs.size(); ++i) {
      kwKWZStore32(payload.data() + 8 * i, _memoryHandlePairs[i].first);
      kwKWZStore32(payload.data() + 8 * i + 4, _memoryHandlePairs[i].second);
    }
    appendFixup(&fixups, kwKWZTagTMHN, static_cast<uint32_t>(_memoryHandlePairs.size()), payload);
    ++fixupCount;
  }
  const std::pair<uint32_t, const std::vector<uint32_t>*> lists[] = {
      {kwKWZTagRVTB, &_objects},      {kwKWZTagROFS, &_pointers},      {kwKWZTagRSTT, &_stringWords},
      {kwKWZTagRSTR, &_inlineStringWords},
      {kwKWZTagRPID, &_emptyRecords}, {kwKWZTagRNEX, &_namedRefs},     {kwKWZTagREXT, &_externalRefs},
      {kwKWZTagRHND, &_handleWords},  {kwKWZTagRMHN, &_memoryHandleWords}};
  for (const auto& list : lists) {
    // An empty list gets no section and is not counted.
    if (list.second->empty()) continue;
    if (appendPositions(&fixups, list.first, *list.second) != 0) {
      kwReportError("KWZ: a position list is not on 4-byte words.");
      return 1;
    }
    ++fixupCount;
  }
  appendPointer(&fixups, kwKWZTagROOT, rootList);
  ++fixupCount;
  // 0 means that no such list was placed, which works because no placed object encodes to 0.
  if (nameList != 0) {
    appendPointer(&fixups, kwKWZTagONAM, nameList);
    ++fixupCount;
  }
  if (namespaceList != 0) {
    appendPointer(&fixups, kwKWZTagNSPC, namespaceList);
    ++fixupCount;
  }

  // Header, fixup block, then each section at a multiple of its alignment.
  file->assign(kwKWZHeaderSize, 0);
  uint8_t* header = file->data();
  kwKWZStore32(header + 0, kwKWZMagic);
  kwKWZStore32(header + 4, kwKWZVersion);
  // The hash covers the written classes in type order, so that a loader can notice when its own
  // class layouts differ.
  kwKWZStore32(header + 8, kwKWZLayoutHash(_typeNames.data(), static_cast<int>(_typeNames.size())));
  kwKWZStore32(header + 12, static_cast<uint32_t>(kwKWZDataPlatform));
  kwKWZStore32(header + 16, fixupCount);
  // The fixup block follows the header directly, so its offset is the size of the header.
  kwKWZStore32(header + 24, static_cast<uint32_t>(kwKWZHeaderSize));
  kwKWZStore32(header + 28, static_cast<uint32_t>(fixups.size()));
  kwKWZStore32(header + 32, 4);
  file->insert(file->end(), fixups.begin(), fixups.end());
  uint32_t nameAt = 0;
  for (kwKWZSaverFile* section : _files) {
    const size_t nameBytes = std::strlen(section->_filePoolName.c_str()) + 1;
    // Checked before the copy, so that a long name cannot run on into what follows the name area.
    // Names are stored one after another with their zeros: after "Default" the next one starts at
    // 8. Two sections of the same pool each store the name.
    if (nameAt + nameBytes > kwKWZSectionNamesCapacity) {
      kwReportError("KWZ: the section names take more than the %zu bytes of the header.", kwKWZSectionNamesCapacity);
      return 1;
    }
    const uint32_t alignment = std::max<uint32_t>(section->_maxAlignment, 4);
    // The zero padding puts the section at a multiple of its alignment: at a file size of 1000 and
    // alignment 16 it starts at 1008.
    file->resize(roundUp(static_cast<uint32_t>(file->size()), alignment), 0);
    const uint32_t fileOffset = static_cast<uint32_t>(file->size());
    // Only the used part of the section is written; the buffer's spare capacity stays out of the
    // file.
    file->insert(file->end(), section->data(), section->data() + section->_size);
    // The insert may have moved the file's bytes, so the header address is taken again before the
    // name and table entry are stored.
    header = file->data();
    std::memcpy(header + kwKWZSectionNamesOffset + nameAt, section->_filePoolName.c_str(), nameBytes);
    uint8_t* entry = header + kwKWZSectionTableOffset + static_cast<size_t>(section->_index) * kwKWZSectionEntrySize;
    kwKWZStore32(entry + 0, nameAt);
    kwKWZStore32(entry + 4, fileOffset);
    kwKWZStore32(entry + 8, static_cast<uint32_t>(section->_size));
    kwKWZStore32(entry + 12, alignment);
    nameAt += static_cast<uint32_t>(nameBytes);
  }
  return 0;
}

}  // namespace Core
