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
// First form: the calls the reference kinds need (entry of an object, entry
// by index, entry count, adding an object entry); the memory-entry and
// string-table calls join them with the memory-reference and string kinds.

namespace Core {

class kwDirectory;
class kwDirEntry;
class kwObject;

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

// The directory index of the object at address: -1 without a directory, for
// null, or when it has no entry.
int kwDirectoryIndexOf(kwDirectory* directory, const void* address);
// The object of entry n: null without a directory, for -1, an index not
// below the entry count, or a missing entry.
void* kwDirectoryObjectAt(kwDirectory* directory, int index);

}  // namespace Core
