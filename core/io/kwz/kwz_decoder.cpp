/*
 * Turns the bytes of a KWZ file into live host objects. kwKWZDecodeFile checks the header, cuts
 * the file into sections with a memory pool each, and hands them to kwKWZDecoder::decode. That
 * reads the fixup lists first, then creates the objects, then fills their fields from class plans,
 * and runs the completion passes last. A position is a 32-bit word packing a section index and an
 * offset, and the tag map built from the fixup lists says how the word stored there is to be read.
 * Strings, classes, handles and objects collect in the kwKWZLoader passed in; a failed decode
 * empties those lists again.
 */
#include "core/io/kwz/kwz_decoder.h"

#include "core/io/kwz/kwz_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/io/objects/object_file_services.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// Values copied byte for byte are made sound by their kind (a bool holds 0
// or 1 whatever byte the file stored).
void normalizeElements(const kwKWZElement& element, uint8_t* bytes, size_t count) {
  // Elements without a field kind have no rule to apply and keep the bytes as copied.
  if (element.kindField == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    element.kindField->normalizeElementBytes(bytes + i * static_cast<size_t>(std::max(1, element.hostSize)));
  }
}

// Sets the count of a vector being decoded (the field kind owns vectors
// otherwise; a decoded vector starts zeroed).
struct VectorFill : kwVectorBase {
  static void setCount(kwVectorBase* vector, int count) { static_cast<VectorFill*>(vector)->_count = count; }
};

// Spells a tag lowest byte first, so 0x44434241 gives "ABCD", and puts '?' for a byte outside
// printable ASCII, so that a damaged tag cannot upset a report. The caller owns the buffer and the
// result points into it, which lets the call stand directly among the arguments of kwReportError.
const char* tagText(uint32_t tag, char (&buffer)[5]) {
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    buffer[i] = (c >= 32 && c < 127) ? c : '?';
  }
  buffer[4] = '\0';
  return buffer;
}

// Numbers of a decoded object that its class relies on to address its own
// memory: a list's count and capacity must fit its element block. A list
// that breaks this is emptied (so that its release touches nothing) and
// fails the decode.
int checkInvariants(kwObject* object) {
  // A hash table is judged by its own check and returns here, before the plain list test below.
  if (object->isOfType(kwHashTable::getClassMetaSafe())) {
    return static_cast<kwHashTable*>(object)->checkLoadedTable("KWZ");
  }
  if (!object->isOfType(kwDataList::getClassMetaSafe())) return 0;
  auto* list = static_cast<kwDataList*>(object);
  // A list that reports no element size is measured in bytes, which also keeps the division below
  // from dividing by zero.
  const int elementSize = list->getElementSize() > 0 ? list->getElementSize() : 1;
  const size_t room = list->_data.getSize() / static_cast<size_t>(elementSize);
  // With 8-byte elements in a 64-byte block the room is 8: count 3 of capacity 8 passes, while
  // capacity 10 fails and leaves the list with count 0 and capacity 8. The sign of the count is
  // tested first, and a negative capacity cannot get past the second test, so the cast to size_t
  // sees no negative number.
  if (list->_count >= 0 && list->_count <= list->_capacity && static_cast<size_t>(list->_capacity) <= room) return 0;
  kwReportError("KWZ: a '%s' counts %d of %d elements in a block of %zu.", object->getTypeName(), list->_count,
                list->_capacity, room);
  list->_count = 0;
  list->_capacity = static_cast<int>(room);
  return 1;
}

// Undoes the counted object references a decode stored into an object
// (fields, blocks and vectors), so that objects of a failed decode never keep
// each other alive through a cycle the file made.
void dropReferences(kwObject* object, const kwKWZClassPlan& plan) {
  // Works from the class plan, the same description decodeObject filled the object from, so the
  // slots visited here are those the decode may have written. Uncounted references are passed over
  // because decodeElement took no reference for them.
  auto* base = reinterpret_cast<uint8_t*>(object);
  auto dropAll = [](uint8_t* values, size_t count, size_t stride) {
    for (size_t i = 0; i < count; ++i) {
      kwObject* held = nullptr;
      std::memcpy(&held, values + i * stride, sizeof(held));
      // The slot is cleared before the release, so that code run by the release, and the later
      // destruction of this object, find null here and do not release the same reference twice.
      std::memset(values + i * stride, 0, sizeof(held));
      kwObjectRelease(held);
    }
  };
  for (const kwKWZFieldPlan& f : plan.fields) {
    uint8_t* host = base + f.hostOffset;
    // A field may be an array of references; its elements lie hostSize bytes apart.
    if (f.element.kind == kwKWZKind::kObjectRef && f.element.counted) {
      dropAll(host, static_cast<size_t>(f.count), static_cast<size_t>(f.element.hostSize));
    } else if ((f.element.kind == kwKWZKind::kMemory || f.element.kind == kwKWZKind::kVector) &&
               f.inner.kind == kwKWZKind::kObjectRef && f.inner.counted) {
      // A memory field is the block itself, while a vector holds its block inside. The whole block
      // is walked rather than the vector's count, because a decode that failed part way has stored
      // references without setting the count yet.
      kwMemory* block = f.element.kind == kwKWZKind::kMemory ? reinterpret_cast<kwMemory*>(host)
                                                            : &reinterpret_cast<kwVectorBase*>(host)->getMemory();
      if (block->hasData()) {
        dropAll(static_cast<uint8_t*>(block->getData()), block->getSize() / static_cast<size_t>(f.inner.hostSize),
                static_cast<size_t>(f.inner.hostSize));
      }
    }
  }
}

}  // namespace

// Reads the TDEP lists alone, without creating objects or needing a decoder. Earlier contents of
// out are discarded at once; after a failure out may still hold the pairs read before the bad one,
// so callers must go by the return value.
int kwKWZReadDependencies(const uint8_t* fixups, size_t fixupSize, uint32_t fixupCount,
                          std::vector<kwKWZDependency>* out) {
  out->clear();
  std::vector<kwKWZFixupSection> sections;
  if (kwKWZSplitFixups(fixups, fixupSize, fixupCount, &sections) != 0) return 1;
  for (const kwKWZFixupSection& section : sections) {
    if (section.tag != kwKWZTagTDEP) continue;
    const char* at = reinterpret_cast<const char*>(section.payload);
    size_t left = section.payloadBytes;
    // (name, path) pairs; an empty name (or the end of the payload) ends them.
    while (left > 0 && at[0] != '\0') {
      const void* nameEnd = std::memchr(at, 0, left);
      // Leaves with bytes still unread and a non-empty name at hand, which the test after the loop
      // turns into an error.
      if (nameEnd == nullptr) break;
      const size_t nameLength = static_cast<size_t>(static_cast<const char*>(nameEnd) - at);
      const char* path = at + nameLength + 1;
      // When the name's terminator is the last byte of the payload nothing is left for a path; the
      // search is then skipped and the pair counts as cut off.
      const size_t pathLeft = left - nameLength - 1;
      const void* pathEnd = pathLeft > 0 ? std::memchr(path, 0, pathLeft) : nullptr;
      if (pathEnd == nullptr) {
        kwReportError("KWZ: a dependency name runs past its fixup section.");
        return 1;
      }
      const size_t pathLength = static_cast<size_t>(static_cast<const char*>(pathEnd) - path);
      // Both texts are copied, so the dependencies stay valid after the fixup bytes are gone.
      out->push_back(kwKWZDependency{std::string(at, nameLength), std::string(path, pathLength)});
      at = path + pathLength + 1;
      // Traced on the seven bytes "ab\0cd\0\0": the name has length 2, pathLeft is 4, the path has
      // length 2, and left becomes 1 with an empty name next, which ends the list.
      left = pathLeft - pathLength - 1;
    }
    if (left > 0 && at[0] != '\0') {
      kwReportError("KWZ: a dependency name runs past its fixup section.");
      return 1;
    }
  }
  return 0;
}

