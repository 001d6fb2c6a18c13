#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/io/kwz/kwz_format.h"
#include "core/io/kwz/kwz_layout.h"
#include "core/object/containers/memory_block.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The KWZ writer: lays a graph of live objects out as platform-4 images in
// sections named after the memory pools that hold them, records every word
// the loader must patch, and assembles the file (header, section table,
// fixup block, sections).
//
// Objects are placed when first referenced and written from a work list, not
// by recursion, so that a long chain of references cannot exhaust the stack;
// the image of an object does not depend on the order in which objects are
// written. Strings go into the string table (RSTT); every reference to an
// object of the graph is internal (ROFS).
//
// References to objects that a dependency of the directory names, or that a
// resolver of the process-wide resolver set names, go out as names (EXNM,
// RNEX, with the dependencies in TDEP).
//
// A reference to an object whose handle lies in a system namespace of the
// handle manager goes out as that handle (EXID, REXT); handle fields go
// into the same external list (RHND). Memory-handle blocks are placed once
// each and listed as (size word, encoded pointer) pairs (TMHN, RMHN).

namespace Core {

class kwMemoryPool;
class kwObjectDirectory;
class kwMetaObject;

// One section under construction. Its first word stays 0, so that an
// encoded pointer of 0 never names data. The buffer (alignment 64, in the
// saver file's own pool) grows in kwKWZSaverGrowStep steps, zero-filled;
// `_capacity` is its allocated size, `_size` the bytes used.
#define KW_FIELDS_kwKWZSaverFile(F)                                                  \
  F(_buffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>(), kwDestruct())    \
  F(_capacity, kwSizeTypeMetaField)                                                  \
  F(_size, kwSizeTypeMetaField)                                                      \
  F(_maxAlignment, kwUnsignedIntMetaField)                                           \
  F(_index, kwIntMetaField)                                                          \
  F(_filePool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())     \
  F(_filePoolName, kwStringMetaField)

class kwKWZSaverFile : public kwObject {
  KW_CLASS(kwKWZSaverFile, kwObject, KW_FIELDS_kwKWZSaverFile)
 public:
  kwKWZSaverFile() = default;
  uint8_t* data() { return static_cast<uint8_t*>(_buffer.getData()); }
  // Grows the buffer to hold bytes (zero-filled). 1 when it cannot.
  int grow(size_t bytes);

  kwMemory _buffer;
  size_t _capacity = 0;
  size_t _size = 4;               // bytes used
  unsigned _maxAlignment = 4;     // the section's alignment in the table
  int _index = 0;                 // bits 27-31 of encoded pointers
  kwMemoryPool* _filePool = nullptr;  // not counted
  kwStringRef _filePoolName;      // the section's name
};

constexpr uint32_t kwKWZSaverGrowStep = 0x40000;

class kwKWZSaver {
 public:
  kwKWZSaver();
  ~kwKWZSaver();
  kwKWZSaver(const kwKWZSaver&) = delete;
  kwKWZSaver& operator=(const kwKWZSaver&) = delete;

  // Adds a root object with its name and namespace (either may be null or
  // empty; the name lists are written when any root has a name).
  int addRoot(kwObject* object, const char* name, const char* nameSpace);
  // The directory whose dependencies name objects of other files: a
  // reference to an object that a dependency lists under a name is written
  // as that name (EXNM, RNEX), and the dependencies go into TDEP.
  void setDirectory(kwObjectDirectory* directory) { _directory = directory; }
  // Inline strings: string fields point at their text, placed once per
  // distinct string in the section of the String pool (RSTR), instead of
  // holding an index into the string table (RSTT). Off by default.
  void setInlineStrings(bool inlineStrings) { _inlineStrings = inlineStrings; }
  // Writes every root and everything it reaches, then assembles the file.
  // 1 (reported) when an object cannot be written; the output is then empty.
  int write(std::vector<uint8_t>* file);

  // Operations of the object walk.
  kwKWZSaverFile* getSaverFile(kwMemoryPool* pool, uint32_t size);
  static uint32_t encodePointer(uint32_t offset, const kwKWZSaverFile* file) {
    return kwKWZEncodePointer(static_cast<uint32_t>(file->_index), offset);
  }
  // The encoded pointer of an object's image; the object is placed (space
  // reserved, queued for writing) when it has not been yet.
  int placeObject(kwObject* object, uint32_t* encoded);
  int addTableString(const char* text);
  // The value of a non-empty string field (see setInlineStrings); false
  // when an inline text cannot be placed.
  bool addString(const char* text, bool counted, uint32_t* value);

