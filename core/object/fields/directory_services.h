#pragma once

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
// The calls of the reference kinds (entry of an object, entry by index,
// entry count, adding an object entry) and of the string kinds (the sorted
// string table, its compatibility mode and the bytes left in the record
// being read). The string-table calls have answers for a directory without
// a table (no entries, -1 for an insertion), so that an implementation
// without strings need not give them. First form: the memory-entry call of
// memory blocks answers -1 until the directory's memory entries exist.

namespace Core {

class kwDirectory;
class kwDirEntry;
class kwMemory;
class kwMetaField;
class kwObject;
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
  // `_stringRefCompatibilityMode`: strings are written inline with a length.
  virtual bool isStringRefCompatibilityMode(kwDirectory* /*directory*/) { return false; }
  // Bytes of the record being read that follow source (source inside the
  // record), -1 when the reader does not know. The inline string form
  // reads only as far as the record goes.
  virtual int getBytesAvailable(kwDirectory* /*directory*/, const void* /*source*/) { return -1; }

  // A memory entry for a block (owner field, element kind, alignment,
  // name, counted): its position, -1 when none was made.
  virtual int addMemoryEntry(kwDirectory* /*directory*/, kwMetaField* /*owner*/, kwMemory* /*block*/,
                             kwMetaField* /*elementKind*/, int /*alignment*/, const char* /*name*/,
                             bool /*counted*/) {
    return -1;
  }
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
int kwDirectoryGetStringCount(kwDirectory* directory);
bool kwDirectoryIsStringRefCompatibilityMode(kwDirectory* directory);
int kwDirectoryGetBytesAvailable(kwDirectory* directory, const void* source);
int kwDirectoryAddMemoryEntry(kwDirectory* directory, kwMetaField* owner, kwMemory* block, kwMetaField* elementKind,
                              int alignment, const char* name, bool counted);

// The directory index of the object at address: -1 without a directory, for
// null, or when it has no entry.
int kwDirectoryIndexOf(kwDirectory* directory, const void* address);
// The object of entry n: null without a directory, for -1, an index not
// below the entry count, or a missing entry.
void* kwDirectoryObjectAt(kwDirectory* directory, int index);

}  // namespace Core
