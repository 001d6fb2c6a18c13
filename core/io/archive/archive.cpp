#include "core/io/archive/archive.h"
#include "core/runtime/text/report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/io/archive/archive_block_tasks.h"
#include "core/io/archive/archive_format.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/object/containers/string_ref_list.h"
#include "core/io/file_path.h"
#include "core/io/file_work_item.h"
#include "core/io/physical_storage_device.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/threads/job_queue.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

// Releases a file-context work item at the end of a scope.
struct ItemHolder {
  kwFileWorkItem* item;
  explicit ItemHolder(kwFileWorkItem* i) : item(i) {}
  ~ItemHolder() { kwObjectRelease(item); }
  ItemHolder(const ItemHolder&) = delete;
  ItemHolder& operator=(const ItemHolder&) = delete;
};

// A list object in pool: through its meta while the object system runs,
// else with its plain constructor (its last release frees it either way).
template <class L>
L* makeList(kwMemoryPool* pool) {
  if (pool == nullptr) return nullptr;
  if (kwIsObjectSystemActive()) return L::instantiateFromPool(pool);
  return kwCreateInPool<L>(pool, pool);
}

const char* skipPrefixNoCase(const char* text, const char* prefix) {
  if (prefix == nullptr || prefix[0] == '\0' || !kwStringStartsWithNoCase(text, prefix)) return nullptr;
  return text + std::strlen(prefix);
}

// The physical device under a device, reached through plain forwarding
// devices only; null when another kind of device (an archive, whose passes
// run its own blocks) stands in between.
kwPhysicalStorageDevice* forwardedPhysicalDevice(kwStorageDevice* device) {
  while (device != nullptr) {
    if (auto* physical = dynamic_cast<kwPhysicalStorageDevice*>(device)) return physical;
    if (typeid(*device) != typeid(kwVirtualStorageDevice)) return nullptr;
    device = static_cast<kwVirtualStorageDevice*>(device)->getUnderlyingDevice();
  }
  return nullptr;
}

// Ends the block tasks whose reads or decodes finished and starts the
// tasks that can start; false when a task failed.
bool advanceBlockTasks() {
  if (kwArchiveUpdateBlockTasks() != 0) return false;
  kwArchiveStartBlockTasks();
  return true;
}

// Whether the job queue runs a worker thread besides the pumping thread
// (the running flag is set after the mask, so it is read first).
bool hasSecondDecoder() { return jqIsRunning() && (jqGetProcessorMask() & 2u) != 0; }

}  // namespace

uint32_t kwArchiveHashText(const char* text, bool caseInsensitive) {
  return caseInsensitive ? kwHashFilePath(text != nullptr ? text : "") : kwHashString(text != nullptr ? text : "");
}

// The working path and its lock are made with the archive (the lock
// inactive); mounting activates the lock.
kwArchive::kwArchive() {
  _workingPath = kwFilePath::instantiate(nullptr);
  _workingPathLock = kwSemaphore::instantiate(nullptr);
}

kwArchive::~kwArchive() {
  freeTables();
  kwObjectRelease(_fileDescriptor);
  kwObjectRelease(_workingPath);
  destroyWorkingPathLock();
}

void kwArchive::userRelease() {
  kwVirtualStorageDevice::userRelease();
  freeTables();
  kwObjectRelease(_fileDescriptor);
  _fileDescriptor = nullptr;
  kwObjectRelease(_workingPath);
  _workingPath = nullptr;
  destroyWorkingPathLock();
}

kwArchive* kwArchive::create(kwMemoryPool* pool) { return kwNewStorageObject<kwArchive>(pool); }

void kwArchive::createWorkingPathLock() {
  if (_workingPathLock == nullptr) _workingPathLock = kwSemaphore::instantiate(nullptr);
  if (_workingPathLock != nullptr && !_workingPathLock->isActive() && _workingPathLock->activate() != 0) {
    kwObjectReleaseAndClear(_workingPathLock);
  }
}

void kwArchive::destroyWorkingPathLock() {
  if (_workingPathLock != nullptr) kwObjectRelease(_workingPathLock);
  _workingPathLock = nullptr;
}

