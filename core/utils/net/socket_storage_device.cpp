/*
 * Carries out file requests on a remote host through a queue and one server thread. Calling
 * threads only mark an item as in progress and push it; the server thread pops one item at a time,
 * exchanges a request and a reply over its own kwSocket, sets the final status and raises
 * _ioSignal for the waiters. activate() builds the queue and the signal before it starts the
 * thread, and stopServer() joins the thread before either is released. The threads share the
 * queue, the signal, the item statuses and the atomic flags.
 */
#include "core/utils/net/socket_storage_device.h"

#include <chrono>
#include <cstring>

#include "core/io/constructed_member.h"
#include "core/io/file_descriptor.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"
#include "core/utils/net/socket.h"
#include "core/utils/net/socket_storage_message.h"

namespace Utils {

using Core::kwFileWorkItem;

KW_REGISTER_CLASS(kwSocketStorageDevice, KW_FIELDS_kwSocketStorageDevice)

kwSocketStorageDevice::kwSocketStorageDevice() {
  _itemInQueue = Core::kwNewConstructedMember<Core::kwQueue>();
  _ioSignal = Core::kwSignal::instantiate(nullptr);
}

kwSocketStorageDevice::~kwSocketStorageDevice() {
  // The server thread uses the queue and the signal, so it has to end before they are released.
  stopServer();
  Core::kwObjectReleaseAndClear(_itemInQueue);
  Core::kwObjectReleaseAndClear(_ioSignal);
}

Core::kwStorageDevice* kwSocketStorageDevice::instantiate(Core::kwMemoryPool* pool) {
  return Core::kwNewStorageObject<kwSocketStorageDevice>(pool);
}

void kwSocketStorageDevice::setBindAddress(const char* address) {
  const char* text = address != nullptr ? address : "127.0.0.1";
  // strncpy writes no terminator when the text fills the space, hence the next line. The 15
  // characters kept are enough for the longest dotted address, 255.255.255.255.
  std::strncpy(_bindAddress, text, sizeof _bindAddress - 1);
  _bindAddress[sizeof _bindAddress - 1] = '\0';
}

int kwSocketStorageDevice::activate() {
  if (isActive()) return 0;
  _readMediaAlignment = kReadMediaAlignment;
  _writeMediaAlignment = kWriteMediaAlignment;
  _memoryAlignment = kMemoryAlignment;
  _optimalTransferSize = kOptimalTransferSize;
  _removableMedia = false;
  if (kwPhysicalStorageDevice::activate() != 0) return 1;

  if (_itemInQueue == nullptr) _itemInQueue = Core::kwNewConstructedMember<Core::kwQueue>();
  if (_itemInQueue == nullptr) return 1;
  if (!_itemInQueue->isActive()) {
    _itemInQueue->setCapacity(kQueueCapacity);
    if (_itemInQueue->activate() != 0) return 1;
  }
  if (_ioSignal == nullptr) _ioSignal = Core::kwSignal::instantiate(nullptr);
  if (_ioSignal == nullptr) return 1;
  if (!_ioSignal->isActive() && _ioSignal->activate(false, true) != 0) return 1;
  if (_asyncThread == nullptr) {
    // Cleared before the thread starts; a value left over from stopServer() would make the new
    // thread leave its loop at once.
    _shutdown.store(false, std::memory_order_release);
    _asyncThread = Core::kwThread::create(nullptr);
    if (_asyncThread == nullptr) return 1;
    _asyncThread->setName("kwSocketStorage");
    _asyncThread->setFunction(&kwSocketStorageDevice::serverThread);
    _asyncThread->setUserData(this);
    _asyncThread->setPriority(kServerPriority);
    if (_asyncThread->start() != 0) {
      // With the pointer back at null, stopServer() does not try to join a thread that never ran.
      Core::kwObjectRelease(_asyncThread);
      _asyncThread = nullptr;
      return 1;
    }
  }
  return 0;
}

void kwSocketStorageDevice::userRelease() {
  stopServer();
  kwPhysicalStorageDevice::userRelease();
}

void kwSocketStorageDevice::stopServer() {
  // Makes a second call harmless: userRelease() and the destructor both come here.
  if (_asyncThread == nullptr) return;
  // Set before the null item is pushed, so that queueItem() already refuses new work while the
  // server is being woken.
  _shutdown.store(true, std::memory_order_release);
  // The null item ends a server waiting for items; a full queue is not
  // waited on (the server also looks at _shutdown after every item).
  if (_itemInQueue != nullptr && _itemInQueue->isActive()) _itemInQueue->push(nullptr, false);
  // After the join the server no longer pops, so the loop below can empty the queue without
  // competing with it.
  _asyncThread->join();
  Core::kwObjectRelease(_asyncThread);
  _asyncThread = nullptr;
  // Items that never reached a host fail, so that no caller waits for them.
  void* element = nullptr;
  while (_itemInQueue != nullptr && _itemInQueue->isActive() && _itemInQueue->pop(&element, false) == 0) {
    // A null element can be the wake-up item itself, left behind when the server ended because it
    // saw _shutdown.
    if (element != nullptr) static_cast<kwFileWorkItem*>(element)->setStatus(Core::kFileStatusFailed);
  }
  // Wakes a waiter so that it looks at its item's status again.
  if (_ioSignal != nullptr) _ioSignal->raise();
}

int kwSocketStorageDevice::queueItem(kwFileWorkItem* item) {
  // The status is set before the push because the server may finish the item as soon as it is
  // queued; setting it afterwards could overwrite the final status and leave waitForWorkItem()
  // looping.
  item->setStatus(Core::kFileStatusInProgress);
  if (_shutdown.load(std::memory_order_acquire) || _itemInQueue == nullptr || _itemInQueue->push(item, true) != 0) {
    return item->finish(Core::kFileStatusFailed);
  }
  return 0;
}

// All the operations queue the item in the same way; kwEncodeSocketRequest() later tells them
// apart by the item's _type.
int kwSocketStorageDevice::exists(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::open(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::close(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::read(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::write(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::makeDirectory(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::removeDirectory(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::getFileList(kwFileWorkItem* item) { return queueItem(item); }
int kwSocketStorageDevice::remove(kwFileWorkItem* item) { return queueItem(item); }

int kwSocketStorageDevice::waitForWorkItem(kwFileWorkItem* item, bool blocking) {
  // A non-blocking call returns 0 whatever the item's state, so the caller has to read the status
  // itself.
  if (!blocking || _ioSignal == nullptr) return 0;
  // The signal is raised once per finished item; the short waits also catch
  // a raise that another waiter took.
  while (item->isInProgress()) _ioSignal->waitTimeout(0.05f);
  return 0;
}

void* kwSocketStorageDevice::serverThread(void* self) {
  auto* device = static_cast<kwSocketStorageDevice*>(self);
  kwSocket socket;
  // Each pass serves one host. Items queued while no host is connected stay in progress until one
  // connects or stopServer() fails them.
  while (!device->_shutdown.load(std::memory_order_acquire)) {
    // Wait for a host, looking at _shutdown between short polls.
    while (!socket.isConnected()) {
      if (device->_shutdown.load(std::memory_order_acquire)) break;
      if (socket.listen(device->_port, false, kAcceptPollSeconds, device->_bindAddress) == 0) break;
      // listen() gives 1 both for no host yet and for a failure. Only a failure leaves the socket
      // closed, and then the pause keeps the loop from retrying the bind without rest.
      if (!socket.isOpen()) {
        device->_listeningPort.store(0, std::memory_order_release);
        Core::kwSleep(kBindRetrySeconds);
        continue;
      }
      device->_listeningPort.store(socket.getLocalPort(), std::memory_order_release);
    }
    // Still unconnected here means that the wait was ended by _shutdown.
    if (!socket.isConnected()) break;
    device->_listeningPort.store(0, std::memory_order_release);
    device->_connected.store(true, std::memory_order_release);

    while (socket.isConnected()) {
      void* element = nullptr;
      // The thread sleeps here between items, which is why stopServer() needs the null item to
      // wake it.
      if (device->_itemInQueue->pop(&element, true) != 0) continue;
      if (element == nullptr) {
        device->_connected.store(false, std::memory_order_release);
        socket.close();
        return nullptr;
      }
      auto* item = static_cast<kwFileWorkItem*>(element);
      if (device->exchange(&socket, item) != 0) socket.close();
      // Raised after exchange() has set the final status, so a woken waiter finds the item
      // finished.
      device->_ioSignal->raise();
      if (device->_shutdown.load(std::memory_order_acquire)) break;
    }
    device->_connected.store(false, std::memory_order_release);
  }
  device->_listeningPort.store(0, std::memory_order_release);
  socket.close();
  return nullptr;
}

// The item's status and the return value are separate answers: a refused request fails the item
// but returns 0 and keeps the connection, while a malformed reply fails the item and returns 1.
int kwSocketStorageDevice::exchange(kwSocket* socket, kwFileWorkItem* item) {
  kwNetBuffer message(kwPoolOfObject(this), kwSocketRequestLimit);
  // An item without a request form fails on its own: nothing was sent, so
  // the connection stays usable.
  if (kwEncodeSocketRequest(item, message) != 0) {
    item->setStatus(Core::kFileStatusFailed);
    return 0;
  }
  if (sendAll(socket, message.data(), message.size()) != 0) {
    item->setStatus(Core::kFileStatusFailed);
    return 1;
  }

  uint8_t header[kwSocketHeaderBytes];
  if (receiveAll(socket, header, sizeof header) != 0) {
    item->setStatus(Core::kFileStatusFailed);
    return 1;
  }
  const uint32_t length = kwReadWordLE(header);
  // A length outside what the request can be answered with is refused
  // before anything of it is read; the stream cannot be trusted after it.
  if (length < kwSocketMinimumReply || length > kwSocketReplyLimit(item)) {
    item->setStatus(Core::kFileStatusFailed);
    return 1;
  }
  // The length on the wire counts the header as well. The lower bound checked above has to cover
  // the header, or this subtraction would wrap.
  const uint32_t payloadLength = length - kwSocketHeaderBytes;
  // The request has been sent by now, so its buffer is reused for the reply.
  if (message.resize(payloadLength) != 0 || receiveAll(socket, message.data(), payloadLength) != 0) {
    item->setStatus(Core::kFileStatusFailed);
    return 1;
  }
  const kwSocketReplyResult result = kwApplySocketReply(item, message.data(), payloadLength);
  item->setStatus(result == kSocketReplySucceeded ? Core::kFileStatusDone : Core::kFileStatusFailed);
  return result == kSocketReplyMalformed ? 1 : 0;
}

int kwSocketStorageDevice::sendAll(kwSocket* socket, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    if (!socket->isConnected()) return 1;
    const size_t left = length - done;
    // The cap keeps the cast to int positive. A partial send only advances done: of 5000 bytes
    // with 3000 taken, the next pass offers the remaining 2000.
    const int n = socket->send(bytes + done, left > (1u << 30) ? (1 << 30) : static_cast<int>(left));
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int kwSocketStorageDevice::receiveAll(kwSocket* socket, uint8_t* bytes, size_t length) {
  using Clock = std::chrono::steady_clock;
  size_t done = 0;
  Clock::time_point lastData = Clock::now();
  while (done < length) {
    if (_shutdown.load(std::memory_order_acquire) || !socket->isConnected()) return 1;
    // 0 also comes back when the test failed and closed the socket; the next pass then ends at the
    // isConnected() check.
    if (socket->waitReadable(kAcceptPollSeconds) == 0) {
      const std::chrono::duration<float> silence = Clock::now() - lastData;
      // Silence is counted from the last data received, not from the start. With a limit of 30
      // seconds, a reply that brings some bytes every 20 seconds never times out.
      if (silence.count() > _replyTimeout) return 1;
      continue;
    }
    const size_t left = length - done;
    const int n = socket->receive(bytes + done, left > kReceiveChunk ? kReceiveChunk : static_cast<int>(left));
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
    lastData = Clock::now();
  }
  return 0;
}

}  // namespace Utils