// The magic is tested first, since version and platform mean nothing in a file of another kind.
// Each value must match exactly; there is no range of accepted versions.
int kwKWZCheckHeader(const kwKWZHeader& header) {
  if (header.magic != kwKWZMagic) {
    kwReportError("KWZ: the file starts with 0x%08X, not 0x%08X.", header.magic, kwKWZMagic);
    return 1;
  }
  if (header.version != kwKWZVersion) {
    kwReportError("KWZ: version %u; only version %u is read.", header.version, kwKWZVersion);
    return 1;
  }
  if (header.platform != static_cast<uint32_t>(kwKWZDataPlatform)) {
    kwReportError("KWZ: the file is for platform %u; this host reads platform %d images.", header.platform,
                  kwKWZDataPlatform);
    return 1;
  }
  return 0;
}

// Tries the section name with its suffix, then the bare name, then the loading pool, then the
// default pool. Without a memory context or a name the lookup by name is skipped and the last two
// decide.
kwMemoryPool* kwKWZChooseSectionPool(const char* name, const char* suffix, kwMemoryPool* loadingPool) {
  kwMemoryContext* context = kwMemoryContext::get();
  kwMemoryPool* pool = nullptr;
  if (context != nullptr && name != nullptr) {
    if (suffix != nullptr && suffix[0] != '\0') {
      char both[256];
      std::snprintf(both, sizeof(both), "%s%s", name, suffix);
      pool = context->getMemoryPoolByName(both, -1);
    }
    if (pool == nullptr) pool = context->getMemoryPoolByName(name, -1);
  }
  kwMemoryPool* fallback = kwGetMemoryPool(kwPoolIdDefault);
  // A name that leads to the default pool counts as having no pool of its own, so the caller's
  // loading pool takes precedence over it.
  if (loadingPool != nullptr && (pool == nullptr || pool == fallback)) pool = loadingPool;
  return pool != nullptr ? pool : fallback;
}

// Maps an encoded position to file bytes, or to null unless the given number of bytes from there
// lie within one section. In a 100-byte section, offset 96 with 4 bytes passes and offset 97
// fails, as only 3 remain. The offset is compared with the size before the subtraction, so that
// the subtraction cannot wrap. Offsets below 4 are refused, which keeps an encoded zero from being
// taken for a place in the file. The result points into the caller's bytes and lasts as long as
// they do.
const uint8_t* kwKWZDecoder::resolve(uint32_t encoded, uint32_t bytes) const {
  const uint32_t index = kwKWZPointerSection(encoded);
  const uint32_t offset = kwKWZPointerOffset(encoded);
  if (index >= _sections->size()) return nullptr;
  const kwKWZSectionData& section = (*_sections)[index];
  if (section.data == nullptr || offset < 4 || offset > section.size || bytes > section.size - offset) return nullptr;
  return section.data + offset;
}

// Gives 0 for a word that no fixup list names; the decode methods read that as a plain number or a
// null reference.
uint32_t kwKWZDecoder::tagAt(uint32_t position) const {
  const uint32_t* found = _tags.find(position);
  return found != nullptr ? *found : 0u;
}

// Records which words of the sections a list claims. Checking four bytes here means that a word
// found in the tag map can be loaded later, and refusing a second claim means that each word has a
// single reading.
int kwKWZDecoder::addPositions(uint32_t tag, const kwKWZFixupSection& section) {
  std::vector<uint32_t> positions;
  if (kwKWZDecodePositions(section.payload, section.payloadBytes, section.count, &positions) != 0) return 1;
  char text[5];
  for (uint32_t position : positions) {
    if (resolve(position, 4) == nullptr) {
      kwReportError("KWZ: %s names the word at 0x%08X, outside every loaded section.", tagText(tag, text), position);
      return 1;
    }
    if (!_tags.emplace(position, tag)) {
      kwReportError("KWZ: the word at 0x%08X is named by two fixup lists.", position);
      return 1;
    }
    // Object starts are also kept in a vector, because creation and decoding walk them in order
    // while the map serves lookups.
    if (tag == kwKWZTagRVTB) _objectPositions.push_back(position);
  }
  return 0;
}

// Appends the strings in file order, so that a string's index in the file is its index in the
// loader's list. This needs the list to be empty beforehand, which decode sees to. The count comes
// from the file and is not relied on: a string without a terminator in the remaining bytes ends
// the read.
int kwKWZDecoder::readStrings(const kwKWZFixupSection& section) {
  const char* at = reinterpret_cast<const char*>(section.payload);
  size_t left = section.payloadBytes;
  for (uint32_t i = 0; i < section.count; ++i) {
    const void* end = std::memchr(at, 0, left);
    if (end == nullptr) {
      kwReportError("KWZ: string %u of %u runs past its fixup section.", i, section.count);
      return 1;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - at);
    if (_into->_stringList->append(kwStringRef(at)) != 0) {
      kwReportError("KWZ: no room for string %u of %u.", i, section.count);
      return 1;
    }
    at += length + 1;
    left -= length + 1;
  }
  return 0;
}

