#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/accessory/accessory.h"
#include "platform/accessory/memory_accessory.h"
#include "plinth/reader/plinth_transport.h"
#include "plinth/sim/plinth_reader_sim.h"
#include "plinth/tag/tag_cipher.h"

// A toy reader on the bench: a run loop, an accessory manager with one
// in-memory accessory that speaks the reader's protocol, a transport of its
// own with its own cipher, and the simulated reader behind the accessory.
// frame() runs one frame in virtual time:
//   1. the reader's replies that have fallen due reach the accessory's input
//   2. the run loop delivers the stream events (the transport reads)
//   3. the transport's update with the frame time
//   4. the run loop again; the bytes the transport wrote go to the reader
// Nothing here touches the process's shared transport, manager or cipher.
class PlinthSimRig {
 public:
  static constexpr float kFrameSeconds = 1.0f / 30.0f;

  PlinthSimRig();
  PlinthSimRig(const PlinthSimRig&) = delete;
  PlinthSimRig& operator=(const PlinthSimRig&) = delete;

  // Plugs the reader in, enables and connects the transport and asks for
  // the antenna; then runs frames until the protocol is ready (false when
  // it is not within maxFrames).
  bool start(int maxFrames = 600);
  void frame(float seconds = kFrameSeconds);
  // What step 3 of a frame runs in place of the transport's update (the
  // scripts' controller, which updates this transport); null: the update.
  void setUpdate(std::function<void(float)> update) { _update = std::move(update); }
  // Frames until done() holds (checked after each frame); false when
  // maxFrames ran out first.
  bool runUntil(const std::function<bool()>& done, int maxFrames);
  void runFrames(int count, float seconds = kFrameSeconds);

  PlinthReaderSim& sim() { return _sim; }
  PlinthTransport& transport() { return _transport; }
  PlinthProtocol& protocol() { return _transport.protocol(); }
  PlinthToy& toy(int slot) { return _transport.toy(slot); }
  PlinthTagCipher& cipher() { return _cipher; }
  PlatformAccessory::MemoryAccessory& accessory() { return *_accessory; }
  const std::shared_ptr<PlatformAccessory::MemoryAccessory>& accessoryPointer() const { return _accessory; }
  PlatformAccessory::AccessoryManager& manager() { return _manager; }
  PlatformAccessory::RunLoop& runLoop() { return _loop; }
  long frames() const { return _frames; }

 private:
  PlatformAccessory::RunLoop _loop;
  PlatformAccessory::AccessoryManager _manager;
  PlinthTagCipher _cipher;
  PlinthReaderSim _sim;
  std::shared_ptr<PlatformAccessory::MemoryAccessory> _accessory;
  PlinthTransport _transport;
  std::vector<uint8_t> _written;  // bytes from the game not yet a whole report
  long _frames = 0;
  std::function<void(float)> _update;
};
