/*
 * Writes a directory of entries, with the objects and memory blocks they stand for, as a KWB file.
 * writeFile drives the work: it makes the entries, counts records and blocks, builds the sections
 * in buffers, and then writes the header followed by the sections, with the memory blocks last and
 * in chunks. The counting pass (registerObjectForWrite, countMemoryForWrite) and the writing pass
 * (writeObjectRecord, writeBlock, writeElementBlock) must agree to the byte, and writeFile and
 * writeMemoryBlocks compare the totals. Both passes share the class list and per-class caches,
 * which releaseWriteState clears before and after a write. When entries are shared, `_refList`
 * keeps the object of each position.
 */
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <new>
#include <typeinfo>

#include "core/io/file.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_file_support.h"
#include "core/io/kwb/kwb_sections.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/io/file_context.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/raw_record.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Stops in the debugger when the report function answers 1. The do/while makes the macro a single
// statement, so it can stand under an if without braces. It does not mark the write as failed; the
// caller does that itself.
#define KWB_WRITE_ERROR(...)                                   \
  do {                                                         \
    if (kwReportError(__VA_ARGS__) == 1) std::raise(SIGTRAP); \
  } while (0)

// Gives a string reference without text as "", so that strlen and the append calls never get a
// null pointer.
const char* textOf(const kwStringRef& text) { return text.c_str() != nullptr ? text.c_str() : ""; }

// The persistent non-static fields a class stores (F) and the position
// count of its record: every non-static field (G), the root object class
// having none of its own.
void countFields(const kwMetaObject* meta, int& stored, int& positions) {
  // Example: a class with five fields, one of them static and another non-static but not
  // persistent, gives positions = 4 and stored = 3. The stored count must match the number of
  // field records buildClasses writes, which applies the same two tests.
  stored = 0;
  positions = 0;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    const kwMetaField* field = meta->getMetaField(i);
    if (field->getStatic()) continue;
    ++positions;
    if (field->isPersistent()) ++stored;
  }
}

// The class list: kwDirEntry with its ancestors (root first), then every
// class derived from it, depth first.
void startClassList(kwMetaObjectList& list) {
  // The list is new when this runs, so the entry classes take the first indices whatever objects
  // are written later. Classes of objects are appended behind them.
  kwMetaObject* entry = kwDirEntry::getClassMetaSafe();
  list.indexOfWithAncestors(entry);
  const int n = entry->getHierarchySize();
  for (int i = 0; i < n; ++i) list.indexOfWithAncestors(entry->getDerivedByIndex(i));
}

}  // namespace

// The builders of the single sections. They append to the buffer they are given and leave counts,
// sizes and flags in the file's members, from which writeFile fills the header. They are static
// members of a struct so that they can reach the file's internals while keeping no state of their
// own.
struct kwKWBWriteSteps {
  // The class table: the 24-byte records, then each class's name block and
  // field records (kind = type index, field index, platform size).
  static void buildClasses(kwKWBFile* file, kwKWBWriteBuffer& out) {
    // Two passes over the same list: the fixed-size records come first as one table, the variable
    // parts follow in the same order. A reader can find the variable part of class i only by
    // walking the ones before it, so both loops must visit the classes alike.
    kwMetaObjectList& list = *file->_classList;
    const int count = list.getCount();
    file->_metaObjectCount = count;
    for (int i = 0; i < count; ++i) {
      kwMetaObject* meta = list.getAt(i);
      int stored = 0;
      int positions = 0;
      countFields(meta, stored, positions);
      out.appendWord(kwKWBNameBlockLength(meta->getName().c_str()));
      out.appendWord(1);
      out.appendWord(0);
      out.appendWord(static_cast<uint32_t>(stored));
      // Parents are in the list already, because classes are added together with their ancestors.
      // A class without a parent stores -1.
      out.appendInt(meta->getParent() != nullptr ? list.find(meta->getParent()) : -1);
      out.appendWord(static_cast<uint32_t>(positions));
    }
    for (int i = 0; i < count; ++i) {
      kwMetaObject* meta = list.getAt(i);
      const char* name = textOf(meta->getName());
      const size_t n = std::strlen(name);
      out.appendBytes(name, n);
      // Pads the name to the block length announced in the class's record. The first pass and this
      // one both take it from kwKWBNameBlockLength, so the field records start where the record
      // says.
      out.appendZeros(kwKWBNameBlockLength(name) - n);
      for (int f = 0; f < meta->getMetaFieldCount(); ++f) {
        kwMetaField* field = meta->getMetaField(f);
        // The same filter as in countFields; if the two differ, the stored count in the class
        // record no longer matches the field records that follow it.
        if (field->getStatic() || !field->isPersistent()) continue;
        out.appendShort(static_cast<uint16_t>(field->getTypeIndex()));
        out.appendShort(static_cast<uint16_t>(field->_internalIndex));
        // The size the field has on the 32-bit platforms, so that files
        // written here equal the files written there.
        out.appendShort(static_cast<uint16_t>(field->getPlatformTypeSize(kwPlatformQuern)));
      }
    }
    // The size is the whole buffer, so a second call for the same table needs the buffer cleared
    // first, as writeFile does when the class list has grown.
    file->_metaObjectBufferSize = static_cast<int>(out.size());
  }

  static void buildKinds(kwKWBFile* file, kwKWBWriteBuffer& out) {
    // The names follow the records in the same order, so the n-th name belongs to the n-th record.
    // The length in a record is one more than strlen, for the terminating zero.
    kwObjectRefVector<kwMetaField>& kinds = kwMetaField::getRegisteredMetaFields();
    const int count = kinds.getCount();
    file->_metaFieldCount = count;
    for (int i = 0; i < count; ++i) {
      out.appendWord(static_cast<uint32_t>(std::strlen(textOf(kinds[i]->getMeta()->getName())) + 1));
      out.appendWord(1);
      out.appendWord(0);
    }
    for (int i = 0; i < count; ++i) out.appendText(textOf(kinds[i]->getMeta()->getName()));
    file->_metaFieldBufferSize = static_cast<int>(out.size());
  }

