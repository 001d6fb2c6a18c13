#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessory/accessory.h"

// An accessory whose session runs over an in-memory pipe that the device
// side (a test, a tool, a simulated device) controls: it delivers the bytes
// the game will read, takes the bytes the game wrote, and can cut reads and
// writes into chunks, answer the next reads or writes with 0 or -1, refuse
// output space, or refuse to open a session.
//
// The pipe belongs to the accessory; a session opened on it starts with
// both directions empty. Bytes delivered while no session is open are lost.

namespace PlatformAccessory {

class MemoryAccessory : public Accessory {
 public:
  // Its streams post their events to the run loop they are scheduled in.
  MemoryAccessory(std::string name, std::vector<std::string> protocolStrings);
  ~MemoryAccessory() override;

  std::unique_ptr<Session> openSession(const std::string& protocol) override;

  // The device side.
  void deliver(const uint8_t* bytes, size_t length);
  std::vector<uint8_t> takeWritten();
  size_t pendingInput() const;
  bool sessionOpen() const;
  int sessionsOpened() const { return _sessionsOpened; }
  // At most this many bytes per read or write (0: no limit).
  void setReadChunk(size_t bytes);
  void setWriteChunk(size_t bytes);
  // The next reads (or writes) answer these results (0 or -1) in order,
  // whatever the pipe holds.
  void queueReadResult(long result);
  void queueWriteResult(long result);
  // Refusing space keeps hasSpaceAvailable false; giving it back posts a
  // space-available event.
  void setSpaceAvailable(bool available);
  void setSessionFails(bool fails) { _sessionFails = fails; }
  // An event of the open session's input (or output) stream as the device
  // would raise it: an error or the end of the stream.
  void postStreamEvent(bool input, StreamEvent event);

 private:
  struct Pipe;
  class PipeInput;
  class PipeOutput;
  class PipeSession;

  std::shared_ptr<Pipe> _pipe;
  bool _sessionFails = false;
  int _sessionsOpened = 0;
};

}  // namespace PlatformAccessory
