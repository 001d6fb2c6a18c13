#include "online/services/platform/lf_device.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "platform/bundle/strings_table.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/application.h"
#include "platform/shell/device_facts.h"
#include "platform/shell/url_schemes.h"

namespace loamfast {

namespace {

lfWallClock* gWallClock = nullptr;

// Machine names by device model index; the index of a name not listed is
// the table's length (22).
constexpr const char* kDeviceModels[] = {
    "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,3", "iPhone4,1", "iPhone5,1", "iPod1,1",
    "iPod2,1",   "iPod3,1",   "iPod4,1",   "iPod5,1",   "iPad1,1",   "iPad2,1",   "iPad2,2",   "iPad2,3",
    "iPad2,4",   "iPad3,1",   "iPad3,2",   "iPad3,3",   "i386",      "x86_64",
};
constexpr int32_t kDeviceModelCount = int32_t(sizeof(kDeviceModels) / sizeof(kDeviceModels[0]));

// Hardware classes of model indexes 0 to 12; every other model is class 3.
constexpr int32_t kHardwareClasses[] = {0, 1, 1, 3, 3, 3, 3, 0, 0, 1, 1, 3, 2};

// URL schemes of the publisher's applications by application value.
constexpr const char* kApplicationSchemes[LF_NUM_APPLICATIONS] = {
    nullptr,           "wyldmoorquest://", "wyldmoorrun://",       "wyldmoortales://",     "wyldmoorarena://",
    "wyldmoorcards://", "wyldmoorpuzzle://", nullptr, "wyldmoorfraymarch://", nullptr,
};

char gResourceDirectory[256] = "Loamfast.framework/Resources";

}  // namespace

void lfWallClock::set(lfWallClock* clock) { gWallClock = clock; }

uint64_t lfGetTimeMilliseconds() {
  if (gWallClock) return gWallClock->getMilliseconds();
  struct timeval now;
  gettimeofday(&now, nullptr);
  return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_usec) / 1000u;
}

void formatUtcTime(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  time_t seconds = time_t(lfGetTimeMilliseconds() / 1000u);
  struct tm utc;
  gmtime_r(&seconds, &utc);
  if (std::strftime(buffer, size, "%m/%d/%Y %H:%M:%S", &utc) == 0) buffer[0] = '\0';
}

void getCarrierName(nhString& out) { out = ""; }

void getMachineName(nhString& out) {
  std::string machine = PlatformShell::DeviceFacts::hardwareModel();
  if (machine.size() > 19) machine.resize(19);
  out = machine.c_str();
}

int32_t getDeviceModelIndexOf(const char* machineName) {
  if (!machineName) return kDeviceModelCount;
  for (int32_t i = 0; i < kDeviceModelCount; ++i) {
    if (std::strcmp(kDeviceModels[i], machineName) == 0) return i;
  }
  return kDeviceModelCount;
}

int32_t getDeviceModelIndex() {
  nhString machine;
  getMachineName(machine);
  if (machine.getLength() == 0) return kDeviceModelCount;
  return getDeviceModelIndexOf(machine);
}

int32_t getHardwareClassOfIndex(int32_t index) {
  if (index < 0 || index >= int32_t(sizeof(kHardwareClasses) / sizeof(kHardwareClasses[0]))) return 3;
  return kHardwareClasses[index];
}

int32_t getHardwareClass() { return getHardwareClassOfIndex(getDeviceModelIndex()); }

nhString getPreferredLanguage() { return nhString(PlatformShell::DeviceFacts::preferredLanguage().c_str()); }

void splitVersion(const char* text, int32_t* major, int32_t* minor, int32_t* patch) {
  int32_t parts[3] = {0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 3 && p && *p; ++i) {
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
      if (value < INT32_MAX / 10) value = value * 10 + (*p - '0');
      ++p;
    }
    parts[i] = int32_t(value);
    p = std::strchr(p, '.');
    if (p) ++p;
  }
  if (major) *major = parts[0];
  if (minor) *minor = parts[1];
  if (patch) *patch = parts[2];
}

void getOsVersionString(nhString& out) { out = PlatformShell::DeviceFacts::systemVersion().c_str(); }

void getOsVersionNumbers(int32_t* major, int32_t* minor, int32_t* patch) {
  nhString version;
  getOsVersionString(version);
  splitVersion(version, major, minor, patch);
}

float getOsVersion() {
  int32_t major = 0;
  int32_t minor = 0;
  getOsVersionNumbers(&major, &minor, nullptr);
  char text[32];
  std::snprintf(text, sizeof(text), "%d.%d", major, minor);
  return std::strtof(text, nullptr);
}