  static void buildExternals(kwKWBFile* file, kwKWBWriteBuffer& out) {
    kwDirectoryList* list = file->_externalDirectoryList;
    // Without external directories the section is left out entirely, and the flag in the header
    // tells so.
    file->_hasExternal = list != nullptr && list->_count > 0;
    if (!file->_hasExternal) return;
    const size_t start = out.size();
    // Holds the place of the section's byte size, which is known only after the names are
    // appended; patchWord fills it in below.
    out.appendWord(0);
    out.appendWord(1);
    out.appendWord(static_cast<uint32_t>(list->_count));
    for (int i = 0; i < list->_count; ++i) {
      kwDirectory* d = list->getAt(i);
      // A missing directory still takes a length word and an empty name, so that the count and the
      // positions of the others stay right.
      out.appendWord(static_cast<uint32_t>(std::strlen(d != nullptr ? textOf(d->_name) : "") + 1));
    }
    for (int i = 0; i < list->_count; ++i) {
      kwDirectory* d = list->getAt(i);
      out.appendText(d != nullptr ? textOf(d->_name) : "");
    }
    // The patched size counts from the size word itself, while the member set next leaves the
    // section header out.
    out.patchWord(start, static_cast<uint32_t>(out.size() - start));
    file->_externalDirectoryBufferSize = static_cast<int>(out.size()) - kwKWBSectionHeaderBytes;
  }

  static void buildDependencies(kwKWBFile* file, kwKWBWriteBuffer& out) {
    // The dependencies come from the attached object directory, not from this file's own entries.
    // Without one, or with none listed, no section is written and the header flag stays off.
    kwObjectDirectory* attached = file->_objectDirectory;
    const int count = attached != nullptr ? attached->getDependencyCount() : 0;
    file->_hasDependencies = count > 0;
    if (count == 0) return;
    const size_t start = out.size();
    out.appendWord(0);
    out.appendWord(1);
    out.appendWord(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      kwObjectDirectory* d = attached->getDependency(i);
      // Each dependency is a pair of texts, name and then path. A null dependency gives two empty
      // texts, which keeps the pairs in step with the count.
      out.appendText(d != nullptr ? d->getName().getString().c_str() : "");
      out.appendText(d != nullptr ? d->getPath() : "");
    }
    out.patchWord(start, static_cast<uint32_t>(out.size() - start));
    file->_dependencyBufferSize = static_cast<int>(out.size()) - kwKWBSectionHeaderBytes;
  }

  static void buildHandleNames(kwKWBFile* file, kwKWBWriteBuffer& out) {
    kwUnsignedIntStringHashTable* table = file->_handleNames;
    int count = 0;
    if (table != nullptr) {
      // The table is a hash table with gaps, so the used slots are counted first; the count has to
      // precede the keys.
      for (int i = 0; i < table->getCapacity(); ++i) count += table->isValid(i) ? 1 : 0;
    }
    file->_hasHandleNames = count > 0;
    if (count == 0) return;
    const size_t start = out.size();
    out.appendWord(0);
    out.appendWord(1);
    out.appendWord(static_cast<uint32_t>(count));
    // Keys and texts are written in two passes over the same slots. The table must not change
    // between them, since the n-th text belongs to the n-th key by position alone.
    for (int i = 0; i < table->getCapacity(); ++i) {
      if (table->isValid(i)) out.appendWord(table->getKeys()[i]);
    }
    for (int i = 0; i < table->getCapacity(); ++i) {
      if (table->isValid(i)) out.appendText(textOf(table->getValues()[i]));
    }
    out.patchWord(start, static_cast<uint32_t>(out.size() - start));
    file->_handleNameBufferSize = static_cast<int>(out.size()) - kwKWBSectionHeaderBytes;
  }

  // The pools of `_memoryPoolIndices` first, then every other id bound to a
  // pool with a name, each id once.
  static void buildPools(kwKWBFile* file, kwKWBWriteBuffer& names, kwKWBWriteBuffer& ids) {
    kwMemoryContext* context = kwMemoryContext::get();
    // The ids chosen so far, in the order they will be written. The array is fixed, and `add`
    // ignores an id once it is full.
    int chosen[kwPoolIdBuiltinCount * 2];
    int count = 0;
    auto add = [&](int id) {
      // A negative id stands for a pool that has no id: getPoolIdOfPool is called with -1 as its
      // fallback, and such pools are dropped here.
      if (id < 0 || count >= static_cast<int>(sizeof chosen / sizeof chosen[0])) return;
      for (int i = 0; i < count; ++i) {
        if (chosen[i] == id) return;
      }
      chosen[count++] = id;
    };
    if (context != nullptr) {
      for (int i = 0; i < file->_memoryPoolIndices.getCount(); ++i) {
        kwMemoryPool* pool = context->getPoolByIndex(static_cast<int>(file->_memoryPoolIndices[i]));
        if (pool != nullptr) add(context->getPoolIdOfPool(pool, -1));
      }
      // Runs after the explicit indices, so those keep their leading places; an id that was chosen
      // above is skipped by the duplicate test in `add`.
      for (int id = 0; id < kwPoolIdBuiltinCount; ++id) {
        const char* name = context->getPoolNameOfId(id, -1);
        if (name != nullptr && name[0] != 0 && kwGetMemoryPool(id) != nullptr) add(id);
      }
    }
    const size_t start = names.size();
    // The section is written even when no pool was chosen: a size word and a count of 0.
    names.appendWord(0);
    names.appendWord(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = context != nullptr ? context->getPoolNameOfId(chosen[i], -1) : nullptr;
      names.appendText(name != nullptr ? name : "");
    }
    names.patchWord(start, static_cast<uint32_t>(names.size() - start));
    // The size word counts itself: three pools give 4 + 4 * 3 = 16 bytes. The ids stand in the
    // same order as the names, and that order is what links the two sections.
    ids.appendWord(static_cast<uint32_t>(4 + 4 * count));
    for (int i = 0; i < count; ++i) ids.appendInt(chosen[i]);
    file->_hasMemoryPoolNames = true;
    file->_memoryPoolNameBufferSize = static_cast<int>(names.size());
    file->_memoryPoolHandleBufferSize = static_cast<int>(ids.size());
  }

