/*
 * Runs file operations as work items. A request takes an item from a fixed pool, picks a device
 * for its path and normally goes through submitWorkItem, which queues the item on that device. A
 * blocking caller then updates the device itself under _masterLock until the item is final, while
 * other callers use waitForWorkItem or pumpDevices. getStorageDevice matches a path's media
 * against the device lists and creates a device when none fits. getInstance has to build and start
 * the context first, and userRelease drains the devices and empties the lists. A failure shows in
 * the item's status, and a null return means that no item was made.
 */
#include "core/io/file_context.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/io/darwin/darwin_file_path.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/io/memory_storage_device.h"
#include "core/object/containers/string_ref_list.h"
#include "core/io/virtual_storage_device.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

std::atomic<kwStorageDeviceFactory> gPhysicalFactory{nullptr};

// The context is one of the instances made when the singleton base
// registers: it takes its place in the Core's fixed chain (third, after the
// statistics context and the external reference system). Naming it here
// before any registration runs is enough: the chain is read only then.
[[maybe_unused]] const bool gNamed = (kwSetFileContextAutoInstance(&kwFileContext::getClassMetaSafe), true);

// The distance between two elements of a fixed pool of that element size
// and alignment (as the pool computes it at activation, with the guard word
// when the memory debug flags turn sentinels on).
size_t fixedPoolStride(size_t elementSize, unsigned alignment) {
  if (alignment < kwPoolMinimumAlignment) alignment = kwPoolMinimumAlignment;
  // The order matters: the guard word is added before rounding, so it is part of the aligned
  // distance. With an alignment of 16 in effect and no guard word, a 100-byte element gives (100 +
  // 15) / 16 * 16 = 112 bytes.
  size_t stride = elementSize < kwPoolWordSize ? kwPoolWordSize : elementSize;
  if ((kwGetMemoryDebugFlags() & 1u) != 0) stride += kwSentinelSize;
  return (stride + alignment - 1) / alignment * alignment;
}

// A missing list counts as empty, so loops over the devices do nothing on a context whose lists
// were not made.
int deviceCount(const kwStorageDeviceList* list) { return list != nullptr ? list->getCount() : 0; }

// Releases a path object at the end of a scope.
struct PathHolder {
  kwFilePath* path;
  explicit PathHolder(kwFilePath* p) : path(p) {}
  ~PathHolder() { kwObjectRelease(path); }
  // Copying is ruled out because two holders of one path would release the same reference twice.
  PathHolder(const PathHolder&) = delete;
  PathHolder& operator=(const PathHolder&) = delete;
};

bool textStartsWith(const char* text, const char* prefix, bool caseSensitive) {
  return caseSensitive ? kwStringStartsWith(text, prefix) : kwStringStartsWithNoCase(text, prefix);
}

}  // namespace

kwFileContext::kwFileContext(kwMemoryPool* pool) : kwTSingleton<kwFileContext>(pool) {
  _masterLock = kwSemaphore::instantiate(nullptr);
}

// The lists go first (their devices may still hold items and descriptors
// from the pools), then the lock, then the context's references to the
// pools; a pool whose objects are still alive stays until the last of them
// is freed.
kwFileContext::~kwFileContext() {
  kwObjectReleaseAndClear(_devices);
  kwObjectReleaseAndClear(_sortedSearchDevices);
  kwObjectReleaseAndClear(_masterLock);
  kwObjectReleaseAndClear(_fileWorkItemPool);
  kwObjectReleaseAndClear(_fileDescriptorPool);
  kwObjectReleaseAndClear(_filePathPool);
}

void kwFileContext::setPhysicalDeviceFactory(kwStorageDeviceFactory factory) {
  // Affects only devices that getStorageDevice creates later; devices already in the lists stay as
  // they are. The release store pairs with the acquire load there.
  gPhysicalFactory.store(factory, std::memory_order_release);
}

kwFileContext* kwFileContext::getExistingInstance() {
  kwFileContext* context = findInstance();
  return context != nullptr && context->_startState.load(std::memory_order_acquire) != kNotStarted ? context : nullptr;
}

void kwFileContext::userRelease() {
  // A context that is still kStarting is drained as well, since its start-up may already have
  // inserted devices. The state is reset only after shutDown, so from then on getExistingInstance
  // no longer gives the context out.
  if (_startState.load(std::memory_order_acquire) != kNotStarted) shutDown();
  _startState.store(kNotStarted, std::memory_order_release);
  kwTSingleton<kwFileContext>::userRelease();
}

