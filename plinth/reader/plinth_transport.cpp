#include "plinth/reader/plinth_transport.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/runtime/text/report.h"
#include "plinth/tag/tag_cipher.h"

using PlatformAccessory::Accessory;
using PlatformAccessory::AccessoryManager;
using PlatformAccessory::Stream;
using PlatformAccessory::StreamEvent;

namespace {

// Seconds since the first instant of 2001 (UTC), as the device's clock counts.
double referenceDateSeconds() {
  const double unix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return unix - 978307200.0;
}

}  // namespace

PlinthTransport::PlinthTransport(AccessoryManager* manager, PlinthTagCipher* cipher)
    : _manager(manager != nullptr ? *manager : AccessoryManager::shared()),
      _library(cipher),
      _protocol(cipher),
      _clock(referenceDateSeconds) {
  for (auto& toy : _toys) toy = std::make_unique<PlinthToy>(&_library);
}

PlinthTransport::~PlinthTransport() {
  closeSession();
  if (_registered) {
    _manager.removeObserver(_observers[0]);
    _manager.removeObserver(_observers[1]);
  }
  if (_accessory != nullptr && _accessory->delegate() == this) _accessory->setDelegate(nullptr);
  _protocol.setDebugSink(nullptr);
  for (int i = PlinthProtocol::kSlotCount - 1; i >= 0; --i) _toys[i].reset();
}

PlinthTransport& PlinthTransport::shared() {
  static PlinthTransport transport;
  return transport;
}

double PlinthTransport::sinceConnect() const { return _clock() - _connectTime; }

void PlinthTransport::enable() {
  PlinthProtocolConfig config = _protocol.getConfig();
  config.msResponseTimeout = 1000;
  config.msStatusPollPeriod = 528;
  _protocol.setConfig(config);
  _protocol.reset(1);
  _protocol.cipher().loadKeyTextSetting();
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) _toys[i]->attach(_protocol.slot(i));
  // Registered once: a second registration would only see every event again
  // and find nothing left to do.
  if (!_registered) {
    _registered = true;
    _observers[0] = _manager.addObserver(AccessoryManager::kDidConnect,
                                         [this](const std::shared_ptr<Accessory>& a) { accessoryConnected(a); });
    _observers[1] = _manager.addObserver(AccessoryManager::kDidDisconnect,
                                         [this](const std::shared_ptr<Accessory>& a) { accessoryDisconnected(a); });
  }
  _manager.registerForLocalNotifications();
  if (_connectWish) connect();
}

void PlinthTransport::disable() {
  closeSession();
  if (_accessory != nullptr && _accessory->delegate() == this) _accessory->setDelegate(nullptr);
  _accessory.reset();
}

void PlinthTransport::connect() {
  _connectWish = true;
  if (_accessory != nullptr) return;
  // A copy: opening a session may change nothing here, but observers could.
  const std::vector<std::shared_ptr<Accessory>> connected = _manager.connectedAccessories();
  for (const std::shared_ptr<Accessory>& accessory : connected) tryAccessory(accessory);
}

void PlinthTransport::tryAccessory(const std::shared_ptr<Accessory>& accessory) {
  if (_accessory != nullptr || accessory == nullptr) return;
  for (const std::string& protocol : accessory->protocolStrings()) {
    if (protocol != kProtocolString) continue;
    _accessory = accessory;
    openSession(kProtocolString);
    break;
  }
  if (_accessory == nullptr) return;
  if (_verbose) std::printf("[Plinth] Plinth connected: %s\n", _accessory->name().c_str());
  _connectTime = _clock();
}

void PlinthTransport::openSession(const char* protocol) {
  _protocol.reset(1);
  _accessory->setDelegate(this);
  _session = _accessory->openSession(protocol);
  if (_session == nullptr) {
    if (_verbose) std::printf("[Plinth] Creating session failed.\n");
    return;
  }
  _outputQueue.clear();
  _outputQueue.reserve(kOutputQueueReports * kReportSize);
  _assembled = 0;
  Stream* streams[2] = {&_session->inputStream(), &_session->outputStream()};
  for (Stream* stream : streams) {
    stream->setDelegate(this);
    stream->scheduleInRunLoop(_manager.runLoop());
    stream->open();
  }
}

void PlinthTransport::closeSession() {
  if (_session == nullptr) return;
  Stream* streams[2] = {&_session->inputStream(), &_session->outputStream()};
  for (Stream* stream : streams) {
    stream->close();
    stream->removeFromRunLoop(_manager.runLoop());
    stream->setDelegate(nullptr);
  }
  _session.reset();
  _outputQueue.clear();
  _assembled = 0;
  _dropping = false;
  _protocol.reset(1);
}

void PlinthTransport::disconnect() {
  _connectWish = false;
  if (_accessory == nullptr) return;
  if (_verbose) std::printf("[Plinth] Plinth disconnected.\n");
  closeSession();
  if (_accessory->delegate() == this) _accessory->setDelegate(nullptr);
  _accessory.reset();
}

void PlinthTransport::accessoryConnected(const std::shared_ptr<Accessory>& accessory) {
  if (_connectWish) tryAccessory(accessory);
}