// Builds the class table that object headers index, in the order of the file's names, and folds
// the layout of those classes into one hash to compare with the header's. Each name is looked up
// in the registry before its entry is added, so the table holds no null class.
int kwKWZDecoder::readTypes(const kwKWZFixupSection& section) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  const char* at = reinterpret_cast<const char*>(section.payload);
  size_t left = section.payloadBytes;
  uint32_t hash = 0;
  _into->_typeNames = at;
  for (uint32_t i = 0; i < section.count; ++i) {
    const void* end = std::memchr(at, 0, left);
    if (end == nullptr) {
      kwReportError("KWZ: class name %u of %u runs past its fixup section.", i, section.count);
      return 1;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - at);
    kwMetaObject* meta = registry != nullptr ? registry->findMetaObject(at) : nullptr;
    // An unknown class would load its objects as bare objects whose fields
    // other objects still expect: the load fails instead.
    if (meta == nullptr) {
      kwReportError("KWZ: class '%s' is not registered.", kwEscapedText(at).c_str());
      return 1;
    }
    if (meta->hasProperty(kwMetaHasInstantiateFunction)) {
      kwMetaGetFunction function = meta->getInstantiateFunction();
      kwMetaObject* instead = function != nullptr ? function() : nullptr;
      // A class may name another to be created in its place. The substitute is taken if its
      // instances are no larger: one of 40 bytes may stand in for one of 48, but not the other way
      // round. From here on the hash and the table both use the substitute.
      if (instead != nullptr && meta->getInstanceSize() >= instead->getInstanceSize()) meta = instead;
    }
    // Each step starts from the hash so far, so the order of the classes counts as well as their
    // layouts.
    if (!kwKWZLoader::_ignoreMetaObjectVersionMismatch) hash = meta->getPlatformLayoutHash(hash, kwKWZDataPlatform);
    if (_into->_vtableList->append(static_cast<void*>(meta)) != 0) {
      kwReportError("KWZ: no room for class %u of %u.", i, section.count);
      return 1;
    }
    at += length + 1;
    left -= length + 1;
  }
  // The comparison has to wait until the last class is folded in. With the mismatch flag set the
  // hash is neither built nor compared.
  if (!kwKWZLoader::_ignoreMetaObjectVersionMismatch && hash != _layoutHash) {
    kwReportError("KWZ: layout hash 0x%08X of the file's classes differs from this build's 0x%08X.", _layoutHash, hash);
    return 1;
  }
  return 0;
}

// Handles the lists in the order they stand in the file. That order matters for EXNM, whose pairs
// are indices into the strings of TSTR and are checked against the number read so far. Object and
// list pointers are merely noted here, since no object exists yet.
int kwKWZDecoder::readFixups(const uint8_t* fixups, size_t fixupSize, uint32_t fixupCount) {
  std::vector<kwKWZFixupSection> sections;
  if (kwKWZSplitFixups(fixups, fixupSize, fixupCount, &sections) != 0) return 1;
  char text[5];
  for (const kwKWZFixupSection& section : sections) {
    switch (section.tag) {
      case kwKWZTagTDEP:
        break;  // the loader's (kwKWZReadDependencies)
      case kwKWZTagTSTR:
        if (readStrings(section) != 0) return 1;
        // Fixes the number of strings that came from the TSTR list. Decoding RSTR texts later
        // appends to the same list, and file indices must not reach those additions.
        _fileStrings = static_cast<uint32_t>(_into->_stringList->getCount());
        break;
      case kwKWZTagTMET:
        if (readTypes(section) != 0) return 1;
        break;
      case kwKWZTagEXID:
      case kwKWZTagEXNM:
        // A pair takes 8 bytes. Dividing the payload avoids a product that could overflow: 20
        // bytes hold at most 2 pairs, so a count of 3 is refused.
        if (section.count > section.payloadBytes / 8) {
          kwReportError("KWZ: %s holds %u pairs in %zu bytes.", tagText(section.tag, text), section.count, section.payloadBytes);
          return 1;
        }
        if (section.tag == kwKWZTagEXID) {
          if (readExternalHandles(section) != 0) return 1;
          break;
        }
        for (uint32_t i = 0; i < section.count; ++i) {
          const uint32_t name = kwKWZLoad32(section.payload + 8 * i);
          const uint32_t space = kwKWZLoad32(section.payload + 8 * i + 4);
          if (name >= _fileStrings || space >= _fileStrings) {
            kwReportError("KWZ: named external %u names strings %u and %u of %u.", i, name, space, _fileStrings);
            return 1;
          }
          const kwStringRefList& strings = *_into->_stringList;
          // The pair stores the name before the namespace, but the lookup takes the namespace
          // first. Without a lookup function the result is null.
          kwObject* found = _lookup != nullptr ? _lookup(_lookupUser, strings[static_cast<int>(space)].c_str(),
                                                         strings[static_cast<int>(name)].c_str())
                                               : nullptr;
          // A null result is appended too, so that later pairs keep the index the file gives them;
          // a reference to such an entry stays null.
          const int appended = _into->_namedExternalList->append(found);
          kwObjectRelease(found);  // the list holds its own
          if (appended != 0) {
            kwReportError("KWZ: no room for named external %u.", i);
            return 1;
          }
        }
        break;
      case kwKWZTagTMHN:
        if (section.count > section.payloadBytes / 8) {
          kwReportError("KWZ: TMHN holds %u pairs in %zu bytes.", section.count, section.payloadBytes);
          return 1;
        }
        for (uint32_t i = 0; i < section.count; ++i) {
          // Keeps the size word and pointer for later and reserves an empty slot at the same
          // index. The block itself is decoded when the first field naming this handle is reached,
          // because the element type is known from that field alone.
          _memoryHandlePairs.emplace_back(kwKWZLoad32(section.payload + 8 * i), kwKWZLoad32(section.payload + 8 * i + 4));
          if (_into->_memoryHandleList->append(nullptr) != 0) {
            kwReportError("KWZ: no room for memory handle %u.", i);
            return 1;
          }
        }
        _memoryHandleMade.resize(_memoryHandlePairs.size(), false);
        break;
      case kwKWZTagRVTB:
      case kwKWZTagROFS:
      case kwKWZTagRSTR:
      case kwKWZTagRSTT:
      case kwKWZTagRPID:
      case kwKWZTagREXT:
      case kwKWZTagRNEX:
      case kwKWZTagRHND:
      case kwKWZTagRMHN:
        if (addPositions(section.tag, section) != 0) return 1;
        break;
      case kwKWZTagROOT:
      case kwKWZTagONAM:
      case kwKWZTagNSPC: {
        if (section.payloadBytes < 4) {
          kwReportError("KWZ: %s holds no pointer.", tagText(section.tag, text));
          return 1;
        }
        const uint32_t encoded = kwKWZLoad32(section.payload);
        // Presence is kept apart from the value, so that a list pointer of zero is still checked
        // and reported instead of passing for an absent list.
        if (section.tag == kwKWZTagROOT) _root = encoded, _hasRoot = true;
        if (section.tag == kwKWZTagONAM) _names = encoded, _hasNames = true;
        if (section.tag == kwKWZTagNSPC) _namespaces = encoded, _hasNamespaces = true;
        break;
      }
      default:
        break;  // MTSZ and unknown tags
    }
  }
  // Objects are created and decoded by ascending encoded position, whatever order the lists had.
  std::sort(_objectPositions.begin(), _objectPositions.end());
  return 0;
}