kwFileContext* kwFileContext::getInstance() {
  kwFileContext* context = findInstance();
  // Fast path without the creation lock. A thread that arrives while another is starting the
  // context sees kStarting, not kStarted, so it goes on to lockCreation and waits there instead of
  // using a half-built context.
  if (context != nullptr && context->isStartedUp()) return context;
  lockCreation();
  context = kwTSingleton<kwFileContext>::getInstance();
  // Tested again under the creation lock: another thread may have finished start-up between the
  // first check and lockCreation, and startUp must not run twice on one context.
  if (context != nullptr && context->_startState.load(std::memory_order_acquire) == kNotStarted) {
    // The classes the context makes on every request are registered here,
    // on the thread that starts it, not by the first requests of others.
    if (kwIsObjectSystemActive()) {
      kwFileWorkItem::getClassMetaSafe();
      kwFileDescriptor::getClassMetaSafe();
      kwOsxFilePath::getClassMetaSafe();
    }
    // Given out before start-up, so that the path objects made while the
    // devices are created see the devices inserted so far.
    context->_startState.store(kStarting, std::memory_order_release);
    if (context->startUp() == 0) {
      context->_startState.store(kStarted, std::memory_order_release);
    } else {
      // It goes, and the next call tries again.
      unregisterInstance(context);
      context->release();
      context = nullptr;
    }
  }
  unlockCreation();
  return context;
}

void kwFileContext::releaseInstance() {
  lockCreation();
  if (kwFileContext* context = findInstance()) {
    if (context->isStartedUp()) context->detachAllStorageDevices();
    // The creation reference: the released context leaves the list of live
    // singletons, so Core shut-down does not release it again.
    unregisterInstance(context);
    context->release();
  }
  unlockCreation();
}

void kwFileContext::lock() {
  // The semaphore has one permit, so this is not re-entrant: a thread that calls lock() while it
  // already holds the permit waits for itself. Do not call insertStorageDevice,
  // detachStorageDevice or a blocking request with the lock held, as each of them takes it.
  if (_masterLock != nullptr) _masterLock->wait(true);
}

void kwFileContext::unlock() {
  if (_masterLock != nullptr) _masterLock->release();
}

int kwFileContext::setUpPool(kwFixedMemoryPool** field, kwMemoryPool* memory, const char* name, size_t elementSize,
                             unsigned alignment, size_t bytes, bool reportWhenUsedUp) {
  if (*field == nullptr) *field = kwCreateInPool<kwFixedMemoryPool>(memory);
  kwFixedMemoryPool* pool = *field;
  if (pool == nullptr) return 1;
  // A pool that is already active is left untouched. An inactive one gets its element size before
  // createMemory and activate, because the pool's layout depends on it.
  if (pool->isActive()) return 0;
  pool->setName(name);
  pool->setElementSize(elementSize);
  pool->_reportOnFailure = reportWhenUsedUp;
  // The size is in bytes, not elements. The caller multiplies the element count by
  // fixedPoolStride, so 256 elements at a distance of 112 need 256 * 112 = 28672 bytes;
  // multiplying by the bare class size would leave room for fewer.
  if (pool->createMemory(memory, bytes, alignment) != 0) return 1;
  return pool->activate();
}