  // Shares equal entries: position i keeps its object in `_refList` and
  // points at the one entry that stands for all equal ones.
  // `walked`: the tree walk built the entries shared (kwDirectory::
  // beginSharedWalk), so `_refList` already holds and counts every
  // position's object, and one entry may stand at many positions.
  static int shareEntries(kwKWBFile* file, bool walked) {
    // Must run after registerForWrite: the loop below takes the object reference out of each
    // entry, and from then on the object of a position is found through `_refList`. A return of 1
    // means that a list could not be made or sized.
    const int count = file->getEntryCount();
    if (!walked) kwObjectRelease(file->_refList);
    kwObjectRelease(file->_alignmentList);
    kwObjectRelease(file->_uniqueEntryList);
    if (!walked) file->_refList = kwRawRefList::instantiateFromPool(kwKWBTemporaryPool());
    file->_alignmentList = kwIntList::instantiateFromPool(kwKWBTemporaryPool());
    file->_uniqueEntryList =
        static_cast<kwDirectory*>(kwDirectory::getClassMetaSafe()->createInstance(kwKWBTemporaryPool()));
    file->_entryPool = kwObjectList::instantiateFromPool(kwKWBTemporaryPool());
    if (file->_refList == nullptr || file->_alignmentList == nullptr || file->_uniqueEntryList == nullptr ||
        file->_entryPool == nullptr) {
      return 1;
    }
    // In a shared walk the list is filled already and must keep its contents; otherwise it gets
    // one slot per position here. In both cases its length has to equal the entry count, which is
    // checked next.
    if (!walked) file->_refList->setCount(count);
    file->_alignmentList->setCount(count);
    if (file->_refList->_count != count || file->_alignmentList->_count != count) return 1;
    // Built shared, one entry stands at many positions, mostly in runs: its
    // answer does not change once given (an equal entry met later would
    // have found it first), so it is asked once per run.
    kwDirEntry* lastEntry = nullptr;
    // The answer for `lastEntry`, reused while the same entry follows itself. Without a shared
    // walk the entry is asked every time.
    kwDirEntry* lastShared = nullptr;
    for (int i = 0; i < count; ++i) {
      kwDirEntry* entry = file->getAt(i);
      // The alignment belongs to the position and is read before the entry may be replaced by a
      // shared one, which could not tell it for each of its positions.
      const int alignment = file->getEntryAlignment(i);
      (*file->_alignmentList)[i] = alignment;
      kwDirEntry* shared = walked && entry == lastEntry ? lastShared : entry->getSharedEntry(file);
      lastEntry = entry;
      lastShared = shared;
      if (shared == entry) {
        // Kept in ascending address order for the index's binary search
        // (an entry built shared comes here once per position, and is kept
        // once).
        kwDirectory* unique = file->_uniqueEntryList;
        // A linear search for the insertion point, by address. Example: with entries at 100 and
        // 300, a new one at 200 stops at place 1 and is inserted there; meeting 300 again stops at
        // place 1 too, finds itself and inserts nothing.
        int at = 0;
        while (at < unique->_count && static_cast<void*>(unique->getAt(at)) < static_cast<void*>(entry)) ++at;
        if (at == unique->_count || unique->getAt(at) != entry) unique->insert(at, entry);
      }
      if (!walked) {
        // The reference is read, stored and retained before it is cleared below; in the other
        // order the position would lose its object.
        void* ref = entry->getRef();
        (*file->_refList)[i] = ref;
        entry->retainSharedRef(ref);
      }
      // An entry that stands for many positions must not hold the object of one of them. Its index
      // ends up as the last position visited.
      entry->setRef(nullptr);
      entry->setIndex(i);
      if (shared != entry) file->setAt(i, shared);
    }
    // Set only after the whole loop, since writeFile takes it to mean that `_uniqueEntryList` is
    // complete and picks the records and the index from it.
    file->_sharedEntries = true;
    return 0;
  }

  // Gives the place of an entry in the list sorted by address, or -1 when it is not there. The
  // entry itself is looked for, not an equal one, so positions must have been replaced by their
  // shared entries before. Example with addresses 100, 200, 300, 400 and 300 wanted: mid = 1 holds
  // 200, so low becomes 2; mid = 2 matches and 2 is returned.
  static int findUnique(kwDirectory* unique, const kwDirEntry* entry) {
    int low = 0;
    int high = unique->_count - 1;
    while (low <= high) {
      const int mid = (low + high) / 2;
      const void* at = unique->getAt(mid);
      if (at == entry) return mid;
      if (at < static_cast<const void*>(entry)) {
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    return -1;
  }
};

// ---------------------------------------------------------------------------

namespace {

// Tests only (see setCheckWritePlans).
std::atomic<bool> gCheckWritePlans{false};
// Comparisons made, and those that differed, since setCheckWritePlans last ran. They are global,
// so writes of different files add to the same numbers.
std::atomic<int> gWritePlanChecks{0};
std::atomic<int> gWritePlanMismatches{0};

// Counts one comparison between the bytes of a write plan and the bytes written field by field.
void countPlanCheck(bool same) {
  gWritePlanChecks.fetch_add(1);
  if (!same) gWritePlanMismatches.fetch_add(1);
}

}  // namespace

// Switches the comparison on or off and starts both counts at zero, so results have to be read
// before the next call.
void kwKWBFile::setCheckWritePlans(bool check) {
  gCheckWritePlans = check;
  gWritePlanChecks = 0;
  gWritePlanMismatches = 0;
}

// Meaningful together with getWritePlanChecks: zero mismatches say nothing when no check was made.
int kwKWBFile::getWritePlanMismatches() { return gWritePlanMismatches.load(); }
int kwKWBFile::getWritePlanChecks() { return gWritePlanChecks.load(); }

// The counting half of writeObjectRecord: it finds the index of the class, adding it with its
// ancestors when new, and adds the record to the totals that size the object section. The index
// follows `meta` when one is given, but the size is that of the object's own class, as in
// recordPlanOf. Without a class list or object it returns -1 and counts nothing.
int kwKWBFile::registerObjectForWrite(kwObject* object, kwMetaObject* meta) {
  if (_classList == nullptr || object == nullptr) return -1;
  if (meta == nullptr) meta = object->getMeta();
  // A class's index does not change once it is in the list.
  int index = -1;
  for (const auto& known : _entryClassIndices) {
    if (known.first == meta) {
      index = known.second;
      break;
    }
  }
  if (index < 0) {
    index = _classList->indexOfWithAncestors(meta);
    if (index >= 0) _entryClassIndices.emplace_back(meta, index);
  }
  _objectBufferSize += recordSizeOf(object);
  _objectCount += 1;
  return index;
}

// The first object of a class is asked for its size and the answer serves the others, so
// getRawSize must depend on the class alone. Counting and writing both use this function, which
// keeps the totals equal. An object without class data is asked each time.
int kwKWBFile::recordSizeOf(kwObject* object) {
  const kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return object->getRawSize();
  for (const auto& known : _recordSizes) {
    if (known.first == meta) return known.second;
  }
  const int size = object->getRawSize();
  _recordSizes.emplace_back(meta, size);
  return size;
}

// Rounds each block up to four bytes: 5 becomes 8, and 8 stays 8. writeBlock and writeElementBlock
// pad by the same rule; a change in one place must be made in the others, or the comparison in
// writeMemoryBlocks fails.
void kwKWBFile::countMemoryForWrite(int bytes) {
  _memoryRefCount += 1;
  _memoryRefBufferSize += (bytes + 3) & ~3;
}

// Writes the record at `_objectWritePlace` in a buffer that writeFile has already extended to the
// counted size, and moves the place on by the record's size. Records therefore lie in the order of
// the calls. Returns 0 on success and 1 on failure.
int kwKWBFile::writeObjectRecord(kwObject* object) {
  if (_objectBuffer == nullptr || object == nullptr) return 1;
  const RecordPlan* plan = recordPlanOf(object);
  const int size = plan->size;
  // The record must hold at least its own header and end within the counted section; the buffer is
  // not extended here.
  if (size < kwKWBRecordHeaderBytes || _objectWritePlace + static_cast<size_t>(size) > _objectBuffer->size()) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - the record of a %s does not fit the object section.", textOf(_name),
                    object->getTypeName());
    _writeFailed = true;
    return 1;
  }
  uint8_t* place = _objectBuffer->data() + _objectWritePlace;
  // Plans copy in host byte order, so a file of the other byte order goes field by field.
  // recordPlanOf builds no plan in that case and supplies just the class index and size.
  if (_endianSwap) {
    if (kwWriteRawFieldsKnown(object, place, this, plan->classIndex, size, 1) != size) {
      _writeFailed = true;
      return 1;
    }
  } else {
    // The comparison below starts from a zeroed vector, so bytes the plan leaves alone must be
    // zero here as well, or they would count as a mismatch.
    if (gCheckWritePlans) std::memset(place, 0, static_cast<size_t>(size));
    // Comes before the fields are copied, so that what the object changes in this call still
    // reaches the record.
    object->preWrite();
    const uint32_t header[2] = {static_cast<uint32_t>(plan->classIndex), static_cast<uint32_t>(size)};
    std::memcpy(place, header, sizeof header);
    plan->plan.write(object, place + kwKWBRecordHeaderBytes, writeLookups());
    if (gCheckWritePlans) {
      std::vector<uint8_t> fieldByField(static_cast<size_t>(size), 0);
      // The reference result: the same object written by the general routine into a separate
      // buffer, which never reaches the file.
      kwWriteRawFieldsKnown(object, fieldByField.data(), this, plan->classIndex, size, 0);
      countPlanCheck(std::memcmp(fieldByField.data(), place, fieldByField.size()) == 0);
    }
  }
  _objectWritePlace += static_cast<size_t>(size);
  return 0;
}