// Fills the table that REXT references and RHND handles index. Each pair holds the hash of the
// name and then that of the namespace. If there is no handle manager an empty handle is appended,
// which keeps the indices in step with the file.
int kwKWZDecoder::readExternalHandles(const kwKWZFixupSection& section) {
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  for (uint32_t i = 0; i < section.count; ++i) {
    // A handle name known by its hashes only: the record of that name is
    // found, or made without an object until one is bound to it.
    kwName name, nameSpace;
    name.setHash(kwKWZLoad32(section.payload + 8 * i));
    nameSpace.setHash(kwKWZLoad32(section.payload + 8 * i + 4));
    kwHandle handle;
    if (handles != nullptr) handles->getHandleForName(handle, kwHandleName(nameSpace, name));
    if (_into->_externalList.append(handle) != 0) {
      kwReportError("KWZ: no room for external %u.", i);
      return 1;
    }
  }
  return 0;
}

// Plans a class once and hands out the same plan afterwards. _planStore owns the plans through
// unique pointers, so the addresses kept in _plans stay good while the store grows. A class that
// cannot be planned yields null and is not remembered, so another call tries again.
kwKWZClassPlan* kwKWZDecoder::planFor(kwMetaObject* meta) {
  auto found = _plans.find(meta);
  if (found != _plans.end()) return found->second;
  auto plan = std::make_unique<kwKWZClassPlan>();
  if (kwKWZPlanClass(meta, plan.get()) != 0) return nullptr;
  kwKWZClassPlan* result = plan.get();
  _planStore.push_back(std::move(plan));
  _plans[meta] = result;
  return result;
}

// Finds an object by the exact position of its start; a pointer into the middle of an object finds
// nothing. No reference is added for the caller.
kwObject* kwKWZDecoder::objectAt(uint32_t encoded) const {
  kwObject* const* found = _objects.find(encoded);
  return found != nullptr ? *found : nullptr;
}

// Creates the objects of all listed positions before any field is decoded. References between
// objects can then point forward or form cycles, because their targets are already in _objects
// when the fields are read.
int kwKWZDecoder::createObjects() {
  for (uint32_t position : _objectPositions) {
    const uint8_t* image = resolve(position, 2 * kwKWZPointerBytes);
    if (image == nullptr) {
      // Listed as an object (four bytes checked), but its header runs past
      // the end of its section.
      kwReportError("KWZ: the object at 0x%08X runs past the end of its section.", position);
      return 1;
    }
    // In the file the first word of an object is an index into the class table, where a live
    // object has its table pointer.
    const uint32_t typeIndex = kwKWZLoad32(image);
    const kwRawRefList& types = *_into->_vtableList;
    if (typeIndex >= static_cast<uint32_t>(types.getCount())) {
      kwReportError("KWZ: the object at 0x%08X names class %u of %d.", position, typeIndex, types.getCount());
      return 1;
    }
    kwMetaObject* meta = static_cast<kwMetaObject*>(types[static_cast<int>(typeIndex)]);
    kwKWZClassPlan* plan = planFor(meta);
    if (plan == nullptr) return 1;
    // The position was checked for a header only; now that the class is known its full file size
    // is checked. decodeObject and decodeMemory load words of a field without testing resolve for
    // null, and they rest on this check.
    if (resolve(position, static_cast<uint32_t>(plan->targetSize)) == nullptr) {
      kwReportError("KWZ: the %d-byte '%s' at 0x%08X runs past its section.", plan->targetSize, meta->getName().c_str(), position);
      return 1;
    }
    // Asked before creation, so that no instance of a refused class comes into being. Null means
    // the class may be read.
    if (const char* refusal = kwObjectFileRefusal(meta)) {
      kwReportError("KWZ: the object at 0x%08X of class '%s' is not read: %s.", position, meta->getName().c_str(),
                    refusal);
      return 1;
    }
    // The object is placed in the pool chosen for the section it is stored in.
    kwObject* object = meta->createInstanceForLoad((*_sections)[kwKWZPointerSection(position)].pool);
    if (object == nullptr) {
      kwReportError("KWZ: cannot create an object of class '%s'.", meta->getName().c_str());
      return 1;
    }
    // The list holds the object from here on; the creation reference goes.
    const int appended = _into->_debugObjects->append(object);
    object->release();
    // Tested after the release on purpose: if the append failed, the creation reference is already
    // gone and the object has not been entered in the maps, so nothing is left to undo.
    if (appended != 0) {
      kwReportError("KWZ: no room to keep the object at 0x%08X.", position);
      return 1;
    }
    // An object of a run-time class takes the class it was made with.
    kwTakeRunTimeClass(object, kwRunTimeClassField(meta));
    _objects.emplace(position, object);
    // Remembers the class from the table, against which decodeElement tests references to this
    // object.
    _createdClasses[object] = meta;
  }
  return 0;
}

// Reads a block record of two words, the first holding a size with an alignment code in its upper
// bits, the second a pointer. It comes in three forms: RPID on the first word is an empty block
// with a pool, ROFS on the second is a block with contents, and two unnamed zero words are no
// block at all. Other combinations fail. The element describes what the block contains, not the
// block.
int kwKWZDecoder::decodeMemory(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what) {
  const uint8_t* record = resolve(position, kwKWZMemoryRecordSize);
  const uint32_t word = kwKWZLoad32(record);
  const uint32_t pointer = kwKWZLoad32(record + 4);
  auto* block = reinterpret_cast<kwMemory*>(host);
  const uint32_t code = (word & kwMemoryAlignmentMask) >> kwMemoryAlignmentShift;
  if (tagAt(position) == kwKWZTagRPID) {
    // In this form the low bits are a section index instead of a size. The empty block takes that
    // section's pool, so later growth has a pool to draw on.
    const uint32_t index = word & kwKWZOffsetMask;
    if (index >= _sections->size() || pointer != 0) {
      kwReportError("KWZ: the empty block of %s names section %u of %zu.", what, index, _sections->size());
      return 1;
    }
    *block = kwMemory((*_sections)[index].pool, kwMemoryAlignmentOfCode(code));
    return 0;
  }
  if (tagAt(position) != 0 || tagAt(position + 4) != kwKWZTagROFS) {
    if (word == 0 && pointer == 0 && tagAt(position) == 0 && tagAt(position + 4) == 0) return 0;  // no block
    kwReportError("KWZ: the block of %s at 0x%08X is named by no fixup list.", what, position);
    return 1;
  }
  const uint32_t bytes = word & kwKWZOffsetMask;
  const uint8_t* source = resolve(pointer, bytes);
  // An element size below 1 is raised to 1 so that the remainder and the division have a valid
  // divisor. With 8-byte elements, 24 bytes make 3 elements and 26 bytes are refused.
  const uint32_t targetSize = static_cast<uint32_t>(std::max(1, element.targetSize));
  if (source == nullptr || bytes % targetSize != 0) {
    kwReportError("KWZ: the %u-byte block of %s at 0x%08X lies outside its section or splits an element.", bytes, what, pointer);
    return 1;
  }
  const uint32_t count = bytes / targetSize;
  // The host block is sized from the element count, as host elements may be wider than those in
  // the file. Twelve bytes of 4-byte references are 3 elements, which take 24 bytes where host
  // pointers have 8.
  const size_t hostBytes = static_cast<size_t>(count) * static_cast<size_t>(std::max(1, element.hostSize));
  if (count == 0) return 0;
  kwMemoryPool* pool = (*_sections)[kwKWZPointerSection(pointer)].pool;
  kwMemory owned;
  if (owned.allocateAligned(hostBytes, kwMemoryAlignmentOfCode(code), pool) != 0) {
    kwReportError("KWZ: cannot allocate %zu bytes for %s.", hostBytes, what);
    return 1;
  }
  // Must come before any element is decoded. decodeElement writes nothing for a null reference or
  // an empty string, so the zeros are their value, and after a failure the elements not reached
  // hold null for dropReferences.
  std::memset(owned.getData(), 0, hostBytes);
  // The block is the field's from here on, so that a failure below releases
  // what was decoded so far with the object.
  *block = owned;
  auto* data = static_cast<uint8_t*>(owned.getData());
  // Lets a raw reference find the host copy of this block by its file position. The entry exists
  // from here on, so a raw reference that is decoded earlier than the block does not find it.
  _blocks.emplace(pointer, data);
  // Plain bytes need no translation and are copied in one go. The length is the host size, which
  // counts on both forms of the element being equally large.
  if (element.kind == kwKWZKind::kBytes) {
    std::memcpy(data, source, hostBytes);
    normalizeElements(element, data, count);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (decodeElement(pointer + i * targetSize, data + static_cast<size_t>(i) * static_cast<size_t>(element.hostSize),
                      element, what) != 0) {
      return 1;
    }
  }
  return 0;
}