// Returns 0 on success and 1 when the lock, a list, a pool or the first path object can't be set
// up. What was made before a failure stays in the fields and goes with the context. The pools have
// to be ready before the device part, because getStorageDevice takes path objects from
// _filePathPool.
int kwFileContext::startUp() {
  kwMemoryPool* memory = kwGetMemoryPool(kwPoolIdStatic);
  if (memory == nullptr) return 1;
  if (_masterLock == nullptr) _masterLock = kwSemaphore::instantiate(nullptr);
  if (_masterLock == nullptr || (!_masterLock->isActive() && _masterLock->activate() != 0)) return 1;
  for (kwStorageDeviceList** list : {&_devices, &_sortedSearchDevices}) {
    if (*list == nullptr) *list = kwCreateInPool<kwStorageDeviceList>(memory, memory);
    if (*list == nullptr || (*list)->setCapacity(16, static_cast<int>(sizeof(kwObject*))) != 0) return 1;
  }
  const int items = kwGetStorageStartParameters().fileWorkItems;
  // A negative setting counts as zero, which keeps the conversion to an unsigned size from
  // producing a huge block.
  const size_t count = items > 0 ? static_cast<size_t>(items) : 0;
  if (setUpPool(&_fileWorkItemPool, memory, "FileWorkItem", sizeof(kwFileWorkItem), alignof(kwFileWorkItem),
                count * fixedPoolStride(sizeof(kwFileWorkItem), alignof(kwFileWorkItem)), false) != 0 ||
      setUpPool(&_fileDescriptorPool, memory, "FileDescriptor", sizeof(kwFileDescriptor), alignof(kwFileDescriptor),
                count * fixedPoolStride(sizeof(kwFileDescriptor), alignof(kwFileDescriptor)), false) != 0 ||
      setUpPool(&_filePathPool, memory, "FileName", sizeof(kwOsxFilePath), alignof(kwOsxFilePath),
                kwFilePathPoolBytes, true) != 0) {
    return 1;
  }

  // This path object names no file; it is only asked for the host's factory and prefix for each
  // media. The pool is fixed in size, so the holder gives the slot back when start-up returns.
  kwFilePath* path = kwFilePath::instantiate(_filePathPool);
  if (path == nullptr) return 1;
  PathHolder holder(path);
  for (int media = 0; media < KW_MEDIA_COUNT; ++media) {
    kwStorageDeviceFactory factory = path->getNativeStorageDeviceType(media);
    const char* prefix = path->getNativePrefix(media);
    if (factory == nullptr || prefix == nullptr || prefix[0] == '\0') continue;
    kwStorageDevice* device = factory(nullptr);
    if (device == nullptr) continue;
    if (device->initialize(prefix, kwGetMediaName(media)) == 0) insertStorageDevice(device);
    // Drops the creation reference. After a successful insert the lists keep the device alive;
    // when initialize or the insert failed, nothing here holds it any longer.
    device->release();
  }
  const char* defaultName = kwGetMediaName(kwGetStorageStartParameters().defaultMedia);
  // Looking the two devices up activates them now instead of on their first request. The virtual
  // devices follow because they are aliases that target the default media. Start-up returns 0
  // whatever these calls return.
  getStorageDevice(defaultName);
  getStorageDevice("ram:");
  addVirtualDevice(defaultName, "app:");
  addVirtualDevice(defaultName, "kilnworks:");
  addVirtualDevice(defaultName, "cwd:");
  return 0;
}

// The pools are not deactivated here: objects taken from them may outlive
// the context (a descriptor a caller still holds), and each pool goes with
// the last reference to it.
void kwFileContext::shutDown() {
  const int n = deviceCount(_devices);
  // Queued items are cancelled on all devices before active ones are aborted on any, and only then
  // does the drain below wait for what is still pending.
  for (int i = 0; i < n; ++i) (*_devices)[i]->cancelWorkItems(nullptr);
  for (int i = 0; i < n; ++i) (*_devices)[i]->abortActiveWorkItems();
  lock();
  // Repeats passes over the list until one finds no active device with pending work. An update
  // that returns non-zero clears busy and leaves the inner loop, which ends the whole drain, so a
  // failing device can't hold shut-down forever. Inactive devices are skipped even if they report
  // pending items.
  for (bool busy = true; busy;) {
    busy = false;
    for (int i = 0; i < deviceCount(_devices); ++i) {
      kwStorageDevice* device = (*_devices)[i];
      if (!device->isActive() || device->getPendingCount() == 0) continue;
      if (device->update(true) != 0) {
        busy = false;
        break;
      }
      busy = true;
    }
  }
  unlock();
  if (_devices != nullptr) _devices->removeAll();
  if (_sortedSearchDevices != nullptr) _sortedSearchDevices->removeAll();
}

kwFilePath* kwFileContext::takePath(const char* path) {
  if (_filePathPool == nullptr) return nullptr;
  kwFilePath* object = kwFilePath::instantiate(_filePathPool);
  if (object != nullptr) object->set(path);
  return object;
}

