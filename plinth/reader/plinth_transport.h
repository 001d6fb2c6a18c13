#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/accessory/accessory.h"
#include "plinth/reader/plinth_debug.h"
#include "plinth/reader/plinth_protocol.h"
#include "plinth/reader/plinth_toy.h"
#include "plinth/tag/wexel_tag.h"

class PlinthTagCipher;

// The toy reader as an external accessory: finds it among the connected
// accessories by its protocol string "com.orbelle.plinth", opens a session
// with an input and an output byte stream, assembles the incoming bytes
// into whole 32-byte reports for the command protocol, queues the outgoing
// reports, and once per frame runs the sixteen toy records, the protocol's
// timers and at most one outgoing report.
//
// The process has one transport (shared()); tests and tools make their own
// over their own accessory manager. Everything runs on the main thread:
// reports are parsed inside stream events between frames and at the start
// of every update.
//
// The connect wish is the game's: connect sets it, disconnect and the
// held reader's departure clear it; while it is clear arriving readers are
// ignored. A stream error or the end of a stream ends the session, with a
// report, and keeps the wish: the reader is taken again.
class PlinthTransport : private PlatformAccessory::StreamDelegate, private PlatformAccessory::AccessoryDelegate {
 public:
  static constexpr const char* kProtocolString = "com.orbelle.plinth";
  static constexpr int kReportSize = PlinthProtocol::kReportSize;
  static constexpr int kReadBufferSize = 128;
  // Reports waiting to be written; a report beyond these is dropped.
  static constexpr size_t kOutputQueueReports = 16;

  // Null arguments: the shared accessory manager, the shared cipher.
  explicit PlinthTransport(PlatformAccessory::AccessoryManager* manager = nullptr, PlinthTagCipher* cipher = nullptr);
  ~PlinthTransport() override;
  PlinthTransport(const PlinthTransport&) = delete;
  PlinthTransport& operator=(const PlinthTransport&) = delete;

  static PlinthTransport& shared();

  // Configures and restarts the protocol, takes the key text setting,
  // attaches the toy records, registers for accessory notifications (once)
  // and connects when the game wishes it.
  void enable();
  // Closes the session and lets go of the reader; the connect wish stays.
  void disable();
  void connect();
  void disconnect();
  // A reader is held (also when its session could not be made).
  bool isConnected() const { return _accessory != nullptr; }
  // The per-frame step: nothing at all without a session.
  void update(float seconds);
  void setVerbose(bool verbose);
  PlinthProtocol& protocol() { return _protocol; }
  // Slots 0-15.
  PlinthToy& toy(int index) { return *_toys[index]; }

  // The clock of the verbose lines (seconds); the system clock unless set.
  void setClock(std::function<double()> clock) { _clock = std::move(clock); }
  size_t droppedReports() const { return _droppedReports; }
  size_t queuedBytes() const { return _outputQueue.size(); }
  bool hasSession() const { return _session != nullptr; }

 private:
  void tryAccessory(const std::shared_ptr<PlatformAccessory::Accessory>& accessory);
  void openSession(const char* protocol);
  void closeSession();
  void readData();
  void writeData();
  void handleStreamEvent(PlatformAccessory::Stream& stream, PlatformAccessory::StreamEvent event) override;
  // An error or the end of a session stream: reported; the session ends and
  // the reader is taken again (when the game wants it).
  void streamFailed(PlatformAccessory::Stream& stream, PlatformAccessory::StreamEvent event);
  void accessoryDidDisconnect(PlatformAccessory::Accessory& accessory) override;
  void accessoryConnected(const std::shared_ptr<PlatformAccessory::Accessory>& accessory);
  void accessoryDisconnected(const std::shared_ptr<PlatformAccessory::Accessory>& accessory);
  double sinceConnect() const;

  PlatformAccessory::AccessoryManager& _manager;
  qmrWexelTagLibrary _library;
  PlinthProtocol _protocol;
  std::unique_ptr<PlinthToy> _toys[PlinthProtocol::kSlotCount];
  PlinthDebug _debugPrinter;
  std::shared_ptr<PlatformAccessory::Accessory> _accessory;  // the reader in use
  std::unique_ptr<PlatformAccessory::Session> _session;
  std::vector<uint8_t> _outputQueue;  // exists while a session does
  uint8_t _assembly[kReportSize] = {};  // a report still arriving
  int _assembled = 0;
  double _connectTime = 0.0;
  bool _connectWish = false;
  bool _verbose = false;
  bool _registered = false;
  bool _dropping = false;
  size_t _droppedReports = 0;
  int _observers[2] = {0, 0};
  std::function<double()> _clock;
};