// Several fields may name the same memory handle. The first one decodes the block and makes the
// record; the others get a handle on the same record and so share the block.
int kwKWZDecoder::decodeMemoryHandle(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what) {
  const uint8_t* image = resolve(position, 4);
  const uint32_t word = kwKWZLoad32(image);
  const uint32_t tag = tagAt(position);
  if (tag == 0 && word == 0) return 0;  // null handle
  const uint32_t index = word;
  if (tag != kwKWZTagRMHN || index >= _memoryHandlePairs.size()) {
    kwReportError("KWZ: the memory handle %s at 0x%08X names handle %u of %zu or is in the wrong fixup list.", what,
                  position, word, _memoryHandlePairs.size());
    return 1;
  }
  // The flag, not the record, tells that an index has been dealt with: a handle with a null
  // pointer or no elements keeps a null record, and would otherwise be worked through again at
  // each use.
  if (!_memoryHandleMade[index]) {
    _memoryHandleMade[index] = true;
    const uint32_t sizeWord = _memoryHandlePairs[index].first;
    const uint32_t pointer = _memoryHandlePairs[index].second;
    const uint32_t bytes = sizeWord & kwKWZOffsetMask;
    const uint32_t code = (sizeWord & kwMemoryAlignmentMask) >> kwMemoryAlignmentShift;
    const uint32_t targetSize = static_cast<uint32_t>(std::max(1, element.targetSize));
    // A null pointer stands for a handle without a block and is no error; a pointer that cannot be
    // resolved is.
    const uint8_t* source = pointer != 0 ? resolve(pointer, bytes) : nullptr;
    if (pointer != 0 && (source == nullptr || bytes % targetSize != 0 || tagAt(pointer) != 0)) {
      kwReportError("KWZ: the %u-byte block of memory handle %u lies outside its section or splits an element.", bytes,
                    index);
      return 1;
    }
    const uint32_t count = source != nullptr ? bytes / targetSize : 0;
    if (count > 0) {
      const size_t hostBytes = static_cast<size_t>(count) * static_cast<size_t>(std::max(1, element.hostSize));
      kwMemory owned;
      if (owned.allocateAligned(hostBytes, kwMemoryAlignmentOfCode(code), (*_sections)[kwKWZPointerSection(pointer)].pool) != 0) {
        kwReportError("KWZ: cannot allocate %zu bytes for %s.", hostBytes, what);
        return 1;
      }
      auto* data = static_cast<uint8_t*>(owned.getData());
      std::memset(data, 0, hostBytes);
      // The record owns the block from here on: its last reference frees
      // it. The list holds the creation reference until the decode ends.
      kwMemoryHandleContext* handles = kwMemoryHandleContext::getInstance();
      kwMemoryHandle::Record* record = handles != nullptr ? handles->createRecord(owned, true) : nullptr;
      if (record == nullptr) {
        // No record took over the block, so it has to be freed here.
        owned.release();
        kwReportError("KWZ: no memory handle can be made for %s.", what);
        return 1;
      }
      (*_into->_memoryHandleList)[static_cast<int>(index)] = record;
      // The record is in the list before its elements are decoded, so if one fails
      // dropMemoryHandles still finds the block to let go.
      for (uint32_t i = 0; i < count; ++i) {
        if (decodeElement(pointer + i * targetSize, data + static_cast<size_t>(i) * static_cast<size_t>(element.hostSize),
                          element, what) != 0) {
          return 1;
        }
      }
    }
  }
  *reinterpret_cast<kwMemoryHandle*>(host) = kwMemoryHandle((*_into->_memoryHandleList)[static_cast<int>(index)]);
  return 0;
}

