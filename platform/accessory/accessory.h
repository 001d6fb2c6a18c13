#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runloop/run_loop.h"

// Our stand-in for the device's external-accessory interface: a manager
// that lists the connected accessories and tells observers when one is
// plugged in or pulled out, accessories with a name and the protocol
// strings they speak, and sessions whose input and output byte streams
// report their events through a delegate.
//
// Notifications and stream events are queued on a run loop (the main
// thread's by default) and delivered on its next turn, between frames, on
// the main thread. Nothing here is
// safe across threads.
//
// The device side of an accessory (the bytes it sends, what it does with
// the bytes it gets) is written by whoever plugs it in: memory_accessory.h
// has one over an in-memory pipe that tests and tools control.

namespace PlatformAccessory {

enum StreamEvent : int {
  kStreamOpenCompleted = 1,
  kStreamHasBytesAvailable = 2,
  kStreamHasSpaceAvailable = 4,
  kStreamErrorOccurred = 8,
  kStreamEndEncountered = 16,
};

class Accessory;
class Stream;

// The queue of events delivered between frames: the main thread's run loop.
using RunLoop = PlatformRunLoop::RunLoop;

class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  virtual void handleStreamEvent(Stream& stream, StreamEvent event) = 0;
};

// One direction of a session. A stream posts its events to the run loop it
// is scheduled in while it is open and has a delegate.
class Stream {
 public:
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void setDelegate(StreamDelegate* delegate) { _delegate = delegate; }
  StreamDelegate* delegate() const { return _delegate; }
  void scheduleInRunLoop(RunLoop& loop) { _runLoop = &loop; }
  void removeFromRunLoop(RunLoop& loop);
  void open();
  void close();
  bool isOpen() const { return _open; }

  // Queues an event for the delegate (dropped when the stream is closed or
  // gone by then).
  void postEvent(StreamEvent event);

 protected:
  Stream();
  virtual void onOpen() {}

 private:
  StreamDelegate* _delegate = nullptr;
  RunLoop* _runLoop = nullptr;
  bool _open = false;
  std::shared_ptr<Stream*> _alive;  // lets queued events see that the stream is gone
};

class InputStream : public Stream {
 public:
  virtual bool hasBytesAvailable() = 0;
  // Up to `most` bytes: the count read, 0, or -1 on an error.
  virtual long read(uint8_t* buffer, size_t most) = 0;
};

class OutputStream : public Stream {
 public:
  virtual bool hasSpaceAvailable() = 0;
  // The count written (maybe fewer than asked), 0, or -1 on an error.
  virtual long write(const uint8_t* bytes, size_t length) = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual InputStream& inputStream() = 0;
  virtual OutputStream& outputStream() = 0;
};

class AccessoryDelegate {
 public:
  virtual ~AccessoryDelegate() = default;
  virtual void accessoryDidDisconnect(Accessory& accessory) = 0;
};

class Accessory {
 public:
  Accessory(std::string name, std::vector<std::string> protocolStrings);
  virtual ~Accessory() = default;
  Accessory(const Accessory&) = delete;
  Accessory& operator=(const Accessory&) = delete;

  const std::string& name() const { return _name; }
  const std::vector<std::string>& protocolStrings() const { return _protocolStrings; }
  void setDelegate(AccessoryDelegate* delegate) { _delegate = delegate; }
  AccessoryDelegate* delegate() const { return _delegate; }
  bool isConnected() const { return _connected; }

  // A session for one of the accessory's protocols; null when it cannot be
  // made.
  virtual std::unique_ptr<Session> openSession(const std::string& protocol) = 0;

 private:
  friend class AccessoryManager;
  std::string _name;
  std::vector<std::string> _protocolStrings;
  AccessoryDelegate* _delegate = nullptr;
  bool _connected = false;
};

class AccessoryManager {
 public:
  enum Notification : int { kDidConnect = 0, kDidDisconnect = 1 };
  using Observer = std::function<void(const std::shared_ptr<Accessory>&)>;

  explicit AccessoryManager(RunLoop& loop = RunLoop::main());
  AccessoryManager(const AccessoryManager&) = delete;
  AccessoryManager& operator=(const AccessoryManager&) = delete;

  static AccessoryManager& shared();

  const std::vector<std::shared_ptr<Accessory>>& connectedAccessories() const { return _connected; }
  // Notifications are posted only after this.
  void registerForLocalNotifications() { _notifying = true; }
  int addObserver(Notification kind, Observer observer);
  void removeObserver(int id);
  RunLoop& runLoop() { return _loop; }

  // The device side: an accessory plugged in or pulled out. The list
  // changes at once; the notification (and, for a departure, the
  // accessory's delegate call) comes with the next pump.
  void plugIn(const std::shared_ptr<Accessory>& accessory);
  void pullOut(const std::shared_ptr<Accessory>& accessory);

 private:
  void notify(Notification kind, const std::shared_ptr<Accessory>& accessory);

  struct Entry {
    int id;
    Notification kind;
    Observer observer;
  };
  RunLoop& _loop;
  std::vector<std::shared_ptr<Accessory>> _connected;
  std::vector<Entry> _observers;
  int _nextId = 1;
  bool _notifying = false;
};

}  // namespace PlatformAccessory