uint64_t kwArchive::getArchiveSize() const { return _fileDescriptor != nullptr ? _fileDescriptor->_size : 0; }

uint64_t kwArchive::getFileSize(const kwFileDescriptor* /*file*/) const { return getArchiveSize(); }

uint64_t kwArchive::getBaseOffset() const { return _fileDescriptor != nullptr ? _fileDescriptor->_position : 0; }

// ---------------------------------------------------------------------------
// Mounting

int kwArchive::initialize(const char* path, const char* name) { return kwVirtualStorageDevice::initialize(path, name); }

int kwArchive::mount(const char* path, const char* name) {
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return 1;
  if (isActive()) {
    context->detachStorageDevice(this);
    destroyWorkingPathLock();
  }
  int result = initialize(path, name);
  if (result == 0) result = activate();
  if (result == 0) result = context->insertStorageDevice(this);
  createWorkingPathLock();
  return result;
}

int kwArchive::mountDescriptor(kwFileDescriptor* descriptor) {
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr || descriptor == nullptr) return 1;
  if (isActive()) {
    context->detachStorageDevice(this);
    destroyWorkingPathLock();
  }
  int result = initialize(descriptor->_path.c_str(), nullptr);
  if (result == 0) {
    kwObjectReplaceRef(_fileDescriptor, descriptor);
    _fileDescriptor = descriptor;
    _ownsFileDescriptor = false;
    kwObjectReplaceRef(_underlyingDevice, descriptor->getDevice());
    _underlyingDevice = descriptor->getDevice();
    result = readArchive();
    if (result == 0) _activated = true;
  }
  if (result == 0) result = context->insertStorageDevice(this);
  createWorkingPathLock();
  return result;
}

void kwArchive::unmount() {
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (isActive() && context != nullptr) context->detachStorageDevice(this);
  destroyWorkingPathLock();
}

int kwArchive::activate() {
  if (isActive()) return 0;
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (context == nullptr) return 1;
  _ownsFileDescriptor = true;
  kwFileWorkItem* item = context->open(_path.c_str(), kFileFlagRead, &_fileDescriptor, true);
  ItemHolder holder(item);
  if (item == nullptr || !item->succeeded() || _fileDescriptor == nullptr) {
    kwObjectRelease(_fileDescriptor);
    _fileDescriptor = nullptr;
    return 1;
  }
  kwObjectReplaceRef(_underlyingDevice, _fileDescriptor->getDevice());
  _underlyingDevice = _fileDescriptor->getDevice();
  if (readArchive() != 0) return 1;
  _activated = true;
  return 0;
}

int kwArchive::deactivate() {
  if (!isActive()) return 0;
  int result = 0;
  kwArchiveDrain(this);
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (_ownsFileDescriptor && _fileDescriptor != nullptr) {
    kwFileWorkItem* item = context != nullptr ? context->close(_fileDescriptor, true) : nullptr;
    if (item == nullptr || !item->succeeded()) result = 1;
    kwObjectRelease(item);
  }
  kwObjectRelease(_fileDescriptor);
  _fileDescriptor = nullptr;
  freeTables();
  _activated = false;
  return result;
}

kwMemoryPool* kwArchive::tablePool() const {
  kwMemoryPool* pool = isNotPooled() ? nullptr : getMemoryPool();
  return pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdDefault);
}

void kwArchive::freeTables() {
  kwObjectReleaseAndClear(_nameTable);
  kwObjectReleaseAndClear(_modificationTimeTable);
  _tocBuffer.release();
  _fileIdTable = nullptr;
  _fileInfoTable = nullptr;
  _largeFileBlockTable = nullptr;
  _mediumFileBlockTable = nullptr;
  _smallFileBlockTable = nullptr;
  _smallEntryCount = 0;
}

// ---------------------------------------------------------------------------
// Reading the archive

int kwArchive::readExactly(void* buffer, uint32_t size, uint64_t offset) {
  kwFileContext* context = kwFileContext::getExistingInstance();
  if (context == nullptr || _fileDescriptor == nullptr) return 1;
  kwFileWorkItem* item = context->read(_fileDescriptor, buffer, size, offset, true);
  ItemHolder holder(item);
  return item != nullptr && item->succeeded() && item->getBytesProcessed() == size ? 0 : 1;
}

