#pragma once

#include <cstdint>

// The object directory as the field kinds see it.
//
// When an object file is written or read, every value that refers to an
// object or a block is saved as the index of its entry in the file's
// directory (kwDirectory). The directory and its entries belong to the
// object-file layer, which sits above this library; this interface is what
// the kinds call, and that layer implements it (one instance, installed with
// kwSetDirectoryServices when it starts). Without an installed
// implementation no directory exists: every look-up answers "no entry" and
// adding an entry gives -1.
//
// The calls the reference kinds need (entry of an object, entry by index,
// entry count, adding an object entry), the string table of the string
// kinds (with its compatibility mode and the bytes left in the record being
// read), the memory entries of the
// memory-reference and vector kinds (addMemoryEntry, entry sizes, alignments
// and element kinds, the pool list), the handle-name strings of the handle
// kinds and the stored-field map that binary records are read with. The
// operations past addObjectEntry have defaults meaning "this directory keeps
// no such table", so an implementation gives only what it holds.

namespace Core {

class kwDirectory;
class kwObjectDirectory;
class kwDirEntry;
class kwObject;
class kwMetaField;
class kwMemory;
class kwMemoryPool;
class kwStringRef;

class kwDirectoryServices {
 public:
  virtual ~kwDirectoryServices() = default;
  // The entry whose object or memory block starts at address, or null.
  virtual kwDirEntry* findEntryForObject(kwDirectory* directory, const void* address) = 0;
  // Entry n; no range check (callers compare with getEntryCount first); an
  // entry may be missing (null).
  virtual kwDirEntry* getEntry(kwDirectory* directory, int index) = 0;
  virtual int getEntryCount(kwDirectory* directory) = 0;
  // The entry's position in its directory (`_index`).
  virtual int getEntryIndex(const kwDirEntry* entry) = 0;
  // The index of the entry of the object at address, -1 when none (the
  // index findEntryForObject's entry gives).
  virtual int indexOf(kwDirectory* directory, const void* address) {
    kwDirEntry* entry = findEntryForObject(directory, address);
    return entry != nullptr ? getEntryIndex(entry) : -1;
  }
  // The object or block the entry stands for (`_ref`).
  virtual void* getEntryRef(const kwDirEntry* entry) = 0;
  // -1 for a null object or one that already has an entry; else a new object
  // entry (named by the text when given) at its sorted position, which is
  // returned.
  virtual int addObjectEntry(kwDirectory* directory, kwObject* object, const char* name) = 0;

  // The string table (`_stringTable`): strings sorted by kwStrcmp, no
  // duplicates. addToStringTable returns the string's position (the
  // existing one when present), -1 when the directory has no table.
  virtual int addToStringTable(kwDirectory* /*directory*/, const kwStringRef& /*text*/) { return -1; }
  // Entry n with a new reference; no range check (callers compare with
  // getStringCount first).
  virtual void getString(kwStringRef& out, kwDirectory* directory, int index);
  virtual int getStringCount(kwDirectory* /*directory*/) { return 0; }
  // The whole table in one call (its entries and *count), for reads of many
  // strings; null when the services give strings one by one only.
  virtual const kwStringRef* getStringTable(kwDirectory* /*directory*/, int* count) {
    *count = 0;
    return nullptr;
  }
  // The object of every entry position in one call, for reads of many
  // references: refs[n] is position n's object where isObject[n] is set
  // (memory entries and missing entries are not objects); *count positions.
  // Null when the services give entries one by one only.
  virtual void* const* getObjectTable(kwDirectory* /*directory*/, int* count, const uint8_t** isObject) {
    *count = 0;
    *isObject = nullptr;
    return nullptr;
  }
  // A string number outside the table (other than -1, the null string) was
  // read: a directory being read from a file fails.
  virtual void refuseStringNumber(kwDirectory* /*directory*/, int /*index*/) {}
  // `_stringRefCompatibilityMode`: strings are written inline with a length.
  virtual bool isStringRefCompatibilityMode(kwDirectory* /*directory*/) { return false; }
  // Bytes of the record being read that follow source (source inside the
  // record), -1 when the reader does not know. The inline string form
  // reads only as far as the record goes.
  virtual int getBytesAvailable(kwDirectory* /*directory*/, const void* /*source*/) { return -1; }

  // Memory entries. -1 for a block without data or one already entered; else
  // a new memory entry at its sorted position (its index is returned) with
  // the element kind (null: the generic char kind), the alignment, the name
  // (or none) and the counted flag; `field` is the field that holds the
  // block (for the entry's pool assignment).
  virtual int addMemoryEntry(kwDirectory* /*directory*/, kwMetaField* /*field*/, const kwMemory* /*block*/,
                             kwMetaField* /*elementKind*/, int /*alignment*/, const char* /*name*/, bool /*counted*/) {
    return -1;
  }
  // The byte size of an entry's block (0 when it has none).
  virtual int getEntrySize(const kwDirEntry* /*entry*/) { return 0; }
  // The element kind of a memory entry, or null.
  virtual kwMetaField* getEntryElementKind(const kwDirEntry* /*entry*/) { return nullptr; }
  // Hands memory entry n to a field whose elements are of `elementKind`
  // (null: chars). An entry is handed out once, and only to a field of its
  // own element kind: n outside the entries, an entry that is no memory
  // entry, one of another kind or one handed out before gives false, and
  // the directory's read fails (reported).
  virtual bool claimMemoryEntry(kwDirectory* /*directory*/, int /*index*/, const kwMetaField* /*elementKind*/) {
    return true;
  }
  // The alignment the directory records for entry n, -1 when it keeps none.
  virtual int getEntryAlignment(kwDirectory* /*directory*/, int /*index*/) { return -1; }
  // The position of the pool in the directory's pool list (appended when
  // new); -1 when the directory keeps no pool list.
  virtual int getPoolIndex(kwDirectory* /*directory*/, kwMemoryPool* /*pool*/) { return -1; }
  // The pool at a position of the pool list, null beyond it.
  virtual kwMemoryPool* getPoolAt(kwDirectory* /*directory*/, int /*position*/) { return nullptr; }

