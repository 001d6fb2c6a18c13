#pragma once

#include <atomic>
#include <cstdint>

#include "core/io/file_path.h"
#include "core/io/physical_storage_device.h"
#include "core/runtime/platform/blocking_queue.h"

namespace Core {
class kwSignal;
class kwThread;
}  // namespace Core

// A storage device whose files live on an HTTP server as small XML
// documents, one per file, served by the device's worker thread with one
// kwHttpRequest per operation. For development and online tests: a file is
// at most one transfer buffer (kOptimalTransferSize bytes).
//
// Address of a file: "<_path>/<handle>.xml", where _path is the server base
// ("http://host[:port]/dir") and the handle is the descriptor's _handle, or,
// when it has none, the FNV-1a hash (lower-cased) of the request's path with
// '\\' as '/', every occurrence of _path removed and everything up to the
// first ':' cut (the hash then becomes the descriptor's handle).
//
// Document the server returns for a GET:
//   <?xml ...?><file><size>N</size><int_data>V</int_data></file>   ".int" files
//   <?xml ...?><file><size>N</size><blob_data>L|L|...</blob_data></file>
// where each L is one base64 line of at most 45 bytes, padded with '$' (or
// '='). Upload body of a write (POST), CR LF line ends:
//   name=<path>
//   size=4            int_data=<signed decimal>       (".int", any case)
//   size=<n>          blob_data=<lines joined by '|'>  (others)
//
// Sizes from the server are checked against what was received: a read
// copies no more than the decoded data holds (and never past the data
// buffer), and a document that does not fit the text buffer fails.
//
//   callers --exists/open/read/write/remove--> _itemInQueue --> worker
//     (status 1)                                                 | HTTP
//   waitForWorkItem <----------------------- _ioSignal <---------+ status
//
// Only the worker touches the request, the document, the buffers and the
// held document's handle and time (one document, for one handle, for at
// most kHeldDocumentSeconds on the engine timer's wrapping clock).
//
// The thread and signal come from the system heap. `_asyncThread` is a
// struct field of the pointer it holds; the queue and the signal are made
// with the device, inactive, and activate() activates them.

namespace Utils {

#define KW_FIELDS_kwHttpRestStorageDevice(F)                                                                      \
  F(_xmlBufferHandle, Core::kwIntPtrMetaField, Core::kwDefault(-1))                                                 \
  F(_xmlBufferTime, Core::kwFloatMetaField)                                                                         \
  F(_asyncThread, Core::kwStructMetaField, Core::kwStructOf<Core::kwThread*>(), Core::kwShallowCopy{Core::kwCopyReset}, \
    Core::kwDeepCopy{Core::kwCopyReset})                                                                           \
  F(_itemInQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwQueue>(), Core::kwConstruct(),               \
    Core::kwReconstruct())                                                                                         \
  F(_ioSignal, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwSignal>(), Core::kwConstruct(), Core::kwReconstruct())

class kwHttpRestStorageDevice : public Core::kwPhysicalStorageDevice {
  KW_CLASS(kwHttpRestStorageDevice, Core::kwPhysicalStorageDevice, KW_FIELDS_kwHttpRestStorageDevice)
 public:
  using Clock = float (*)();

  static constexpr int kReadMediaAlignment = 1;
  static constexpr int kWriteMediaAlignment = 1;
  static constexpr int kMemoryAlignment = 4;
  static constexpr int kOptimalTransferSize = 0x8000;
  static constexpr int kTextBufferSize = 2 * kOptimalTransferSize;
  static constexpr int kWorkerPriority = 128;
  static constexpr unsigned kWorkerStackSize = 0x10000;
  static constexpr uint32_t kQueueCapacity = 32;
  static constexpr float kHeldDocumentSeconds = 5.0f;
  static constexpr int kEncoderLineLength = 64;

  // The plain constructor does what instantiation does: an inactive queue
  // and signal.
  kwHttpRestStorageDevice();
  ~kwHttpRestStorageDevice() override;
  // Ends the worker (null item) before the registered fields let go of the
  // queue and the signal it uses.
  void userRelease() override;

  static Core::kwStorageDevice* instantiate(Core::kwMemoryPool* pool);

  // Media properties, network activation, the physical activation, the
  // queue, the signal and the worker; 1 when any of them fails.
  int activate() override;
  // Ends the worker (null item) and deactivates the network layer; items
  // handed over afterwards fail.
  int deactivate() override;

  // Each sets the item in progress and hands it to the worker; 0.
  int exists(Core::kwFileWorkItem* item) override;
  int open(Core::kwFileWorkItem* item) override;
  int read(Core::kwFileWorkItem* item) override;
  int write(Core::kwFileWorkItem* item) override;
  int remove(Core::kwFileWorkItem* item) override;
  // Forgets the handle; done at once.
  int close(Core::kwFileWorkItem* item) override;
  // Not served (18).
  int makeDirectory(Core::kwFileWorkItem* item) override;
  int removeDirectory(Core::kwFileWorkItem* item) override;
  int getFileList(Core::kwFileWorkItem* item) override;
  // Waits for the item; 0.
  int abortWorkItem(Core::kwFileWorkItem* item) override;
  int waitForWorkItem(Core::kwFileWorkItem* item, bool blocking) override;
  uint64_t getFreeSpace() const override { return 0; }
  uint64_t getUsedSpace() const override { return 0; }

  // The handle the address of a path uses (see above).
  uint32_t computeFileHandle(const char* path) const;
  // "<_path>/<handle>.xml" of the item (storing a computed handle in its
  // descriptor); false when it does not fit.
  bool getFileAddress(Core::kwFileWorkItem* item, char* out, size_t capacity) const;

  // The clock the held document's age is measured on (the engine timer
  // unless a test gives another); set before activation.
  void setClock(Clock clock) { _clock = clock; }
  // The time-out of each HTTP exchange; set before activation.
  void setRequestTimeout(float seconds) { _requestTimeout = seconds; }

  // Registered fields after the physical device's, in order.
  intptr_t _xmlBufferHandle = -1;  // handle whose document the worker holds; -1 for none
  float _xmlBufferTime = 0.0f;     // clock reading when it was fetched
  Core::kwThread* _asyncThread = nullptr;
  Core::kwQueue* _itemInQueue = nullptr;
  Core::kwSignal* _ioSignal = nullptr;

 private:
  struct Worker;
  static void* workerThread(void* self);
  int queueItem(Core::kwFileWorkItem* item);
  void stopWorker();

  Clock _clock = nullptr;
  float _requestTimeout = 10.0f;
  std::atomic<bool> _accepting{false};
  bool _networkActive = false;
};

}  // namespace Utils