int kwArchive::readArchive() {
  int result = readTables();
  // An archive written without names (size 0) simply has none to load.
  if (result == 0 && _loadNameTable && _nameTable == nullptr && _archiveHeader[kHeaderNameTableSize] != 0) {
    result = readNameTable();
  }
  if (result != 0) {
    kwReportError("Archive '%s': its header or tables are damaged or cannot be read.", _name.c_str());
    freeTables();
    if (_ownsFileDescriptor && _fileDescriptor != nullptr) {
      kwFileContext* context = kwFileContext::getExistingInstance();
      kwFileWorkItem* item = context != nullptr ? context->close(_fileDescriptor, true) : nullptr;
      kwObjectRelease(item);
      kwObjectRelease(_fileDescriptor);
      _fileDescriptor = nullptr;
    }
    return 1;
  }
  return 0;
}

int kwArchive::readTables() {
  freeTables();
  const uint64_t archiveSize = getArchiveSize();
  if (archiveSize < kwArchiveHeaderSize || readExactly(_archiveHeader, kwArchiveHeaderSize, 0) != 0) return 1;
  _needsEndianSwap = false;
  if (_archiveHeader[kHeaderMagic] != kwArchiveMagic) {
    if (_archiveHeader[kHeaderMagic] != kwArchiveMagicSwapped) return 1;
    _needsEndianSwap = true;
    for (uint32_t& word : _archiveHeader) word = kwArchiveSwap32(word);
  }
  const uint32_t* h = _archiveHeader;
  if (h[kHeaderVersion] != kwArchiveVersion) return 1;

  // Placements: every table inside the table of contents, the table of
  // contents inside the file; a unit and (with files) a divisor.
  const uint64_t tocSize = h[kHeaderTocSize];
  const uint64_t n = h[kHeaderFileCount];
  if (tocSize == 0 || kwArchiveHeaderSize + tocSize > archiveSize) return 1;
  if (h[kHeaderUnit] == 0 || (n != 0 && h[kHeaderHashDivisor] == 0)) return 1;
  const uint64_t fixed = n * 4 + n * kwArchiveFileInfoWords * 4 + uint64_t{h[kHeaderLargeCount]} * 4 +
                         uint64_t{h[kHeaderMediumCount]} * 2;
  if (fixed > tocSize) return 1;

  // One block for the whole table of contents, in whole words so that the
  // word tables at its start are read in place.
  const uint64_t tocBytes = (tocSize + 3) & ~uint64_t{3};
  kwMemoryPool* pool = tablePool();
  if (pool == nullptr || tocBytes > kwMemoryMaxSize) return 1;
  if (_tocBuffer.allocateAligned(static_cast<size_t>(tocBytes), 4, pool) != 0) return 1;
  auto* words = static_cast<uint32_t*>(_tocBuffer.getData());
  if (readExactly(words, static_cast<uint32_t>(tocSize), kwArchiveHeaderSize) != 0) return 1;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(words);
  _fileIdTable = words;
  _fileInfoTable = reinterpret_cast<kwArchiveFileInfo*>(bytes + n * 4);
  _largeFileBlockTable = reinterpret_cast<uint32_t*>(bytes + n * 16);
  _mediumFileBlockTable = reinterpret_cast<uint16_t*>(bytes + n * 16 + uint64_t{h[kHeaderLargeCount]} * 4);
  _smallFileBlockTable = bytes + n * 16 + uint64_t{h[kHeaderLargeCount]} * 4 + uint64_t{h[kHeaderMediumCount]} * 2;
  _smallEntryCount = static_cast<uint32_t>(tocSize - fixed);

  if (_needsEndianSwap) {
    const uint64_t swapped = n * (1 + kwArchiveFileInfoWords) + h[kHeaderLargeCount];
    for (uint64_t i = 0; i < swapped; ++i) words[i] = kwArchiveSwap32(words[i]);
    for (uint32_t i = 0; i < h[kHeaderMediumCount]; ++i) _mediumFileBlockTable[i] = kwArchiveSwap16(_mediumFileBlockTable[i]);
  }
  // The search needs the hashes in ascending order; equal hashes could not
  // be told apart.
  for (uint64_t i = 1; i < n; ++i) {
    if (_fileIdTable[i - 1] >= _fileIdTable[i]) return 1;
  }
  // Member data lies past the table of contents and inside the file (a
  // member stored whole, all of it).
  const uint64_t dataStart = kwArchiveHeaderSize + tocSize;
  for (uint64_t i = 0; i < n; ++i) {
    const kwArchiveFileInfo& info = _fileInfoTable[i];
    const uint64_t offset = info._dataOffset;
    const uint64_t end = info.isStoredWhole() ? offset + info._size : offset;
    if (offset < dataStart || end > archiveSize) {
      kwReportError("kwArchive: member %llu of %s has its data at %llu, outside %llu .. %llu.",
                    static_cast<unsigned long long>(i), getName() != nullptr ? getName() : "",
                    static_cast<unsigned long long>(offset), static_cast<unsigned long long>(dataStart),
                    static_cast<unsigned long long>(archiveSize));
      return 1;
    }
  }
  return 0;
}