// Finds or makes the plan for an object's class. The plan used last is tried first, which pays off
// when objects of one class follow each other. The pointer refers to an element of `_recordPlans`,
// so it should not be kept across a call that may add a plan.
const kwKWBFile::RecordPlan* kwKWBFile::recordPlanOf(kwObject* object) {
  // The record's class index is that of its written class, the same for
  // every object of a class; so are its fields.
  const kwMetaObject* dynamic = object->getMeta();
  if (_lastRecordPlan < _recordPlans.size() && _recordPlans[_lastRecordPlan].dynamic == dynamic) {
    return &_recordPlans[_lastRecordPlan];
  }
  for (size_t i = 0; i < _recordPlans.size(); ++i) {
    if (_recordPlans[i].dynamic == dynamic) {
      _lastRecordPlan = i;
      return &_recordPlans[i];
    }
  }
  // A class may name another class to be saved as. The class index and the fields then come from
  // that one, while the cache key stays the object's own class. If the save function gives null,
  // the own class is used.
  kwMetaObject* written = object->getMeta();
  if (written != nullptr) {
    if (kwMetaGetFunction saveMeta = written->getSaveMetaFunction()) {
      if (kwMetaObject* saved = saveMeta()) written = saved;
    }
  }
  // This may add a class to the list after the class table was built; writeFile compares the
  // counts afterwards and rebuilds the table.
  RecordPlan made{dynamic, written != nullptr ? _classList->indexOfWithAncestors(written) : 0, recordSizeOf(object), {}};
  if (!_endianSwap) made.plan.buildRecord(written);
  _recordPlans.push_back(std::move(made));
  _lastRecordPlan = _recordPlans.size() - 1;
  return &_recordPlans.back();
}

// The lookups are tied to one directory and made anew when they belong to another.
// releaseWriteState resets them, so nothing found during one write is used in the next.
kwKWBWriteLookups& kwKWBFile::writeLookups() {
  if (_writeLookups.directory() != this) _writeLookups = kwKWBWriteLookups(this);
  return _writeLookups;
}

// One plan per element type, made when first asked for and dropped by releaseWriteState. The
// type's address is the key.
const kwKWBWritePlan& kwKWBFile::elementPlanOf(kwMetaField* type) {
  for (const auto& known : _elementPlans) {
    if (known.first == type) return known.second;
  }
  kwKWBWritePlan plan;
  plan.buildElement(type);
  _elementPlans.emplace_back(type, std::move(plan));
  return _elementPlans.back().second;
}

