#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/io/kwz/kwz_format.h"
#include "core/io/kwz/kwz_layout.h"

// The KWZ decoder: turns the platform-4 images of a KWZ file into host
// objects. A KWZ file is never used in place on this host (pointers are 8
// bytes, the object header differs, and a vtable cannot be written into raw
// memory): each RVTB object is built through its meta object in its
// section's pool, and every field is decoded from its platform-4 offset and
// size by kind. Numbers are copied; references, strings and blocks go
// through the fixup lists; blocks are converted element by element into
// owned host memory. The stored reference counts (header bits 0-18) are
// ignored: the host counts come from the counted stores themselves.
//
// The decoder trusts nothing it reads. Every section number, offset, size,
// index and encoded pointer is checked; a word the fixup lists do not name
// for the kind its field has (a non-zero reference outside ROFS, a string
// outside RSTT/RSTR) fails the decode, as does a reference to an object of
// the wrong class or a class name that is not registered.
//
// Ownership. The decoder fills the registered lists of a loader
// (kwz_loader.h): `_debugObjects` holds one reference on every decoded
// object, `_root`, `_names` and `_namespaces` one on their lists, and the
// string, vtable, external and named-external lists keep what the fixup
// sections gave until the loader's cleanup or release; the loader's release
// drops them all, so that objects no counted holder keeps are destroyed
// then. After a failure the decoder empties those lists itself. The section
// memory is the caller's and is not needed after decode.
//
// Named externals (EXNM) resolve through the caller's lookup (the
// loader's dependency directories); dependencies (TDEP) are the loader's.
// External handles (EXID) are found or created in the handle manager by
// their name hashes: an REXT word becomes the handle's current object (null
// while none is bound), an RHND word a counted handle on the record. A
// memory handle (TMHN) is made when the first RMHN word names it: its block
// is copied into owned memory of the block's section pool and converted
// element by element with the element kind of that field; later words share
// the same handle. The decoder's own references on the memory handles are
// dropped at the end of the decode.

namespace Core {

class kwKWZLoader;
class kwMemoryPool;
class kwObject;
class kwMetaObject;

// One loaded section as the decoder sees it ("MetaData" sections excluded).
struct kwKWZSectionData {
  const uint8_t* data = nullptr;  // null for an empty section
  uint32_t size = 0;
  kwMemoryPool* pool = nullptr;   // the pool the section's objects and blocks go to
};

// Finds an object of another file by namespace and name (the loader's
// dependency directories and resolver sets); the result carries one
// reference for the caller; null when there is none.
using kwKWZExternalLookup = kwObject* (*)(void* user, const char* nameSpace, const char* name);

// The (name, path) pairs of a file's TDEP fixup section, read with every
// string checked against the section. 1 (reported) when a string runs past
// it.
struct kwKWZDependency {
  std::string name;
  std::string path;
};
int kwKWZReadDependencies(const uint8_t* fixups, size_t fixupSize, uint32_t fixupCount,
                          std::vector<kwKWZDependency>* out);

class kwKWZDecoder {
 public:
  // Names of other files (EXNM) resolve through this lookup; without one
  // they stay null.
  kwKWZExternalLookup _lookup = nullptr;
  void* _lookupUser = nullptr;

  kwKWZDecoder() = default;
  kwKWZDecoder(const kwKWZDecoder&) = delete;
  kwKWZDecoder& operator=(const kwKWZDecoder&) = delete;

  // Decodes a file whose header passed kwKWZCheckHeader, given its fixup
  // block and its loaded sections, into the lists of the loader (emptied
  // first). The layout-hash check follows the loader's class-wide
  // `_ignoreMetaObjectVersionMismatch`. 0, or 1 (reported) with the lists
  // empty.
  int decode(const kwKWZHeader& header, const uint8_t* fixups, size_t fixupSize,
             const std::vector<kwKWZSectionData>& sections, kwKWZLoader* into);

 private:
  struct Block {
    uint8_t* data;
    uint32_t targetSize;
  };
  const uint8_t* resolve(uint32_t encoded, uint32_t bytes) const;
  uint32_t tagAt(uint32_t position) const;
  int readFixups(const uint8_t* fixups, size_t fixupSize, uint32_t fixupCount);
  int addPositions(uint32_t tag, const kwKWZFixupSection& section);
  int readTypes(const kwKWZFixupSection& section);
  int readStrings(const kwKWZFixupSection& section);
  int createObjects();
  void dropMemoryHandles();
  int decodeObject(uint32_t position, kwObject* object, const kwKWZClassPlan& plan);
  int decodeElement(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what);
  int decodeMemory(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what);
  int decodeMemoryHandle(uint32_t position, uint8_t* host, const kwKWZElement& element, const char* what);
  int readExternalHandles(const kwKWZFixupSection& section);
  kwObject* objectAt(uint32_t encoded) const;
  kwKWZClassPlan* planFor(kwMetaObject* meta);