// The common route for requests. The item is filled in completely before it is queued, since the
// device may work on it from then on. Problems found earlier (no path object, an overlong path, no
// active device) come back as an item with an error status that was never queued. Only the buffer
// pointer is stored, so the memory must stay valid until the item is final.
kwFileWorkItem* kwFileContext::submitWorkItem(kwFileDescriptor* file, int type, void* buffer, uint64_t offset,
                                              uint32_t size, int flags, const char* path, kwStorageDevice* device,
                                              bool blocking) {
  if (_fileWorkItemPool == nullptr) return nullptr;
  kwFileWorkItem* item = kwNewStorageObjectIn<kwFileWorkItem>(_fileWorkItemPool);
  if (item == nullptr) return nullptr;
  item->setFile(file);
  item->_type = static_cast<uint8_t>(type);
  item->_buffer = buffer;
  item->_offset = offset;
  item->_size = size;
  // The flags are narrowed to one byte, so a new flag has to fit in the low eight bits or it is
  // lost here.
  item->_flags = static_cast<uint8_t>(flags);
  item->setStatus(kFileStatusPending);
  if (path != nullptr) {
    kwFilePath* object = takePath(path);
    PathHolder holder(object);
    if (object == nullptr) {
      item->setStatus(kFileStatusNoDevice);
      return item;
    }
    const char* native = object->getNativePath();
    // A path that does not fit the length limit names no file.
    if (!object->isValid()) {
      item->setStatus(kFileStatusNotFound);
      return item;
    }
    item->_path.assign(native);
  }
  if (device == nullptr || !device->isActive()) {
    item->setStatus(kFileStatusNoDevice);
    return item;
  }
  device->queueWorkItem(item, blocking);
  if (blocking && !item->isFinal()) {
    // The caller drives the device itself. The lock is given up before pumpDevices, which only
    // tries for the same single permit and would return at once if this thread still held it. That
    // call gives the other devices a turn, so waiting on one does not stall the rest.
    for (;;) {
      device->updateExternalSystems();
      lock();
      device->update(true);
      unlock();
      if (item->isFinal()) break;
      pumpDevices();
    }
  }
  return item;
}

kwStorageDevice* kwFileContext::findSearchableHolder(const char* path) {
  // Applies under kSearchArchivesFirst only; with the other policies, callers go straight to the
  // device of the path's media. The first searchable device in priority order that has the file
  // wins. The returned pointer carries no reference.
  if (_archiveSearchPolicy != kSearchArchivesFirst) return nullptr;
  kwStorageDevice* holder = nullptr;
  lock();
  for (int i = 0; i < deviceCount(_sortedSearchDevices); ++i) {
    kwStorageDevice* device = (*_sortedSearchDevices)[i];
    if (device->isSearchable() && device->hasFile(path)) {
      holder = device;
      break;
    }
  }
  unlock();
  return holder;
}

kwFileWorkItem* kwFileContext::exists(const char* path, bool blocking) {
  // A hit in a searchable device answers the question already, so the item is marked done here
  // without being queued, whatever the blocking argument says.
  if (findSearchableHolder(path) != nullptr) {
    kwFileWorkItem* item = kwNewStorageObjectIn<kwFileWorkItem>(_fileWorkItemPool);
    if (item == nullptr) return nullptr;
    item->_type = kFileWorkExists;
    kwFilePath* object = takePath(path);
    if (object != nullptr) item->_path.assign(object->getNativePath());
    kwObjectRelease(object);
    item->setStatus(kFileStatusDone);
    return item;
  }
  kwStorageDevice* device = getStorageDevice(path);
  // The path without one trailing separator: a folder "a/b/" is asked as "a/b".
  const char* text = path != nullptr ? path : "";
  const int n = static_cast<int>(std::strlen(text));
  // Exactly one separator is dropped: for "a/b/" n is 4, three bytes are copied and trimmed[3]
  // ends the string, while "a/b//" becomes "a/b/". Text too long for the stack buffer is passed on
  // untrimmed.
  if (n > 0 && kwFilePath::isSeparator(text[n - 1])) {
    if (n - 1 > kwFilePathCapacity * 4) return submitWorkItem(nullptr, kFileWorkExists, nullptr, 0, 0, 0, text, device, blocking);
    char trimmed[kwFilePathCapacity * 4 + 1];
    std::memcpy(trimmed, text, static_cast<size_t>(n - 1));
    trimmed[n - 1] = '\0';
    return submitWorkItem(nullptr, kFileWorkExists, nullptr, 0, 0, 0, trimmed, device, blocking);
  }
  return submitWorkItem(nullptr, kFileWorkExists, nullptr, 0, 0, 0, text, device, blocking);
}

