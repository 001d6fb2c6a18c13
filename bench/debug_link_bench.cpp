// Debug-link framing on loopback TCP, ours against a raw socket copy of the
// same bytes through 8192-byte buffers (the transport's own limit), for
// messages of 64 B, 1 KiB and 64 KiB, 256 KiB of payload per iteration:
//   Send:    ours posts the messages to the live-edit communicator and
//            flushes its outbox until everything left; the peer copies the
//            same frames (header and payload) into an 8192-byte buffer and
//            sends it whenever it fills. A thread drains the other end.
//   Receive: a thread sends the same frames; both receive them into an
//            8192-byte buffer until everything arrived, ours handing each
//            read to the communicator's receiveBytes (reassembly, and each
//            frame to a handler that counts it), the peer copying nothing
//            further.
// While the socket is full both wait in the kernel (the peer in its blocking
// send, ours in a poll for writability between flushes).
// Goal: ours within 1.5x of the raw copy.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "script/debugger/link/debug_link_context.h"
#include "script/debugger/live_edit/communicator.h"
#include "script/debugger/live_edit/message_handler.h"

namespace {

constexpr size_t kPayloadPerIteration = 256 * 1024;
constexpr int kKind = 33;

// Counts the frames the communicator hands over.
class BenchSink : public DotNet::kwDotNetMessageHandler {
  KW_CLASS(BenchSink, DotNet::kwDotNetMessageHandler, KW_NO_FIELDS)
  BenchSink() = default;
  void handleMessage(int, const uint8_t*, int length) override {
    ++frames;
    bytes += static_cast<size_t>(length);
  }
  size_t frames = 0;
  size_t bytes = 0;
};

}  // namespace

KW_REGISTER_CLASS(BenchSink, KW_NO_FIELDS)

namespace {

int quiet(int, const char*) { return 0; }

int dial(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? fd : -1;
}

void sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::string frames(size_t messageSize, size_t* count) {
  *count = kPayloadPerIteration / messageSize;
  std::string one(8 + messageSize, 'p');
  const uint32_t words[2] = {kKind, static_cast<uint32_t>(messageSize)};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) one[static_cast<size_t>(4 * w + i)] = static_cast<char>((words[w] >> (8 * i)) & 0xFF);
  }
  std::string all;
  all.reserve(one.size() * *count);
  for (size_t i = 0; i < *count; ++i) all += one;
  return all;
}

// The far end of a loopback connection, on a thread of its own: drains
// what arrives, or sends a stream each time it is asked to.
class Peer {
 public:
  Peer(unsigned port, bool drain) : _drain(drain) {
    _thread = std::thread([this, port] { run(port); });
  }
  ~Peer() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  void sendStream(const std::string* stream) {
    std::lock_guard<std::mutex> lock(_mutex);
    _stream = stream;
    ++_requests;
    _wake.notify_all();
  }

 private:
  void run(unsigned port) {
    const int fd = dial(port);
    if (fd < 0) return;
    if (_drain) {
      char buffer[65536];
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stop) break;
      }
    } else {
      int served = 0;
      for (;;) {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait(lock, [&] { return _stop || _requests > served; });
        if (_stop) break;
        ++served;
        const std::string* stream = _stream;
        lock.unlock();
        sendAll(fd, stream->data(), stream->size());
      }
    }
    ::close(fd);
  }

  bool _drain;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stop = false;
  int _requests = 0;
  const std::string* _stream = nullptr;
};

struct Engine {
  Engine() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quiet);
  }
};

void startEngine() { static Engine engine; }

// A communicator whose link took the peer's connection.
Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> listeningCommunicator(unsigned* port) {
  Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> comm(DotNet::kwDotNetCommunicatorBase::instantiateFromPool(nullptr));
  comm->release();
  comm->_port = 0;
  comm->_objectUpdateInterval = 1e9f;
  comm->_checkDisconnectInterval = 1e9f;
  comm->updateLink();
  *port = static_cast<DebugLink::kwSocketsDebugLinkContext*>(comm->_linkContext)->getBoundPort();
  return comm;
}

