#include "core/io/darwin/darwin_storage_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "core/io/constructed_member.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/text/wildcard.h"
#include "core/runtime/threads/atomic_queue_mutex.h"
#include "core/runtime/threads/signal.h"

namespace Core {

namespace {

constexpr int kReadAlignment = 2048;
constexpr int kWriteAlignment = 1;
constexpr int kMemoryAlignment = 4;
constexpr int kOptimalTransfer = 32768;
constexpr unsigned kTransferStack = 32768;
constexpr uint32_t kTransferQueueCapacity = 32;
// Folder mode (0x41FF: a directory, rwx for all before the umask).
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kFileMode = 0600;

int finishWithErrno(kwFileWorkItem* item) { return item->finish(static_cast<uint8_t>(kwStatusFromErrno(errno))); }

// The longest text a listing names (relative part and entry name); longer
// ones are left out rather than listed cut.
constexpr size_t kListedTextLimit = kwFilePathCapacity * 4 - 1;

// The status of a name that could not be made.
int finishWithName(kwFileWorkItem* item, int result) {
  return item->finish(result == kwOsxStorageDevice::kNameNoMemory ? kFileStatusOutOfMemory : kFileStatusNotFound);
}

// Creates every folder level after "../tmp/" up to the last '/' (errors are
// left to the open that follows); false when the pool cannot hold the
// folder names.
bool makeShadowFolders(const char* path, kwMemoryPool* pool) {
  const char* start = std::strstr(path, "../tmp/");
  if (start == nullptr) return true;
  kwPathText partial(pool);
  if (!partial.make({path})) return false;
  char* text = partial.data();
  for (size_t i = static_cast<size_t>(start - path) + 7; i < partial.length(); ++i) {
    if (text[i] != '/') continue;
    text[i] = '\0';
    ::mkdir(text, kFolderMode);
    text[i] = '/';
  }
  return true;
}

// Copies a file's bytes to a new file (created 0600, truncated); 0 on
// success, else errno is set and 1 returned.
int copyFile(const char* from, const char* to) {
  const int source = ::open(from, O_RDONLY);
  if (source < 0) return 1;
  const int target = ::open(to, O_CREAT | O_WRONLY | O_TRUNC, kFileMode);
  if (target < 0) {
    const int saved = errno;
    ::close(source);
    errno = saved;
    return 1;
  }
  char buffer[16384];
  int result = 0;
  for (;;) {
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = 1;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(target, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        result = 1;
        break;
      }
      done += w;
    }
    if (result != 0) break;
  }
  const int saved = errno;
  ::close(source);
  if (::close(target) != 0 && result == 0) result = 1;
  if (result != 0) {
    errno = saved;
    ::unlink(to);
  }
  return result;
}

// Results of a listing walk.
constexpr int kWalkDone = 0;
constexpr int kWalkFolderFailed = 1;  // a folder did not open
constexpr int kWalkNoMemory = 2;      // the pool could not hold a text; the walk stops

// Whether an entry (named `text` below the folder) is a directory; false
// in *ok when the pool could not hold its full name.
bool isDirectoryEntry(const char* folder, const char* text, const dirent* entry, kwMemoryPool* pool, bool* ok) {
  *ok = true;
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  kwPathText path(pool);
  if (!path.make({folder, "/", text})) {
    *ok = false;
    return false;
  }
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One folder level of a listing; returns the result of the last nested walk
// (kWalkFolderFailed when a folder cannot be opened), or kWalkNoMemory at
// once when a text does not fit the pool.
int walkFolder(const char* folder, const char* relative, kwRegularExpression& pattern, kwStringRefList* list,
               int flags, kwMemoryPool* pool) {
  DIR* directory = nullptr;
  {
    kwPathText path(pool);
    if (!path.make({folder, "/", relative})) return kWalkNoMemory;
    directory = ::opendir(path.c_str());
  }
  if (directory == nullptr) return kWalkFolderFailed;
  int result = kWalkDone;
  const bool wantFiles = (flags & kFileFlagListFiles) != 0;
  const bool wantDirectories = (flags & kFileFlagListDirectories) != 0;
  const bool recursive = (flags & kFileFlagRecursive) != 0;
  const size_t relativeLength = std::strlen(relative);
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    if (relativeLength + std::strlen(name) > kListedTextLimit) continue;
    kwPathText text(pool);
    bool ok = text.make({relative, name});
    const bool isDirectory = ok && isDirectoryEntry(folder, text.c_str(), entry, pool, &ok);
    if (!ok) {
      result = kWalkNoMemory;
      break;
    }
    if (isDirectory) {
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (wantDirectories && pattern.isMatch(name)) list->append(text.c_str());
      if (recursive) {
        if (!text.make({text.c_str(), "/"})) {
          result = kWalkNoMemory;
          break;
        }
        result = walkFolder(folder, text.c_str(), pattern, list, flags, pool);
        if (result == kWalkNoMemory) break;
      }
    } else if (wantFiles && pattern.isMatch(name)) {
      list->append(text.c_str());
    }
  }
  ::closedir(directory);
  return result;
}

}  // namespace

int kwStatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EINVAL:
    case ENAMETOOLONG: return kFileStatusNotFound;
    case EBADF:
    case EFAULT: return kFileStatusBadHandle;
    case ENOMEM: return kFileStatusOutOfMemory;
    case EEXIST: return kFileStatusAlreadyExists;
    case EMFILE: return kFileStatusTooManyOpenFiles;
    case ENOSPC: return kFileStatusNoSpace;
    case ENOSYS: return kFileStatusNotSupported;
    default: return kFileStatusFailed;
  }
}

bool kwPathText::make(std::initializer_list<std::string_view> pieces) {
  size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  char* text = _pool != nullptr ? static_cast<char*>(_pool->allocate(length + 1)) : nullptr;
  if (text == nullptr) return false;
  size_t at = 0;
  for (std::string_view piece : pieces) {
    std::memcpy(text + at, piece.data(), piece.size());
    at += piece.size();
  }
  text[length] = '\0';
  release();
  _text = text;
  _length = length;
  return true;
}

bool kwPathText::allocate(size_t length) {
  char* text = _pool != nullptr ? static_cast<char*>(_pool->callocate(length + 1, 1)) : nullptr;
  if (text == nullptr) return false;
  release();
  _text = text;
  _length = length;
  return true;
}

void kwPathText::release() {
  if (_text != nullptr) _pool->free(_text);
  _text = nullptr;
  _length = 0;
}

kwOsxStorageDevice::kwOsxStorageDevice() {
  _writePathPool = kwNewConstructedMember<kwHeapMemoryPool>();
  _itemInQueue = kwNewConstructedMember<kwQueue>();
  _ioSignal = kwSignal::instantiate(nullptr);
}

kwOsxStorageDevice::~kwOsxStorageDevice() {
  stopTransferThread();
  kwObjectReleaseAndClear(_itemInQueue);
  kwObjectReleaseAndClear(_ioSignal);
  kwObjectReleaseAndClear(_writePathPool);
}

void kwOsxStorageDevice::userRelease() {
  stopTransferThread();
  kwPhysicalStorageDevice::userRelease();
}

kwStorageDevice* kwOsxStorageDevice::instantiate(kwMemoryPool* pool) {
  return kwNewStorageObject<kwOsxStorageDevice>(pool);
}

int kwOsxStorageDevice::startTransferThread() {
  if (_threadStarted) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 1;
  // The host's floor wins over a smaller stack.
  size_t stack = kTransferStack;
  if (stack < static_cast<size_t>(PTHREAD_STACK_MIN)) stack = static_cast<size_t>(PTHREAD_STACK_MIN);
  int result = pthread_attr_setstacksize(&attributes, stack);
  if (result == 0) result = pthread_create(&_asyncThread, &attributes, &kwOsxStorageDevice::transferThread, this);
  pthread_attr_destroy(&attributes);
  if (result != 0) return 1;
  _threadStarted = true;
  return 0;
}

void kwOsxStorageDevice::stopTransferThread() {
  if (!_threadStarted) return;
  // The null item ends the thread; a thread whose queue is no longer
  // active ends by itself.
  if (_itemInQueue != nullptr && _itemInQueue->isActive()) _itemInQueue->push(nullptr, true);
  pthread_join(_asyncThread, nullptr);
  _threadStarted = false;
  _asyncThread = pthread_t{};
}

