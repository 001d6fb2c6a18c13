#include "core/io/darwin/darwin_storage_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/io/constructed_member.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/text/wildcard.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"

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

// Creates every folder level after "../tmp/" up to the last '/' (errors are
// left to the open that follows).
void makeShadowFolders(const char* path) {
  const char* start = std::strstr(path, "../tmp/");
  if (start == nullptr) return;
  char partial[kwFilePathCapacity + 1];
  const size_t base = static_cast<size_t>(start - path) + 7;
  for (const char* p = path + base; *p != '\0'; ++p) {
    if (*p != '/') continue;
    const size_t n = static_cast<size_t>(p - path);
    if (n >= sizeof partial) return;
    std::memcpy(partial, path, n);
    partial[n] = '\0';
    ::mkdir(partial, kFolderMode);
  }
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

bool isDirectoryEntry(const char* folder, const char* relative, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  char path[kwFilePathCapacity * 4];
  std::snprintf(path, sizeof path, "%s/%s%s", folder, relative, entry->d_name);
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// One folder level of a listing; returns the result of the last nested walk
// (1 when a folder cannot be opened).
int walkFolder(const char* folder, const char* relative, kwRegularExpression& pattern, kwStringRefList* list,
               int flags) {
  char path[kwFilePathCapacity * 4];
  std::snprintf(path, sizeof path, "%s/%s", folder, relative);
  DIR* directory = ::opendir(path);
  if (directory == nullptr) return 1;
  int result = 0;
  const bool wantFiles = (flags & kFileFlagListFiles) != 0;
  const bool wantDirectories = (flags & kFileFlagListDirectories) != 0;
  const bool recursive = (flags & kFileFlagRecursive) != 0;
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    char text[kwFilePathCapacity * 4];
    // A name that does not fit is left out rather than listed cut.
    const int written = std::snprintf(text, sizeof text, "%s%s", relative, name);
    if (written < 0 || written >= static_cast<int>(sizeof text)) continue;
    const bool isDirectory = isDirectoryEntry(folder, relative, entry);
    if (isDirectory) {
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (wantDirectories && pattern.isMatch(name)) list->append(text);
      if (recursive) {
        char nested[kwFilePathCapacity * 4 + 2];
        std::snprintf(nested, sizeof nested, "%s/", text);
        result = walkFolder(folder, nested, pattern, list, flags);
      }
    } else if (wantFiles && pattern.isMatch(name)) {
      list->append(text);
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

void kwOsxStorageDevice::stopTransferThread() {
  if (_asyncThread == nullptr) return;
  if (_itemInQueue != nullptr && _itemInQueue->isActive()) {
    _itemInQueue->push(nullptr, true);
    _asyncThread->join();
  }
  // The struct field cannot let go of the thread object: the device does.
  kwObjectRelease(_asyncThread);
  _asyncThread = nullptr;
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
  if (_asyncThread == nullptr) {
    _asyncThread = kwThread::create(nullptr);
    if (_asyncThread == nullptr) return 1;
    _asyncThread->setName("kwOsxStorageDevice");
    _asyncThread->setFunction(&kwOsxStorageDevice::transferThread);
    _asyncThread->setUserData(this);
    _asyncThread->setStackSize(kTransferStack);
    if (_asyncThread->start() != 0) {
      kwObjectRelease(_asyncThread);
      _asyncThread = nullptr;
      return 1;
    }
  }
  return kwPhysicalStorageDevice::activate();
}

void* kwOsxStorageDevice::transferThread(void* self) {
  auto* device = static_cast<kwOsxStorageDevice*>(self);
  for (;;) {
    void* element = nullptr;
    if (device->_itemInQueue->pop(&element, true) != 0) continue;
    if (element == nullptr) break;
    auto* item = static_cast<kwFileWorkItem*>(element);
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
    device->_ioSignal->raise();
  }
  return nullptr;
}

int kwOsxStorageDevice::queueTransfer(kwFileWorkItem* item) {
  kwFileDescriptor* file = item->getFile();
  if (file == nullptr || !file->hasHandle()) return item->finish(kFileStatusBadHandle);
  item->setStatus(kFileStatusInProgress);
  if (_itemInQueue->push(item, true) != 0) return item->finish(kFileStatusFailed);
  return 0;
}

int kwOsxStorageDevice::read(kwFileWorkItem* item) { return queueTransfer(item); }
int kwOsxStorageDevice::write(kwFileWorkItem* item) { return queueTransfer(item); }

int kwOsxStorageDevice::waitForWorkItem(kwFileWorkItem* item, bool blocking) {
  if (!blocking) return 0;
  while (item->isInProgress()) _ioSignal->waitTimeout(0.05f);
  return 0;
}

bool kwOsxStorageDevice::getNativeName(const char* path, kwFilePathBuffer& out) const {
  const char* text = path != nullptr ? path : "";
  if (static_cast<int>(std::strlen(text)) > kwFilePathCapacity) return false;
  out.set(text);
  if (kwGetLowerCaseNativeNames() && std::strstr(text, "/Documents") == nullptr) {
    const int start = kwStringStartsWithNoCase(text, _nativePath.c_str()) ? static_cast<int>(std::strlen(_nativePath.c_str())) : 0;
    char* data = out.data();
    for (int i = start; i < out.length(); ++i) data[i] = kwToLower(data[i]);
  }
  return true;
}

bool kwOsxStorageDevice::getRedirectedName(const char* nativeName, kwFilePathBuffer& out) const {
  kwFileContext* context = kwFileContext::getExistingInstance();
  kwFilePath* path = context != nullptr ? context->takePath(nativeName) : kwFilePath::instantiate(nullptr);
  if (path == nullptr) return false;
  if (context == nullptr) path->set(nativeName);
  kwFilePathBuffer directory;
  directory.set("/../tmp");
  directory.append(path->getDirectory());
  const bool ok = directory.length() <= kwFilePathCapacity && path->setDirectory(directory.c_str()) == 0;
  if (ok) out.set(path->getNativePath());
  const bool valid = ok && path->isValid();
  path->release();
  return valid;
}

int kwOsxStorageDevice::exists(kwFileWorkItem* item) {
  kwFilePathBuffer native;
  if (!getNativeName(item->_path.c_str(), native)) return item->finish(kFileStatusNotFound);
  struct stat info;
  if (::stat(native.c_str(), &info) == 0) return item->finish(kFileStatusDone);
  if (!_useWritePath) return finishWithErrno(item);
  kwFilePathBuffer redirected;
  if (!getRedirectedName(native.c_str(), redirected)) return item->finish(kFileStatusNotFound);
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

  kwFilePathBuffer native;
  kwFilePathBuffer redirected;
  if (!getNativeName(item->_path.c_str(), native)) return item->finish(kFileStatusNotFound);
  if (_useWritePath && !getRedirectedName(native.c_str(), redirected)) return item->finish(kFileStatusNotFound);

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
    makeShadowFolders(use);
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
  kwFilePathBuffer native;
  if (!getNativeName(item->_path.c_str(), native)) return item->finish(kFileStatusNotFound);
  if (::mkdir(native.c_str(), kFolderMode) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::removeDirectory(kwFileWorkItem* item) {
  kwFilePathBuffer native;
  if (!getNativeName(item->_path.c_str(), native)) return item->finish(kFileStatusNotFound);
  if (::rmdir(native.c_str()) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::remove(kwFileWorkItem* item) {
  kwFilePathBuffer native;
  if (!getNativeName(item->_path.c_str(), native)) return item->finish(kFileStatusNotFound);
  if (_useWritePath) {
    kwFilePathBuffer redirected;
    if (getRedirectedName(native.c_str(), redirected) && ::unlink(redirected.c_str()) == 0) {
      return item->finish(kFileStatusDone);
    }
  }
  if (::unlink(native.c_str()) != 0) return finishWithErrno(item);
  return item->finish(kFileStatusDone);
}

int kwOsxStorageDevice::getFileList(kwFileWorkItem* item) {
  auto* list = static_cast<kwStringRefList*>(item->_buffer);
  if (list == nullptr || list->getCount() == 0) return item->finish(kFileStatusFailed);
  kwFilePathBuffer patternText;
  patternText.set((*list)[list->getCount() - 1].c_str());
  list->remove(list->getCount() - 1);

  kwFilePathBuffer folder;
  kwFilePathBuffer pattern;
  if (!getNativeName(item->_path.c_str(), folder) || !getNativeName(patternText.c_str(), pattern)) {
    return item->finish(kFileStatusNotFound);
  }
  char expression[kwFilePathCapacity * 3];
  if (kwWildcardToRegex(pattern.c_str(), expression, sizeof expression) != 0) return item->finish(kFileStatusFailed);
  kwRegularExpression matcher(nullptr);
  if (matcher.compile(expression) == nullptr) return item->finish(kFileStatusFailed);
  if (walkFolder(folder.c_str(), "", matcher, list, item->_flags) != 0) return item->finish(kFileStatusFailed);
  return item->finish(kFileStatusDone);
}

}  // namespace Core