void connect(DotNet::kwDotNetCommunicatorBase* comm) {
  for (int i = 0; i < 100000 && !comm->isConnected(); ++i) comm->updateLink();
}

// A raw listening socket on loopback and the port it got.
int rawListener(unsigned* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  ::listen(fd, 1);
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  *port = ntohs(local.sin_port);
  return fd;
}

void BM_OursSend(benchmark::State& state) {
  startEngine();
  const size_t size = static_cast<size_t>(state.range(0));
  const size_t count = kPayloadPerIteration / size;
  const std::string payload(size, 'p');
  unsigned port = 0;
  auto comm = listeningCommunicator(&port);
  Peer peer(port, true);
  connect(comm.get());
  if (!comm->isConnected()) {
    state.SkipWithError("no connection");
    return;
  }
  const int fd = static_cast<int>(static_cast<DebugLink::kwSocketsDebugLinkContext*>(comm->_linkContext)->_socket->_socket);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) comm->postMessage(kKind, payload.data(), static_cast<int>(size));
    while (comm->queuedMessages() > 0 || comm->_outgoingBytes > 0 || comm->_sendFragment != nullptr) {
      const int before = comm->_outgoingBytes;
      const int queued = comm->queuedMessages();
      comm->flushOutbox();
      // A full socket: wait in the kernel as the peer's blocking send does.
      if (comm->_outgoingBytes == before && comm->queuedMessages() == queued) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * (size + 8)));
  state.SetLabel("peer: RawCopy");
}

void BM_RawSend(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  size_t count = 0;
  const std::string stream = frames(size, &count);
  unsigned port = 0;
  const int listener = rawListener(&port);
  Peer peer(port, true);
  const int fd = ::accept(listener, nullptr, nullptr);
  char buffer[8192];
  for (auto _ : state) {
    size_t used = 0;
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min(sizeof buffer - used, stream.size() - at);
      std::memcpy(buffer + used, stream.data() + at, n);
      used += n;
      at += n;
      if (used == sizeof buffer || at == stream.size()) {
        sendAll(fd, buffer, used);
        used = 0;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  ::close(fd);
  ::close(listener);
}

void BM_OursReceive(benchmark::State& state) {
  startEngine();
  const size_t size = static_cast<size_t>(state.range(0));
  size_t count = 0;
  const std::string stream = frames(size, &count);
  unsigned port = 0;
  const int listener = rawListener(&port);
  Peer peer(port, false);
  const int fd = ::accept(listener, nullptr, nullptr);
  Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> comm(DotNet::kwDotNetCommunicatorBase::instantiateFromPool(nullptr));
  comm->release();
  BenchSink* sink = BenchSink::instantiateFromPool(nullptr);
  Core::kwObjectRelease(comm->_messageHandler);
  comm->_messageHandler = sink;
  sink->_communicator = comm.get();
  // The same reads as the peer's, into the communicator's receive buffer,
  // each handed to its frame reassembly.
  for (auto _ : state) {
    peer.sendStream(&stream);
    const size_t target = sink->frames + count;
    while (sink->frames < target) {
      const ssize_t n = ::recv(fd, comm->_inBuffer, sizeof comm->_inBuffer, 0);
      if (n <= 0) break;
      comm->receiveBytes(comm->_inBuffer, static_cast<int>(n));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.SetLabel("peer: RawCopy");
  ::close(fd);
  ::close(listener);
}

void BM_RawReceive(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  size_t count = 0;
  const std::string stream = frames(size, &count);
  unsigned port = 0;
  const int listener = rawListener(&port);
  Peer peer(port, false);
  const int fd = ::accept(listener, nullptr, nullptr);
  char buffer[8192];
  for (auto _ : state) {
    peer.sendStream(&stream);
    size_t got = 0;
    while (got < stream.size()) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  ::close(fd);
  ::close(listener);
}

}  // namespace

BENCHMARK(BM_OursSend)->Name("Ours/Send")->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(BM_RawSend)->Name("RawCopy/Send")->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(BM_OursReceive)->Name("Ours/Receive")->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(BM_RawReceive)->Name("RawCopy/Receive")->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