kwFileWorkItem* kwFileContext::open(const char* path, int flags, kwFileDescriptor** descriptorRef, bool blocking) {
  kwStorageDevice* device = findSearchableHolder(path);
  if (device == nullptr) device = getStorageDevice(path);
  if (descriptorRef != nullptr) {
    // The old descriptor is released before a new one is made, so *descriptorRef must be null or
    // hold a reference the caller owns; an uninitialized pointer would be released as an object.
    // It stays null when no descriptor, item or device is available.
    kwObjectRelease(*descriptorRef);
    *descriptorRef = nullptr;
  }
  kwFileDescriptor* file = kwNewStorageObjectIn<kwFileDescriptor>(_fileDescriptorPool);
  if (file == nullptr) return nullptr;
  file->_path.assign(path);
  file->setDevice(device);
  kwFileWorkItem* item =
      submitWorkItem(file, kFileWorkOpen, nullptr, 0, 0, flags & (kFileFlagRead | kFileFlagWrite), path, device, blocking);
  if (item == nullptr || device == nullptr) {
    if (item != nullptr) item->setStatus(kFileStatusNoDevice);
    file->release();
    return item;
  }
  // The caller receives the descriptor once the request has an item and a device, even if the open
  // itself fails or is still pending. The item's status tells whether the descriptor can be used.
  if (descriptorRef != nullptr) {
    *descriptorRef = file;
  } else {
    file->release();
  }
  return item;
}

// Unlike open, this skips the device lookup and always blocks. The item is used up here, so the
// caller sees only the outcome: an opened descriptor with one reference, or null for any failure.
kwFileDescriptor* kwFileContext::openOnDevice(const char* path, kwStorageDevice* device) {
  kwFileDescriptor* file = kwNewStorageObjectIn<kwFileDescriptor>(_fileDescriptorPool);
  if (file == nullptr) return nullptr;
  file->_path.assign(path);
  file->setDevice(device);
  kwFileWorkItem* item = submitWorkItem(file, kFileWorkOpen, nullptr, 0, 0, kFileFlagRead, path, device, true);
  const bool ok = item != nullptr && item->succeeded();
  kwObjectRelease(item);
  if (!ok) {
    file->release();
    return nullptr;
  }
  return file;
}

kwFileWorkItem* kwFileContext::read(kwFileDescriptor* file, void* buffer, uint32_t size, uint64_t offset,
                                    bool blocking) {
  // A null descriptor gives a null device, which submitWorkItem turns into an item with
  // kFileStatusNoDevice, so the caller needs no separate check.
  kwStorageDevice* device = file != nullptr ? file->getDevice() : nullptr;
  return submitWorkItem(file, kFileWorkRead, buffer, offset, size, kFileFlagRead, nullptr, device, blocking);
}

kwFileWorkItem* kwFileContext::write(kwFileDescriptor* file, const void* buffer, uint32_t size, uint64_t offset,
                                     bool blocking) {
  kwStorageDevice* device = file != nullptr ? file->getDevice() : nullptr;
  // The const is cast away only because reads and writes share the item's one buffer field.
  return submitWorkItem(file, kFileWorkWrite, const_cast<void*>(buffer), offset, size, kFileFlagWrite, nullptr,
                        device, blocking);
}

kwFileWorkItem* kwFileContext::close(kwFileDescriptor* file, bool blocking) {
  // Closing null or a descriptor without a handle yields an item with kFileStatusBadHandle;
  // nothing reaches the device.
  if (file == nullptr || !file->hasHandle()) {
    kwFileWorkItem* item = kwNewStorageObjectIn<kwFileWorkItem>(_fileWorkItemPool);
    if (item == nullptr) return nullptr;
    item->_type = kFileWorkClose;
    item->setFile(file);
    item->setStatus(kFileStatusBadHandle);
    return item;
  }
  return submitWorkItem(file, kFileWorkClose, nullptr, 0, 0, 0, nullptr, file->getDevice(), blocking);
}