// Translates one value from its file form to its host form, or calls itself for each member of a
// struct. The host bytes must already be zeroed or constructed, because null values return without
// writing. Block, vector and memory handle fields have their own paths in decodeObject and fail
// here as having no form.
int kwKWZDecoder::decodeElement(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what) {
  const uint8_t* image = resolve(position, static_cast<uint32_t>(element.targetSize));
  if (image == nullptr) {
    kwReportError("KWZ: %s at 0x%08X lies outside its section.", what, position);
    return 1;
  }
  if (element.kind == kwKWZKind::kCompound && element.members != nullptr) {
    // A struct element of a block, member by member.
    for (const kwKWZFieldPlan& m : *element.members) {
      for (int i = 0; i < m.count; ++i) {
        // File and host advance by their own sizes. A member with 3 references at file offset 4
        // and host offset 8 is read at 4, 8 and 12 and written at 8, 16 and 24 where host pointers
        // have 8 bytes.
        if (decodeElement(position + static_cast<uint32_t>(m.targetOffset + i * m.element.targetSize),
                          host + m.hostOffset + static_cast<size_t>(i) * static_cast<size_t>(m.element.hostSize),
                          m.element, what) != 0) {
          return 1;
        }
      }
    }
    return 0;
  }
  const uint32_t tag = tagAt(position);
  // These kinds are stored as a word that needs a fixup tag to be understood. The tests below hold
  // both sides to it: a number must not be tagged, and an untagged pointer word must be zero.
  const bool pointerKind = element.kind == kwKWZKind::kObjectRef || element.kind == kwKWZKind::kRawRef ||
                           element.kind == kwKWZKind::kString || element.kind == kwKWZKind::kHandle;
  if (!pointerKind && tag != 0) {
    kwReportError("KWZ: the number %s at 0x%08X is named by a fixup list.", what, position);
    return 1;
  }
  const uint32_t word = pointerKind ? kwKWZLoad32(image) : 0;
  if (pointerKind && tag == 0) {
    if (word != 0) {
      kwReportError("KWZ: %s at 0x%08X holds 0x%08X but no fixup list names it.", what, position, word);
      return 1;
    }
    return 0;  // null reference or empty string
  }
  switch (element.kind) {
    case kwKWZKind::kBytes:
      std::memcpy(host, image, static_cast<size_t>(element.hostSize));
      normalizeElements(element, host, 1);
      return 0;
    // The file stores 32 bits and the host 64, so the sign has to be carried over: 0xFFFFFFFE
    // becomes -2 here and 4294967294 in the unsigned case below.
    case kwKWZKind::kSignedPointerInt: {
      const int64_t value = static_cast<int32_t>(kwKWZLoad32(image));
      std::memcpy(host, &value, sizeof(value));
      return 0;
    }
    case kwKWZKind::kUnsignedPointerInt: {
      const uint64_t value = kwKWZLoad32(image);
      std::memcpy(host, &value, sizeof(value));
      return 0;
    }
    // The tag selects where the target comes from: ROFS an object of this file, REXT the object
    // bound to an external handle, RNEX a named external already looked up. A missing object is an
    // error for ROFS, but leaves the field null for the other two.
    case kwKWZKind::kObjectRef: {
      kwObject* object = nullptr;
      if (tag == kwKWZTagROFS) {
        object = objectAt(word);
        if (object == nullptr) {
          kwReportError("KWZ: %s at 0x%08X points to 0x%08X, where no object starts.", what, position, word);
          return 1;
        }
        auto* ref = static_cast<kwObjectRefMetaField*>(element.kindField);
        const kwMetaObject* created = _createdClasses.at(object);
        // The class test is skipped when the field names no class or one that is not complete yet.
        // Otherwise a wrong target must be refused, since code using the field would treat it as
        // the declared class.
        if (ref != nullptr && ref->_metaObject != nullptr && ref->_metaObject->isComplete() &&
            !created->isOfType(ref->_metaObject)) {
          kwReportError("KWZ: %s refers to a '%s' where a '%s' belongs.", what, created->getName().c_str(),
                        ref->_metaObject->getName().c_str());
          return 1;
        }
      } else if (tag == kwKWZTagREXT) {
        // Only the bits under the mask are the index; the rest of the word is disregarded.
        const uint32_t index = word & kwKWZIndexMask;
        const kwVector<kwHandle>& externals = _into->_externalList;
        if (index >= static_cast<uint32_t>(externals.getCount())) {
          kwReportError("KWZ: %s names external %u of %d.", what, index, externals.getCount());
          return 1;
        }
        object = externals[static_cast<int>(index)].getObject();
        if (object == nullptr) return 0;  // a handle without an object leaves the field null
        auto* ref = static_cast<kwObjectRefMetaField*>(element.kindField);
        if (ref != nullptr && ref->_metaObject != nullptr && ref->_metaObject->isComplete() && !object->isOfType(ref->_metaObject)) {
          kwReportError("KWZ: %s refers to a '%s' where a '%s' belongs.", what, object->getTypeName(),
                        ref->_metaObject->getName().c_str());
          return 1;
        }
      } else if (tag == kwKWZTagRNEX) {
        const uint32_t index = word & kwKWZIndexMask;
        const kwObjectList& named = *_into->_namedExternalList;
        if (index >= static_cast<uint32_t>(named.getCount())) {
          kwReportError("KWZ: %s names named external %u of %d.", what, index, named.getCount());
          return 1;
        }
        object = named[static_cast<int>(index)];
        if (object == nullptr) return 0;  // unresolved names leave the field null
        auto* ref = static_cast<kwObjectRefMetaField*>(element.kindField);
        if (ref != nullptr && ref->_metaObject != nullptr && ref->_metaObject->isComplete() && !object->isOfType(ref->_metaObject)) {
          kwReportError("KWZ: %s refers to a '%s' where a '%s' belongs.", what, object->getTypeName(),
                        ref->_metaObject->getName().c_str());
          return 1;
        }
      } else {
        kwReportError("KWZ: the reference %s at 0x%08X is in the wrong fixup list.", what, position);
        return 1;
      }
      // A counted field owns a reference of its own, which dropReferences gives back if the decode
      // fails. An uncounted field just stores the pointer.
      if (element.counted) kwObjectAddRef(object);
      std::memcpy(host, &object, sizeof(object));
      return 0;
    }
    case kwKWZKind::kRawRef: {
      void* target = nullptr;
      if (tag == kwKWZTagROFS) {
        // Objects are searched first, then the starts of blocks decoded so far. A pointer into the
        // inside of either is not found and fails below.
        target = objectAt(word);
        if (target == nullptr) {
          auto found = _blocks.find(word);
          if (found != _blocks.end()) target = found->second;
        }
      }
      if (target == nullptr) {
        kwReportError("KWZ: the raw reference %s at 0x%08X names nothing decoded.", what, position);
        return 1;
      }
      std::memcpy(host, &target, sizeof(target));
      return 0;
    }
    case kwKWZKind::kString: {
      const char* text = nullptr;
      if (tag == kwKWZTagRSTT) {
        const uint32_t index = word & kwKWZIndexMask;
        // Compared with the number of TSTR strings and not with the length of the list, which
        // grows as RSTR texts are added.
        if (index >= _fileStrings) {
          kwReportError("KWZ: %s names string %u of %u.", what, index, _fileStrings);
          return 1;
        }
        text = (*_into->_stringList)[static_cast<int>(index)].c_str();
      } else if (tag == kwKWZTagRSTR) {
        const uint8_t* start = resolve(word, 1);
        const kwKWZSectionData* section = start != nullptr ? &(*_sections)[kwKWZPointerSection(word)] : nullptr;
        // The terminator must lie in the rest of the section: for a text at offset 90 of a
        // 100-byte section, 10 bytes are searched. Without this the string constructor would read
        // on past the section.
        if (start == nullptr || std::memchr(start, 0, section->size - kwKWZPointerOffset(word)) == nullptr) {
          kwReportError("KWZ: the text of %s at 0x%08X runs past its section.", what, word);
          return 1;
        }
        // The string list keeps the text for uncounted fields.
        kwStringRefList& strings = *_into->_stringList;
        if (strings.append(kwStringRef(reinterpret_cast<const char*>(start))) != 0) {
          kwReportError("KWZ: no room for the text of %s.", what);
          return 1;
        }
        // Taken from the entry just appended and not from the file bytes, so that the pointer
        // stays good for as long as the loader keeps its list.
        text = strings[strings.getCount() - 1].c_str();
      } else {
        kwReportError("KWZ: the string %s at 0x%08X is in the wrong fixup list.", what, position);
        return 1;
      }
      if (element.counted) {
        // Constructs the string in place without releasing an earlier value, which relies on the
        // field holding no string yet.
        new (host) kwStringRef(text);
      } else {
        // An uncounted field holds the pointer; the string list keeps the
        // text.
        std::memcpy(host, &text, sizeof(text));
      }
      return 0;
    }
    case kwKWZKind::kCustom:
      // A custom kind's platform bytes are its host bytes when the sizes
      // agree (nothing named them for patching, checked above); other
      // custom forms have no host reading.
      if (element.hostSize != element.targetSize) {
        kwReportError("KWZ: the custom value %s has a %d-byte platform form for a %d-byte host value.", what,
                      element.targetSize, element.hostSize);
        return 1;
      }
      std::memcpy(host, image, static_cast<size_t>(element.hostSize));
      return 0;
    case kwKWZKind::kHandle: {
      const kwVector<kwHandle>& externals = _into->_externalList;
      // The whole word is the index here, with no mask as for REXT. An untagged zero word has
      // returned earlier and leaves the handle as it was.
      if (tag != kwKWZTagRHND || word >= static_cast<uint32_t>(externals.getCount())) {
        kwReportError("KWZ: the handle %s at 0x%08X names external %u of %d or is in the wrong fixup list.", what,
                      position, word, externals.getCount());
        return 1;
      }
      *reinterpret_cast<kwHandle*>(host) = externals[static_cast<int>(word)];
      return 0;
    }
    default:
      kwReportError("KWZ: %s has no platform-4 form.", what);
      return 1;
  }
}