int kwArchive::readNameTable() {
  const uint32_t* h = _archiveHeader;
  const uint64_t offset = h[kHeaderNameTableOffset];
  const uint64_t size = h[kHeaderNameTableSize];
  const uint64_t n = h[kHeaderFileCount];
  if (size < n * 4 || offset + size > getArchiveSize() || size > 0xFFFFFFFFu) return 1;
  uint8_t* table = static_cast<uint8_t*>(std::malloc(size != 0 ? static_cast<size_t>(size) : 1));
  if (table == nullptr) return 1;
  int result = readExactly(table, static_cast<uint32_t>(size), offset);
  // Both lists are made together and hold one entry per member; n is
  // bounded by the table of contents, which was read whole.
  kwMemoryPool* pool = tablePool();
  _nameTable = result == 0 ? makeList<kwStringRefList>(pool) : nullptr;
  _modificationTimeTable = result == 0 ? makeList<kwUnsignedIntList>(pool) : nullptr;
  if (_nameTable == nullptr || _modificationTimeTable == nullptr || _nameTable->setCapacity(static_cast<int>(n)) != 0 ||
      _modificationTimeTable->setCapacity(static_cast<int>(n)) != 0) {
    result = 1;
  }
  for (uint64_t i = 0; result == 0 && i < n; ++i) {
    uint32_t at = 0;
    std::memcpy(&at, table + i * 4, 4);
    if (_needsEndianSwap) at = kwArchiveSwap32(at);
    // The name, its zero byte and the four bytes of its time lie inside the
    // table; the time is copied out of the file's bytes, always little-endian.
    const uint8_t* zero = at < size ? static_cast<const uint8_t*>(std::memchr(table + at, 0, size - at)) : nullptr;
    if (zero == nullptr || static_cast<uint64_t>(zero - table) + 5 > size) {
      result = 1;
      break;
    }
    if (_nameTable->append(reinterpret_cast<const char*>(table + at)) != 0 ||
        _modificationTimeTable->append(kwArchiveReadLittle32(zero + 1)) != 0) {
      result = 1;
    }
  }
  std::free(table);
  return result;
}

// ---------------------------------------------------------------------------
// Lookup

uint32_t kwArchive::hashText(const char* text) const {
  return kwArchiveHashText(text, (_archiveHeader[kHeaderFlags] & kArchiveCaseInsensitive) != 0);
}

uint32_t kwArchive::hashPath(const char* path) {
  const uint32_t flags = _archiveHeader[kHeaderFlags];
  const char* text = path != nullptr ? path : "";
  if ((flags & (kArchiveHashFileName | kArchiveRelativePaths)) == 0) return hashText(text);

  if (_workingPathLock != nullptr) _workingPathLock->wait(true);
  if (_workingPath == nullptr) _workingPath = kwFilePath::instantiate(nullptr);
  uint32_t hash = 0;
  if (_workingPath == nullptr) {
    hash = hashText(text);
  } else if ((flags & kArchiveHashFileName) != 0) {
    _workingPath->set(text);
    hash = hashText(_workingPath->getFileAndExtension());
  } else {
    _workingPath->set(text);
    const char* native = _workingPath->getNativePath();
    const char* rest = skipPrefixNoCase(native, _nativePath.c_str());
    if (rest == nullptr) rest = skipPrefixNoCase(native, _nativeMedia.c_str());
    if (rest == nullptr) rest = native;
    if (kwFilePath::isSeparator(*rest)) ++rest;
    hash = hashText(rest);
  }
  if (_workingPathLock != nullptr) _workingPathLock->release();
  return hash;
}