int kwFileContext::waitForWorkItem(kwFileWorkItem* item) {
  // The device is found through the item's descriptor, so items made by exists, remove or
  // getFileList can't be waited for here: they have no descriptor and give 1 even while pending. A
  // return of 0 means the item is final, not that it succeeded.
  if (item == nullptr || item->getFile() == nullptr) return 1;
  kwStorageDevice* device = item->getFile()->getDevice();
  if (item->isFinal()) return 0;
  if (device == nullptr || !device->isActive()) {
    item->setStatus(kFileStatusNoDevice);
    return 1;
  }
  while (!item->isFinal()) {
    device->updateExternalSystems();
    lock();
    device->update(true);
    unlock();
    if (item->isFinal()) break;
    pumpDevices();
  }
  return 0;
}

void kwFileContext::pumpDevices() {
  // Tries for the lock without waiting: if another thread holds it, that thread is already
  // updating devices or changing the lists, and this call does nothing.
  if (_masterLock == nullptr || _masterLock->wait(false) != 0) return;
  for (int i = 0; i < deviceCount(_devices); ++i) {
    kwStorageDevice* device = (*_devices)[i];
    if (device->isActive()) device->update(false);
  }
  unlock();
}

// Creates each missing level in turn, always blocking. With media "app:" and the components a and
// b, it submits "app:/a" and then "app:/a/b". The last component counts as a directory too, with
// or without a trailing separator. The returned item is that of the last level tried.
kwFileWorkItem* kwFileContext::createDirectory(const char* path) {
  kwFilePath* object = takePath(path);
  if (object == nullptr) return nullptr;
  PathHolder holder(object);
  // directory + file + extension, split into components.
  kwStackStringBuf<kwFilePathCapacity * 3 + 4> joined;
  joined.append(object->getDirectory());
  joined.append(object->getFileAndExtension());
  kwFilePathBuffer media;
  media.set(object->getMedia());

  kwFileWorkItem* last = nullptr;
  kwStackStringBuf<kwFilePathCapacity * 4 + 8> accumulated;
  const char* text = joined.c_str();
  bool first = true;
  int i = 0;
  while (text[i] != '\0') {
    while (kwFilePath::isSeparator(text[i])) ++i;
    if (text[i] == '\0') break;
    int end = i;
    while (text[end] != '\0' && !kwFilePath::isSeparator(text[end])) ++end;
    if (first) {
      accumulated.append(media.c_str());
      accumulated.append("/");
      first = false;
    }
    accumulated.appendBytes(text + i, end - i);
    // The previous level's item goes back before the next one is taken, so a deep path occupies
    // one item of the fixed pool at a time.
    kwObjectRelease(last);
    last = submitWorkItem(nullptr, kFileWorkMakeDirectory, nullptr, 0, 0, 0, accumulated.c_str(),
                          getStorageDevice(accumulated.c_str()), true);
    if (last == nullptr) return nullptr;
    const uint8_t status = last->getStatus();
    // An existing level is no obstacle and the walk goes on; any other status stops it, since the
    // deeper levels would have no parent.
    if (status != kFileStatusDone && status != kFileStatusAlreadyExists) return last;
    accumulated.append("/");
    i = end;
  }
  // A path without any component, such as a bare media, submitted nothing. The caller still gets
  // an item, with kFileStatusNotFound.
  if (last == nullptr) {
    last = kwNewStorageObjectIn<kwFileWorkItem>(_fileWorkItemPool);
    if (last != nullptr) {
      last->_type = kFileWorkMakeDirectory;
      last->setStatus(kFileStatusNotFound);
    }
  }
  return last;
}

kwFileWorkItem* kwFileContext::getFileList(const char* path, const char* pattern, bool recursive, int kinds,
                                           kwStringRefList* list, bool blocking) {
  if (list == nullptr) return nullptr;
  list->removeAll();
  // The list carries the request as well as the result: the pattern goes in as its first entry and
  // the list itself travels as the item's buffer. It therefore has to outlive a request that does
  // not block.
  list->append(pattern != nullptr ? pattern : "*");
  // The kinds move up to bits 5 and 6: 1 gives 0x20, 2 gives 0x40 and 3 gives 0x60. The mask drops
  // anything from bit 7 upwards before the recursive flag is added.
  const int flags = ((kinds << 5) & 0x7f) | (recursive ? kFileFlagRecursive : 0);
  kwFileWorkItem* item =
      submitWorkItem(nullptr, kFileWorkListFiles, list, 0, 0, flags, path, getStorageDevice(path), blocking);
  if (item == nullptr || item->getStatus() > kFileStatusDone) list->removeAll();
  return item;
}