 private:
  struct Pending {
    kwObject* object;
    kwKWZClassPlan* plan;
    kwKWZSaverFile* file;
    uint32_t offset;
  };
  struct RawRef {
    kwKWZSaverFile* file;
    uint32_t offset;
    const void* target;
  };

  uint32_t reserve(kwKWZSaverFile* file, uint32_t size, uint32_t alignment);
  uint8_t* at(kwKWZSaverFile* file, uint32_t offset) { return file->data() + offset; }
  kwKWZClassPlan* planFor(kwMetaObject* meta, int* typeIndex);
  int writeObject(Pending item);  // a copy: placing objects grows the work list
  int writeElements(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host, int count, const kwKWZElement& element,
                    bool persistent, const char* what);
  int writeElement(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host, const kwKWZElement& element, const char* what);
  int writeObjectRef(kwKWZSaverFile* file, uint32_t offset, kwObject* object, bool counted);
  // 1 with (namespace, name) when a dependency of the directory names it.
  bool findExternalName(const kwObject* object, const char** nameSpace, const char** name) const;
  int writeMemory(kwKWZSaverFile* file, uint32_t offset, const kwMemory* block, const kwKWZElement& element,
                  const char* what);
  // Places a block with data once (by data address); its encoded pointer
  // and the alignment it was placed at.
  int placeBlock(const kwMemory* block, const kwKWZElement& element, const char* what, uint32_t* encoded,
                 uint32_t* alignment);
  int writeMemoryHandle(kwKWZSaverFile* file, uint32_t offset, const uint8_t* host, const kwKWZElement& element,
                        const char* what);
  // Index of a handle record in the external list, appended when absent.
  uint32_t addExternalHandle(kwHandle::Data* record);
  void addStoredReference(uint32_t encoded);
  kwKWZSaverFile* fileOf(uint32_t encoded) { return _files[kwKWZPointerSection(encoded)]; }
  kwMemoryPool* poolHolding(const void* address) const;
  int assemble(std::vector<uint8_t>* file, uint32_t rootList, uint32_t nameList, uint32_t namespaceList);

  std::vector<kwKWZSaverFile*> _files;
  std::unordered_map<const kwMemoryPool*, kwKWZSaverFile*> _poolFiles;
  std::unordered_map<const void*, uint32_t> _placed;  // object or block data -> encoded pointer
  std::vector<kwMetaObject*> _typeNames;               // TMET
  std::unordered_map<const kwMetaObject*, std::pair<int, kwKWZClassPlan*>> _plans;
  std::vector<kwStringRef> _strings;                   // TSTR
  std::unordered_map<const char*, int> _stringIndex;   // interned text -> index
  std::vector<uint32_t> _objects, _pointers, _stringWords, _emptyRecords;  // RVTB, ROFS, RSTT, RPID
  std::vector<uint32_t> _inlineStringWords;                                // RSTR
  std::unordered_map<const char*, uint32_t> _inlineTexts;  // interned text -> encoded pointer
  std::vector<kwStringRef> _inlineRefs;
  // The names resolvers gave (kept while the tables point at their texts).
  mutable std::vector<kwStringRef> _resolvedNames;
  bool _inlineStrings = false;
  std::vector<RawRef> _rawRefs;
  std::vector<uint32_t> _namedRefs;                    // RNEX
  std::vector<kwHandle> _externalHandles;              // EXID, one reference each
  std::unordered_map<const kwHandle::Data*, uint32_t> _externalIndex;
  std::vector<uint32_t> _externalRefs, _handleWords, _memoryHandleWords;  // REXT, RHND, RMHN
  std::vector<std::pair<uint32_t, uint32_t>> _memoryHandlePairs;          // TMHN (size word, encoded pointer)
  std::vector<std::pair<int, int>> _namedPairs;        // EXNM (name, namespace) string indices
  kwObjectDirectory* _directory = nullptr;
  std::vector<Pending> _pending;
  std::vector<kwObject*> _roots;
  std::vector<kwStringRef> _rootNames, _rootNamespaces;
  kwObject* _writing = nullptr;  // the object whose fields are being written
  bool _failed = false;
};

}  // namespace Core