const kwArchiveFileInfo* kwArchive::findFileInfoByHash(uint32_t hash) const {
  if (!isActive() || _fileIdTable == nullptr) return nullptr;
  const uint32_t n = _archiveHeader[kHeaderFileCount];
  const uint32_t divisor = _archiveHeader[kHeaderHashDivisor];
  const uint32_t window = _archiveHeader[kHeaderSearchWindow];
  if (n == 0 || divisor == 0) return nullptr;
  const uint32_t guess = hash / divisor;
  uint32_t low = guess > window ? guess - window : 0;
  const uint64_t wide = uint64_t{guess} + window + 1;
  const uint32_t high = wide < n ? static_cast<uint32_t>(wide) : n;
  // The first hash not less than the key, inside [low, high).
  uint32_t count = high > low ? high - low : 0;
  while (count > 0) {
    const uint32_t step = count / 2;
    if (_fileIdTable[low + step] < hash) {
      low += step + 1;
      count -= step + 1;
    } else {
      count = step;
    }
  }
  if (low < high && _fileIdTable[low] == hash) return &_fileInfoTable[low];
  return nullptr;
}

const kwArchiveFileInfo* kwArchive::findFileInfo(const char* path) {
  if (!isActive()) return nullptr;
  return findFileInfoByHash(hashPath(path));
}

bool kwArchive::hasFile(const char* path) { return findFileInfo(path) != nullptr; }

bool kwArchive::isCompressedFile(const kwFileDescriptor* descriptor) {
  if (descriptor == nullptr) return false;
  auto* archive = dynamic_cast<const kwArchive*>(descriptor->getDevice());
  if (archive == nullptr || !archive->isActive()) return false;
  const kwArchiveFileInfo* info = archive->findFileInfoByHash(static_cast<uint32_t>(descriptor->_id));
  return info != nullptr && !info->isStoredWhole();
}

int kwArchive::checkRecord(const kwArchiveFileInfo* info) const {
  const uint64_t archiveSize = getArchiveSize();
  if (info->isStoredWhole()) return uint64_t{info->_dataOffset} + info->_size <= archiveSize ? 0 : 1;
  const uint64_t entries = uint64_t{kwArchiveBlockCount(info->_size)} + 1;
  const uint64_t first = info->getFirstEntry();
  uint64_t tableEntries = 0;
  switch (kwArchiveTableFor(info->_size, _archiveHeader[kHeaderUnit])) {
    case kArchiveSmallTable: tableEntries = _smallEntryCount; break;
    case kArchiveMediumTable: tableEntries = _archiveHeader[kHeaderMediumCount]; break;
    case kArchiveLargeTable: tableEntries = _archiveHeader[kHeaderLargeCount]; break;
  }
  return first + entries <= tableEntries && info->_dataOffset <= archiveSize ? 0 : 1;
}