kwFileWorkItem* kwFileContext::remove(const char* path, bool blocking) {
  return submitWorkItem(nullptr, kFileWorkRemove, nullptr, 0, 0, 0, path, getStorageDevice(path), blocking);
}

// Stops at the first entry that does not compare lower, which keeps the list sorted. With keys 2,
// 5, 5, a new 5 goes in at index 1, ahead of its equals.
int kwFileContext::insertSorted(kwStorageDeviceList* list, kwStorageDevice* device,
                                int (*compare)(const kwStorageDevice*, const kwStorageDevice*)) {
  if (list == nullptr) return 1;
  int index = 0;
  while (index < list->getCount() && compare((*list)[index], device) < 0) ++index;
  return list->insert(index, device);
}

int kwFileContext::insertStorageDevice(kwStorageDevice* device) {
  if (device == nullptr) return 1;
  lock();
  int result = insertSorted(_devices, device, kwDeviceSortByPath);
  if (result == 0 && insertSorted(_sortedSearchDevices, device, kwDeviceSortByPriority) != 0) {
    // A device belongs to both lists or to neither. Without this step a refusal by the search list
    // would leave it reachable by media name but absent from searches.
    _devices->remove(_devices->find(device));
    result = 1;
  }
  unlock();
  return result;
}

// Called under the master lock, with a reference of the caller's on the
// device.
int kwFileContext::removeFromLists(kwStorageDevice* device) {
  const int at = _devices != nullptr ? _devices->find(device) : -1;
  if (at >= 0) _devices->remove(at);
  const int searchAt = _sortedSearchDevices != nullptr ? _sortedSearchDevices->find(device) : -1;
  if (searchAt >= 0) _sortedSearchDevices->remove(searchAt);
  return at >= 0 ? 0 : 1;
}

int kwFileContext::addVirtualDevice(const char* target, const char* name) {
  if (target == nullptr || target[0] == '\0') return 1;
  kwStorageDevice* device = kwVirtualStorageDevice::instantiate(nullptr);
  if (device == nullptr) return 1;
  int result = device->initialize(target, name);
  if (result == 0) result = insertStorageDevice(device);
  // On success the lists hold the device; on failure this was the last reference taken here.
  device->release();
  return result;
}

int kwFileContext::removeStorageDevice(const char* name) {
  if (name == nullptr || name[0] == '\0') return 1;
  const size_t n = std::strlen(name);
  // The colon is optional: "ram" matches "ram:" because the first three characters agree and ':'
  // and the end of the string follow, while "ra" does not. The comparison is case-sensitive on
  // every path, unlike getStorageDevice. The device is taken off the lists without being
  // deactivated.
  const bool hasColon = name[n - 1] == ':';
  kwStorageDevice* found = nullptr;
  for (int i = 0; i < deviceCount(_devices); ++i) {
    const char* deviceName = (*_devices)[i]->getName();
    const bool match = hasColon ? std::strcmp(deviceName, name) == 0
                                : std::strncmp(deviceName, name, n) == 0 && deviceName[n] == ':' && deviceName[n + 1] == '\0';
    if (match) {
      found = (*_devices)[i];
      break;
    }
  }
  if (found == nullptr) return 1;
  lock();
  // This reference keeps the device alive while both lists drop theirs, so if it is destroyed,
  // that happens in the release after unlock and not under the lock.
  found->addRefInternal();
  removeFromLists(found);
  unlock();
  found->release();
  return 0;
}

int kwFileContext::detachStorageDevice(kwStorageDevice* device) {
  if (device == nullptr) return 1;
  // Deactivation comes first and outside the lock. A device that refuses stays in both lists, and
  // the caller gets 1.
  if (device->isActive() && device->deactivate() != 0) return 1;
  lock();
  device->addRefInternal();
  const int result = removeFromLists(device);
  unlock();
  device->release();
  return result;
}