// Fills one created object from its image, field by field in plan order. Blocks, memory handles
// and vectors go to their own methods with f.inner as the description of their contents; other
// fields are arrays of f.count elements. The first failure ends the object, and decode then cleans
// up the partly filled fields.
int kwKWZDecoder::decodeObject(uint32_t position, kwObject* object, const kwKWZClassPlan& plan) {
  auto* base = reinterpret_cast<uint8_t*>(object);
  // The image's own table and header words may not be fixup targets.
  if (tagAt(position + kwKWZObjectHeaderOffset) != 0) {
    kwReportError("KWZ: the header of the object at 0x%08X is named by a fixup list.", position);
    return 1;
  }
  for (const kwKWZFieldPlan& f : plan.fields) {
    const uint32_t at = position + static_cast<uint32_t>(f.targetOffset);
    const char* what = f.field->_fieldName.c_str();
    uint8_t* host = base + f.hostOffset;
    if (f.element.kind == kwKWZKind::kMemory) {
      if (decodeMemory(at, host, f.inner, what) != 0) return 1;
      continue;
    }
    if (f.element.kind == kwKWZKind::kMemoryHandle) {
      if (decodeMemoryHandle(at, host, f.inner, what) != 0) return 1;
      continue;
    }
    if (f.element.kind == kwKWZKind::kVector) {
      if (tagAt(at) != 0) {
        kwReportError("KWZ: the count of %s at 0x%08X is named by a fixup list.", what, at);
        return 1;
      }
      // A vector is stored as its count followed by a block record 4 bytes later. The count is a
      // plain number and so must not be tagged.
      const int32_t count = static_cast<int32_t>(kwKWZLoad32(resolve(at, 4)));
      // The block is decoded into the vector itself, so that a failure
      // leaves what was decoded where the release finds it.
      auto* vector = reinterpret_cast<kwVectorBase*>(host);
      if (decodeMemory(at + 4, reinterpret_cast<uint8_t*>(&vector->getMemory()), f.inner, what) != 0) return 1;
      // The capacity comes from the block actually decoded, not from the file: 40 bytes of 8-byte
      // elements give 5, and a count of 6 is refused.
      const int capacity = f.inner.hostSize > 0 ? static_cast<int>(vector->getMemory().getSize() / static_cast<size_t>(f.inner.hostSize)) : 0;
      if (count < 0 || count > capacity) {
        kwReportError("KWZ: %s counts %d elements in a block of %d.", what, count, capacity);
        return 1;
      }
      // Set last, so that the vector does not claim elements before they have been decoded and
      // counted.
      VectorFill::setCount(vector, count);
      continue;
    }
    for (int i = 0; i < f.count; ++i) {
      if (decodeElement(at + static_cast<uint32_t>(i * f.element.targetSize),
                        host + static_cast<size_t>(i) * static_cast<size_t>(f.element.hostSize), f.element, what) != 0) {
        return 1;
      }
    }
  }
  return 0;
}

// Gives up the references the loader's list has held since the records were made. Records named by
// a field live on through that field. The pairs and flags go too, as their indices refer to the
// emptied list.
void kwKWZDecoder::dropMemoryHandles() {
  _into->releaseMemoryHandles();
  _memoryHandleMade.clear();
  _memoryHandlePairs.clear();
}