// Writes an array of elements as one padded block. The results differ in meaning: -1 says nothing
// was written and this way does not apply (swapped byte order, no open block buffer, no elements,
// unusable sizes), 1 is a failure, 0 is success. `hostSize` is the step between elements in
// memory, `fileSize` the step in the file.
int kwKWBFile::writeElementBlock(kwMetaField* type, const void* elements, int count, int hostSize, int fileSize) {
  if (_memoryBuffer == nullptr || _endianSwap || type == nullptr || count <= 0 || hostSize < 0 || fileSize <= 0) {
    return -1;
  }
  const kwKWBWritePlan& plan = elementPlanOf(type);
  const size_t bytes = static_cast<size_t>(fileSize) * static_cast<size_t>(count);
  // The elements are converted straight into the section's buffer.
  uint8_t* out = _memoryBuffer->extend(bytes);
  if (out == nullptr) return 1;
  const auto* in = static_cast<const uint8_t*>(elements);
  // Zeroed for the same reason as in writeObjectRecord: gaps must compare equal to the zeroed
  // vector below.
  if (gCheckWritePlans) std::memset(out, 0, bytes);
  plan.writeElements(in, count, static_cast<size_t>(hostSize), out, static_cast<size_t>(fileSize), writeLookups());
  if (gCheckWritePlans) {
    std::vector<uint8_t> fieldByField(bytes, 0);
    for (int i = 0; i < count; ++i) {
      type->writeRawFieldMem(in + static_cast<size_t>(i) * static_cast<size_t>(hostSize),
                             fieldByField.data() + static_cast<size_t>(i) * static_cast<size_t>(fileSize), this, 0);
    }
    countPlanCheck(std::memcmp(fieldByField.data(), out, bytes) == 0);
  }
  // Fills up to a multiple of four. Example: three elements of 6 bytes take 18 bytes, 18 % 4 is 2,
  // so 2 zeros follow; with 16 bytes the outer % 4 turns 4 into 0.
  _memoryBuffer->appendZeros((4 - bytes % 4) % 4);
  if (_memoryBuffer->failed()) return 1;
  return flushMemoryChunk();
}

// Appends raw bytes as they are, without conversion, and pads them as countMemoryForWrite counted
// them. It works only while writeMemoryBlocks runs, since `_memoryBuffer` is null otherwise and
// the call returns 1.
int kwKWBFile::writeBlock(const void* data, int size) {
  if (_memoryBuffer == nullptr || size < 0) return 1;
  _memoryBuffer->appendBytes(data, static_cast<size_t>(size));
  _memoryBuffer->appendZeros((4 - static_cast<size_t>(size) % 4) % 4);
  if (_memoryBuffer->failed()) return 1;
  return flushMemoryChunk();
}

// Called after a complete padded block, so a block is not split between two writes, and a chunk
// can be larger than the limit. The limit is `_forceChunkSize` when positive, otherwise 1048576
// bytes (1 MiB).
int kwKWBFile::flushMemoryChunk() {
  // Full chunks go to the file as they fill.
  const size_t chunk = _forceChunkSize > 0 ? static_cast<size_t>(_forceChunkSize) : 1048576u;
  if (_memoryBuffer->size() >= chunk) {
    if (writeAll(_memoryBuffer->data(), _memoryBuffer->size()) != 0) return 1;
    // Must come before clear, which empties the buffer. The sum is later compared with the counted
    // size.
    _memoryBytesCopied += static_cast<int>(_memoryBuffer->size());
    _memoryBuffer->clear();
  }
  return 0;
}

// Looks up the list of entries of one class, which is recognised by its first element, and makes a
// new one when there is none. Returns null outside a sharing write, because shareEntries creates
// `_entryPool` and releaseWriteState drops it.
kwObjectList* kwKWBFile::getEntryPoolList(kwMetaObject* entryClass) {
  if (_entryPool == nullptr || entryClass == nullptr) return nullptr;
  // One list per entry class, kept as pairs: a list whose first element is
  // of the class.
  for (int i = 0; i < _entryPool->_count; ++i) {
    auto* list = static_cast<kwObjectList*>(_entryPool->getAt(i));
    if (list != nullptr && list->_count > 0 && list->getAt(0)->getMeta() == entryClass) return list;
  }
  kwObjectList* list = kwObjectList::instantiateFromPool(kwKWBTemporaryPool());
  if (list == nullptr) return nullptr;
  _entryPool->append(list);
  kwObjectRelease(list);
  // A new list is empty until the entry appends itself; an empty list found
  // later is taken by the next class, so it is handed out at once.
  return list;
}

// An empty write succeeds without touching the file, so sections that were left out can be passed
// as they are. A short write counts as a failure. The failure is also kept in `_writeFailed`,
// which lets writeFile call this many times in a row and test once.
int kwKWBFile::writeAll(const void* data, size_t size) {
  if (size == 0) return 0;
  if (_file == nullptr || _file->write(data, size) != size) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - a write of %zu bytes failed.", textOf(_name), size);
    _writeFailed = true;
    return 1;
  }
  return 0;
}

// Lets the entries write their blocks into one local buffer that is emptied in chunks, then writes
// the rest. The order is that of the positions.
int kwKWBFile::writeMemoryBlocks() {
  kwKWBWriteBuffer chunk(_endianSwap);
  _memoryBuffer = &chunk;
  _memoryBufferPlace = 0;
  _memoryBytesCopied = 0;
  int result = 0;
  const int count = getEntryCount();
  for (int i = 0; result == 0 && i < count; ++i) {
    // A plain object entry writes no block: it is not pointed at its
    // position's object for that.
    const kwDirEntry* held = getAt(i);
    // typeid tests the exact class: an entry of a class derived from kwObjectDirEntry may have a
    // block and still goes through writeMemory.
    if (held != nullptr && typeid(*held) == typeid(kwObjectDirEntry)) continue;
    result = getEntry(i)->writeMemory(this);
  }
  if (result == 0 && chunk.size() > 0) {
    result = writeAll(chunk.data(), chunk.size());
    _memoryBytesCopied += static_cast<int>(chunk.size());
  }
  // The header with the counted size is already in the file at this point, so a difference means
  // that the file does not match its own header, and the write is reported as failed.
  if (result == 0 && _memoryBytesCopied != _memoryRefBufferSize) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - the memory blocks took %d bytes, %d were counted.", textOf(_name),
                    _memoryBytesCopied, _memoryRefBufferSize);
    result = 1;
  }
  // The buffer is a local of this function; the member must not point at it after the return.
  _memoryBuffer = nullptr;
  return result;
}

// Calls postWrite and finishPlatformWrite on the objects of the entries, position by position.
// `_concreteState` makes a second call do nothing. writeFile calls it after releaseWriteState, so
// it can rely on `_refList` but not on the class list or the plans.
int kwKWBFile::writeFilePostProcess() {
  if (_concreteState) return 0;
  const int count = getEntryCount();
  kwMetaObject* objectEntry = kwObjectDirEntry::getClassMetaSafe();
  const bool positionsHoldObjects = _refList != nullptr;
  for (int i = 0; i < count; ++i) {
    kwObject* object;
    kwDirEntry* held = getAt(i);
    if (held != nullptr && typeid(*held) == typeid(kwObjectDirEntry)) {
      // A plain object entry: the position's object, without pointing an
      // entry that stands for many positions at it.
      object = positionsHoldObjects && i < _refList->_count ? static_cast<kwObject*>((*_refList)[i]) : held->getObject();
    } else {
      kwDirEntry* entry = getEntry(i);
      if (entry == nullptr || !entry->isOfType(objectEntry)) continue;
      object = entry->getObject();
    }
    if (object != nullptr) {
      object->postWrite();
      object->finishPlatformWrite();
    }
  }
  _concreteState = true;
  return 0;
}

