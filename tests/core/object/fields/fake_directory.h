/*
 * Answers the directory calls that field kinds make while saving and loading, handing out pointers
 * to its own vector elements and map values disguised as the library's opaque types. An entry
 * index is a position in entries; entries are appended and not removed here, so an index stays
 * good. The pointers from findEntryForObject and getEntry lead straight into that vector, so a
 * later add may move the storage and leave them dangling. Nested instances must go in reverse
 * order of construction, since each puts back the services it found.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/object/containers/memory_block.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/text/string_utils.h"

// A small in-memory directory for the field-kind tests: object and memory
// entries in the order they were added, the sorted string table, the pool
// list and the handle-name strings. One directory at a time is installed as
// the directory services (the constructor installs, the destructor removes).
namespace kwtest {

// Holds either sort of entry. An object entry keeps size 0, no element kind and alignment -1; a
// memory entry fills in all three and sets memory.
struct FakeEntry {
  void* ref = nullptr;
  int size = 0;
  Core::kwMetaField* elementKind = nullptr;
  int alignment = -1;
  bool counted = false;
  bool memory = false;
};

class FakeDirectory : public Core::kwDirectoryServices {
 public:
  FakeDirectory() { _previous = Core::kwSetDirectoryServices(this); }
  ~FakeDirectory() override { Core::kwSetDirectoryServices(_previous); }
  // A copied instance would not install itself, yet its destructor would still put back _previous
  // and so uninstall the original.
  FakeDirectory(const FakeDirectory&) = delete;
  FakeDirectory& operator=(const FakeDirectory&) = delete;

  // Only a token: the overrides ignore their kwDirectory argument and work on this object, which
  // is why tests may pass nullptr there.
  Core::kwDirectory* handle() { return reinterpret_cast<Core::kwDirectory*>(this); }

  // Appends without looking for null or duplicates and takes no reference, so the caller keeps the
  // object alive and releases it.
  int addObject(void* object) {
    entries.push_back(FakeEntry{object, 0, nullptr, -1, true, false});
    return static_cast<int>(entries.size()) - 1;
  }
  int find(const void* address) const {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].ref == address) return static_cast<int>(i);
    }
    return -1;
  }

  Core::kwDirEntry* findEntryForObject(Core::kwDirectory*, const void* address) override {
    const int i = find(address);
    return i < 0 ? nullptr : entry(i);
  }
  Core::kwDirEntry* getEntry(Core::kwDirectory*, int index) override { return entry(index); }
  int getEntryCount(Core::kwDirectory*) override { return static_cast<int>(entries.size()); }
  // Subtracts pointers in units of entries, so e must point into the current vector storage; the
  // third entry gives 2.
  int getEntryIndex(const Core::kwDirEntry* e) override {
    return static_cast<int>(reinterpret_cast<const FakeEntry*>(e) - entries.data());
  }
  void* getEntryRef(const Core::kwDirEntry* e) override { return reinterpret_cast<const FakeEntry*>(e)->ref; }
  // Null and already entered objects are refused with -1, so an object does not get a second index
  // through this path.
  int addObjectEntry(Core::kwDirectory*, Core::kwObject* object, const char*) override {
    if (object == nullptr || find(object) >= 0) return -1;
    return addObject(object);
  }

  // Keeps the table sorted and free of duplicates, with null text treated as empty. An insertion
  // moves later strings up: adding "b" to "a", "c" returns 1 and shifts "c" from 1 to 2, so an
  // index holds only until the next new string.
  int addToStringTable(Core::kwDirectory*, const Core::kwStringRef& text) override {
    const char* t = text.c_str() != nullptr ? text.c_str() : "";
    size_t i = 0;
    while (i < strings.size() && Core::kwStrcmp(strings[i].c_str(), t) < 0) ++i;
    if (i < strings.size() && Core::kwStrcmp(strings[i].c_str(), t) == 0) return static_cast<int>(i);
    strings.insert(strings.begin() + static_cast<std::ptrdiff_t>(i), text);
    return static_cast<int>(i);
  }
  void getString(Core::kwStringRef& out, Core::kwDirectory*, int index) override {
    out = strings[static_cast<size_t>(index)];
  }
  int getStringCount(Core::kwDirectory*) override { return static_cast<int>(strings.size()); }

  int addMemoryEntry(Core::kwDirectory*, Core::kwMetaField*, const Core::kwMemory* block, Core::kwMetaField* kind,
                     int alignment, const char*, bool counted) override {
    // The address search covers object entries as well, so a block that starts where any entry
    // starts is refused, just like an empty one.
    if (block == nullptr || !block->hasData() || find(block->getData()) >= 0) return -1;
    if (kind == nullptr) kind = Core::kwCharMetaField::getGenericMetaFieldSafe();
    entries.push_back(FakeEntry{block->getData(), static_cast<int>(block->getSize()), kind, alignment, counted, true});
    return static_cast<int>(entries.size()) - 1;
  }
  int getEntrySize(const Core::kwDirEntry* e) override { return reinterpret_cast<const FakeEntry*>(e)->size; }
  Core::kwMetaField* getEntryElementKind(const Core::kwDirEntry* e) override {
    return reinterpret_cast<const FakeEntry*>(e)->elementKind;
  }
  int getEntryAlignment(Core::kwDirectory*, int index) override { return entries[static_cast<size_t>(index)].alignment; }
  // Asking for an unknown pool also enters it, at the end of the list. The first pool asked for
  // therefore gets position 0; null gets -1 and is not entered.
  int getPoolIndex(Core::kwDirectory*, Core::kwMemoryPool* pool) override {
    if (pool == nullptr) return -1;
    for (size_t i = 0; i < pools.size(); ++i) {
      if (pools[i] == pool) return static_cast<int>(i);
    }
    pools.push_back(pool);
    return static_cast<int>(pools.size()) - 1;
  }
  Core::kwMemoryPool* getPoolAt(Core::kwDirectory*, int position) override {
    return position >= 0 && static_cast<size_t>(position) < pools.size() ? pools[static_cast<size_t>(position)] : nullptr;
  }
  void addHandleString(Core::kwDirectory*, uint32_t hash, const Core::kwStringRef& text) override {
    handleStrings[hash] = text;
  }
  // The result points into the map, where later insertions leave it valid; adding the same hash
  // again changes the text behind it.
  const Core::kwStringRef* findHandleString(Core::kwDirectory*, uint32_t hash) override {
    auto it = handleStrings.find(hash);
    return it == handleStrings.end() ? nullptr : &it->second;
  }

  std::vector<FakeEntry> entries;
  std::vector<Core::kwStringRef> strings;
  std::vector<Core::kwMemoryPool*> pools;
  std::map<uint32_t, Core::kwStringRef> handleStrings;

 private:
  // Does no range check, so callers must pass an index below getEntryCount.
  Core::kwDirEntry* entry(int i) { return reinterpret_cast<Core::kwDirEntry*>(&entries[static_cast<size_t>(i)]); }
  Core::kwDirectoryServices* _previous = nullptr;
};

}  // namespace kwtest