void PlinthTransport::accessoryDisconnected(const std::shared_ptr<Accessory>& accessory) {
  if (accessory == nullptr || accessory != _accessory) return;
  disconnect();
}

void PlinthTransport::accessoryDidDisconnect(Accessory&) {}

void PlinthTransport::handleStreamEvent(Stream& stream, StreamEvent event) {
  if (event == PlatformAccessory::kStreamHasBytesAvailable) {
    readData();
  } else if (event == PlatformAccessory::kStreamHasSpaceAvailable) {
    writeData();
  } else if (event == PlatformAccessory::kStreamErrorOccurred || event == PlatformAccessory::kStreamEndEncountered) {
    streamFailed(stream, event);
  }
}

void PlinthTransport::streamFailed(Stream& stream, StreamEvent event) {
  if (_session == nullptr) return;
  const bool input = &stream == &_session->inputStream();
  Core::kwReportWarning("Plinth: the reader's %s stream %s; the session is closed and the reader taken again.",
                        input ? "input" : "output", event == PlatformAccessory::kStreamErrorOccurred ? "failed" : "ended");
  if (_verbose) std::printf("[Plinth] Stream %s.\n", event == PlatformAccessory::kStreamErrorOccurred ? "error" : "ended");
  // As when the reader leaves: the session and the reader go (the stream
  // goes with the session: nothing touches it after this) ...
  const bool wish = _connectWish;
  disconnect();
  // ... and, as when it comes back while the game wants it, it is taken
  // again: at once when it is still plugged in, else on its arrival.
  if (wish) connect();
}

void PlinthTransport::readData() {
  if (_session == nullptr) return;
  PlatformAccessory::InputStream& input = _session->inputStream();
  uint8_t buffer[kReadBufferSize];
  while (_session != nullptr && input.hasBytesAvailable()) {
    const long n = input.read(buffer, sizeof buffer);
    // Nothing read or an error: this pass ends; the next event or frame reads on.
    if (n <= 0) break;
    // Reports may arrive cut anywhere; only whole ones reach the protocol.
    const int got = static_cast<int>(n > kReadBufferSize ? kReadBufferSize : n);
    int used = 0;
    while (used < got) {
      int take = kReportSize - _assembled;
      if (take > got - used) take = got - used;
      std::memcpy(_assembly + _assembled, buffer + used, static_cast<size_t>(take));
      _assembled += take;
      used += take;
      if (_assembled < kReportSize) break;
      _assembled = 0;
      if (_verbose) {
        std::printf("[%f] plinth > [%c]", sinceConnect(), _assembly[0]);
        for (int i = 0; i < kReportSize; ++i) std::printf(" %02x", _assembly[i]);
        std::printf("\n");
      }
      _protocol.receive(_assembly, kReportSize);
    }
  }
}

void PlinthTransport::writeData() {
  if (_session == nullptr) return;
  PlatformAccessory::OutputStream& output = _session->outputStream();
  while (output.hasSpaceAvailable() && !_outputQueue.empty()) {
    const long n = output.write(_outputQueue.data(), _outputQueue.size());
    if (n < 0) {
      if (_verbose) std::printf("[Plinth] Write error.\n");
      break;
    }
    // Nothing taken: this pass ends; the next event or frame writes on.
    if (n == 0) break;
    const size_t written = static_cast<size_t>(n) > _outputQueue.size() ? _outputQueue.size() : static_cast<size_t>(n);
    if (_verbose) {
      std::printf("[%f] plinth < [%c]", sinceConnect(), _outputQueue[0]);
      for (size_t i = 0; i < written; ++i) std::printf(" %02x", _outputQueue[i]);
      std::printf("\n");
    }
    _outputQueue.erase(_outputQueue.begin(), _outputQueue.begin() + static_cast<long>(written));
  }
}

void PlinthTransport::update(float seconds) {
  if (_session == nullptr) return;
  readData();
  if (_session == nullptr) return;
  for (auto& toy : _toys) toy->update();
  _protocol.tick(seconds);
  uint8_t report[kReadBufferSize];
  int length = _protocol.produceReport(report, sizeof report);
  if (length > 0) {
    if (length > kReadBufferSize) length = kReadBufferSize;
    if (length < kReportSize) {
      std::memset(report + length, 0, static_cast<size_t>(kReportSize - length));
      length = kReportSize;
    }
    if (_outputQueue.size() + static_cast<size_t>(length) > kOutputQueueReports * kReportSize) {
      // The reader takes nothing: the report is dropped, reported once per stall.
      ++_droppedReports;
      if (!_dropping) {
        Core::kwReportWarning("Plinth: the reader takes no more bytes; a '%c' report was dropped (%zu bytes queued).",
                              report[0], _outputQueue.size());
      }
      _dropping = true;
      if (_verbose) std::printf("[Plinth] Output queue full; report dropped.\n");
    } else {
      _dropping = false;
      _outputQueue.insert(_outputQueue.end(), report, report + length);
    }
  }
  // Bytes a failed write left queued are offered again every frame.
  writeData();
}

void PlinthTransport::setVerbose(bool verbose) {
  _protocol.setDebugSink(verbose ? &_debugPrinter : nullptr);
  _verbose = verbose;
}
