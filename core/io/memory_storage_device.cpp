/*
 * Serves file requests from a list of named memory blocks. Opening looks an entry up by path, or
 * creates one for writing, and stores a counted pointer to it in the descriptor; reading, writing
 * and closing work from that pointer without searching the list again. The semaphore guards the
 * list, while the bytes of an entry are copied outside it. Each handler reports its outcome
 * through the item's finish(), and initialize() has to succeed first because it activates the
 * semaphore.
 */
#include "core/io/memory_storage_device.h"

#include <cstring>

#include "core/io/constructed_member.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

// The handle is the entry's address stored as an integer. Null covers both a missing descriptor
// and one that is not open, which the callers report as a bad handle.
kwMemoryStorageEntry* entryOf(const kwFileDescriptor* file) {
  if (file == nullptr || !file->hasHandle()) return nullptr;
  return reinterpret_cast<kwMemoryStorageEntry*>(file->_handle);
}

// The native path of an engine path, through a path object.
bool nativePathOf(const char* path, kwFilePathBuffer& out, kwFilePathBuffer& media) {
  kwFileContext* context = kwFileContext::getExistingInstance();
  // A path taken from the context is already set; one made without a context still has to be given
  // its text below.
  kwFilePath* object = context != nullptr ? context->takePath(path) : kwFilePath::instantiate(nullptr);
  if (object == nullptr) return false;
  if (context == nullptr) object->set(path);
  // Both strings are copied out before the release, which may destroy the path object. They are
  // filled even for an invalid path, so callers have to check the result first.
  out.set(object->getNativePath());
  media.set(object->getMedia());
  const bool valid = object->isValid();
  object->release();
  return valid;
}

}  // namespace

// Made through the meta object the field frees the block first and the
// storage is zero here; made plainly the entry frees it itself.
kwMemoryStorageEntry::~kwMemoryStorageEntry() { _memory.release(); }

// Never shrinks: a size at or below the present one succeeds and changes nothing. A failure leaves
// the recorded size as it was.
int kwMemoryStorageEntry::grow(uint32_t size, kwMemoryPool* pool) {
  if (size >= kwMemoryEntryLimit) return 1;
  const uint32_t old = getSize();
  if (size <= old) return 0;
  if (!_memory.isOwned()) {
    // The pointer stays the same and only the recorded size moves. With a caller block of 64 bytes
    // emptied by truncate(), growing to 40 succeeds and zeroes bytes 0 to 39, while growing to 65
    // returns 1.
    if (size > _callerSize || _memory.setNotOwned(_memory.getData(), size) != 0) return 1;
  } else {
    // The pool argument counts only for the first allocation; after that the block stays with the
    // pool that holds it.
    kwMemoryPool* holder = _memory.hasData() ? _memory.getMemoryPool() : pool;
    if (holder == nullptr || _memory.reallocate(size, holder) != 0) return 1;
  }
  // The data pointer is fetched again here because reallocation may have moved the block.
  std::memset(static_cast<char*>(_memory.getData()) + old, 0, size - old);
  return 0;
}

void kwMemoryStorageEntry::truncate() {
  if (_memory.isOwned()) {
    _memory.release();
  } else {
    // The address and _callerSize are kept, which is what lets grow() use the same block again.
    _memory.setNotOwned(_memory.getData(), 0);
  }
}

// A size past the limit is refused before anything changes. Null data leaves the entry with no
// memory and returns 0, whatever the size. _callerSize is set last, so it stays 0 when the block
// cannot be attached.
int kwMemoryStorageEntry::setCallerMemory(void* data, uint32_t size) {
  if (size >= kwMemoryEntryLimit) return 1;
  _memory.release();
  _callerSize = 0;
  if (data == nullptr) return 0;
  if (_memory.setNotOwned(data, size) != 0) return 1;
  _callerSize = size;
  return 0;
}

kwMemoryStorageDevice::kwMemoryStorageDevice() {
  _entryList = kwNewConstructedMember<kwMemoryStorageEntryList>();
  _entryListLock = kwSemaphore::instantiate(nullptr);
}

kwMemoryStorageDevice::~kwMemoryStorageDevice() {
  kwObjectReleaseAndClear(_entryList);
  kwObjectReleaseAndClear(_entryListLock);
}

kwStorageDevice* kwMemoryStorageDevice::instantiate(kwMemoryPool* pool) {
  return kwNewStorageObject<kwMemoryStorageDevice>(pool);
}

namespace {
void startAtDefaultPool(void* value) { *static_cast<kwPoolId*>(value) = kwPoolIdDefault; }
}  // namespace

void kwMemoryStorageDevice::setUpPoolField(kwStructMetaField* field) { field->_cppConstructor = &startAtDefaultPool; }

