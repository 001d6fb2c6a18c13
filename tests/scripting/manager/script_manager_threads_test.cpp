/*
 * Runs a debugging session over a loopback socket between the script manager and a small client
 * that decodes the link's frames for itself. The first update makes the link listen, then the
 * client connects from its own thread, waits for the runtime version, answers it and gathers
 * library names until it has enough. Meanwhile the game keeps calling update, since nothing on its
 * side of the link moves otherwise. The results pass back through plain variables that are read
 * only after the thread has been joined.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/debugger/link/debug_link_context.h"
#include "tests/scripting/manager/manager_support.h"
#include "tests/support/deadline.h"

// The script manager's debugger on loopback: the game's frames run on one
// thread, the tool (a client with its own frame codec) on another.

namespace kwtest {
namespace {

// Only the text before the first zero byte counts. Empty fields are kept, so "a^^b" gives "a", ""
// and "b", and an empty payload gives one empty field, which means the result has at least one
// entry.
std::vector<std::string> splitFields(const std::string& payload) {
  const std::string text = payload.substr(0, payload.find('\0'));
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t hat = text.find('^', start);
    out.push_back(text.substr(start, hat == std::string::npos ? std::string::npos : hat - start));
    if (hat == std::string::npos) return out;
    start = hat + 1;
  }
}

// Connects, answers the handshake as a version 1 tool and collects the
// names of the libraries the debugger lists.
class DebugTool {
 public:
  explicit DebugTool(unsigned port) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~DebugTool() {
    if (_fd >= 0) ::close(_fd);
  }
  DebugTool(const DebugTool&) = delete;
  DebugTool& operator=(const DebugTool&) = delete;

  // Runs the session; "" when it went as expected, else what failed.
  std::string run(size_t libraryCount) {
    // Failures come back as text and are checked on the test's side after the join, so no
    // assertion runs on the tool's thread.
    if (!connected) return "connect";
    // The answer below is sent only after the debugger has announced its version, which keeps the
    // two steps of the handshake in order.
    if (!waitFor([&] { return _versionSeen; })) return "no runtime version";
    const std::string answer = textFrame(8, "script^debugger^_debuggerVersion^1");
    if (::send(_fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
      return "send";
    }
    // The names come in as separate frames, so the session waits for a number of them. A library
    // listed twice would end the wait early and then fail the comparison of the names.
    if (!waitFor([&] { return names.size() >= libraryCount; })) return "library list";
    return "";
  }
  std::vector<std::string> names;
  bool connected = false;

 private:
  // The condition is tested before each read, so frames that arrived along with an earlier step
  // still count. Waiting in slices of 50 ms lets a silent link reach the 20 second limit, and a
  // closed link ends the wait at once.
  template <class Done>
  bool waitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      _pending.append(buffer, static_cast<size_t>(n));
      decode();
    }
    return true;
  }
  // A frame is a header of two little-endian 32-bit words, the kind and the payload length,
  // followed by the payload. A read from the socket can end inside a frame or hold several, so
  // whole frames are taken off the front and the rest waits for more bytes.
  void decode() {
    while (_pending.size() >= 8) {
      uint32_t words[2] = {};
      for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < 4; ++i) {
          // The cast to uint8_t comes first because char may be signed: a byte of 0x80 would
          // otherwise widen to 0xFFFFFF80 and overwrite the higher bytes of the word.
          words[w] |= static_cast<uint32_t>(static_cast<uint8_t>(_pending[static_cast<size_t>(4 * w + i)])) << (8 * i);
        }
      }
      // With a length of 12, for example, the frame needs 20 bytes in all. Until they are there
      // nothing is removed, and the header is simply read again next time.
      if (_pending.size() < 8 + static_cast<size_t>(words[1])) return;
      onFrame(static_cast<int32_t>(words[0]), _pending.substr(8, words[1]));
      _pending.erase(0, 8 + static_cast<size_t>(words[1]));
    }
  }
  void onFrame(int32_t kind, const std::string& payload) {
    const std::vector<std::string> f = splitFields(payload);
    // kind 4: ns^name^type; kind 10: ns.name^type^field^value...
    if (kind == 4 && f.size() >= 3) {
      _versionSeen = _versionSeen || f[2] == "kwDebugLinkDebugger::kwDotNetDebuggerRuntimeVersion";
    }
    if (kind != 10 || f.size() < 2 || f[1] != "kwDebugLinkDebugger::kwDotNetLibraryLoaded") return;
    // The search starts behind the object's name and its type, and the value is the field right
    // after "_name". The size check above makes sure that begin() + 2 stays within the list.
    const auto name = std::find(f.begin() + 2, f.end(), "_name");
    if (name != f.end() && name + 1 != f.end()) names.push_back(*(name + 1));
  }

  int _fd = -1;
  std::string _pending;
  bool _versionSeen = false;
};

TEST_F(ScriptManagerTest, TheDebuggerListsTheLoadedLibrariesToAToolAndGoesAtShutdown) {
  writeAll();
  setCommunicator("debugger");
  manager->loadScripts();
  auto* communicator = static_cast<DotNet::kwDotNetCommunicator*>(manager->_dotNetCommunicator);
  ASSERT_NE(communicator, nullptr);
  ASSERT_TRUE(communicator->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe()));
  EXPECT_EQ(manager->_dotnetRuntime->_debugger, communicator->_debugger) << "attached to the manager's runtime";
  // This update runs before the tool's thread starts, so the port is already open and known when
  // the client connects.
  manager->update();
  const unsigned port = static_cast<DebugLink::kwSocketsDebugLinkContext*>(communicator->_linkContext)->getBoundPort();
  ASSERT_NE(port, 0u);

  std::atomic<bool> toolDone{false};
  std::string failure;
  std::vector<std::string> names;
  // The client lives inside the thread's function, so its socket closes when the function returns,
  // just after the flag is set. The flag is written last, once the results are in place.
  std::thread tool([&] {
    DebugTool client(port);
    failure = client.run(4);
    names = client.names;
    toolDone = true;
  });
  runWithDeadline("the game's frames", 60, [&] {
    while (!toolDone) {
      manager->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The tool has gone: the next frames see it.
    for (int i = 0; i < 2000 && communicator->_debugger->_connected; ++i) {
      // The debugger learns of the closed link only through further updates. The number of frames
      // is limited, so a disconnect that goes unseen fails the check below without looping for
      // good.
      manager->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  tool.join();
  EXPECT_EQ(failure, "");
  // Sorting makes the check independent of the order of the listing. Capitals sort before small
  // letters, so "pyrewell" comes last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Core", "Runtime", "Scripts", "pyrewell"}));
  EXPECT_FALSE(communicator->_debugger->_connected);

  manager->shutdown();
  EXPECT_EQ(manager->_dotNetCommunicator, nullptr);
  EXPECT_EQ(DotNet::kwDotNetCommunicator::getClassMetaSafe()->getInstanceCount(), 0) << "released";
  setCommunicator("");
}

}  // namespace
}  // namespace kwtest