  // Handle-name strings: a text under its 32-bit name hash.
  virtual void addHandleString(kwDirectory* /*directory*/, uint32_t /*hash*/, const kwStringRef& /*text*/) {}
  // Null when the directory has no such hash.
  virtual const kwStringRef* findHandleString(kwDirectory* /*directory*/, uint32_t /*hash*/) { return nullptr; }

  // The stored-field map of a class index of the file: the persistent-field
  // ordinals (ascending) that its records hold. Returns their count and
  // points *ordinals at them; -1 when the directory keeps no map, in which
  // case a record holds every persistent field.
  virtual int getStoredFields(kwDirectory* /*directory*/, int /*classIndex*/, const uint16_t** /*ordinals*/) {
    return -1;
  }

  // The object that a "namespace.name" reference text of another file
  // names, as the object directory resolves it (its dependencies, then the
  // handle system; with hashOnly by the names' hashes alone). No reference is
  // added; null sets *unresolved. The default asks the handle system only.
  virtual kwObject* findObjectByReference(kwObjectDirectory* directory, const char* text, bool hashOnly,
                                          bool* unresolved);
};

// Installs the implementation (null removes it); returns the previous one.
kwDirectoryServices* kwSetDirectoryServices(kwDirectoryServices* services);
kwDirectoryServices* kwGetDirectoryServices();

// The calls of the kinds. A null directory, or no implementation, gives
// none / -1 / 0.
kwDirEntry* kwDirectoryFindEntryForObject(kwDirectory* directory, const void* address);
kwDirEntry* kwDirectoryGetEntry(kwDirectory* directory, int index);
int kwDirectoryGetEntryCount(kwDirectory* directory);
int kwDirEntryGetIndex(const kwDirEntry* entry);
void* kwDirEntryGetRef(const kwDirEntry* entry);
int kwDirectoryAddObjectEntry(kwDirectory* directory, kwObject* object, const char* name);

// String table: position of text (inserted when missing), -1 without a
// directory or table; entry n (the empty reference for n outside the
// table, -1 among them); the entry count.
int kwDirectoryAddToStringTable(kwDirectory* directory, const kwStringRef& text);
void kwDirectoryGetString(kwStringRef& out, kwDirectory* directory, int index);
// The directory's string table (null with *count 0 when there is none or
// the services give strings one by one).
const kwStringRef* kwDirectoryGetStringTable(kwDirectory* directory, int* count);
// The directory's object table (kwDirectoryServices::getObjectTable; null
// with *count 0 when there is none).
void* const* kwDirectoryGetObjectTable(kwDirectory* directory, int* count, const uint8_t** isObject);
int kwDirectoryGetStringCount(kwDirectory* directory);
bool kwDirectoryIsStringRefCompatibilityMode(kwDirectory* directory);
int kwDirectoryGetBytesAvailable(kwDirectory* directory, const void* source);
int kwDirectoryAddMemoryEntry(kwDirectory* directory, kwMetaField* field, const kwMemory* block,
                              kwMetaField* elementKind, int alignment, const char* name, bool counted);
int kwDirEntryGetSize(const kwDirEntry* entry);
kwMetaField* kwDirEntryGetElementKind(const kwDirEntry* entry);
int kwDirectoryGetEntryAlignment(kwDirectory* directory, int index);
bool kwDirectoryClaimMemoryEntry(kwDirectory* directory, int index, const kwMetaField* elementKind);
int kwDirectoryGetPoolIndex(kwDirectory* directory, kwMemoryPool* pool);
kwMemoryPool* kwDirectoryGetPoolAt(kwDirectory* directory, int position);
void kwDirectoryAddHandleString(kwDirectory* directory, uint32_t hash, const kwStringRef& text);
const kwStringRef* kwDirectoryFindHandleString(kwDirectory* directory, uint32_t hash);
int kwDirectoryGetStoredFields(kwDirectory* directory, int classIndex, const uint16_t** ordinals);

// The object a reference text of another file names (see
// kwDirectoryServices::findObjectByReference); "(null)" and null text give
// null without setting *unresolved.
kwObject* kwDirectoryFindObjectByReference(kwObjectDirectory* directory, const char* text, bool hashOnly,
                                           bool* unresolved);

// The directory index of the object at address: -1 without a directory, for
// null, or when it has no entry.
int kwDirectoryIndexOf(kwDirectory* directory, const void* address);
// The object of entry n: null without a directory, for -1, an index not
// below the entry count, or a missing entry.
void* kwDirectoryObjectAt(kwDirectory* directory, int index);

}  // namespace Core