float getMinimumOsVersion() { return 5.1f; }
nhString getMinimumOsVersionString() { return nhString("5.1"); }

const char* getResourceDirectory() { return gResourceDirectory; }

int32_t setResourceDirectory(const char* path) {
  if (!path || std::strlen(path) >= sizeof(gResourceDirectory)) return 3;
  std::strcpy(gResourceDirectory, path);
  return 0;
}

nhString getLocalizedString(const char* key, ...) {
  if (!key) return nhString();
  std::string translation;
  std::string main = PlatformBundle::StringsTable::mainBundlePath();
  bool found = PlatformBundle::StringsTable::lookup(main, "Loamfast", key, &translation) && translation != key;
  if (!found) {
    found = PlatformBundle::StringsTable::lookup(main + "/" + gResourceDirectory, "Loamfast", key, &translation) &&
            translation != key;
  }
  if (!found) return nhString(key);
  va_list arguments;
  va_start(arguments, key);
  va_list copy;
  va_copy(copy, arguments);
  int n = std::vsnprintf(nullptr, 0, translation.c_str(), copy);
  va_end(copy);
  std::vector<char> text(n > 0 ? size_t(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size(), translation.c_str(), arguments);
  va_end(arguments);
  return nhString(text.data());
}

void showAlert(const char* title, const char* message) {
  if (!PlatformShell::Application::shared().mainScreen()) return;
  PlatformShell::AlertCenter::shared().show(title, message, "OK", nullptr);
}

const char* getApplicationUrlScheme(int32_t application) {
  if (application < 0 || application >= LF_NUM_APPLICATIONS) return nullptr;
  return kApplicationSchemes[application];
}

bool isApplicationInstalled(int32_t application) {
  const char* scheme = getApplicationUrlScheme(application);
  return scheme && PlatformShell::UrlSchemes::canOpenUrl(scheme);
}

bool lfIsApplicationInstalled(int32_t application) { return isApplicationInstalled(application); }

uint32_t hashBytes(const void* data, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  for (uint32_t i = 0; bytes && i < length; ++i) {
    h += bytes[i];
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

namespace {

// Reads size bytes of a file from the offset, retrying interrupted reads:
// the bytes read (short only at the end of the file), or -1 on an error.
ssize_t readBlock(int file, uint64_t offset, unsigned char* into, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(file, into + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

// Reads a file front to back in blocks on a helper thread, ahead of the
// caller, who hashes them in order: reading the next blocks overlaps hashing
// the current one. A block that nobody has begun to read when the caller
// wants it is read by the caller itself, so a helper that is slow to get a
// processor (a busy machine) costs the caller at most the rest of one
// block's read. The helper only reads; the hashing stays on the caller's
// thread.
class BlockPipe {
 public:
  static constexpr size_t kBlock = 64 << 10;
  static constexpr uint32_t kSlots = 8;

  explicit BlockPipe(int file) : _file(file) {}
  BlockPipe(const BlockPipe&) = delete;
  BlockPipe& operator=(const BlockPipe&) = delete;
  ~BlockPipe() { stop(); }

  // False when the memory or the helper thread could not be had (the caller
  // then reads by itself).
  bool start() {
    for (Slot& slot : _slots) {
      slot.bytes.reset(new (std::nothrow) unsigned char[kBlock]);
      if (!slot.bytes) return false;
    }
    _own.reset(new (std::nothrow) unsigned char[kBlock]);
    if (!_own) return false;
    if (pthread_create(&_thread, nullptr, &BlockPipe::run, this) != 0) return false;
    _started = true;
    return true;
  }

  // The next block in order: its bytes and their count (short at the end of
  // the file, 0 after it, -1 after a read error). The bytes stay the
  // caller's until the next call.
  ssize_t next(const unsigned char** bytes) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (_holdingSlot) {
      ++_consumed;  // the ring block handed out last time is free again
      _holdingSlot = false;
      _freed.notify_one();
    }
    for (;;) {
      if (_produced > _consumed) {
        // The helper's blocks are the next ones, in order.
        const Slot& slot = _slots[_consumed % kSlots];
        _holdingSlot = true;
        ++_handed;
        *bytes = slot.bytes.get();
        return slot.count;
      }
      if (_claimed == _handed) {
        // Nobody is reading the wanted block: the caller reads it now.
        const uint64_t index = _claimed++;
        lock.unlock();
        const ssize_t count = readBlock(_file, index * kBlock, _own.get(), kBlock);
        lock.lock();
        if (count < ssize_t(kBlock)) _ended = true;
        ++_handed;
        *bytes = _own.get();
        return count;
      }
      _filled.wait(lock);  // the helper is reading it
    }
  }

 private:
  struct Slot {
    std::unique_ptr<unsigned char[]> bytes;
    ssize_t count = 0;
  };

  static void* run(void* self) {
    static_cast<BlockPipe*>(self)->readAll();
    return nullptr;
  }

  void readAll() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
      _freed.wait(lock, [this] { return _stopping || _ended || _produced - _consumed < kSlots; });
      if (_stopping || _ended) return;
      // The ring's next place is the helper's alone until it is counted as
      // produced; the blocks in the ring follow each other, since the caller
      // only reads a block itself while the ring is empty and no read is
      // under way.
      const uint64_t index = _claimed++;
      Slot& slot = _slots[_produced % kSlots];
      lock.unlock();
      const ssize_t count = readBlock(_file, index * kBlock, slot.bytes.get(), kBlock);
      lock.lock();
      slot.count = count;
      ++_produced;
      if (count < ssize_t(kBlock)) _ended = true;  // the end of the file, or an error
      _filled.notify_one();
    }
  }

  void stop() {
    if (!_started) return;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stopping = true;
      _freed.notify_one();
    }
    pthread_join(_thread, nullptr);
    _started = false;
  }

  int _file;
  Slot _slots[kSlots];
  std::unique_ptr<unsigned char[]> _own;  // a block the caller read itself
  std::mutex _mutex;                      // guards everything below
  std::condition_variable _filled;        // the helper produced a block
  std::condition_variable _freed;         // the caller gave one back, or stop
  uint64_t _claimed = 0;                  // blocks whose read has begun, by either thread
  uint64_t _produced = 0;                 // blocks the helper put into the ring
  uint64_t _consumed = 0;                 // ring blocks the caller gave back
  uint64_t _handed = 0;                   // blocks handed to the caller
  bool _holdingSlot = false;              // the caller holds a ring block
  bool _ended = false;                    // a short block was read: nothing follows
  bool _stopping = false;
  bool _started = false;
  pthread_t _thread{};
};

// Files at least this long are read on a helper thread while they are hashed.
constexpr uint64_t kOverlappedFileSize = 4 * BlockPipe::kBlock;

}  // namespace

int32_t hashFile(const char* hashName, const char* path, uint8_t* digest, uint32_t* size) {
  if (!hashName || !path || !digest || !size) return 6;
  register_hash(&sha1_desc);
  register_hash(&md5_desc);
  register_hash(&sha256_desc);
  int index = find_hash(hashName);
  if (index < 0) return 6;
  const ltc_hash_descriptor& hash = hash_descriptor[index];
  uint32_t needed = uint32_t(hash.hashsize);
  if (*size < needed) {
    *size = needed;
    return 5;
  }
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 6;
  hash_state state;
  bool ok = hash.init(&state) == CRYPT_OK;
  struct stat info;
  bool overlapped = false;
  if (ok && fstat(file, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) >= kOverlappedFileSize) {
    // A large file: the next blocks are read while this one is hashed.
    BlockPipe pipe(file);
    if (pipe.start()) {
      overlapped = true;
      bool more = true;
      while (more) {
        const unsigned char* bytes = nullptr;
        const ssize_t n = pipe.next(&bytes);
        ok = n == 0 || (n > 0 && hash.process(&state, bytes, static_cast<unsigned long>(n)) == CRYPT_OK);
        more = ok && n == ssize_t(BlockPipe::kBlock);  // a short block is the last
      }
    }
  }
  if (ok && !overlapped) {
    // The file is read in large blocks, each handed to the hash whole.
    constexpr size_t kBlock = 64 << 10;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
    ok = block != nullptr;
    while (ok) {
      const ssize_t n = read(file, block.get(), kBlock);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      ok = hash.process(&state, block.get(), static_cast<unsigned long>(n)) == CRYPT_OK;
    }
  }
  close(file);
  if (!ok || hash.done(&state, digest) != CRYPT_OK) return 6;
  *size = needed;
  return 0;
}

void postLoamfastEvent(int32_t code, void* data, uint64_t userId) {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  if (userId == 0) {
    if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) userId = monitor->getUserId(0);
  }
  lfLoamfastEvent* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  event->_userId = userId;
  context->getDispatcher().postEvent(event, data);
}

}  // namespace loamfast