int kwArchive::getBlockSpan(const kwArchiveFileInfo* info, uint32_t block, kwArchiveBlockSpan* span) const {
  if (info == nullptr || span == nullptr || info->isStoredWhole() || checkRecord(info) != 0) return 1;
  if (block >= kwArchiveBlockCount(info->_size)) return 1;
  const uint32_t unit = _archiveHeader[kHeaderUnit];
  const kwArchiveBlockTable table = kwArchiveTableFor(info->_size, unit);
  const uint32_t index = info->getFirstEntry() + block;
  uint32_t entry = 0;
  uint32_t next = 0;
  uint32_t flag = 0;
  switch (table) {
    case kArchiveSmallTable:
      entry = _smallFileBlockTable[index];
      next = _smallFileBlockTable[index + 1];
      flag = 0x80u;
      break;
    case kArchiveMediumTable:
      entry = _mediumFileBlockTable[index];
      next = _mediumFileBlockTable[index + 1];
      flag = 0x8000u;
      break;
    case kArchiveLargeTable:
      entry = _largeFileBlockTable[index];
      next = _largeFileBlockTable[index + 1];
      flag = 0x80000000u;
      break;
  }
  const uint64_t start = uint64_t{entry & (flag - 1)} * unit;
  const uint64_t end = uint64_t{next & (flag - 1)} * unit;
  if (end < start || uint64_t{info->_dataOffset} + end > getArchiveSize()) return 1;
  const uint64_t length = end - start;
  span->_compressed = (entry & flag) != 0;
  span->_offset = start;
  span->_length = static_cast<uint32_t>(length);
  const uint32_t blockLength = kwArchiveBlockLength(info->_size, block);
  if (span->_compressed) {
    // A compressed block fits one block buffer and holds at least its length word.
    if (length < kwArchiveLengthPrefixSize || length > kwArchiveBlockSize) return 1;
  } else if (length < blockLength) {
    return 1;  // a stored block holds all of its bytes
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Work items

uint32_t kwArchive::hashForOpen(kwFileWorkItem* item) {
  const char* rest = skipPrefixNoCase(item->_path.c_str(), _nativePath.c_str());
  if (rest == nullptr) return hashPath(item->getFile()->_path.c_str());
  // A path of this device: the part after the archive's own prefix is the
  // member's path relative to the archive.
  if ((_archiveHeader[kHeaderFlags] & kArchiveHashFileName) != 0) {
    const char* slash = rest;
    for (const char* p = rest; *p != '\0'; ++p) {
      if (kwFilePath::isSeparator(*p)) slash = p + 1;
    }
    return hashPath(slash);
  }
  return hashText(rest);
}

int kwArchive::openFile(kwFileWorkItem* item) {
  kwFileDescriptor* file = item != nullptr ? item->getFile() : nullptr;
  if (file == nullptr) return item != nullptr ? item->finish(kFileStatusFailed) : 1;
  if (!isActive() || _fileDescriptor == nullptr) return item->finish(kFileStatusNoDevice);
  const uint32_t hash = hashForOpen(item);
  const kwArchiveFileInfo* info = findFileInfoByHash(hash);
  if (info == nullptr) return item->finish(kFileStatusNotFound);
  if (checkRecord(info) != 0) return item->finish(kFileStatusFailed);
  file->_id = static_cast<int32_t>(hash);
  file->_size = info->_size;
  file->_position = info->_dataOffset + _fileDescriptor->_position;
  file->_handle = _fileDescriptor->_handle;
  file->_path = _fileDescriptor->_path;
  return item->finish(kFileStatusDone);
}

int kwArchive::queueWorkItem(kwFileWorkItem* item, bool blocking) {
  if (item == nullptr) return 1;
  switch (item->_type) {
    case kFileWorkListFiles:
      return getFileList(item);
    case kFileWorkOpen:
      return openFile(item);
    case kFileWorkClose:
      // The member shares the archive's handle; it no longer uses it.
      if (item->getFile() != nullptr) item->getFile()->_handle = kwFileDescriptor::kNoHandle;
      return item->finish(kFileStatusDone);
    case kFileWorkRead:
      break;
    default:
      return item->finish(kFileStatusFailed);
  }

  kwFileDescriptor* file = item->getFile();
  const kwArchiveFileInfo* info =
      file != nullptr && isActive() ? findFileInfoByHash(static_cast<uint32_t>(file->_id)) : nullptr;
  if (info == nullptr) return item->finish(kFileStatusNotFound);
  if (checkRecord(info) != 0) return item->finish(kFileStatusFailed);
  // A request never reaches past the member's end (the bytes there belong
  // to the next member): it is cut, and one starting at or past the end
  // reads nothing.
  const uint64_t offset = item->_offset;
  const uint32_t length =
      offset >= info->_size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(item->_size, info->_size - offset));
  if (length == 0) {
    item->setBytesProcessed(0);
    return item->finish(kFileStatusDone);
  }
  if (info->isStoredWhole()) {
    kwStorageDevice* device = _fileDescriptor->getDevice();
    if (device == nullptr || !device->isActive()) return item->finish(kFileStatusNoDevice);
    item->setFile(_fileDescriptor);
    item->_offset = offset + info->_dataOffset;
    item->_size = length;
    return device->queueWorkItem(item, blocking);
  }
  return kwArchiveQueueBlockedRead(this, item, info, offset, length, blocking);
}

int kwArchive::update(bool blocking) {
  if (!advanceBlockTasks()) return 1;
  // A blocking pass with a decompression outstanding does not wait for the
  // archive file's transfers: it only advances the device, so that the
  // next blocks' bytes are read while this thread runs a queued job (a
  // queue whose only worker is the pumping thread decodes only then). The
  // pass waits for the device once nothing is left to decode, and then only
  // until a block read ends (on a physical device reached directly or
  // through plain forwarding devices): the next pass queues that block's
  // job while the device reads the following blocks, instead of every
  // decoder waiting for the reads of all the buffers.
  //
  // While decoding with a second decoder on the job queue, such a device is
  // given a pass that does not wait either, in which it may do reads that
  // need no waiting (from the page cache) on this thread: both cores decode
  // then, and handing a read to a transfer thread only adds its hand-off
  // and wake-up. With the pumping thread the only decoder, the transfer
  // thread reads beside its decode instead.
  bool decoding = blocking && kwArchiveHasOutstandingJob();
  auto* physical = blocking ? forwardedPhysicalDevice(_underlyingDevice) : nullptr;
  const bool eager = decoding && physical != nullptr && hasSecondDecoder();
  const int result = eager                              ? physical->updateWithoutWaiting()
                     : physical != nullptr && !decoding ? physical->updateUntilOneFinished()
                     : _underlyingDevice != nullptr     ? _underlyingDevice->update(blocking && !decoding)
                                                        : 0;
  if (physical != nullptr && !decoding) {
    // The block read that ended gets its job now, and this thread runs one
    // at once, instead of both waiting for the next pass (and for the
    // passes of every other device in between): the other worker wakes to
    // its first block that much sooner.
    if (!advanceBlockTasks()) return 1;
    decoding = kwArchiveHasOutstandingJob();
  }
  if (!decoding) return result;
  const bool ran = jqRunOneBatch();
  if (ran && result == 0 && physical != nullptr && hasSecondDecoder()) {
    // The job that ran here most likely ended a block, whose buffers are
    // free now: the next block's read starts in this pass, where the device
    // may do it at once, instead of in the next pass of every device (a
    // pass that must not wait, which would hand it to a transfer thread).
    if (!advanceBlockTasks()) return 1;
    return physical->updateWithoutWaiting();
  }
  return result;
}

int kwArchive::getPendingCount() const { return kwArchivePendingCount(); }

int kwArchive::getFileList(kwFileWorkItem* item) {
  auto* list = static_cast<kwStringRefList*>(item->_buffer);
  if (list == nullptr || _nameTable == nullptr || _nameTable->getCount() == 0) return item->finish(kFileStatusFailed);
  // Archives do not filter by pattern or descend: the pattern is dropped.
  if (list->getCount() > 0) list->setCount(list->getCount() - 1);
  kwStackStringBuf<kwFilePathCapacity * 4 + 8> folder;
  folder.set(item->_path.c_str());
  if (!_nativePath.isEmpty()) folder.replace(_nativePath.c_str(), "");
  kwFilePath* path = kwFilePath::instantiate(nullptr);
  if (path == nullptr) return item->finish(kFileStatusOutOfMemory);
  for (int i = 0; i < _nameTable->getCount(); ++i) {
    const char* name = (*_nameTable)[i].c_str();
    if (!kwStringStartsWithNoCase(name, folder.c_str())) continue;
    path->set(name);
    list->append(path->getFileAndExtension());
  }
  path->release();
  return item->finish(kFileStatusDone);
}

int kwArchive::write(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwArchive::makeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwArchive::removeDirectory(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwArchive::remove(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwArchive::abortWorkItem(kwFileWorkItem* /*item*/) { return 1; }

}  // namespace Core