  // A map from file words (positions) to values in one flat array (open
  // addressing, at most half full): one look-up touches one entry, so a
  // large file is decoded at the same cost a word as a small one.
  template <class V>
  class WordMap {
   public:
    // The value of the word, or null.
    const V* find(uint32_t word) const {
      if (_entries.empty()) return nullptr;
      for (size_t at = slotOf(word);; at = (at + 1) & _mask) {
        const Entry& entry = _entries[at];
        if (entry.key == 0) return nullptr;
        if (entry.key == uint64_t{word} + 1) return &entry.value;
      }
    }
    // False when the word has a value already (it is kept).
    bool emplace(uint32_t word, V value) {
      if ((_count + 1) * 2 > _entries.size()) grow();
      for (size_t at = slotOf(word);; at = (at + 1) & _mask) {
        Entry& entry = _entries[at];
        if (entry.key == uint64_t{word} + 1) return false;
        if (entry.key == 0) {
          entry = Entry{uint64_t{word} + 1, value};
          ++_count;
          return true;
        }
      }
    }
    void clear() {
      _entries.clear();
      _count = 0;
      _mask = 0;
    }

   private:
    struct Entry {
      uint64_t key;  // the word + 1; 0: free
      V value;
    };
    size_t slotOf(uint32_t word) const {
      return static_cast<size_t>((uint64_t{word} * 0x9E3779B97F4A7C15ull) >> 32) & _mask;
    }
    void grow() {
      std::vector<Entry> old;
      old.swap(_entries);
      _entries.assign(old.empty() ? 64 : old.size() * 2, Entry{0, V{}});
      _mask = _entries.size() - 1;
      _count = 0;
      for (const Entry& entry : old) {
        if (entry.key != 0) emplace(static_cast<uint32_t>(entry.key - 1), entry.value);
      }
    }
    std::vector<Entry> _entries;
    size_t _count = 0;
    size_t _mask = 0;
  };

  const std::vector<kwKWZSectionData>* _sections = nullptr;
  uint32_t _layoutHash = 0;
  uint32_t _fileStrings = 0;  // TSTR entries at the head of the string list
  WordMap<uint32_t> _tags;  // position -> fixup tag
  std::vector<uint32_t> _objectPositions;
  WordMap<kwObject*> _objects;
  // The class each object was created with: while objects are in load mode
  // a script class's instance cannot answer its own class yet.
  std::unordered_map<const kwObject*, kwMetaObject*> _createdClasses;
  std::unordered_map<uint32_t, uint8_t*> _blocks;  // data position -> host data (raw references)
  std::unordered_map<const kwMetaObject*, kwKWZClassPlan*> _plans;
  std::vector<std::unique_ptr<kwKWZClassPlan>> _planStore;
  std::vector<std::pair<uint32_t, uint32_t>> _memoryHandlePairs;   // TMHN (size word, encoded pointer)
  std::vector<bool> _memoryHandleMade;                             // handles are made on first use
  uint32_t _root = 0, _names = 0, _namespaces = 0;
  bool _hasRoot = false, _hasNames = false, _hasNamespaces = false;
  kwKWZLoader* _into = nullptr;
};

// Header checks of a load: magic, version 7 and the data platform 4. 1
// (reported with what was found) when any differs.
int kwKWZCheckHeader(const kwKWZHeader& header);

// The pool a section's memory goes to: the pool bound to the section's name
// with the suffix, then without it; the loading pool replaces none and the
// Default pool; then the Default pool.
kwMemoryPool* kwKWZChooseSectionPool(const char* name, const char* suffix, kwMemoryPool* loadingPool);

// Decodes a whole file held in memory (tests, tools) into the lists of a
// loader that runs no load of its own: header checks, the fixup block and
// every section checked against the file's size, pools chosen as the loader
// does. 0, or 1 (reported).
int kwKWZDecodeFile(const uint8_t* bytes, size_t size, kwMemoryPool* loadingPool, kwKWZLoader* into);

}  // namespace Core
