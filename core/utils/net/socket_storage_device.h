#pragma once

#include <atomic>
#include <cstdint>

#include "core/io/physical_storage_device.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/blocking_queue.h"

namespace Core {
class kwSignal;
class kwThread;
}  // namespace Core

// A storage device for development: it waits for a development host to
// connect on a TCP port and forwards every file request of its media to
// that host as one message (socket_storage_message.h), answering each work
// item from the host's reply.
//
//   callers --exists/open/.../remove--> _itemInQueue --> server thread
//     (status 1)                                          | request, reply
//   waitForWorkItem <--------------- _ioSignal <----------+ status 2 or 18
//
// Only the server thread touches the socket. One host is served at a time;
// while connected the listening socket is closed, and when an exchange fails
// (a send that stops, a reply that is malformed, longer than its request can
// need, or that does not arrive within _replyTimeout seconds of silence) the
// item gets status 18, the connection is closed and the device listens
// again. A reply whose flag is 0 fails only its item.
//
// Listening binds _bindAddress (loopback unless configured otherwise) and
// waits for a host in short polls, so a release never waits on a host that
// never comes.
//
// The thread and signal come from the system heap, the socket and the
// message buffers from the device's pool. `_asyncThread` is a struct field
// of the pointer it holds (copies of a device do not share the thread); the
// queue is made with the device, inactive, and activate() activates it.

namespace Utils {

class kwSocket;

#define KW_FIELDS_kwSocketStorageDevice(F)                                                                       \
  F(_port, Core::kwUnsignedIntMetaField, Core::kwDefault(29999u))                                                   \
  F(_asyncThread, Core::kwStructMetaField, Core::kwStructOf<Core::kwThread*>(), Core::kwShallowCopy{Core::kwCopyReset}, \
    Core::kwDeepCopy{Core::kwCopyReset})                                                                           \
  F(_itemInQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwQueue>(), Core::kwConstruct(),               \
    Core::kwReconstruct())                                                                                         \
  F(_ioSignal, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwSignal>(), Core::kwConstruct(),                 \
    Core::kwReconstruct())                                                                                         \
  F(_connected, Core::kwBoolMetaField)                                                                             \
  F(_shutdown, Core::kwBoolMetaField)

class kwSocketStorageDevice : public Core::kwPhysicalStorageDevice {
  KW_CLASS(kwSocketStorageDevice, Core::kwPhysicalStorageDevice, KW_FIELDS_kwSocketStorageDevice)
 public:
  static constexpr unsigned kDefaultPort = 29999;
  static constexpr int kReadMediaAlignment = 4;
  static constexpr int kWriteMediaAlignment = 1;
  static constexpr int kMemoryAlignment = 4;
  static constexpr int kOptimalTransferSize = 8192;
  static constexpr int kServerPriority = 128;
  static constexpr uint32_t kQueueCapacity = 32;
  static constexpr int kReceiveChunk = 1024;
  static constexpr float kAcceptPollSeconds = 0.1f;
  static constexpr float kBindRetrySeconds = 0.5f;
  static constexpr float kDefaultReplyTimeout = 30.0f;

  // The plain constructor does what instantiation does: an inactive queue
  // and signal.
  kwSocketStorageDevice();
  ~kwSocketStorageDevice() override;

  static Core::kwStorageDevice* instantiate(Core::kwMemoryPool* pool);

  // Media properties, then the physical activation, the queue, the signal
  // and the server thread; 1 when any of them fails.
  int activate() override;
  // Each sets the item in progress and hands it to the server thread; 0.
  int exists(Core::kwFileWorkItem* item) override;
  int open(Core::kwFileWorkItem* item) override;
  int close(Core::kwFileWorkItem* item) override;
  int read(Core::kwFileWorkItem* item) override;
  int write(Core::kwFileWorkItem* item) override;
  int makeDirectory(Core::kwFileWorkItem* item) override;
  int removeDirectory(Core::kwFileWorkItem* item) override;
  int getFileList(Core::kwFileWorkItem* item) override;
  int remove(Core::kwFileWorkItem* item) override;
  // An item with the host cannot be stopped.
  int abortWorkItem(Core::kwFileWorkItem*) override { return 1; }
  // Blocking: returns once the item is no longer in progress.
  int waitForWorkItem(Core::kwFileWorkItem* item, bool blocking) override;
  uint64_t getFreeSpace() const override { return 0; }
  uint64_t getUsedSpace() const override { return 0; }

  // Ends the server thread (null item and _shutdown) and releases it.
  void userRelease() override;

  // Configuration, before activation: the dotted IPv4 address to listen on
  // (null: loopback); the longest silence while a reply is awaited.
  void setBindAddress(const char* address);
  const char* getBindAddress() const { return _bindAddress; }
  void setReplyTimeout(float seconds) { _replyTimeout = seconds; }

  // The port of the listening socket while waiting for a host (the one the
  // system chose when _port is 0); 0 while connected or not listening.
  unsigned getListeningPort() const { return _listeningPort.load(std::memory_order_acquire); }
  bool isHostConnected() const { return _connected.load(std::memory_order_acquire); }

  // Registered fields after the physical device's, in order.
  unsigned _port = kDefaultPort;
  Core::kwThread* _asyncThread = nullptr;
  Core::kwQueue* _itemInQueue = nullptr;
  Core::kwSignal* _ioSignal = nullptr;
  std::atomic<bool> _connected{false};
  std::atomic<bool> _shutdown{false};

 private:
  static void* serverThread(void* self);
  int queueItem(Core::kwFileWorkItem* item);
  // One request and its reply; sets the item's status. 1 when the
  // connection has to be dropped.
  int exchange(kwSocket* socket, Core::kwFileWorkItem* item);
  int sendAll(kwSocket* socket, const uint8_t* bytes, size_t length);
  // Receives exactly length bytes, waiting through silences shorter than
  // the reply time-out; 1 when the connection ends, stays silent or the
  // device shuts down.
  int receiveAll(kwSocket* socket, uint8_t* bytes, size_t length);
  void stopServer();

  char _bindAddress[16] = "127.0.0.1";
  float _replyTimeout = kDefaultReplyTimeout;
  std::atomic<unsigned> _listeningPort{0};
};

}  // namespace Utils