// Drops what a write keeps between its steps. writeFile calls it at the start, against leftovers,
// and again at the end; members that are already null or empty are passed over, so repeated calls
// do no harm.
void kwKWBFile::releaseWriteState() {
  if (_classList != nullptr) {
    // The list was built with placement new in pool memory, so the destructor is called by hand
    // before the memory goes back to the pool. The object buffer below is treated the same way.
    _classList->~kwMetaObjectList();
    kwKWBTemporaryPool()->free(_classList);
    _classList = nullptr;
  }
  if (_objectBuffer != nullptr) {
    _objectBuffer->~kwKWBWriteBuffer();
    kwKWBTemporaryPool()->free(_objectBuffer);
    _objectBuffer = nullptr;
  }
  _objectWritePlace = 0;
  _recordSizes.clear();
  _recordClassIndices.clear();
  _entryClassIndices.clear();
  _recordPlans.clear();
  _lastRecordPlan = 0;
  _elementPlans.clear();
  _writeLookups = kwKWBWriteLookups();
  _objectBufferPlace = nullptr;
  kwObjectReleaseAndClear(_entryPool);
  // The section buffers (a read leaves none behind that it owns).
  for (kwMemory* buffer : {&_indexBuffer, &_stringBuffer, &_metaObjectBuffer, &_dirBuf, &_objBuf, &_mfBuf,
                           &_dependencyBuffer, &_handleNameBuffer, &_externalDirectoryBuffer, &_alignmentBuffer,
                           &_memoryPoolNameBuffer, &_memoryPoolHandleBuffer}) {
    if (buffer->isOwned()) buffer->release();
  }
}