// Runs the phases in their fixed order and returns 0 on success. Earlier results in the loader are
// dropped first, even if this decode then fails. The sections and the bytes behind them are used
// in place and must stay valid during the call.
int kwKWZDecoder::decode(const kwKWZHeader& header, const uint8_t* fixups, size_t fixupSize,
                         const std::vector<kwKWZSectionData>& sections, kwKWZLoader* into) {
  if (into == nullptr) return 1;
  into->emptyDecodedLists();
  _into = into;
  if (into->_vtableList == nullptr || into->_stringList == nullptr || into->_memoryHandleList == nullptr ||
      into->_namedExternalList == nullptr) {
    kwReportError("KWZ: the loader has no fixup lists to decode into.");
    _into = nullptr;
    return 1;
  }
  if (into->_debugObjects == nullptr) {
    // The list is made on first use and belongs to the loader, which keeps the decoded objects
    // through it after this decoder is gone.
    into->_debugObjects = kwObjectList::instantiateFromPool(into->getMemoryPool());
    if (into->_debugObjects == nullptr) {
      kwReportError("KWZ: cannot make the list of decoded objects.");
      _into = nullptr;
      return 1;
    }
  }
  _sections = &sections;
  _layoutHash = header.layoutHash;
  kwObjectList& objects = *into->_debugObjects;
  int result = readFixups(fixups, fixupSize, header.fixupCount);
  if (result == 0) result = createObjects();
  size_t decoded = 0;
  for (; result == 0 && decoded < _objectPositions.size(); ++decoded) {
    const uint32_t position = _objectPositions[decoded];
    kwObject* object = objectAt(position);
    // Neither the class index nor the plan is tested again, because createObjects has checked the
    // index and planned the class for each of these positions.
    auto* meta = static_cast<kwMetaObject*>((*into->_vtableList)[static_cast<int>(kwKWZLoad32(resolve(position, 4)))]);
    result = decodeObject(position, object, *planFor(meta));
  }
  // Also after a failure: a partly decoded object must be safe to release.
  for (int i = 0; i < objects.getCount(); ++i) {
    // Goes on after a broken list instead of stopping, since the lists still to come may need
    // emptying before release as well.
    if (checkInvariants(objects[i]) != 0) result = 1;
  }
  // Every created object is completed, also after a failure, so that its
  // release runs the same passes as any other object's.
  for (int i = 0; i < objects.getCount(); ++i) objects[i]->finishLoad();
  if (result == 0) {
    // Two separate passes, so that an object's onFileLoaded can count on postRead having run on
    // all the others.
    for (int i = 0; i < objects.getCount(); ++i) objects[i]->postRead();
    for (int i = 0; i < objects.getCount(); ++i) objects[i]->onFileLoaded();
    // Turns a noted list pointer into a list for the loader. An absent list gives null without an
    // error, while a present one must point to the start of an object of the right class, or the
    // cast at the call would be wrong. The added reference is the one the loader's field holds.
    auto listAt = [&](bool present, uint32_t encoded, kwMetaObject* meta, const char* what) -> kwObject* {
      if (!present) return nullptr;
      kwObject* object = objectAt(encoded);
      if (object == nullptr || !object->isOfType(meta)) {
        kwReportError("KWZ: %s points to 0x%08X, which holds no list of its kind.", what, encoded);
        result = 1;
        return nullptr;
      }
      kwObjectAddRef(object);
      return object;
    };
    into->_root = static_cast<kwObjectList*>(listAt(_hasRoot, _root, kwObjectList::getClassMetaSafe(), "ROOT"));
    into->_names = static_cast<kwNameList*>(listAt(_hasNames, _names, kwNameList::getClassMetaSafe(), "ONAM"));
    into->_namespaces =
        static_cast<kwNameList*>(listAt(_hasNamespaces, _namespaces, kwNameList::getClassMetaSafe(), "NSPC"));
    // The root list, the name lists and the objects agree: names of roots
    // come with a root list, every listed root is an object, and each name
    // list names every root.
    if (result == 0 && into->_root == nullptr && (_hasNames || _hasNamespaces)) {
      kwReportError("KWZ: the file names root objects but holds no root list.");
      result = 1;
    }
    // With no root list the count is 0, so the loop is skipped and name lists, if there were any,
    // have already set the error.
    const int roots = into->_root != nullptr ? into->_root->getCount() : 0;
    for (int i = 0; result == 0 && i < roots; ++i) {
      if (into->_root->getAt(i) == nullptr) {
        kwReportError("KWZ: root %d of %d names no object.", i, roots);
        result = 1;
      }
    }
    for (kwNameList* list : {into->_names, into->_namespaces}) {
      // An empty name list is accepted for any number of roots. With 3 roots a list of 0 or 3
      // names passes and one of 2 fails, since names are matched to roots by their number.
      if (result == 0 && list != nullptr && list->getCount() != 0 && list->getCount() != roots) {
        kwReportError("KWZ: a name list holds %d names for %d roots.", list->getCount(), roots);
        result = 1;
      }
    }
  }
  // The decoder's references on the memory handles (the fields hold their
  // own).
  dropMemoryHandles();
  if (result != 0) {
    // References are dropped from all objects before the lists are emptied. The object list still
    // holds every object during this loop, so a release in it takes away one reference without
    // destroying an object yet to be visited; after it no cycle keeps objects alive.
    for (int i = 0; i < objects.getCount(); ++i) {
      kwKWZClassPlan* plan = planFor(objects[i]->getMeta());
      if (plan != nullptr) dropReferences(objects[i], *plan);
    }
    into->emptyDecodedLists();
  }
  // The decoder does not own the loader and keeps no pointer to it past the call.
  _into = nullptr;
  return result;
}

// Checks that each part named by the header lies within the file before passing pointers into it.
// The bytes are not copied, so they must outlive the call.
int kwKWZDecodeFile(const uint8_t* bytes, size_t size, kwMemoryPool* loadingPool, kwKWZLoader* into) {
  if (bytes == nullptr || size < kwKWZHeaderSize) {
    kwReportError("KWZ: %zu bytes are less than the %zu-byte header.", size, kwKWZHeaderSize);
    return 1;
  }
  kwKWZHeader header;
  if (kwKWZReadHeader(bytes, &header) != 0 || kwKWZCheckHeader(header) != 0) return 1;
  // The offset is tested first so that the subtraction cannot wrap. In a 1000-byte file, 200 bytes
  // at offset 900 fail because only 100 remain.
  if (header.fixupOffset > size || header.fixupSize > size - header.fixupOffset) {
    kwReportError("KWZ: the fixup block (%u bytes at %u) passes the end of the %zu-byte file.", header.fixupSize,
                  header.fixupOffset, size);
    return 1;
  }
  std::vector<kwKWZSectionData> sections;
  for (int i = 0; i < header.sectionCount; ++i) {
    const kwKWZSectionEntry& entry = header.sections[i];
    // Skipped sections get no entry, so encoded pointers count only the sections that are kept:
    // with a metadata section between two others, the last one has index 1.
    if (kwKWZIsMetaDataSection(entry.name)) continue;
    kwKWZSectionData data;
    data.pool = kwKWZChooseSectionPool(entry.name, nullptr, loadingPool);
    // An empty section is still added, without data. It keeps the later indices right and supplies
    // the pool for RPID blocks that name it, while resolve refuses positions in it.
    if (!entry.isEmpty()) {
      // Besides lying within the file, a section may be no larger than the offset bits of an
      // encoded pointer can address.
      if (entry.fileOffset > size || entry.size > size - entry.fileOffset || entry.size > kwKWZOffsetMask + 1u) {
        kwReportError("KWZ: section %d (%u bytes at %u) passes the end of the %zu-byte file.", i, entry.size,
                      entry.fileOffset, size);
        return 1;
      }
      data.data = bytes + entry.fileOffset;
      data.size = entry.size;
    }
    sections.push_back(data);
  }
  // A fresh decoder is used per file, so tags, positions and plans do not carry over from one file
  // to the next; what lasts is held by the loader.
  kwKWZDecoder decoder;
  return decoder.decode(header, bytes + header.fixupOffset, header.fixupSize, sections, into);
}

}  // namespace Core