void kwFileContext::detachAllStorageDevices() {
  // Each pass takes the first device off the list on one branch or the other, so the loop ends
  // even if devices refuse to deactivate.
  while (deviceCount(_devices) > 0) {
    kwStorageDevice* device = (*_devices)[0];
    if (detachStorageDevice(device) != 0) {
      // A device that refuses to deactivate still leaves the lists.
      lock();
      device->addRefInternal();
      removeFromLists(device);
      unlock();
      device->release();
    }
  }
}

// Matches the whole device name against the path's media, unlike findDevice, which tests prefixes.
// Devices are activated on first use. The returned pointer is borrowed from the lists, so a caller
// who keeps it past the device's removal needs its own reference.
kwStorageDevice* kwFileContext::getStorageDevice(const char* path) {
  kwFilePath* object = takePath(path);
  if (object == nullptr) return nullptr;
  PathHolder holder(object);
  const char* media = object->getMedia();
  const bool caseSensitive = object->getNativeCaseSensitive();
  for (int i = 0; i < deviceCount(_devices); ++i) {
    kwStorageDevice* device = (*_devices)[i];
    const bool equal = caseSensitive ? std::strcmp(device->getName(), media) == 0
                                     : kwStricmp(device->getName(), media) == 0;
    if (!equal) continue;
    if (!device->isActive() && device->activate() != 0) return nullptr;
    return device;
  }
  if (media[0] == '\0') return nullptr;

  kwStorageDeviceFactory factory = gPhysicalFactory.load(std::memory_order_acquire);
  kwStorageDevice* device = factory != nullptr ? factory(nullptr) : kwOsxStorageDevice::instantiate(nullptr);
  if (device == nullptr) return nullptr;
  kwFilePathBuffer target;
  // When the media falls under a known device by the prefix rule, the new device is set up on that
  // device's native media; otherwise on the media text itself.
  kwStorageDevice* parent = findDevice(media, caseSensitive);
  target.set(parent != nullptr ? parent->_nativeMedia.c_str() : media);
  if (device->initialize(target.c_str(), target.c_str()) != 0 || insertStorageDevice(device) != 0) {
    device->release();
    return nullptr;
  }
  device->release();  // the lists hold it now
  // A device that fails to activate stays in the lists, so a later call that matches its name
  // tries to activate it again.
  if (!device->isActive() && device->activate() != 0) return nullptr;
  return device;
}

kwStorageDevice* kwFileContext::findVirtualDevice(const char* text, bool caseSensitive) {
  // Uses getExistingInstance because this can run while the context is starting: getInstance would
  // then enter the creation lock a second time.
  kwFileContext* context = getExistingInstance();
  return context != nullptr ? context->findDevice(text, caseSensitive) : nullptr;
}

kwStorageDevice* kwFileContext::findDevice(const char* text, bool caseSensitive) const {
  const kwStorageDeviceList* list = _archiveSearchPolicy == kSearchArchivesFirst ? _sortedSearchDevices : _devices;
  if (text == nullptr || list == nullptr) return nullptr;
  for (int i = 0; i < list->getCount(); ++i) {
    kwStorageDevice* device = (*list)[i];
    // The empty checks here and below are essential: every text begins with the empty string, so a
    // device without a name or internal path would otherwise match everything.
    if (textStartsWith(text, device->getName(), caseSensitive) && !device->_name.isEmpty()) return device;
    const char* internal = device->getInternalNativePath();
    if (internal[0] != '\0' && textStartsWith(text, internal, caseSensitive)) return device;
  }
  return nullptr;
}

int kwFileContext::addMemoryFile(const char* path, void* data, uint32_t size, bool readOnly) {
  // The cast gives null when there is no "ram:" device or when it is of another class, and the
  // call then reports 1.
  auto* device = dynamic_cast<kwMemoryStorageDevice*>(getStorageDevice("ram:"));
  return device != nullptr ? device->addEntry(path, data, size, readOnly) : 1;
}

int kwFileContext::removeMemoryFile(const char* path) {
  auto* device = dynamic_cast<kwMemoryStorageDevice*>(getStorageDevice("ram:"));
  return device != nullptr ? device->removeEntry(path) : 1;
}

bool kwFileExists(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return false;
  kwFileWorkItem* item = context->exists(path, true);
  // An item that could not be made also counts as "not found", so false does not prove that the
  // file is absent. The first call may start the context.
  const bool found = item != nullptr && item->succeeded();
  kwObjectRelease(item);
  return found;
}

}  // namespace Core
