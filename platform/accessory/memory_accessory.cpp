/*
 * Runs an accessory's session over one shared pipe, with the game reading and writing through
 * streams at one end and the device side filling and emptying it at the other. Opening a session
 * clears the pipe's bytes and scripted results, then builds two streams that register themselves
 * in it. The device side reaches the streams through those registrations to post events. The
 * streams start closed, so the game must open them before bytes flow.
 */
#include "platform/accessory/memory_accessory.h"

#include <algorithm>
#include <utility>

namespace PlatformAccessory {

// Shared by the accessory and its streams, so a session that outlives the accessory still has a
// valid pipe. The stream pointers are not owned; each stream sets its own and clears it.
struct MemoryAccessory::Pipe {
  std::deque<uint8_t> toGame;
  std::vector<uint8_t> fromGame;
  std::deque<long> readResults;
  std::deque<long> writeResults;
  size_t readChunk = 0;
  size_t writeChunk = 0;
  bool spaceAvailable = true;
  PipeInput* input = nullptr;  // the open session's streams
  PipeOutput* output = nullptr;
};

class MemoryAccessory::PipeInput : public InputStream {
 public:
  explicit PipeInput(std::shared_ptr<Pipe> pipe) : _pipe(std::move(pipe)) { _pipe->input = this; }
  ~PipeInput() override {
    // A newer session may have registered its own stream already, and destroying the older one
    // must not unregister it.
    if (_pipe->input == this) _pipe->input = nullptr;
  }
  // A scripted result counts as available, so a reader that asks first still comes to read it.
  bool hasBytesAvailable() override { return isOpen() && (!_pipe->toGame.empty() || !_pipe->readResults.empty()); }
  long read(uint8_t* buffer, size_t most) override {
    if (!isOpen()) return -1;
    // A scripted result is used up by one read and leaves the waiting bytes for the next.
    if (!_pipe->readResults.empty()) {
      const long result = _pipe->readResults.front();
      _pipe->readResults.pop_front();
      return result;
    }
    // The smallest limit wins: with 10 bytes waiting, room for 8 and a chunk of 3, this returns 3
    // and leaves 7.
    size_t n = std::min(most, _pipe->toGame.size());
    if (_pipe->readChunk != 0) n = std::min(n, _pipe->readChunk);
    std::copy_n(_pipe->toGame.begin(), n, buffer);
    _pipe->toGame.erase(_pipe->toGame.begin(), _pipe->toGame.begin() + static_cast<long>(n));
    return static_cast<long>(n);
  }

 protected:
  void onOpen() override {
    // Results scripted before the stream was opened have posted no event, so opening announces
    // them.
    if (hasBytesAvailable()) postEvent(kStreamHasBytesAvailable);
  }

 private:
  std::shared_ptr<Pipe> _pipe;
};

class MemoryAccessory::PipeOutput : public OutputStream {
 public:
  explicit PipeOutput(std::shared_ptr<Pipe> pipe) : _pipe(std::move(pipe)) { _pipe->output = this; }
  ~PipeOutput() override {
    if (_pipe->output == this) _pipe->output = nullptr;
  }
  bool hasSpaceAvailable() override { return isOpen() && _pipe->spaceAvailable; }
  long write(const uint8_t* bytes, size_t length) override {
    if (!isOpen()) return -1;
    if (!_pipe->writeResults.empty()) {
      const long result = _pipe->writeResults.front();
      _pipe->writeResults.pop_front();
      return result;
    }
    size_t n = length;
    // With a chunk of 4, a write of 10 bytes takes the first 4 and returns 4; the caller has to
    // offer the other 6 again.
    if (_pipe->writeChunk != 0) n = std::min(n, _pipe->writeChunk);
    _pipe->fromGame.insert(_pipe->fromGame.end(), bytes, bytes + n);
    return static_cast<long>(n);
  }

 protected:
  void onOpen() override {
    if (hasSpaceAvailable()) postEvent(kStreamHasSpaceAvailable);
  }

 private:
  std::shared_ptr<Pipe> _pipe;
};

class MemoryAccessory::PipeSession : public Session {
 public:
  explicit PipeSession(const std::shared_ptr<Pipe>& pipe) : _input(pipe), _output(pipe) {}
  InputStream& inputStream() override { return _input; }
  OutputStream& outputStream() override { return _output; }

 private:
  PipeInput _input;
  PipeOutput _output;
};

MemoryAccessory::MemoryAccessory(std::string name, std::vector<std::string> protocolStrings)
    : Accessory(std::move(name), std::move(protocolStrings)), _pipe(std::make_shared<Pipe>()) {}

MemoryAccessory::~MemoryAccessory() = default;

// Refuses a protocol that the accessory does not list. Chunk sizes and the space setting carry
// over from one session to the next, unlike the bytes and scripted results.
std::unique_ptr<Session> MemoryAccessory::openSession(const std::string& protocol) {
  if (_sessionFails) return nullptr;
  const std::vector<std::string>& offered = protocolStrings();
  if (std::find(offered.begin(), offered.end(), protocol) == offered.end()) return nullptr;
  _pipe->toGame.clear();
  _pipe->fromGame.clear();
  _pipe->readResults.clear();
  _pipe->writeResults.clear();
  ++_sessionsOpened;
  return std::make_unique<PipeSession>(_pipe);
}

void MemoryAccessory::deliver(const uint8_t* bytes, size_t length) {
  if (!sessionOpen() || length == 0) return;
  // Only the change from empty to non-empty posts an event. Delivering 3 bytes and then 2 before
  // any read posts one, so a reader should go on until nothing is left.
  const bool wasEmpty = _pipe->toGame.empty();
  _pipe->toGame.insert(_pipe->toGame.end(), bytes, bytes + length);
  if (wasEmpty) _pipe->input->postEvent(kStreamHasBytesAvailable);
}

std::vector<uint8_t> MemoryAccessory::takeWritten() {
  std::vector<uint8_t> bytes;
  // Swapping empties the pipe, so no byte is handed out twice.
  bytes.swap(_pipe->fromGame);
  return bytes;
}

size_t MemoryAccessory::pendingInput() const { return _pipe->toGame.size(); }

// Judged by the input stream alone; a session object whose input has not been opened does not
// count.
bool MemoryAccessory::sessionOpen() const { return _pipe->input != nullptr && _pipe->input->isOpen(); }

void MemoryAccessory::queueReadResult(long result) { _pipe->readResults.push_back(result); }

void MemoryAccessory::setReadChunk(size_t bytes) { _pipe->readChunk = bytes; }
void MemoryAccessory::setWriteChunk(size_t bytes) { _pipe->writeChunk = bytes; }

void MemoryAccessory::postStreamEvent(bool input, StreamEvent event) {
  Stream* stream = input ? static_cast<Stream*>(_pipe->input) : static_cast<Stream*>(_pipe->output);
  if (stream != nullptr) stream->postEvent(event);
}

void MemoryAccessory::queueWriteResult(long result) { _pipe->writeResults.push_back(result); }

void MemoryAccessory::setSpaceAvailable(bool available) {
  const bool was = _pipe->spaceAvailable;
  _pipe->spaceAvailable = available;
  // Posts only when refused space is given back; repeating the same setting is silent.
  if (available && !was && _pipe->output != nullptr) _pipe->output->postEvent(kStreamHasSpaceAvailable);
}

}  // namespace PlatformAccessory