int kwOsxStorageDevice::activateWritePathPool() {
  if (_writePathPool == nullptr) _writePathPool = kwNewConstructedMember<kwHeapMemoryPool>();
  if (_writePathPool == nullptr) return 1;
  if (_writePathPool->isActive()) return 0;
  if (_writePathPool->_address == nullptr) {
    kwMemoryPool* own = isNotPooled() ? nullptr : getMemoryPool();
    if (own == nullptr) own = kwStorageFallbackPool();
    _writePathPool->createMemory(own, kWritePathPoolBytes, kMemoryAlignment);
    if (_writePathPool->_address == nullptr) return 1;
  }
  // Before the object system runs no pool can make its lock; the pool then
  // stays unlocked.
  _writePathPool->setThreadSafe(true);
  _writePathPool->setName("QuernWritePath");
  return _writePathPool->activate();
}

int kwOsxStorageDevice::activate() {
  if (isActive()) return 0;
  kwStackStringBuf<kwPlatformPathCapacity + 2> base("%s/", kwGetWritePathBase());
  _useWritePath = kwStricmp(_nativePath.c_str(), base.c_str()) == 0;
  _readMediaAlignment = kReadAlignment;
  _writeMediaAlignment = kWriteAlignment;
  _memoryAlignment = kMemoryAlignment;
  _optimalTransferSize = kOptimalTransfer;
  _readOnly = false;
  _removableMedia = false;

  if (activateWritePathPool() != 0) return 1;

  if (_itemInQueue == nullptr) _itemInQueue = kwNewConstructedMember<kwQueue>();
  if (_itemInQueue == nullptr) return 1;
  if (!_itemInQueue->isActive()) {
    _itemInQueue->setCapacity(kTransferQueueCapacity);
    if (_itemInQueue->activate() != 0) return 1;
  }
  if (_ioSignal == nullptr) _ioSignal = kwSignal::instantiate(nullptr);
  if (_ioSignal == nullptr) return 1;
  if (!_ioSignal->isActive() && _ioSignal->activate(false, true) != 0) return 1;
  if (startTransferThread() != 0) return 1;
  return kwPhysicalStorageDevice::activate();
}

namespace {
// Polls of a waited-for item before the waiter sleeps (about 20-60
// microseconds of pause instructions): a transfer from the page cache ends
// within that time.
constexpr int kTransferPolls = 1024;
// Polls of the transfer queue after a transfer before the thread sleeps on
// it (a few microseconds). A reader walking a file asks for its next piece
// within that time, as soon as its wait ends; a request that comes later
// comes from a reader busy with the bytes it got (decoding archive blocks,
// say), and a longer poll only takes the processor from that work while
// the thread has nothing to do.
constexpr int kQueuePolls = 128;
}  // namespace

void* kwOsxStorageDevice::transferThread(void* self) {
  auto* device = static_cast<kwOsxStorageDevice*>(self);
  for (;;) {
    void* element = nullptr;
    // Right after a transfer the next request often follows at once (a
    // reader walking a file): poll the queue briefly before sleeping on it,
    // which saves a sleep and a wake-up per request.
    bool taken = false;
    for (int poll = 0; poll < kQueuePolls && !taken; ++poll) {
      taken = device->_itemInQueue->pop(&element, false) == 0;
      if (!taken) kwCpuRelax();
    }
    if (!taken && device->_itemInQueue->pop(&element, true) != 0) {
      if (!device->_itemInQueue->isActive()) break;
      continue;
    }
    if (element == nullptr) break;
    performTransfer(static_cast<kwFileWorkItem*>(element));
    // The item may go as soon as its status is final: only the device is
    // touched from here on.
    std::atomic_ref<int32_t>(device->_transfersOutstanding).fetch_sub(1, std::memory_order_release);
    device->_ioSignal->raise();
  }
  return nullptr;
}