// May return null. write() hands the result to grow(), which then fails for an entry that has no
// block yet, and the item ends as out of memory.
kwMemoryPool* kwMemoryStorageDevice::entryPool() const {
  kwMemoryPool* pool = kwGetMemoryPool(_pool);
  if (pool == nullptr) pool = kwStorageFallbackPool();
  // Only a registered pool: the entries' blocks are freed to the pool found
  // by their address. Without one, owned entries cannot grow.
  return pool != nullptr && pool->getPoolIndexValue() >= 0 ? pool : nullptr;
}

int kwMemoryStorageDevice::initialize(const char* path, const char* name) {
  _readOnly = false;
  _removableMedia = false;
  _pool = kwPoolIdDefault;
  if (kwStorageDevice::initialize(path, name) != 0) return 1;
  // Makes again whatever the constructor could not make, so that a failed allocation there gets a
  // second chance.
  if (_entryList == nullptr) _entryList = kwNewConstructedMember<kwMemoryStorageEntryList>();
  if (_entryListLock == nullptr) _entryListLock = kwSemaphore::instantiate(nullptr);
  if (_entryList == nullptr || _entryListLock == nullptr) return 1;
  // Calling initialize() again leaves an active lock alone.
  return _entryListLock->isActive() ? 0 : _entryListLock->activate();
}

// Existing names are not checked: a second entry for the same path goes into the list as well, and
// lookups return whichever comes first. Null data is accepted only with size 0.
int kwMemoryStorageDevice::addEntry(const char* path, void* data, uint32_t size, bool readOnly) {
  kwFilePathBuffer native;
  kwFilePathBuffer media;
  if (!nativePathOf(path, native, media) || std::strcmp(media.c_str(), "ram:") != 0) return 1;
  if (size >= kwMemoryEntryLimit || (data == nullptr && size != 0)) return 1;
  if (_entryList == nullptr) return 1;
  kwMemoryStorageEntry* entry = kwNewStorageObject<kwMemoryStorageEntry>(nullptr);
  if (entry == nullptr) return 1;
  entry->_name.assign(native.c_str());
  entry->setCallerMemory(data, size);
  entry->_readOnly = readOnly;
  kwScopedSemaphore guard(_entryListLock);
  const int result = _entryList->append(entry);
  // The list holds its own reference once append succeeds. If append failed, this drops the only
  // one and the entry goes away.
  entry->release();
  return result;
}

int kwMemoryStorageDevice::removeEntry(const char* path) {
  kwFilePathBuffer native;
  kwFilePathBuffer media;
  if (!nativePathOf(path, native, media) || _entryList == nullptr) return 1;
  kwScopedSemaphore guard(_entryListLock);
  int removed = 0;
  // Walks from the end so that a removal does not shift the indexes still to be visited.
  for (int i = _entryList->getCount() - 1; i >= 0; --i) {
    if (std::strcmp(_entryList->getAt(i)->_name.c_str(), native.c_str()) == 0) {
      _entryList->remove(i);
      ++removed;
    }
  }
  return removed > 0 ? 0 : 1;
}

kwMemoryStorageEntry* kwMemoryStorageDevice::findEntry(const char* nativePath) {
  if (_entryList == nullptr) return nullptr;
  kwScopedSemaphore guard(_entryListLock);
  for (int i = 0; i < _entryList->getCount(); ++i) {
    kwMemoryStorageEntry* entry = _entryList->getAt(i);
    if (std::strcmp(entry->_name.c_str(), nativePath != nullptr ? nativePath : "") == 0) {
      // The reference is taken while the lock is held; otherwise a removal on another thread could
      // destroy the entry before the caller gets it.
      entry->addRefInternal();
      return entry;
    }
  }
  return nullptr;
}

int kwMemoryStorageDevice::exists(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = findEntry(item->_path.c_str());
  kwObjectRelease(entry);
  // The pointer is only compared with null here, since the entry may be gone after the release.
  return item->finish(entry != nullptr ? kFileStatusDone : kFileStatusNotFound);
}