// Writes the whole directory and returns its number of entries, or 0 on failure. With `_file`
// already set, that file is used and left open; otherwise `path` is opened here and closed before
// the return. The steps depend on each other's order: entries, preparation, counting, sharing,
// records, header, output.
int kwKWBFile::writeFile(const char* path) {
  if (_magicVersion != kwKWBVersion) return 0;
  if (kwRegistry* registry = kwRegistry::getCurrent()) {
    // The member's present value goes in as the starting value, and the result is taken over only
    // when getBool returns 0, so a missing setting changes nothing.
    bool force = _forceWriteMemoryPoolInfoFromMetaState;
    if (registry->getBool("Core", "forceWriteMemoryPoolInfoFromMetaState", force) == 0) {
      _forceWriteMemoryPoolInfoFromMetaState = force;
    }
  }
  // Collected afresh for each write, so entries of an earlier one do not remain.
  _dependencies.releaseAll();
  if (_objectDirectory != nullptr) {
    _objectDirectory->_sourceFileType = kKWB;
    _objectDirectory->collectDependencies(_dependencies);
  }
  if (_file == nullptr) {
    if (path == nullptr) return 0;
    kwFile* file = kwCreateInPool<kwFile>(kwKWBTemporaryPool());
    if (file == nullptr) return 0;
    if (file->open(path, kwFile::kModeWrite) != 0) {
      KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - the file cannot be opened for writing.", path);
      kwObjectRelease(file);
      return 0;
    }
    _file = file;
    // Marks the file as opened by this call; the code that ends the write closes and releases it
    // only then.
    _autoOpened = 1;
  }
  const char* filePath = path != nullptr ? path : _file->getPath();
  // A name that is already set is kept. The name appears in the error reports below.
  if (filePath != nullptr && (_name.c_str() == nullptr || _name.c_str()[0] == 0)) {
    _name = kwStringRef(kwKWBLastComponent(filePath));
  }
  _fileMode = kwFile::kModeWrite;
  _writeFailed = false;

  // Every object reachable from the info list gets its entry.
  // With sharing, a walk into an empty directory builds the entries shared
  // (no entry per object that the sharing step would drop again).
  _infoListPlace = -1;
  _hasInfo = false;
  // Shares during the walk only when no list of unique entries is left from before; otherwise
  // shareEntries does the sharing afterwards, entry by entry.
  const bool walkedShared = _sharingState && _uniqueEntryList == nullptr && beginSharedWalk();
  // Mostly the saved directory's objects and a few more.
  if (walkedShared && _objectDirectory != nullptr) reserveSharedWalk(_objectDirectory->getObjectCount());
  if (_infoList != nullptr && _infoList->_count > 0) {
    _infoListPlace = addObjectTree(_infoList, nullptr);
    _hasInfo = _infoListPlace >= 0;
    if (_infoListPlace < 0) _writeFailed = true;
  }
  std::vector<kwDirEntry*> builtShared;
  if (walkedShared) {
    // The positions are sorted now: the info list's is found again.
    builtShared = endSharedWalk();
    if (_infoListPlace >= 0) {
      kwDirEntry* infoEntry = findEntryForObject(_infoList);
      _infoListPlace = infoEntry != nullptr ? infoEntry->_index : -1;
      if (_infoListPlace < 0) _writeFailed = true;
    }
  }
  // Sorted by address for the binary search below, which tells entries built shared from the
  // others.
  std::sort(builtShared.begin(), builtShared.end());

  // Must precede the creation of the class list, since it would free that list again.
  releaseWriteState();
  void* listMemory = kwKWBTemporaryPool()->allocateAligned(sizeof(kwMetaObjectList), alignof(kwMetaObjectList));
  if (listMemory == nullptr) {
    _writeFailed = true;
    if (_autoOpened != 0 && _file != nullptr) {
      _file->close();
      kwObjectReleaseAndClear(_file);
      _autoOpened = 0;
    }
    return 0;
  }
  _classList = new (listMemory) kwMetaObjectList();
  startClassList(*_classList);
  int count = getEntryCount();
  for (int i = 0; i < count; ++i) {
    kwDirEntry* entry = getAt(i);
    // Positions may have moved while the tree was walked, so the indices are set again before
    // entries are prepared. An entry standing at several positions keeps the last one.
    entry->setIndex(i);
    // An entry built shared is prepared once, below.
    if (builtShared.empty() || !std::binary_search(builtShared.begin(), builtShared.end(), entry)) {
      entry->prepareWrite();
    }
  }
  for (kwDirEntry* entry : builtShared) entry->prepareWrite();
  // The texts of the other entries' string fields join the table before
  // any record is written (positions shift as texts are inserted).
  kwMetaObject* objectEntry = kwObjectDirEntry::getClassMetaSafe();
  kwMetaObject* memoryEntry = kwMemoryDirEntry::getClassMetaSafe();
  for (int i = 0; i < count; ++i) {
    kwDirEntry* entry = getAt(i);
    kwMetaObject* meta = entry->getMeta();
    if (meta == objectEntry || meta == memoryEntry) continue;
    for (int f = 0; f < meta->getMetaFieldCount(); ++f) {
      kwMetaField* field = meta->getMetaField(f);
      if (!field->getStatic() && field->isPersistent()) field->addFieldToDirectory(entry, this);
    }
  }
  // registerForWrite adds to these four totals, so they start at zero directly before it. It has
  // to come before shareEntries, which takes the object references out of the entries.
  _objectCount = 0;
  _objectBufferSize = 0;
  _memoryRefCount = 0;
  _memoryRefBufferSize = 0;
  // getEntry points an entry built shared at the position's object.
  for (int i = 0; i < count; ++i) (walkedShared ? getEntry(i) : getAt(i))->registerForWrite(this);

  // The buffers for the sections, in the file's byte order. Errors in appending are not tested at
  // each step but asked for once, through failed(), before anything is written.
  kwKWBWriteBuffer classes(_metaObjectBuffer, _endianSwap), kinds(_mfBuf, _endianSwap),
      externals(_externalDirectoryBuffer, _endianSwap), dependencies(_dependencyBuffer, _endianSwap),
      strings(_stringBuffer, _endianSwap), entries(_dirBuf, _endianSwap), index(_indexBuffer, _endianSwap),
      poolNames(_memoryPoolNameBuffer, _endianSwap), poolIds(_memoryPoolHandleBuffer, _endianSwap),
      handles(_handleNameBuffer, _endianSwap);
  kwKWBWriteSteps::buildKinds(this, kinds);
  kwKWBWriteSteps::buildExternals(this, externals);
  kwKWBWriteSteps::buildDependencies(this, dependencies);

  // Entries: shared records and the index, or every record in order.
  _sharedEntries = false;
  if (_sharingState) {
    if (kwKWBWriteSteps::shareEntries(this, walkedShared) != 0) _writeFailed = true;
  }
  // With sharing, the unique entries are written as records and the index maps positions to them;
  // otherwise each position has its own record and there is no index.
  kwDirectory* recordsOf = _sharedEntries ? _uniqueEntryList : this;
  if (_sharedEntries && _uniqueEntryList->_count > kwKWBMaxSharedRecords) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - %d shared entries, the entry index names at most %d.", textOf(_name),
                    _uniqueEntryList->_count, kwKWBMaxSharedRecords);
    _writeFailed = true;
  }
  const int records = recordsOf != nullptr ? recordsOf->_count : 0;
  for (int i = 0; !_writeFailed && i < records; ++i) {
    kwDirEntry* entry = recordsOf->getAt(i);
    const int size = entry->getRawSize();
    uint8_t* place = entries.extend(static_cast<size_t>(size));
    // The size asked for beforehand must be the size written, or the records behind this one would
    // start at the wrong place.
    if (place == nullptr || entry->writeRawFields(place, this, _classList, _endianSwap ? 1 : 0) != size) {
      _writeFailed = true;
    }
  }
  _entryBufferSize = static_cast<int>(entries.size());
  _entryCount = records;
  if (_sharedEntries && !_writeFailed) {
    // Two words and one short per position: three entries take 8 + 2 * 3 = 14 bytes. If positions
    // 0 and 2 share the first record and position 1 has the second, the shorts are 0, 1, 0.
    index.appendWord(static_cast<uint32_t>(8 + 2 * count));
    index.appendWord(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      const int at = kwKWBWriteSteps::findUnique(_uniqueEntryList, getAt(i));
      if (at < 0) {
        // The format would carry 65535 here, which names no record.
        KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - entry %d has no shared record.", textOf(_name), i);
        _writeFailed = true;
        break;
      }
      index.appendShort(static_cast<uint16_t>(at));
    }
    _indexBufferSize = static_cast<int>(index.size());
  }
  // The class table after the entry records: writing a record adds its
  // class (with its ancestors) to the list.
  kwKWBWriteSteps::buildClasses(this, classes);

  // Objects.
  void* objectMemory = kwKWBTemporaryPool()->allocateAligned(sizeof(kwKWBWriteBuffer), alignof(kwKWBWriteBuffer));
  // Extended to the full counted size at once, because writeObjectRecord writes at a place inside
  // it and does not append.
  _objectBuffer = objectMemory != nullptr ? new (objectMemory) kwKWBWriteBuffer(_objBuf, _endianSwap) : nullptr;
  _objectWritePlace = 0;
  if (_objectBuffer == nullptr ||
      (_objectBufferSize > 0 && _objectBuffer->extend(static_cast<size_t>(_objectBufferSize)) == nullptr)) {
    _writeFailed = true;
  }
  for (int i = 0; !_writeFailed && i < count; ++i) {
    // getEntry, not getAt: an entry that stands for many positions must first be pointed at the
    // object of position i, or the wrong record would be written.
    if (getEntry(i)->writeData(this) != 0) _writeFailed = true;
  }
  // A smaller total leaves a gap at the end of the section that the header would count as records.
  // A larger one is stopped earlier, in writeObjectRecord.
  if (!_writeFailed && _objectWritePlace != static_cast<size_t>(_objectBufferSize)) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - the object records took %zu bytes, %d were counted.", textOf(_name),
                    _objectWritePlace, _objectBufferSize);
    _writeFailed = true;
  }
  // A record may have added a class (an object held only by a memory
  // block): the table is rebuilt when the list grew.
  if (_classList->getCount() != _metaObjectCount) {
    classes.clear();
    kwKWBWriteSteps::buildClasses(this, classes);
  }

  // After the objects, the sections that the records do not depend on; both must still be ready
  // before the header takes its sizes and flags.
  if (_useMemoryPoolAssignmentsState) kwKWBWriteSteps::buildPools(this, poolNames, poolIds);
  kwKWBWriteSteps::buildHandleNames(this, handles);

  // The string table, built from the directory's sorted table.
  {
    const int n = _stringTable != nullptr ? _stringTable->_count : 0;
    const size_t start = strings.size();
    strings.appendWord(0);
    strings.appendWord(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* text = textOf((*_stringTable)[i]);
      // A text's length includes its terminating zero, but an empty text has length 0 and no
      // bytes. Example: a table of an empty text and "abc" takes 8 bytes for size and count, 4 for
      // the first, and 4 + 4 for the second, 20 in all.
      const size_t length = text[0] != 0 ? std::strlen(text) + 1 : 0;
      strings.appendWord(static_cast<uint32_t>(length));
      strings.appendBytes(text, length);
    }
    strings.patchWord(start, static_cast<uint32_t>(strings.size() - start));
    _stringBufferSize = static_cast<int>(strings.size());
  }

  // The header.
  kwKWBHeader header;
  header.set(kwKWBEntryBytes, static_cast<uint32_t>(_entryBufferSize));
  // The number of records, not of positions: with shared entries it can be smaller than `count`,
  // and the number of positions then stands in the index section.
  header.set(kwKWBEntryCount, static_cast<uint32_t>(_entryCount));
  header.set(kwKWBClassBytes, static_cast<uint32_t>(classes.size()));
  header.set(kwKWBClassCount, static_cast<uint32_t>(_classList->getCount()));
  header.set(kwKWBObjectBytes, static_cast<uint32_t>(_objectBufferSize));
  header.set(kwKWBObjectCount, static_cast<uint32_t>(_objectCount));
  header.set(kwKWBMemoryBytes, static_cast<uint32_t>(_memoryRefBufferSize));
  header.set(kwKWBMemoryCount, static_cast<uint32_t>(_memoryRefCount));
  header.set(kwKWBKindBytes, static_cast<uint32_t>(kinds.size()));
  header.set(kwKWBKindCount, static_cast<uint32_t>(_metaFieldCount));
  header.set(kwKWBCookieWord, static_cast<uint32_t>(_magicCookie));
  // The flags tell a reader which optional parts are present, so each must follow the same
  // condition as the write of its part below.
  uint32_t flags = 0;
  if (_hasInfo) flags |= kwKWBFlagInfo;
  if (_hasExternal) flags |= kwKWBFlagExternal;
  if (_sharedEntries) flags |= kwKWBFlagSharedEntries;
  if (_useMemoryPoolAssignmentsState) flags |= kwKWBFlagPoolNames;
  if (_hasDependencies) flags |= kwKWBFlagDependencies;
  if (_hasHandleNames) flags |= kwKWBFlagHandleNames;
  header.setVersionAndFlags(_magicVersion, flags);
  uint8_t headerBytes[kwKWBHeaderBytes];
  kwKWBEncodeHeader(header, _endianSwap, headerBytes);

  // The last test before output starts. A buffer that ran out of memory would otherwise give a
  // header whose sizes do not match the data.
  if (classes.failed() || kinds.failed() || externals.failed() || dependencies.failed() || strings.failed() ||
      entries.failed() || index.failed() || poolNames.failed() || poolIds.failed() || handles.failed()) {
    KWB_WRITE_ERROR("kwKWBFile::writeFile(%s) - no memory for the section buffers.", textOf(_name));
    _writeFailed = true;
  }
  if (!_writeFailed) {
    writeAll(headerBytes, sizeof headerBytes);
    // Thumbnails: the block count and the blocks as they lie in memory.
    kwKWBWriteBuffer words(_endianSwap);
    ThumbnailTable* table = nullptr;
    if (_objectDirectory != nullptr && _useThumbnails) {
      // A directory that should carry thumbnails but has no set yet gets one here, and it stays
      // attached after the write. If it cannot be made, a block count of 0 is written, as when
      // thumbnails are off.
      if (_objectDirectory->_thumbnails == nullptr) {
        _objectDirectory->_thumbnails =
            kwThumbnailSet::getClassMetaSafe()->createInstance(_objectDirectory->getMemoryPool());
      }
      if (_objectDirectory->_thumbnails != nullptr) {
        table = static_cast<kwThumbnailSet*>(_objectDirectory->_thumbnails)->getTable();
      }
    }
    if (table == nullptr) {
      words.appendWord(0);
      writeAll(words.data(), words.size());
    } else {
      words.appendWord(kwKWBThumbnailBlocks);
      writeAll(words.data(), words.size());
      for (int b = 0; b < kwKWBThumbnailBlocks; ++b) {
        words.clear();
        words.appendWord(static_cast<uint32_t>(thumbnailTableGetBlockSize(table, b)));
        writeAll(words.data(), words.size());
        writeAll(thumbnailTableGetBlock(table, b), static_cast<size_t>(thumbnailTableGetBlockSize(table, b)));
      }
    }
    // The order of these sections is the file format. Sections that were left out have size 0 and
    // add nothing.
    writeAll(strings.data(), strings.size());
    writeAll(kinds.data(), kinds.size());
    writeAll(classes.data(), classes.size());
    writeAll(externals.data(), externals.size());
    writeAll(dependencies.data(), dependencies.size());
    writeAll(handles.data(), handles.size());
    if (_useMemoryPoolAssignmentsState) {
      writeAll(poolNames.data(), poolNames.size());
      writeAll(poolIds.data(), poolIds.size());
    }
    writeAll(entries.data(), entries.size());
    writeAll(index.data(), index.size());
    // Written only when there is an info list; a place below 0 for a list that exists has set
    // `_writeFailed` before, so the word and its flag agree.
    if (_infoListPlace >= 0) {
      words.clear();
      words.appendInt(_infoListPlace);
      writeAll(words.data(), words.size());
    }
    writeAll(_objectBuffer->data(), _objectBuffer->size());
    if (!_writeFailed && writeMemoryBlocks() != 0) _writeFailed = true;
  }

  if (_autoOpened != 0 && _file != nullptr) {
    // Closing can still fail when buffered data goes out, so its result counts towards the success
    // of the write.
    if (_file->close() != 0) _writeFailed = true;
    kwObjectReleaseAndClear(_file);
    _autoOpened = 0;
  }
  releaseWriteState();
  // Runs after failed writes too, since objects may have had their preWrite call by then.
  if (_autoWriteFilePostProcessState) writeFilePostProcess();
  _fileMode = 0;
  return _writeFailed ? 0 : count;
}

}  // namespace Core