void kwOsxStorageDevice::performTransfer(kwFileWorkItem* item) {
  const int handle = static_cast<int>(item->getFile()->_handle);
  char* buffer = static_cast<char*>(item->_buffer);
  const uint64_t size = item->_size;
  uint64_t done = 0;
  int error = 0;
  // Whole transfers: a short pwrite continues with the rest, and one that
  // writes nothing is a full medium; a read stops at the end of the file.
  while (done < size) {
    const off_t at = static_cast<off_t>(item->_offset + done);
    const ssize_t n = item->_type == kFileWorkWrite
                          ? ::pwrite(handle, buffer + done, static_cast<size_t>(size - done), at)
                          : ::pread(handle, buffer + done, static_cast<size_t>(size - done), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      if (item->_type == kFileWorkWrite) error = ENOSPC;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  item->setBytesProcessed(static_cast<uint32_t>(done));
  item->setStatus(static_cast<uint8_t>(error == 0 ? static_cast<int>(kFileStatusDone) : kwStatusFromErrno(error)));
}

bool kwOsxStorageDevice::performCachedRead(kwFileWorkItem* item) {
  const int handle = static_cast<int>(item->getFile()->_handle);
  char* buffer = static_cast<char*>(item->_buffer);
  const uint64_t size = item->_size;
  uint64_t done = 0;
  while (done < size) {
    iovec piece{buffer + done, static_cast<size_t>(size - done)};
    const ssize_t n = ::preadv2(handle, &piece, 1, static_cast<off_t>(item->_offset + done), RWF_NOWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Bytes not in memory (EAGAIN), a host without the flag or any error:
    // the transfer thread does the whole read, and reports the error.
    if (n < 0) return false;
    if (n == 0) break;  // the end of the file
    done += static_cast<uint64_t>(n);
  }
  item->setBytesProcessed(static_cast<uint32_t>(done));
  item->setStatus(kFileStatusDone);
  return true;
}

int kwOsxStorageDevice::queueTransfer(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr || !file->hasHandle()) return item->finish(kFileStatusBadHandle);
  item->setStatus(kFileStatusInProgress);
  std::atomic_ref<int32_t> outstanding(_transfersOutstanding);
  // A blocking pass would wait for this transfer at once; with nothing
  // queued or running before it, it is done here (see the header). The
  // acquire pairs with the transfer thread's release, so the earlier
  // transfers' bytes are in place.
  if (isInBlockingPass() && outstanding.load(std::memory_order_acquire) == 0) {
    performTransfer(item);
    return 0;
  }
  // A pass that must not wait reads here only what the page cache holds
  // already; the order stays, since nothing is queued or running before.
  if (isInEagerPass() && item->_type == kFileWorkRead && outstanding.load(std::memory_order_acquire) == 0 &&
      performCachedRead(item)) {
    return 0;
  }
  outstanding.fetch_add(1, std::memory_order_relaxed);
  if (_itemInQueue->push(item, true) != 0) {
    outstanding.fetch_sub(1, std::memory_order_relaxed);
    return item->finish(kFileStatusFailed);
  }
  return 0;
}

int kwOsxStorageDevice::read(kwFileWorkItem* item) { return queueTransfer(item); }
int kwOsxStorageDevice::write(kwFileWorkItem* item) { return queueTransfer(item); }

int kwOsxStorageDevice::waitForWorkItem(kwFileWorkItem* item, bool blocking) {
  if (!blocking) return 0;
  // A transfer from the page cache ends within microseconds: the waiter
  // polls the status briefly before it sleeps on the signal.
  for (int poll = 0; poll < kTransferPolls && item->isInProgress(); ++poll) kwCpuRelax();
  while (item->isInProgress()) _ioSignal->waitTimeout(0.05f);
  return 0;
}

void kwOsxStorageDevice::noteMountedFolder(const char* nativeFolder, bool mounted) {
  if (nativeFolder == nullptr || nativeFolder[0] == '\0') return;
  std::lock_guard<std::mutex> lock(_mountedLock);
  if (mounted) {
    _mountedFolders.emplace_back(nativeFolder);
    return;
  }
  for (auto at = _mountedFolders.begin(); at != _mountedFolders.end(); ++at) {
    if (*at == nativeFolder) {
      _mountedFolders.erase(at);
      return;
    }
  }
}

// The lower-case switch folds the names of the bundle's data, never the
// host's folders: inside a mounted folder the names after it are folded
// (the folder itself is used byte for byte, as the user gave it); a path
// in no mounted folder is folded after the device's own prefix when it
// lies below it, and is otherwise used as it is (a documents or home
// folder of any case). A path that climbs out of a folder ("../") does not
// lie in it.
int kwOsxStorageDevice::getNativeName(const char* path, kwPathText& out) const {
  const char* text = path != nullptr ? path : "";
  if (std::strlen(text) > static_cast<size_t>(kwFilePathCapacity)) return kNameTooLong;
  if (!out.make({text})) return kNameNoMemory;
  if (kwGetLowerCaseNativeNames() && std::strstr(text, "/Documents") == nullptr) {
    size_t start = std::string::npos;
    {
      std::lock_guard<std::mutex> lock(_mountedLock);
      for (const std::string& folder : _mountedFolders) {
        if (folder.size() <= std::strlen(text) && std::strncmp(text, folder.c_str(), folder.size()) == 0 &&
            (start == std::string::npos || folder.size() > start) && std::strstr(text + folder.size(), "../") == nullptr) {
          start = folder.size();
        }
      }
    }
    if (start == std::string::npos) {
      const size_t own = std::strlen(_nativePath.c_str());
      if (kwStringStartsWithNoCase(text, _nativePath.c_str()) && std::strstr(text + own, "../") == nullptr) start = own;
    }
    if (start != std::string::npos) {
      char* data = out.data();
      for (size_t i = start; i < out.length(); ++i) data[i] = kwToLower(data[i]);
    }
  }
  return kNameMade;
}

int kwOsxStorageDevice::getRedirectedName(const char* nativeName, kwPathText& out) const {
  kwFileContext* context = kwFileContext::getExistingInstance();
  kwFilePath* path = context != nullptr ? context->takePath(nativeName) : kwFilePath::instantiate(nullptr);
  if (path == nullptr) return kNameNoMemory;
  if (context == nullptr) path->set(nativeName);
  int result = kNameMade;
  {
    kwPathText directory(_writePathPool);
    if (!directory.make({"/../tmp", path->getDirectory()})) {
      result = kNameNoMemory;
    } else if (directory.length() > static_cast<size_t>(kwFilePathCapacity) ||
               path->setDirectory(directory.c_str()) != 0) {
      result = kNameTooLong;
    }
  }
  if (result == kNameMade) {
    const char* redirected = path->getNativePath();
    if (!path->isValid()) {
      result = kNameTooLong;
    } else if (!out.make({redirected})) {
      result = kNameNoMemory;
    }
  }
  path->release();
  return result;
}

int kwOsxStorageDevice::exists(kwFileWorkItem* item) {
  kwPathText native(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), native); made != kNameMade) return finishWithName(item, made);
  struct stat info;
  if (::stat(native.c_str(), &info) == 0) return item->finish(kFileStatusDone);
  if (!_useWritePath) return finishWithErrno(item);
  kwPathText redirected(_writePathPool);
  if (const int made = getRedirectedName(native.c_str(), redirected); made != kNameMade) {
    return finishWithName(item, made);
  }
  if (::stat(redirected.c_str(), &info) == 0) return item->finish(kFileStatusDone);
  return finishWithErrno(item);
}