// A missing path fails without the write flag and creates an empty entry with it. On success the
// descriptor owns one reference; the paths that fail after an entry is in hand release it
// themselves.
int kwMemoryStorageDevice::open(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return item->finish(kFileStatusBadHandle);
  const bool writeAccess = (item->_flags & kFileFlagWrite) != 0;
  kwMemoryStorageEntry* entry = findEntry(item->_path.c_str());
  if (entry == nullptr) {
    if (!writeAccess) return item->finish(kFileStatusFailed);
    // The new entry ends with two references: the one from its creation, which passes to the
    // descriptor, and the one the list takes on append.
    entry = kwNewStorageObject<kwMemoryStorageEntry>(nullptr);
    if (entry == nullptr) return item->finish(kFileStatusOutOfMemory);
    entry->_name.assign(item->_path.c_str());
    // Entries start read-only, so without this write() would refuse the file just created.
    entry->_readOnly = false;
    kwScopedSemaphore guard(_entryListLock);
    if (_entryList == nullptr || _entryList->append(entry) != 0) {
      entry->release();
      return item->finish(kFileStatusOutOfMemory);
    }
  } else if (entry->_readOnly && writeAccess) {
    entry->release();
    return item->finish(kFileStatusAccessDenied);
  } else if (writeAccess && (item->_flags & kFileFlagRead) == 0) {
    // Opened for writing only, an existing file starts empty, as a host
    // file does; reading and writing keeps what it holds.
    entry->truncate();
  }
  if ((item->_flags & kFileFlagRead) != 0) file->_size = entry->getSize();
  // The descriptor keeps the reference taken above until close.
  file->_handle = reinterpret_cast<intptr_t>(entry);
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::close(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  kwMemoryStorageEntry* entry = entryOf(file);
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  // Cleared before the release so that the descriptor never points at a destroyed entry. A second
  // close finds no handle and ends as a bad handle.
  file->_handle = kwFileDescriptor::kNoHandle;
  entry->release();
  return item->finish(kFileStatusDone);
}

// Reads past the end are cut short, not refused. From a 100-byte entry, 50 bytes at offset 80 give
// end 130, cut to 100, so 20 bytes are copied. Offset 100 succeeds with 0 bytes; offset 101 fails.
int kwMemoryStorageDevice::read(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = entryOf(item->getFile());
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  const uint32_t size = entry->getSize();
  if (item->_offset > size || item->_offset > UINT32_MAX) return item->finish(kFileStatusFailed);
  uint64_t end = item->_offset + item->_size;
  if (end > size) end = size;
  const uint32_t n = static_cast<uint32_t>(end - item->_offset);
  if (n > 0) std::memcpy(item->_buffer, static_cast<const char*>(entry->getData()) + item->_offset, n);
  item->setBytesProcessed(n);
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::write(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = entryOf(item->getFile());
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  if (entry->_readOnly) return item->finish(kFileStatusAccessDenied);
  const uint64_t end = item->_offset + item->_size;
  // Only a write that ends past the present size grows the entry. Writing 5 bytes at offset 20 of
  // a 10-byte entry grows it to 25; grow() zeroes bytes 10 to 24, so the gap from 10 to 19 reads
  // as zeros.
  if (end > entry->getSize()) {
    // Caller memory grows only within the caller's block.
    if (!entry->ownsMemory()) {
      if (end > entry->_callerSize || entry->grow(static_cast<uint32_t>(end), nullptr) != 0) {
        return item->finish(kFileStatusFailed);
      }
    } else {
      if (end >= kwMemoryEntryLimit) return item->finish(kFileStatusNoSpace);
      if (entry->grow(static_cast<uint32_t>(end), entryPool()) != 0) return item->finish(kFileStatusOutOfMemory);
    }
  }
  if (item->_size > 0) std::memcpy(static_cast<char*>(entry->getData()) + item->_offset, item->_buffer, item->_size);
  item->setBytesProcessed(item->_size);
  return item->finish(kFileStatusDone);
}

// Removes just the first entry of that name, unlike removeEntry(), so a duplicate behind it
// becomes the one that lookups find.
int kwMemoryStorageDevice::remove(kwFileWorkItem* item) {
  if (_entryList == nullptr) return item->finish(kFileStatusFailed);
  kwScopedSemaphore guard(_entryListLock);
  for (int i = 0; i < _entryList->getCount(); ++i) {
    if (std::strcmp(_entryList->getAt(i)->_name.c_str(), item->_path.c_str()) == 0) {
      _entryList->remove(i);
      return item->finish(kFileStatusDone);
    }
  }
  return item->finish(kFileStatusFailed);
}

// Names are compared as whole strings and the list is flat, so there are no directories to make,
// remove or list.
int kwMemoryStorageDevice::makeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::removeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::getFileList(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::getFileListWithSizes(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }

uint64_t kwMemoryStorageDevice::getFreeSpace() const {
  kwMemoryPool* pool = entryPool();
  // The comparison keeps the unsigned subtraction from wrapping. Both space figures describe the
  // whole pool, including what others have allocated from it.
  return pool != nullptr && pool->_size > pool->_totalAllocated ? pool->_size - pool->_totalAllocated : 0;
}

uint64_t kwMemoryStorageDevice::getUsedSpace() const {
  kwMemoryPool* pool = entryPool();
  return pool != nullptr ? pool->_totalAllocated : 0;
}

}  // namespace Core
