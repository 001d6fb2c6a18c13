/*
 * Drives the script manager through its whole life: library files are written to storage, loaded,
 * reloaded by name and dropped at shutdown, and the tests look each library up by its full path to
 * see what is loaded. Threads and breakpoints point into the methods of a library, so several
 * tests set these up and then check that a reload or a shutdown clears them away. The communicator
 * setting has to be in place before loadScripts, because loading is what creates the communicator.
 * The socket test plays both the game and the tool on one thread.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/text/report.h"
#include "framework/memory/memory_system.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/debugger/link/debug_link_context.h"
#include "script/vm/method_definition.h"
#include "script/vm/thread.h"
#include "tests/scripting/manager/manager_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {
namespace {

// A match anywhere in one report is enough, so a test can check the telling words without fixing
// the whole message. The capture keeps what it has gathered until it is cleared, so the tests
// clear it just before the step whose report they want.
bool anyReport(const Core::kwReportCapture& capture, const char* part) {
  for (const auto& report : capture.reports()) {
    if (report.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Calls the manager's "reloadScript" as the live-edit link does.
void reload(DotNetManager* manager, const char* name) {
  // The function is found by name in the manager's class data, so a missing registration shows up
  // here. A fatal assertion leaves only this helper: the calling test goes on with the failure
  // recorded.
  Core::kwMetaFunction* function = manager->getMeta()->getMetaFunction("reloadScript");
  ASSERT_NE(function, nullptr);
  const Core::kwStringRef argument(name);
  using Call = void (*)(Core::kwObject*, int, const Core::kwStringRef*);
  // The compiler cannot check this cast. The first word of the stored pointer is called as a plain
  // function taking the object, an argument count and an argument array, so the registered
  // function has to keep that shape. The count of 1 matches the single string passed by address.
  reinterpret_cast<Call>(function->_functionPointer.words[0])(manager, 1, &argument);
}

TEST_F(ScriptManagerTest, LoadsTheFourLibrariesInOrderUnderTheirFullPaths) {
  writeAll();
  // Asked before loadScripts, so the answer cannot depend on libraries that are already loaded.
  EXPECT_TRUE(manager->hasFrameworkScripts());
  manager->loadScripts();
  ASSERT_NE(manager->_dotnetRuntime, nullptr);
  EXPECT_EQ(libraryCount(), 4);
  for (const char* path : {"scripts:/Runtime.hgl", "scripts:/Core.hgl", "scripts:/pyrewell.hgl", "scripts:/Scripts.hgl"}) {
    EXPECT_NE(library(path), nullptr) << path << " (each library is based on the one before)";
  }
  EXPECT_EQ(manager->_dotNetCommunicator, nullptr) << "no communicator without the setting";
  manager->update();  // no script thread: nothing happens
  manager->shutdown();
  EXPECT_EQ(libraryCount(), 0);
  EXPECT_EQ(manager->_dotnetRuntime, nullptr);
}

TEST_F(ScriptManagerTest, WithoutTheFrameworksLibraryThereAreNoFrameworkScripts) {
  // Each pair gives a type and its base, and the root type names itself. Here Game.Main rests
  // directly on Core.Base, so the chain still holds with the framework's library left out and
  // three libraries load.
  writeLibrary("Runtime", {{"System.Object", "System.Object"}});
  writeLibrary("Core", {{"Core.Base", "System.Object"}});
  writeLibrary("Scripts", {{"Game.Main", "Core.Base"}});
  EXPECT_FALSE(manager->hasFrameworkScripts());
  manager->loadScripts();
  EXPECT_EQ(libraryCount(), 3);
  EXPECT_EQ(library("scripts:/pyrewell.hgl"), nullptr);
  EXPECT_NE(library("scripts:/Scripts.hgl"), nullptr);
}

TEST_F(ScriptManagerTest, ReloadReplacesALibraryAndAFailedReloadKeepsIt) {
  writeAll();
  manager->loadScripts();
  ASSERT_EQ(libraryCount(), 4);
  // The smart pointer keeps the first library alive over the reload. Without it the new library
  // could be allocated at the same address, and comparing the two pointers would prove nothing.
  Core::kwSmartPointer<DotNet::DotNetLibrary> first(library("scripts:/Scripts.hgl"));
  ASSERT_TRUE(first);
  reload(manager, "Scripts");
  DotNet::DotNetLibrary* second = library("scripts:/Scripts.hgl");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.get()) << "the newest load is kept under the path";
  EXPECT_EQ(libraryCount(), 4);

  // A file that is not there, a library the loader refuses, and names that
  // are not plain library names change nothing.
  Core::kwReportCapture capture;
  reload(manager, "Missing");
  // The base type named here is in none of the libraries, so the file is there but the loader
  // refuses it. The lookup has to go on answering the library from the last good load.
  writeLibrary("Scripts", {{"Game.Other", "Nowhere.Base"}});
  reload(manager, "Scripts");
  EXPECT_EQ(library("scripts:/Scripts.hgl"), second);
  // Escape is a library that rests only on System.Object, so nothing but its name stands in the
  // way of a load. The names below try a parent directory, a device prefix, a backslash, a file
  // extension, a space and no text. Had one of them loaded something new, the count at the end
  // would be above 4.
  writeLibrary("Escape", {{"Escape.One", "System.Object"}});
  for (const char* name : {"../scripts/Escape", "ram:/scripts/Escape", "sub\\Escape", "Scripts.hgl", "Scripts x", ""}) {
    capture.clear();
    reload(manager, name);
    EXPECT_TRUE(anyReport(capture, "is not a script library name")) << name;
  }
  EXPECT_EQ(libraryCount(), 4);
}

// Reports raised while a library loads name the file, and the loader's
// temporary memory comes from the persistent pool until the libraries are
// loaded.
struct LoadWitness {
  // The report callback is a plain function pointer, so the record lives in static members. Both
  // lists grow together: entry i of the pools is what "Temporary" meant at the moment report i was
  // raised.
  static int onReport(int, const char* text) {
    texts.emplace_back(text);
    temporaryPools.push_back(Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
    return 0;
  }
  static inline std::vector<std::string> texts;
  static inline std::vector<Core::kwMemoryPool*> temporaryPools;
};

// The framework's pools, so that "Temporary" and "PyrewellPersistent" are
// different pools.
class ScriptManagerMemoryTest : public ScriptManagerTest {
 protected:
  void SetUp() override {
    // The budgets are computed ahead of the base set-up, and the memory system is expected to
    // exist once that set-up is done, which the assertion checks.
    MemorySystem::computeBudgetsFor(Core::KW_CORE_DEVICE_UNKNOWN, nullptr);
    ScriptManagerTest::SetUp();
    ASSERT_NE(MemorySystem::getInstance(), nullptr);
  }
};

TEST_F(ScriptManagerMemoryTest, ALoadNamesItsFileAndTakesTemporaryMemoryFromThePersistentPool) {
  writeLibrary("Runtime", {{"System.Object", "System.Object"}});
  writeLibrary("Scripts", {{"Game.Main", "Nowhere.Base"}});  // refused with a report
  Core::kwMemoryPool* persistent = Core::kwGetMemoryPool(kPoolIdPyrewellPersistent);
  Core::kwMemoryPool* temporary = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  // If both ids gave the same pool, the comparison of the recorded pools below would hold whatever
  // the load did.
  ASSERT_NE(persistent, temporary);

  // The callback and the level are global to the process, so both are saved and put back right
  // after the load, before the checks. The level goes to info meanwhile so that the "Loading file"
  // message reaches the callback too.
  const Core::kwReportCallback previous = Core::kwGetReportCallback();
  const int notifyLevel = Core::kwGetNotifyReportLevel();
  Core::kwSetNotifyReportLevel(Core::kInfo);
  Core::kwSetReportCallback(&LoadWitness::onReport);
  manager->loadScripts();
  Core::kwSetReportCallback(previous);
  Core::kwSetNotifyReportLevel(notifyLevel);
  EXPECT_EQ(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), temporary) << "the frame is popped again";

  ASSERT_FALSE(LoadWitness::texts.empty());
  bool named = false;
  for (const std::string& text : LoadWitness::texts) {
    named = named || text.find("Loading file 'scripts:/Scripts.hgl'.") != std::string::npos;
  }
  EXPECT_TRUE(named) << LoadWitness::texts.front();
  for (Core::kwMemoryPool* pool : LoadWitness::temporaryPools) EXPECT_EQ(pool, persistent);
  EXPECT_EQ(libraryCount(), 1) << "the refused library is not kept";
}

TEST_F(ScriptManagerTest, UpdateRunsEachPersistentThreadOnce) {
  writeAll();
  manager->loadScripts();
  DotNet::DotNetLibrary* scripts = library("scripts:/Scripts.hgl");
  ASSERT_NE(scripts, nullptr);
  // The frames in these tests are made from method 0, so the library needs at least one method.
  ASSERT_GE(scripts->_methodDefs->getCount(), 1);
  DotNet::DotNetRuntime* runtime = manager->_dotnetRuntime;
  DotNet::DotNetThread* thread = runtime->createThread(scripts);
  ASSERT_NE(thread, nullptr);
  // Pushing a call only prepares a frame. The method has not run yet, which is why the thread
  // still counts until the update below.
  ASSERT_NE(thread->pushCall(scripts->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
  EXPECT_EQ(runtime->getThreadCount(), 1);
  manager->update();
  EXPECT_EQ(runtime->getThreadCount(), 0) << "the thread ran to its end and was removed";
}

// A thread still in a method of the libraries when the scripts go (a
// message handler in the middle of a wait) goes before them: its frames
// name their methods. Under ASan a frame released after its library fails.
TEST_F(ScriptManagerTest, ThreadsLeftRunningGoBeforeTheLibraries) {
  // The first pass ends the scripts by shutdown alone. The second loads again over a runtime that
  // still has a thread, then shuts down. It also starts on a manager that was shut down by the
  // first pass, so loading after a shutdown is covered too.
  for (bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "a new load" : "the shut-down");
    writeAll();
    manager->loadScripts();
    DotNet::DotNetLibrary* scripts = library("scripts:/Scripts.hgl");
    ASSERT_NE(scripts, nullptr);
    DotNet::DotNetThread* thread = manager->_dotnetRuntime->createThread(scripts);
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(thread->pushCall(scripts->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
    if (reload) {
      manager->loadScripts();
      // The runtime is read from the manager again here, because a new load puts a new runtime in
      // its place.
      EXPECT_EQ(manager->_dotnetRuntime->getThreadCount(), 0);
      EXPECT_EQ(libraryCount(), 4);
    }
    manager->shutdown();
    EXPECT_EQ(libraryCount(), 0);
  }
}

// A library loaded again by name replaces the old one only once the new one
// loaded: a thread still in one of the old one's methods (here a frame not
// run yet) ends with a report, before the old library goes; a thread of
// another library runs on. Under ASan a frame left behind fails at the
// next update.
TEST_F(ScriptManagerTest, AReloadEndsTheThreadsOfTheLibraryItReplaces) {
  writeAll();
  writeLibrary("pyrewell", {{"Py.Thing", "Core.Base"}}, true);
  manager->loadScripts();
  DotNet::DotNetLibrary* scripts = library("scripts:/Scripts.hgl");
  DotNet::DotNetLibrary* pyrewell = library("scripts:/pyrewell.hgl");
  ASSERT_TRUE(scripts != nullptr && pyrewell != nullptr);
  DotNet::DotNetRuntime* runtime = manager->_dotnetRuntime;
  DotNet::DotNetThread* old = runtime->createThread(scripts);
  ASSERT_NE(old, nullptr);
  ASSERT_NE(old->pushCall(scripts->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
  // A thread made for another library whose inner frame is the old one's.
  DotNet::DotNetThread* nested = runtime->createThread(pyrewell);
  ASSERT_NE(nested, nullptr);
  ASSERT_NE(nested->pushCall(pyrewell->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
  // Judging threads by the library they were made for would miss this one, since only its inner
  // frame belongs to Scripts. Together with the thread above it makes up the 2 in the report
  // expected below.
  ASSERT_NE(nested->pushCall(scripts->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
  DotNet::DotNetThread* other = runtime->createThread(pyrewell);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->pushCall(pyrewell->_methodDefs->getAt(0), nullptr, nullptr), nullptr);
  ASSERT_EQ(runtime->getThreadCount(), 3);

  // A failed load keeps the library and its threads.
  Core::kwReportCapture capture;
  writeLibrary("Scripts", {{"Game.Other", "Nowhere.Base"}});
  reload(manager, "Scripts");
  EXPECT_EQ(library("scripts:/Scripts.hgl"), scripts);
  EXPECT_EQ(runtime->getThreadCount(), 3);

  // This version is based on a type of the pyrewell library, which stays loaded, so the load
  // succeeds and the replacement goes ahead.
  writeLibrary("Scripts", {{"Game.Main", "Py.Thing"}}, true);
  capture.clear();
  reload(manager, "Scripts");
  ASSERT_NE(library("scripts:/Scripts.hgl"), nullptr);
  EXPECT_NE(library("scripts:/Scripts.hgl"), scripts);
  ASSERT_EQ(runtime->getThreadCount(), 1);
  // The thread was made third, and once the two others are gone it is found at index 0.
  EXPECT_EQ(runtime->getThread(0), other);
  EXPECT_TRUE(anyReport(capture, "2 script threads in methods of 'Scripts' ended"));
  manager->update();
  EXPECT_EQ(runtime->getThreadCount(), 0) << "the other library's thread ran to its end";
}

// The tool's end: a blocking loopback client.
class ToolClient {
 public:
  // A failed connection is kept in a flag, because a fatal assertion cannot be used in a
  // constructor. The test checks the flag before it sends anything.
  explicit ToolClient(unsigned port) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~ToolClient() {
    if (_fd >= 0) ::close(_fd);
  }
  // A copy would close the same descriptor a second time.
  ToolClient(const ToolClient&) = delete;
  ToolClient& operator=(const ToolClient&) = delete;
  bool send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed link into an error result, where SIGPIPE would end
    // the whole test process. A partly sent message counts as a failure.
    return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads what arrives within the time; false once the game closed the link.
  bool drain(int milliseconds) const {
    // The time limit applies to each wait and not to the whole call, so every arrival starts it
    // again. The bytes are thrown away: reading them keeps the receive buffer from filling up and
    // lets the end of the link be noticed.
    pollfd p{_fd, POLLIN, 0};
    while (::poll(&p, 1, milliseconds) > 0) {
      char buffer[4096];
      if (::recv(_fd, buffer, sizeof buffer, 0) <= 0) return false;
    }
    return true;
  }
  bool connected = false;

 private:
  int _fd = -1;
};

TEST_F(ScriptManagerTest, ALiveEditCommunicatorServesTheToolDuringTheFrameUpdate) {
  writeAll();
  // Extra is not one of the four libraries loaded at the start, so finding it later shows that the
  // tool's call did the loading.
  writeLibrary("Extra", {{"Extra.One", "System.Object"}});
  setCommunicator("liveedit");
  manager->loadScripts();
  DotNet::kwDotNetCommunicatorBase* communicator = manager->_dotNetCommunicator;
  ASSERT_NE(communicator, nullptr);
  EXPECT_FALSE(communicator->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe()));
  manager->update();
  auto* context = static_cast<DebugLink::kwSocketsDebugLinkContext*>(communicator->_linkContext);
  ASSERT_NE(context, nullptr);
  const unsigned port = context->getBoundPort();
  ASSERT_NE(port, 0u) << "listening after the first update";

  ToolClient tool(port);
  // The kernel completes the connection for a listening socket before the game accepts it, so this
  // does not block and one thread can play both ends.
  ASSERT_TRUE(tool.connected);
  // The payload holds the function's name and its argument split by '^', which makes the same call
  // as reload(manager, "Extra").
  ASSERT_TRUE(tool.send(textFrame(25, "reloadScript^Extra")));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The message is only handled while update runs, so the frames have to be pumped here. The drain
  // waits up to a millisecond between frames, and the ten seconds keep a lost message from hanging
  // the test.
  while (library("scripts:/Extra.hgl") == nullptr && std::chrono::steady_clock::now() < end) {
    manager->update();
    tool.drain(1);
  }
  EXPECT_NE(library("scripts:/Extra.hgl"), nullptr) << "the tool's call ran inside the update";
  EXPECT_TRUE(communicator->isConnected());

  manager->shutdown();
  EXPECT_EQ(manager->_dotNetCommunicator, nullptr);
  EXPECT_FALSE(tool.drain(2000)) << "releasing the communicator closes the link";
}

TEST_F(ScriptManagerTest, AReloadPutsBackTheDebuggersPatchedInstructionsFirst) {
  writeAll();
  setCommunicator("debugger");
  manager->loadScripts();
  ASSERT_NE(manager->_dotNetCommunicator, nullptr);
  DotNet::kwDebugLinkDebugger* debugger =
      static_cast<DotNet::kwDotNetCommunicator*>(manager->_dotNetCommunicator)->_debugger;
  // Holding the old library keeps its code bytes valid: body points into them and is read again
  // after the reload.
  Core::kwSmartPointer<DotNet::DotNetLibrary> old(library("scripts:/Scripts.hgl"));
  ASSERT_TRUE(old);
  uint8_t* body = old->_methodDefs->getAt(0)->getFirstByte();
  const uint8_t instruction = body[0];
  // The breakpoint sits on the first byte of method 0 of Game.Main, the byte saved above, so one
  // byte shows both the patch and its removal. The test drops its own reference once the
  // breakpoint is in the list.
  auto* breakpoint = DotNet::kwDotNetBreakpoint::instantiateFromPool(nullptr);
  breakpoint->_object = Core::kwStringRef("Game.Main");
  breakpoint->_method = 0;
  breakpoint->_pc = 0;
  debugger->_breakpoints->append(breakpoint);
  breakpoint->release();
  debugger->applyBreakpoints();
  ASSERT_EQ(body[0], 0x01) << "patched";
  reload(manager, "Scripts");
  ASSERT_NE(library("scripts:/Scripts.hgl"), old.get());
  EXPECT_EQ(body[0], instruction) << "the replaced library's code is as it was";
  EXPECT_EQ(debugger->_breakpoints->getCount(), 0) << "the tool sets its breakpoints again";
  setCommunicator("");
}

TEST_F(ScriptManagerTest, OtherCommunicatorSettingsMakeNone) {
  writeAll();
  // The capitalised "Debugger" shows that the setting is matched with regard to case.
  for (const char* kind : {"", "Debugger", "none"}) {
    setCommunicator(kind);
    manager->loadScripts();
    EXPECT_EQ(manager->_dotNetCommunicator, nullptr) << kind;
  }
  setCommunicator("debugger");
  manager->loadScripts();
  ASSERT_NE(manager->_dotNetCommunicator, nullptr);
  auto* debugging = static_cast<DotNet::kwDotNetCommunicator*>(manager->_dotNetCommunicator);
  DotNet::DotNetRuntime* first = manager->_dotnetRuntime;
  EXPECT_EQ(first->_debugger, debugging->_debugger);
  // Loading again makes a new runtime and a new communicator for it.
  Core::kwSmartPointer<DotNet::DotNetRuntime> held(first);
  // The extra reference keeps the first runtime alive, so its debugger pointer can still be read
  // after the load and the new runtime cannot turn up at the same address.
  manager->loadScripts();
  EXPECT_NE(manager->_dotnetRuntime, first);
  EXPECT_EQ(first->_debugger, nullptr) << "the old debugger left the old runtime";
  ASSERT_NE(manager->_dotNetCommunicator, nullptr);
  EXPECT_EQ(manager->_dotnetRuntime->_debugger,
            static_cast<DotNet::kwDotNetCommunicator*>(manager->_dotNetCommunicator)->_debugger);
  setCommunicator("");
}

}  // namespace
}  // namespace kwtest