int kwOsxStorageDevice::open(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return item->finish(kFileStatusBadHandle);
  const bool readAccess = (item->_flags & kFileFlagRead) != 0;
  const bool writeAccess = (item->_flags & kFileFlagWrite) != 0;
  int flags = O_RDONLY;
  if (readAccess && writeAccess) {
    flags = O_CREAT | O_RDWR;
  } else if (writeAccess) {
    flags = O_CREAT | O_WRONLY | O_TRUNC;
  }

  kwPathText native(_writePathPool);
  kwPathText redirected(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), native); made != kNameMade) return finishWithName(item, made);
  if (_useWritePath) {
    if (const int made = getRedirectedName(native.c_str(), redirected); made != kNameMade) {
      return finishWithName(item, made);
    }
  }

  const char* use = native.c_str();
  bool shadowExists = false;
  struct stat nativeInfo;
  struct stat shadowInfo;
  bool nativeExists = false;
  if (readAccess) {
    nativeExists = ::lstat(native.c_str(), &nativeInfo) == 0;
    int nativeError = errno;
    shadowExists = _useWritePath && ::lstat(redirected.c_str(), &shadowInfo) == 0;
    if (!nativeExists && !shadowExists) {
      errno = nativeError;
      return finishWithErrno(item);
    }
    file->_size = static_cast<uint64_t>(shadowExists ? shadowInfo.st_size : nativeInfo.st_size);
    if (shadowExists) use = redirected.c_str();
  }
  const bool useShadow = _useWritePath && (writeAccess || shadowExists);
  if (useShadow) {
    use = redirected.c_str();
    if (!makeShadowFolders(use, _writePathPool)) return item->finish(kFileStatusOutOfMemory);
    // Read-write without a shadow: the shadow starts as a copy of the bundle
    // file, so that reads see its bytes and the bundle stays untouched.
    if (readAccess && writeAccess && !shadowExists && copyFile(native.c_str(), use) != 0) {
      return finishWithErrno(item);
    }
  }
  const int handle = writeAccess ? ::open(use, flags, kFileMode) : ::open(use, flags);
  if (handle < 0) return finishWithErrno(item);
  file->_handle = handle;
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::close(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr || !file->hasHandle()) return item->finish(kFileStatusBadHandle);
  if (::close(static_cast<int>(file->_handle)) != 0) return finishWithErrno(item);
  file->_handle = kwFileDescriptor::kNoHandle;
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::makeDirectory(kwFileWorkItem* item) {
  kwPathText native(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), native); made != kNameMade) return finishWithName(item, made);
  if (::mkdir(native.c_str(), kFolderMode) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::removeDirectory(kwFileWorkItem* item) {
  kwPathText native(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), native); made != kNameMade) return finishWithName(item, made);
  if (::rmdir(native.c_str()) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::remove(kwFileWorkItem* item) {
  kwPathText native(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), native); made != kNameMade) return finishWithName(item, made);
  if (_useWritePath) {
    kwPathText redirected(_writePathPool);
    const int made = getRedirectedName(native.c_str(), redirected);
    if (made == kNameNoMemory) return item->finish(kFileStatusOutOfMemory);
    if (made == kNameMade && ::unlink(redirected.c_str()) == 0) return item->finish(kFileStatusDone);
  }
  if (::unlink(native.c_str()) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::getFileList(kwFileWorkItem* item) {
  auto* list = static_cast<kwStringRefList*>(item->_buffer);
  if (list == nullptr || list->getCount() == 0) return item->finish(kFileStatusFailed);
  // The pattern's own reference keeps its text while it leaves the list.
  const kwStringRef patternText = (*list)[list->getCount() - 1];
  list->remove(list->getCount() - 1);

  kwPathText folder(_writePathPool);
  kwPathText pattern(_writePathPool);
  if (const int made = getNativeName(item->_path.c_str(), folder); made != kNameMade) return finishWithName(item, made);
  if (const int made = getNativeName(patternText.c_str(), pattern); made != kNameMade) return finishWithName(item, made);
  // "^", "$" and at most two characters for each one of the pattern.
  kwPathText expression(_writePathPool);
  const size_t expressionLength = 2 * pattern.length() + 2;
  if (!expression.allocate(expressionLength)) return item->finish(kFileStatusOutOfMemory);
  if (kwWildcardToRegex(pattern.c_str(), expression.data(), expressionLength + 1) != 0) {
    return item->finish(kFileStatusFailed);
  }
  kwRegularExpression matcher(nullptr);
  if (matcher.compile(expression.c_str()) == nullptr) return item->finish(kFileStatusFailed);
  switch (walkFolder(folder.c_str(), "", matcher, list, item->_flags, _writePathPool)) {
    case kWalkDone: return item->finish(kFileStatusDone);
    case kWalkNoMemory: return item->finish(kFileStatusOutOfMemory);
    default: return item->finish(kFileStatusFailed);
  }
}

}  // namespace Core
