#include "core/io/memory_storage_device.h"

#include <cstdlib>
#include <cstring>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

kwMemoryStorageEntry* entryOf(const kwFileDescriptor* file) {
  if (file == nullptr || !file->hasHandle()) return nullptr;
  return reinterpret_cast<kwMemoryStorageEntry*>(file->_handle);
}

// The native path of an engine path, through a path object.
bool nativePathOf(const char* path, kwFilePathBuffer& out, kwFilePathBuffer& media) {
  kwFileContext* context = kwFileContext::getExistingInstance();
  kwFilePath* object = context != nullptr ? context->takePath(path) : kwFilePath::instantiate(nullptr);
  if (object == nullptr) return false;
  if (context == nullptr) object->set(path);
  out.set(object->getNativePath());
  media.set(object->getMedia());
  const bool valid = object->isValid();
  object->release();
  return valid;
}

}  // namespace

kwMemoryStorageEntry::~kwMemoryStorageEntry() {
  if (!_owned || _data == nullptr) return;
  if (_memoryPool != nullptr) {
    _memoryPool->free(_data);
  } else {
    std::free(_data);
  }
}

int kwMemoryStorageEntry::grow(uint32_t size) {
  if (!_owned || size >= kwMemoryEntryLimit) return 1;
  if (size <= _size) return 0;
  void* data = _memoryPool != nullptr ? _memoryPool->reallocate(_data, size) : std::realloc(_data, size);
  if (data == nullptr) return 1;
  std::memset(static_cast<char*>(data) + _size, 0, size - _size);
  _data = data;
  _size = size;
  return 0;
}

kwMemoryStorageDevice::~kwMemoryStorageDevice() {
  _entryList.removeAll();
  kwObjectRelease(_entryListLock);
}

kwStorageDevice* kwMemoryStorageDevice::instantiate(kwMemoryPool* pool) {
  return kwNewStorageObject<kwMemoryStorageDevice>(pool);
}

kwMemoryPool* kwMemoryStorageDevice::entryPool() const {
  kwMemoryPool* pool = kwGetMemoryPool(_pool);
  // Entries outlive nothing but the device; only a pool the headers can name
  // is used, else the system heap.
  return pool != nullptr && pool->getPoolIndexValue() >= 0 ? pool : nullptr;
}

int kwMemoryStorageDevice::initialize(const char* path, const char* name) {
  _readOnly = false;
  _removableMedia = false;
  _pool = kwPoolIdDefault;
  if (kwStorageDevice::initialize(path, name) != 0) return 1;
  if (_entryListLock == nullptr) _entryListLock = kwSemaphore::create(nullptr, 1, 1);
  return _entryListLock != nullptr ? 0 : 1;
}

int kwMemoryStorageDevice::addEntry(const char* path, void* data, uint32_t size, bool readOnly) {
  kwFilePathBuffer native;
  kwFilePathBuffer media;
  if (!nativePathOf(path, native, media) || std::strcmp(media.c_str(), "ram:") != 0) return 1;
  if (size >= kwMemoryEntryLimit || (data == nullptr && size != 0)) return 1;
  kwMemoryStorageEntry* entry = kwNewStorageObject<kwMemoryStorageEntry>(nullptr);
  if (entry == nullptr) return 1;
  entry->_name.assign(native.c_str());
  entry->_data = data;
  entry->_size = size;
  entry->_owned = false;
  entry->_readOnly = readOnly;
  kwScopedSemaphore guard(_entryListLock);
  const int result = _entryList.append(entry);
  entry->release();
  return result;
}

int kwMemoryStorageDevice::removeEntry(const char* path) {
  kwFilePathBuffer native;
  kwFilePathBuffer media;
  if (!nativePathOf(path, native, media)) return 1;
  kwScopedSemaphore guard(_entryListLock);
  int removed = 0;
  for (int i = _entryList.getCount() - 1; i >= 0; --i) {
    if (std::strcmp(_entryList[i]->_name.c_str(), native.c_str()) == 0) {
      _entryList.remove(i);
      ++removed;
    }
  }
  return removed > 0 ? 0 : 1;
}

