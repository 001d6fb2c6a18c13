/*
 * Runs a whole debug session over a real loopback socket and checks that the script's result is
 * the same with and without the debugger. The game side updates the communicator and runs the
 * script, while a second thread plays the tool through Client. The tool finishes the handshake,
 * sends its breakpoints, releases the initial stop, then records and continues two breaks before
 * closing the connection. The game side then updates until it sees the loss, and the test checks
 * that the patched bytes are back. An atomic flag and the final join order what the two threads
 * share.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "tests/script/debugger/debugger_support.h"
#include "tests/support/deadline.h"

// The debugger end to end on loopback: the game runs on one thread, the
// tool (a client of the test's own, with its own frame codec) on another.

namespace kwtest {
namespace {

using namespace DotNet;
using Hgl::IlBuilder;
using Hgl::Op;

// The tool: a blocking client that reads frames with a time-out.
class Client {
 public:
  // A failed connect does not throw. It leaves connected false, which the caller has to check
  // before using the client.
  explicit Client(unsigned port) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Client() { close(); }
  // Resetting the descriptor to -1 makes a second call harmless, which matters because the tool
  // closes explicitly and the destructor closes again.
  void close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  void send(int32_t kind, const std::string& text) {
    const std::string bytes = textFrame(kind, text);
    size_t done = 0;
    while (done < bytes.size()) {
      // A stream socket may take just part of the bytes, so the loop resumes after what was
      // accepted. MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE
      // would end the test process.
      const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void setField(const std::string& ns, const std::string& name, const std::string& field, const std::string& value) {
    send(8, ns + "^" + name + "^" + field + "^" + value);
  }
  // Reads until done(frame) is true for a frame; false after 20 s.
  bool waitFor(const std::function<bool(const Frame&)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      // One read can bring several frames. _next remembers how far they were examined, so frames
      // behind a match stay available to the next waitFor and none is handled twice.
      while (_next < decoder.frames.size()) {
        const Frame& frame = decoder.frames[_next++];
        const std::vector<std::string> f = frame.fields();
        // Types and fields are recorded before done is asked, because the callback in waitFinished
        // looks up the type of the object the frame names.
        if (frame.kind == 4 && f.size() >= 3) types[f[0] + "^" + f[1]] = f[2];
        if (frame.kind == 10 && !f.empty()) fields[f[0]] = f;
        if (done(frame)) return true;
      }
      pollfd p{_fd, POLLIN, 0};
      // The short poll of 100 ms brings the loop back to its deadline check even when the peer
      // stays silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      uint8_t buffer[4096];
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      // Zero bytes mean that the game closed the connection, so waiting any longer would be
      // pointless.
      if (n <= 0) return false;
      decoder.feed(buffer, static_cast<size_t>(n));
    }
    return false;
  }
  // Waits for the `_finished` of an object of type; gives its handle text.
  std::string waitFinished(const std::string& type) {
    std::string handle;
    waitFor([&](const Frame& frame) {
      const std::vector<std::string> f = frame.fields();
      if (frame.kind != 8 || f.size() < 4 || f[2] != "_finished") return false;
      const auto found = types.find(f[0] + "^" + f[1]);
      if (found == types.end() || found->second != type) return false;
      handle = f[0] + "." + f[1];
      return true;
    });
    return handle;
  }
  std::string field(const std::string& handle, const std::string& name) const {
    const auto found = fields.find(handle);
    if (found == fields.end()) return "<absent>";
    for (size_t i = 2; i + 1 < found->second.size(); i += 2) {
      if (found->second[i] == name) return found->second[i + 1];
    }
    return "<absent>";
  }

  bool connected = false;
  FrameDecoder decoder;
  std::map<std::string, std::string> types;
  std::map<std::string, std::vector<std::string>> fields;

 private:
  int _fd = -1;
  size_t _next = 0;
};

constexpr int kMethodIndex = 3;

TEST(ScriptDebuggerEndToEnd, AToolStopsAtBreakpointsReadsTheThreadAndContinues) {
  Program p("E2E");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  IlBuilder compute(true);
  compute.op(Op::Ldarg0).op(Op::Ldfld, count).op(Op::LdcI4, 1000).op(Op::Add).ret();
  Hgl::Method m;
  m.declaringType = p.mainClass();
  m.name = "Compute";
  m.parameters = {p.w.classType("kwtestCounter")};
  m.returnType = t(Hgl::kI4);
  m.flags = Hgl::kStatic;
  m.methodIndex = kMethodIndex;
  const int def = p.addMethod(m, compute);
  ASSERT_TRUE(p.load());
  Core::kwSmartPointer<kwtestCounter> counter(kwtestCounter::instantiateFromPool(nullptr));
  counter->release();
  counter->_count = 20;
  DotNetData argument;
  argument.setObject(counter.get(), true);
  // The undisturbed run supplies the reference value, 20 + 1000 = 1020, before any breakpoint
  // exists.
  const int expected = p.run(def, {argument}).value.getInt();
  ASSERT_EQ(expected, 1020);
  uint8_t* body = p.definition(def)->getFirstByte();
  kwtestContinue::getClassMetaSafe();

  Core::kwSmartPointer<kwDotNetCommunicator> comm(kwDotNetCommunicator::instantiateFromPool(nullptr));
  comm->release();
  // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
  // known after the first update has opened the listening socket, hence the order of the next
  // steps.
  comm->_port = 0;
  comm->setRuntime(runtime());
  comm->_debugger->_debugInfo->setLibraryName(p.library(), "Scripts");
  comm->update();
  auto* context = static_cast<DebugLink::kwSocketsDebugLinkContext*>(comm->_linkContext);
  const unsigned port = context->getBoundPort();
  ASSERT_NE(port, 0u);

  // The tool thread writes the two strings and sets this flag as its last act. The game side reads
  // them after seeing the flag or after the join, so they need no lock.
  std::atomic<bool> toolDone{false};
  std::string toolFailure;
  std::string stopFrame;
  std::thread tool([&] {
    Client client(port);
    if (!client.connected) {
      toolFailure = "connect";
      toolDone = true;
      return;
    }
    if (client.waitFinished("kwDebugLinkDebugger::kwDotNetDebuggerRuntimeVersion").empty()) toolFailure = "version";
    // Answering with version 2 selects the handshake that sends a load-finished message and holds
    // an initial stop, which leaves time to send breakpoints.
    client.setField("script", "debugger", "_debuggerVersion", "2");
    const std::string library = client.waitFinished("kwDebugLinkDebugger::kwDotNetLibraryLoaded");
    if (client.field(library, "_name") != "Scripts") toolFailure = "library list";
    if (client.waitFinished("kwDebugLinkDebugger::kwDotNetLibraryLoadFinished").empty()) toolFailure = "load finished";
    // Breakpoints on the ldfld (1) and on the five-byte ldc.i4 (6).
    const std::string type = "E2E.Main";
    for (auto [name, pc] : {std::pair<const char*, int>{"bp1", 1}, {"bp2", 6}}) {
      // Objects are created before anything refers to them: each breakpoint and its fields, then
      // the list with its count and entries, then the assignment of the list to the debugger.
      client.send(4, std::string("tool^") + name + "^kwDebugLinkDebugger::kwDotNetBreakpoint");
      client.setField("tool", name, "_object", type);
      client.setField("tool", name, "_method", std::to_string(kMethodIndex));
      client.setField("tool", name, "_pc", std::to_string(pc));
    }
    client.send(4, "tool^bps^kwDebugLinkDebugger::kwDotNetBreakpointList");
    client.setField("tool", "bps", "items-count", "2");
    client.setField("tool", "bps", "0", "tool.bp1");
    client.setField("tool", "bps", "1", "tool.bp2");
    client.setField("script", "debugger", "_breakpoints", "tool.bps");
    // This answer ends the initial stop. It goes out after the breakpoints, so they are in place
    // before the game runs Compute.
    client.setField("script", "debugger", "_watchedFrame0", "0");
    for (int stop = 1; stop <= 2; ++stop) {
      const std::string state = client.waitFinished("kwDebugLinkDebugger::kwDotNetDebuggerState");
      if (state.empty()) {
        toolFailure = "stop " + std::to_string(stop);
        break;
      }
      if (client.field(state, "_atBreakpoint") != "true") toolFailure = "not at a breakpoint";
      // The stopped frame: the script frame of the active thread.
      for (const auto& [handle, f] : client.fields) {
        // Field handles read "ns.name" and type keys "ns^name", so the handle is split at its
        // first dot and joined again: "debugee._4" becomes "debugee^_4".
        if (client.types[handle.substr(0, handle.find('.')) + "^" + handle.substr(handle.find('.') + 1)] ==
                "kwDebugDotNetFrame" &&
            client.field(handle, "_script") == "true") {
          // Builds entries such as "E2E.Main:3:1:Scripts " from type, method index, offset and
          // library. The fields of earlier stops stay in the map, so an entry can appear twice,
          // and the test therefore searches the text and does not compare it whole.
          stopFrame += client.field(handle, "_object") + ":" + client.field(handle, "_method") + ":" +
                       client.field(handle, "_pc") + ":" + client.field(handle, "_library") + " ";
        }
      }
      const std::string name = "go" + std::to_string(stop);
      client.send(4, "tool^" + name + "^kwtestContinue");
      client.setField("tool", name, "_finished", "true");
    }
    client.close();
    toolDone = true;
  });

  int result = 0;
  runWithDeadline("the game side of the debug session", 60, [&] {
    // Frames go on while the handshake runs; it ends with the tool's
    // breakpoints set and the initial stop answered.
    while ((!comm->_debugger->_connected || comm->_debugger->isHandshaking()) && !toolDone) {
      // The loop also ends when the tool gives up, so a failed connect leads to the assertion
      // below and not to an endless wait.
      comm->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed assertion here leaves just the lambda, so the join below still runs and the thread
    // is not destroyed while joinable.
    ASSERT_TRUE(comm->_debugger->_connected) << toolFailure;
    EXPECT_EQ(body[1], 0x01);
    EXPECT_EQ(body[6], 0x01);
    // Blocks inside the script at offsets 1 and 6 until the tool thread sends its continue for
    // each stop.
    result = p.run(def, {argument}).value.getInt();
    while (!toolDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The tool is gone: the next updates see it and restore the bytes.
    for (int i = 0; i < 1000 && comm->_debugger->_connected; ++i) {
      comm->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  tool.join();
  EXPECT_TRUE(toolFailure.empty()) << toolFailure;
  EXPECT_EQ(result, expected) << "the same result as without the debugger";
  EXPECT_NE(stopFrame.find("E2E.Main:3:1:Scripts"), std::string::npos) << stopFrame;
  EXPECT_NE(stopFrame.find("E2E.Main:3:6:Scripts"), std::string::npos) << stopFrame;
  EXPECT_FALSE(comm->_debugger->_connected);
  EXPECT_EQ(body[1], 0xF0) << "the ldfld as it stands (rewritten during the stop)";
  EXPECT_EQ(body[6], 0x20);
  // Runs once more with the debugger still attached but the link lost, which proves that the
  // restored bytes form a working method.
  EXPECT_EQ(p.run(def, {argument}).value.getInt(), expected);
  comm->setRuntime(nullptr);
}

}  // namespace
}  // namespace kwtest
