#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/io/file_path.h"
#include "core/io/physical_storage_device.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/platform/blocking_queue.h"
#include "core/object/registration/class_registration_macros.h"

// The Darwin file device over POSIX. Exists, open, close, directories,
// listing and remove run synchronously on the pumping thread; reads and
// writes go to one transfer thread of the device (pread and pwrite at the
// item's offset), which raises _ioSignal after each item.
//
// A blocking pass waits for each transfer it starts: when no transfer is
// queued or running, the pumping thread does that transfer itself, which
// spares the hand-off and the transfer thread's wake-up (tens of
// microseconds against a few for a read from the page cache) and keeps the
// order of the transfers, since only the pumping thread queues them. A pass
// that must not wait (updateWithoutWaiting) does such a read on the pumping
// thread too when the page cache holds all of its bytes (a read that would
// not wait), and hands it to the transfer thread otherwise.
//
// Bundle-rooted devices (native path = write-path base + "/") redirect
// writes into the tmp folder next to the bundle: a file written at run time
// shadows the bundle file of the same name, and reads prefer the shadow.
//
//   native name      the item's native path; with the lower-case switch on
//                    and outside "/Documents", lower-cased after the
//                    device's native path prefix
//   redirected name  the native name with "/../tmp" put in front of its
//                    directory (the same place below the tmp folder)
//
// Opening a bundle file for reading and writing works on a shadow copy of
// the bundle file (made on first such open), never on an empty new file.
//
// Activation gives the write-path pool ("QuernWritePath", 10240 bytes of the
// device's own pool, thread-safe): every temporary path text of an operation
// (native and redirected names, the folders made for a shadow copy, the
// texts of a listing) is taken from it at its own length and given back when
// the operation ends. An operation whose texts the pool cannot hold
// finishes with status 7 (a listing with 18, as a listing that fails).
//
// The transfer thread is a POSIX thread with a 32768-byte stack (raised to
// the host's floor) whose handle is the struct field _asyncThread; it is no
// engine thread and allocates nothing.

namespace Core {

class kwSignal;

// Work-item status of a POSIX error number.
int kwStatusFromErrno(int error);

// A temporary path text in a memory pool, exactly as long as its text, given
// back when it goes. Empty until made; making it fails (false, and the old
// text stays) when the pool cannot hold the new text, which is never cut.
class kwPathText {
 public:
  explicit kwPathText(kwMemoryPool* pool) : _pool(pool) {}
  ~kwPathText() { release(); }
  kwPathText(const kwPathText&) = delete;
  kwPathText& operator=(const kwPathText&) = delete;

  // The pieces one after the other (they may be this text's own).
  bool make(std::initializer_list<std::string_view> pieces);
  // Room for `length` characters, zero-filled and terminated.
  bool allocate(size_t length);
  void release();

  const char* c_str() const { return _text != nullptr ? _text : ""; }
  char* data() { return _text; }
  size_t length() const { return _length; }

 private:
  kwMemoryPool* _pool;
  char* _text = nullptr;
  size_t _length = 0;
};

// _asyncThread is a struct field of the thread handle (the device starts
// and joins the thread itself; copies of a device do not share it). The
// queue, the signal and the write-path pool are made with the device,
// inactive; activate() activates them (the signal with auto-reset).
#define KW_FIELDS_kwOsxStorageDevice(F)                                                             \
  F(_asyncThread, kwStructMetaField, kwStructOf<pthread_t>(), kwShallowCopy{kwCopyReset},           \
    kwDeepCopy{kwCopyReset})                                                                        \
  F(_itemInQueue, kwObjectRefMetaField, kwRefersTo<kwQueue>(), kwConstruct(), kwReconstruct())        \
  F(_ioSignal, kwObjectRefMetaField, kwRefersTo<kwSignal>(), kwConstruct(), kwReconstruct())          \
  F(_writePathPool, kwObjectRefMetaField, kwRefersTo<kwHeapMemoryPool>(), kwConstruct(), kwReconstruct()) \
  F(_useWritePath, kwBoolMetaField, kwDefault(true))

class kwOsxStorageDevice : public kwPhysicalStorageDevice {
  KW_CLASS(kwOsxStorageDevice, kwPhysicalStorageDevice, KW_FIELDS_kwOsxStorageDevice)
 public:
  // Bytes of the write-path pool.
  static constexpr size_t kWritePathPoolBytes = 10240;

  // The plain constructor does what instantiation does: an inactive queue,
  // signal and write-path pool.
  kwOsxStorageDevice();
  ~kwOsxStorageDevice() override;
  // With an active queue: pushes the null item that ends the transfer
  // thread and joins it, before the registered fields let go of the queue
  // and the signal the thread uses.
  void userRelease() override;

  static kwStorageDevice* instantiate(kwMemoryPool* pool);

  int activate() override;
  int exists(kwFileWorkItem* item) override;
  int open(kwFileWorkItem* item) override;
  int close(kwFileWorkItem* item) override;
  // Hand the item to the transfer thread (status 1); 0.
  int read(kwFileWorkItem* item) override;
  int write(kwFileWorkItem* item) override;
  int makeDirectory(kwFileWorkItem* item) override;
  int removeDirectory(kwFileWorkItem* item) override;
  int getFileList(kwFileWorkItem* item) override;
  int remove(kwFileWorkItem* item) override;
  int abortWorkItem(kwFileWorkItem*) override { return 1; }
  int waitForWorkItem(kwFileWorkItem* item, bool blocking) override;
  uint64_t getFreeSpace() const override { return 0; }
  uint64_t getUsedSpace() const override { return 0; }

  // Results of the name operations.
  enum NameResult : int { kNameMade = 0, kNameTooLong = 1, kNameNoMemory = 2 };
  // The names an item's path stands for (see above), made in `out` (a text
  // of the write-path pool); kNameTooLong when a name does not fit the path
  // limit, kNameNoMemory when the pool cannot hold it.
  int getNativeName(const char* path, kwPathText& out) const;
  // The folders virtual devices stand on: their names are used as given.
  void noteMountedFolder(const char* nativeFolder, bool mounted) override;
  int getRedirectedName(const char* nativeName, kwPathText& out) const;

  // Whether the transfer thread runs (started and not yet joined).
  bool hasTransferThread() const { return _threadStarted; }

  // Registered fields after the physical device's, in memory order.
  kwHeapMemoryPool* _writePathPool = nullptr;
  bool _useWritePath = true;
  pthread_t _asyncThread{};
  kwQueue* _itemInQueue = nullptr;
  kwSignal* _ioSignal = nullptr;

 private:
  static void* transferThread(void* self);
  // One whole transfer of an item, its bytes and final status set.
  static void performTransfer(kwFileWorkItem* item);
  // A read done on the pumping thread from the bytes the page cache holds,
  // never waiting for the medium; false, with the item's status and count
  // untouched, when a byte is not in memory or the read fails.
  static bool performCachedRead(kwFileWorkItem* item);
  int queueTransfer(kwFileWorkItem* item);
  int startTransferThread();
  void stopTransferThread();
  int activateWritePathPool();

  bool _threadStarted = false;  // not registered: _asyncThread holds a joinable thread
  // Not registered: items queued to the transfer thread and not yet final
  // (raised by the pumping thread before a push, lowered by the transfer
  // thread after an item's status; atomic_ref on both sides).
  int32_t _transfersOutstanding = 0;
  // Not registered: the native folders mounted on this device, as given
  // (a folder mounted twice is listed twice). Any thread reads them.
  mutable std::mutex _mountedLock;
  std::vector<std::string> _mountedFolders;
};

}  // namespace Core