kwMemoryStorageEntry* kwMemoryStorageDevice::findEntry(const char* nativePath) {
  kwScopedSemaphore guard(_entryListLock);
  for (int i = 0; i < _entryList.getCount(); ++i) {
    kwMemoryStorageEntry* entry = _entryList[i];
    if (std::strcmp(entry->_name.c_str(), nativePath != nullptr ? nativePath : "") == 0) {
      entry->addRefInternal();
      return entry;
    }
  }
  return nullptr;
}

int kwMemoryStorageDevice::exists(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = findEntry(item->_path.c_str());
  kwObjectRelease(entry);
  return item->finish(entry != nullptr ? kFileStatusDone : kFileStatusNotFound);
}

int kwMemoryStorageDevice::open(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return item->finish(kFileStatusBadHandle);
  const bool writeAccess = (item->_flags & kFileFlagWrite) != 0;
  kwMemoryStorageEntry* entry = findEntry(item->_path.c_str());
  if (entry == nullptr) {
    if (!writeAccess) return item->finish(kFileStatusFailed);
    entry = kwNewStorageObject<kwMemoryStorageEntry>(nullptr);
    if (entry == nullptr) return item->finish(kFileStatusOutOfMemory);
    entry->_name.assign(item->_path.c_str());
    entry->_owned = true;
    entry->_readOnly = false;
    entry->_memoryPool = entryPool();
    kwScopedSemaphore guard(_entryListLock);
    if (_entryList.append(entry) != 0) {
      entry->release();
      return item->finish(kFileStatusOutOfMemory);
    }
  } else if (entry->_readOnly && writeAccess) {
    entry->release();
    return item->finish(kFileStatusAccessDenied);
  }
  if ((item->_flags & kFileFlagRead) != 0) file->_size = entry->_size;
  // The descriptor keeps the reference taken above until close.
  file->_handle = reinterpret_cast<intptr_t>(entry);
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::close(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  kwMemoryStorageEntry* entry = entryOf(file);
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  file->_handle = kwFileDescriptor::kNoHandle;
  entry->release();
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::read(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = entryOf(item->getFile());
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  if (item->_offset > entry->_size || item->_offset > UINT32_MAX) return item->finish(kFileStatusFailed);
  uint64_t end = item->_offset + item->_size;
  if (end > entry->_size) end = entry->_size;
  const uint32_t n = static_cast<uint32_t>(end - item->_offset);
  if (n > 0) std::memcpy(item->_buffer, static_cast<const char*>(entry->_data) + item->_offset, n);
  item->setBytesProcessed(n);
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::write(kwFileWorkItem* item) {
  kwMemoryStorageEntry* entry = entryOf(item->getFile());
  if (entry == nullptr) return item->finish(kFileStatusBadHandle);
  if (entry->_readOnly) return item->finish(kFileStatusAccessDenied);
  const uint64_t end = item->_offset + item->_size;
  if (end > entry->_size) {
    if (!entry->_owned) return item->finish(kFileStatusFailed);
    if (end >= kwMemoryEntryLimit) return item->finish(kFileStatusNoSpace);
    if (entry->grow(static_cast<uint32_t>(end)) != 0) return item->finish(kFileStatusOutOfMemory);
  }
  if (item->_size > 0) std::memcpy(static_cast<char*>(entry->_data) + item->_offset, item->_buffer, item->_size);
  item->setBytesProcessed(item->_size);
  return item->finish(kFileStatusDone);
}

int kwMemoryStorageDevice::remove(kwFileWorkItem* item) {
  kwScopedSemaphore guard(_entryListLock);
  for (int i = 0; i < _entryList.getCount(); ++i) {
    if (std::strcmp(_entryList[i]->_name.c_str(), item->_path.c_str()) == 0) {
      _entryList.remove(i);
      return item->finish(kFileStatusDone);
    }
  }
  return item->finish(kFileStatusFailed);
}

int kwMemoryStorageDevice::makeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::removeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::getFileList(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwMemoryStorageDevice::getFileListWithSizes(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }

uint64_t kwMemoryStorageDevice::getFreeSpace() const {
  kwMemoryPool* pool = entryPool();
  return pool != nullptr && pool->_size > pool->_totalAllocated ? pool->_size - pool->_totalAllocated : 0;
}

uint64_t kwMemoryStorageDevice::getUsedSpace() const {
  kwMemoryPool* pool = entryPool();
  return pool != nullptr ? pool->_totalAllocated : 0;
}

}  // namespace Core
