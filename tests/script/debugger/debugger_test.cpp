/*
 * Checks the script debugger's side of the debug link against a scripted tool, with no real socket
 * peer in play. Scripts builds a small program whose byte offsets are known, DebugSession joins a
 * communicator to the fake tool, and the tests read back the objects the tool saw finished through
 * finishedOf and fieldOf. Traffic moves when the communicator is updated, so a test that expects a
 * message first calls update or flushes the outbox. The tests share one runtime and one registry,
 * which is why they detach the debugger from the runtime at the end. The last tests cover how a
 * communicator gets chosen and configured from settings or an explicit request.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/settings/registry.h"
#include "script/debugger/live_edit/wire_kinds.h"
#include "script/system/number_text.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "tests/script/debugger/debugger_support.h"

namespace kwtest {
namespace {

using namespace DotNet;
using Hgl::IlBuilder;
using Hgl::Op;

// Breakpoints name a method by this index and not by its definition number, so it has to equal the
// methodIndex given to Compute.
constexpr int kComputeIndex = 3;

// Compute(kwtestCounter c) = c._count + 1000: an ldfld at 1 and a five-byte
// ldc.i4 at 6. Outer() = Inner() + 1, Inner() = 42.
struct Scripts {
  // Inner is added before Outer because Outer's call needs Inner's definition token. The program
  // is loaded last, once the three methods are in it.
  explicit Scripts(const std::string& name) : p(name) {
    const int count = p.w.addFieldRef("kwtestCounter._count");
    IlBuilder compute(true);
    compute.op(Op::Ldarg0).op(Op::Ldfld, count).op(Op::LdcI4, 1000).op(Op::Add).ret();
    Hgl::Method m;
    m.declaringType = p.mainClass();
    m.name = "Compute";
    m.parameters = {p.w.classType("kwtestCounter")};
    m.returnType = t(Hgl::kI4);
    m.flags = Hgl::kStatic;
    m.methodIndex = kComputeIndex;
    computeDef = p.addMethod(m, compute);
    IlBuilder inner(true);
    inner.op(Op::LdcI4, 42).ret();
    innerDef = p.addStatic("Inner", {}, t(Hgl::kI4), inner);
    IlBuilder outer(true);
    outer.call(Op::Call, Hgl::Writer::defToken(innerDef), 0, true).op(Op::LdcI4_1).op(Op::Add).ret();
    outerDef = p.addStatic("Outer", {}, t(Hgl::kI4), outer);
    EXPECT_TRUE(p.load());
  }
  // Points into the live method body, so a test sees the patched bytes themselves. Offsets are 0
  // ldarg.0, 1 ldfld with its operand at 2 to 5, 6 ldc.i4 with its operand at 7 to 10, 11 add, 12
  // ret.
  uint8_t* computeBody() const { return p.definition(computeDef)->getFirstByte(); }
  // Reuses the one counter and overwrites its count on each call, so compute(5) gives 5 + 1000 =
  // 1005.
  RunResult compute(int count) {
    counter->_count = count;
    DotNetData argument;
    argument.setObject(counter.get(), true);
    return p.run(computeDef, {argument});
  }
  Program p;
  int computeDef = 0, innerDef = 0, outerDef = 0;
  // The smart pointer takes its own reference, and release() then gives up the one from
  // instantiation. The counter therefore lives exactly as long as its smart pointers.
  Core::kwSmartPointer<kwtestCounter> counter{[] {
    Core::kwSmartPointer<kwtestCounter> held(kwtestCounter::instantiateFromPool(nullptr));
    held->release();
    return held;
  }()};
};

// Appends without any check, so a test can also queue breakpoints that applyBreakpoints has to
// refuse. The list keeps the breakpoint alive after the release.
void addBreakpoint(kwDebugLinkDebugger* debugger, const std::string& type, int method, int pc) {
  auto* breakpoint = kwDotNetBreakpoint::instantiateFromPool(nullptr);
  breakpoint->_object = Core::kwStringRef(type.c_str());
  breakpoint->_method = method;
  breakpoint->_pc = pc;
  debugger->_breakpoints->append(breakpoint);
  breakpoint->release();
}

// The values of the objects whose `_finished` the tool saw, of one type.
std::vector<std::vector<std::string>> finishedOf(const FakeTool& tool, const std::string& type) {
  std::vector<std::vector<std::string>> out;
  for (const auto& [handle, kind] : tool.finished) {
    if (kind != type) continue;
    const auto found = tool.fieldsOf.find(handle);
    out.push_back(found != tool.fieldsOf.end() ? found->second : std::vector<std::string>{});
  }
  return out;
}

// Names and values alternate from index 2 on, after two leading entries. With {a, b, "_name",
// "Scripts"}, asking for "_name" matches at 2 and returns entry 3. The i + 1 bound skips a
// trailing name that has no value.
std::string fieldOf(const std::vector<std::string>& fields, const std::string& name) {
  for (size_t i = 2; i + 1 < fields.size(); i += 2) {
    if (fields[i] == name) return fields[i + 1];
  }
  return "<absent>";
}

TEST(ScriptDebugger, HandshakeAnnouncesTheVersionAndLibrariesAndFromVersionTwoWaitsForTheStop) {
  Scripts s("Handshake");
  for (int version : {1, 2}) {
    DebugSession session(version);
    kwDebugLinkDebugger* debugger = session.debugger();
    // The name is set before the first update because the handshake sends the library list, and
    // this entry is the one library the test expects in it.
    debugger->_debugInfo->setLibraryName(s.p.library(), "Scripts");
    session.comm->update();
    EXPECT_TRUE(debugger->_connected);
    EXPECT_EQ(debugger->_debuggerVersion, version);
    EXPECT_EQ(session.tool.typeOf("script", "debugger"), "kwDebugLinkDebugger") << "the tool learns the handle first";
    const auto versions = finishedOf(session.tool, "kwDebugLinkDebugger::kwDotNetDebuggerRuntimeVersion");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(fieldOf(versions[0], "_version"), "1");
    const auto libraries = finishedOf(session.tool, "kwDebugLinkDebugger::kwDotNetLibraryLoaded");
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(fieldOf(libraries[0], "_name"), "Scripts");
    const size_t finished = finishedOf(session.tool, "kwDebugLinkDebugger::kwDotNetLibraryLoadFinished").size();
    if (version == 1) {
      EXPECT_EQ(finished, 0u) << "version 1: no load-finished message and no initial stop";
      EXPECT_EQ(debugger->_watchType, kDotNetWatchTypeNone);
    } else {
      EXPECT_EQ(finished, 1u);
      EXPECT_EQ(debugger->_watchType, kDotNetWatchTypeEmptyStack);
      // A null watched frame means the debugger no longer waits, while the watch type set for the
      // initial stop stays in force.
      EXPECT_EQ(debugger->_watchedFrame0, nullptr) << "the tool's answer ended the wait";
    }
    debugger->_debugInfo->setLibraryName(s.p.library(), "");
    EXPECT_EQ(debugger->_debugInfo->getLibrary("Scripts"), nullptr);
  }
}

// The handshake never holds a frame: with a silent tool every update
// returns at once, and the handshake goes on across updates until its
// time-out resets the link.
TEST(ScriptDebugger, ASilentToolTimesTheHandshakeOutAndTheFrameGoesOn) {
  DebugSession session(1);
  session.answer = false;
  // Nothing below moves the clock by hand, so this automatic step is what lets the time-out be
  // reached without real waiting.
  session.clock.autoStep = 0.25f;
  Core::kwReportCapture reports;
  const float start = session.clock.seconds;
  session.comm->update();
  EXPECT_LT(session.clock.seconds - start, session.comm->_handshakeTimeout / 2) << "the first update did not wait for the tool";
  EXPECT_TRUE(session.debugger()->_connected) << "the handshake is under way";
  EXPECT_FALSE(reported(reports, "did not answer"));
  int updates = 1;
  // The cap of 200 turns a handshake that never times out into a failed expectation instead of a
  // hang. The count starts at 1 for the update made above.
  for (; updates < 200 && !reported(reports, "did not answer"); ++updates) session.comm->update();
  EXPECT_GT(updates, 2);
  EXPECT_TRUE(reported(reports, "did not answer"));
  EXPECT_FALSE(session.comm->_linkContext->isOfType(kwtestFakeLink::getClassMetaSafe())) << "the link was reset";
  EXPECT_FALSE(session.debugger()->_connected);
  EXPECT_EQ(session.debugger()->getWatchType(nullptr), kDotNetWatchTypeNone) << "no tool: no watch";
}

TEST(ScriptDebugger, AnEmptyStackWatchTurnsToAllOnTheOutermostReturnWithOneAutoValue) {
  Scripts s("Watch");
  DebugSession session(2);
  // Attaches the debugger to the runtime. Without this the returns of Outer and Inner would not
  // reach its watch.
  session.comm->setRuntime(runtime());
  session.comm->update();
  ASSERT_EQ(session.debugger()->_watchType, kDotNetWatchTypeEmptyStack);
  // Inner returns 42 to Outer, which is still on the stack, so an empty-stack watch does not fire
  // there. Outer's return of 43 leaves the stack empty, and that is the one that fires and gets
  // reported.
  EXPECT_EQ(s.p.run(s.outerDef).value.getInt(), 43);
  EXPECT_EQ(session.debugger()->_watchType, kDotNetWatchTypeAll);
  // The run only queues the auto value. This update carries it to the tool, so it has to come
  // before the values are read.
  session.comm->update();
  const auto values = finishedOf(session.tool, "kwDebugLinkDebugger::kwDotNetAutoValue");
  ASSERT_EQ(values.size(), 1u) << "the inner return's caller is not watched";
  EXPECT_EQ(fieldOf(values[0], "_valueName"), "Watch.Main.Outer");
  EXPECT_EQ(fieldOf(values[0], "_value"), "43");
  EXPECT_EQ(fieldOf(values[0], "_simple"), "true");
  session.comm->setRuntime(nullptr);
}

TEST(ScriptDebugger, FormatValueGivesTheToolsTexts) {
  DebugSession session(1);
  kwDebugLinkDebugger* debugger = session.debugger();
  struct Case {
    DotNetData value;
    const char* text;
  };
  // Copied into a string that outlives the table, because the cases hold bare character pointers
  // and the temporary from singleToString ends with this statement.
  const std::string singleText = singleToString(1.5f).c_str();
  DotNetData i8;
  // A 64-bit integer holds a value here and still comes out as "<uninitialized>", so the formatter
  // has no text for this type.
  i8.setValue(DotNetType(nullptr, kElementTypeI8 | kIsSimple), 5);
  DotNetData nullObject;
  nullObject.setValue(DotNetType(nullptr, kElementTypeClass), 0);
  // 3000000000 lies above the signed 32-bit maximum of 2147483647. Formatted as a signed number it
  // would read -1294967296, so this case proves that the unsigned type is respected.
  const Case cases[] = {
      {u4(3000000000u), "3000000000"}, {i4(-7), "-7"}, {boolean(true), "true"}, {r4(1.5f), singleText.c_str()},
      {DotNetData(Core::kwStringRef("text")), "text"}, {nullObject, "(null)"}, {i8, "<uninitialized>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(debugger->formatValue(c.value).getString(), c.text) << c.text;

  // An object is named once and keeps its name.
  auto* item = kwtestItem::instantiateFromPool(nullptr);
  DotNetData object;
  object.setObject(item, true);
  item->release();
  const std::string first = debugger->formatValue(object).getString();
  // A match at position 0 means the text starts with the namespace "debugee" and a generated name.
  // That text doubles as the handle the tool uses to refer to the object.
  EXPECT_EQ(first.rfind("debugee._", 0), 0u) << first;
  const int listed = debugger->_registered->getCount();
  EXPECT_EQ(debugger->formatValue(object).getString(), first);
  EXPECT_EQ(debugger->_registered->getCount(), listed) << "named objects are listed once";
  debugger->publishObject(item, nullptr);
  debugger->publishObject(item, nullptr);
  session.comm->flushOutbox();
  // The tool keeps namespace and name apart, so the part up to the dot is cut off: "debugee._7"
  // would give "_7".
  const std::string handle = first.substr(first.find('.') + 1);
  EXPECT_EQ(session.tool.typeOf("debugee", handle), "kwtestItem");
  // Naming the object bound it in the process-wide handle manager. The handles are removed while
  // the list can still enumerate them, and the list is emptied afterwards.
  for (int i = 0; i < debugger->_registered->getCount(); ++i) {
    Core::kwObjectHandleManager::getInstance()->removeObject(debugger->_registered->getAt(i));
  }
  debugger->_registered->removeAll();
}

TEST(ScriptDebugger, BreakpointsAreCheckedPatchedAndRestoredSparingChangedBytes) {
  Scripts s("Patch");
  DebugSession session(1);
  session.comm->setRuntime(runtime());
  kwDebugLinkDebugger* debugger = session.debugger();
  const std::string type = s.p.mainClass();
  Core::kwReportCapture reports;
  addBreakpoint(debugger, type, kComputeIndex, 2);   // inside ldfld's operand
  addBreakpoint(debugger, type, kComputeIndex, 99);  // past the body
  addBreakpoint(debugger, "No.Such", kComputeIndex, 0);
  addBreakpoint(debugger, type, 77, 0);
  addBreakpoint(debugger, type, kComputeIndex, 1);
  addBreakpoint(debugger, type, kComputeIndex, 6);
  // Four of the six entries are refused and taken out of the list: an offset within an operand,
  // one beyond the last byte at 12, an unknown type and an unknown method index. The two at
  // offsets 1 and 6 remain.
  debugger->applyBreakpoints();
  EXPECT_TRUE(reported(reports, "refused a breakpoint"));
  ASSERT_EQ(debugger->_breakpoints->getCount(), 2) << "only instruction starts of known methods stay";
  uint8_t* body = s.computeBody();
  // 0x01 is the IL break opcode. Just the opcode byte is replaced, and the byte it displaced is
  // kept in a record that findOldOpCode looks up by address.
  EXPECT_EQ(body[1], 0x01);
  EXPECT_EQ(body[6], 0x01);
  EXPECT_EQ(body[2], 0x00) << "operands are never patched";
  uint32_t old = 0;
  ASSERT_TRUE(debugger->findOldOpCode(body + 6, &old));
  EXPECT_EQ(old, 0x20u);
  body[6] = 0x00;  // rewritten by someone else
  debugger->restoreAll();
  // Compute has not run in this test, so the saved byte is still the plain ldfld opcode 0x7B. The
  // tests that do run it get 0xF0 back instead.
  EXPECT_EQ(body[1], 0x7B);
  EXPECT_EQ(body[6], 0x00) << "a byte that is no longer 0x01 is spared";
  // The record is dropped even for the byte that was spared, so a later lookup at that address
  // finds nothing.
  EXPECT_FALSE(debugger->findOldOpCode(body + 6, nullptr));
  EXPECT_EQ(debugger->_breakpoints->getCount(), 0);
  // restoreAll left 0x00 here on purpose, so the test puts the ldc.i4 opcode back itself.
  body[6] = 0x20;
  session.comm->setRuntime(nullptr);
}

TEST(ScriptDebugger, ABreakHoldsUntilTheToolContinuesAndTheReplacedInstructionsRunWhole) {
  Scripts s("Break");
  // A run before any breakpoint is set gives the reference result, 5 + 1000 = 1005, that the run
  // with breakpoints must match.
  const int expected = s.compute(5).value.getInt();
  ASSERT_EQ(expected, 1005);
  DebugSession session(1);
  session.comm->setRuntime(runtime());
  session.comm->update();
  kwDebugLinkDebugger* debugger = session.debugger();
  addBreakpoint(debugger, s.p.mainClass(), kComputeIndex, 1);
  addBreakpoint(debugger, s.p.mainClass(), kComputeIndex, 6);
  debugger->applyBreakpoints();
  // At each stop the tool first sends a message that keeps the break.
  int extra = 0;
  // Kind 4 creates an object from "namespace^name^type", and setting its _finished field delivers
  // it. The counter gives every message its own name, keep1, keep2 and so on, which lets the test
  // look one up afterwards.
  session.atBreak = [&extra](FakeTool& tool) {
    const std::string name = "keep" + std::to_string(++extra);
    tool.send(4, "tool^" + name + "^kwDebugLinkDebugger::kwDotNetMessage");
    tool.setField("tool", name, "_finished", "true");
  };
  const RunResult run = s.compute(5);
  EXPECT_EQ(run.value.getInt(), expected) << "the same result as without a debugger";
  // One run passes both breakpoints, so it stops twice. The second run below brings the total to
  // 4.
  EXPECT_EQ(session.breaks, 2);
  const auto states = finishedOf(session.tool, "kwDebugLinkDebugger::kwDotNetDebuggerState");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(fieldOf(states[0], "_atBreakpoint"), "true");
  uint8_t* body = s.computeBody();
  EXPECT_EQ(body[1], 0x01) << "the rewrite of ldfld left the break byte";
  uint32_t old = 0;
  ASSERT_TRUE(debugger->findOldOpCode(body + 1, &old));
  // The recorded byte has to follow the rewrite. If the old 0x7B were kept, the instruction would
  // be carried out or restored with an opcode that no longer fits its operand.
  EXPECT_EQ(old, 0xF0u) << "and recorded the rewritten opcode";
  EXPECT_EQ(lookUp("tool", "keep1"), nullptr) << "the break's objects are unbound when it ends";
  EXPECT_EQ(s.compute(6).value.getInt(), 1006) << "the breakpoints still hold";
  EXPECT_EQ(session.breaks, 4);
  // Losing the link restores every byte.
  session.link->acceptOnListen = false;
  // Accepting was switched off first. Otherwise the update could take a new connection at once and
  // the loss would not show in _connected.
  session.link->_connected = false;
  session.comm->update();
  EXPECT_FALSE(debugger->_connected);
  EXPECT_EQ(body[1], 0xF0);
  EXPECT_EQ(body[6], 0x20);
  EXPECT_EQ(s.compute(7).value.getInt(), 1007);
  session.comm->setRuntime(nullptr);
}

TEST(ScriptDebugger, LosingTheLinkInABreakEndsItAndRestoresTheBytes) {
  Scripts s("Lost");
  DebugSession session(1);
  session.comm->setRuntime(runtime());
  session.comm->update();
  kwDebugLinkDebugger* debugger = session.debugger();
  addBreakpoint(debugger, s.p.mainClass(), kComputeIndex, 6);
  debugger->applyBreakpoints();
  // This responder never sends a continue. It waits for the state message that marks the break,
  // then drops the link, so the script can only go on if the break itself notices the loss.
  session.tool.responder = [&session](FakeTool&, const Frame& frame) {
    const std::vector<std::string> f = frame.fields();
    if (frame.kind == 8 && f.size() >= 4 && f[2] == "_finished" &&
        session.tool.typeOf(f[0], f[1]) == "kwDebugLinkDebugger::kwDotNetDebuggerState") {
      ++session.breaks;
      session.link->acceptOnListen = false;
      session.link->_connected = false;  // the tool goes away mid-break
    }
  };
  EXPECT_EQ(s.compute(1).value.getInt(), 1001);
  EXPECT_EQ(session.breaks, 1);
  // No update runs after compute returns, so the bytes must already have been restored while the
  // break was ending.
  EXPECT_EQ(s.computeBody()[6], 0x20);
  EXPECT_EQ(debugger->_breakpoints->getCount(), 0);
  session.comm->setRuntime(nullptr);
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

TEST(ScriptDebuggerSetUp, ADevelopmentSettingAsksForTheCommunicator) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(DotNet::createDevelopmentCommunicator(runtime()), nullptr) << "none by default";
  registry->setString("DebugLink/@communicator", "liveedit");
  Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> plain(DotNet::createDevelopmentCommunicator(runtime()));
  plain->release();
  EXPECT_FALSE(plain->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe()));
  // No port has been set at this point in the test, so this is the one the communicator starts out
  // with.
  EXPECT_EQ(plain->_port, 7263);
  registry->setString("DebugLink/@communicator", "debugger");
  registry->setInt("DebugLink/@port", 0);
  // Held as a raw pointer so that the release() further down gives up the last reference at a
  // known point, where the test can check that the debugger's handle is gone.
  DotNet::kwDotNetCommunicatorBase* made = DotNet::createDevelopmentCommunicator(runtime());
  ASSERT_TRUE(made->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe()));
  auto* debug = static_cast<DotNet::kwDotNetCommunicator*>(made);
  EXPECT_EQ(made->_port, 0);
  EXPECT_EQ(runtime()->_debugger, debug->_debugger) << "the debugger is attached to the runtime";
  EXPECT_EQ(lookUp("script", "debugger"), debug->_debugger);
  Scripts s("Named");
  DotNet::nameLibraryForDebugger(runtime(), s.p.library(), "Scripts");
  EXPECT_STREQ(debug->_debugger->_debugInfo->getLibraryName(s.p.library()).c_str(), "Scripts");
  EXPECT_EQ(debug->_debugger->_debugInfo->getLibraryForType("Named.Main"), s.p.library());
  debug->setRuntime(nullptr);
  EXPECT_EQ(runtime()->_debugger, nullptr);
  made->release();
  EXPECT_EQ(lookUp("script", "debugger"), nullptr) << "the debugger goes with its communicator";
  registry->setString("DebugLink/@communicator", "");
}

// The program's debug-link option makes a debugger communicator on its
// address and port whatever the settings say, until it is withdrawn.
TEST(ScriptDebuggerSetUp, TheProgramsRequestMakesADebuggerLink) {
  // The request stays in force across calls to createDevelopmentCommunicator, so it must be
  // withdrawn before the test ends or later tests would get a debugger link too.
  DotNet::requestDebuggerLink("127.0.0.2", 0);
  Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> made(DotNet::createDevelopmentCommunicator(runtime()));
  ASSERT_TRUE(made);
  made->release();
  EXPECT_TRUE(made->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe()));
  EXPECT_EQ(made->_port, 0);
  EXPECT_STREQ(made->_bindAddress.c_str(), "127.0.0.2");
  static_cast<DotNet::kwDotNetCommunicator*>(made.get())->setRuntime(nullptr);
  made = nullptr;
  DotNet::requestDebuggerLink(nullptr, -1);
  EXPECT_EQ(DotNet::createDevelopmentCommunicator(runtime()), nullptr) << "the settings decide again";
}

// A bind address that does not parse is reported when the communicator
// reads its settings, once, not on every update.
TEST(ScriptDebuggerSetUp, AnUnparseableBindAddressIsReportedOnce) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  registry->setString("DebugLink/@bindAddress", "not an address");
  // Capturing starts before the communicator exists, since the report is made while it reads its
  // settings and would otherwise be missed.
  Core::kwReportCapture reports;
  Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> made(DotNet::kwDotNetCommunicatorBase::instantiateFromPool(nullptr));
  made->release();
  for (int i = 0; i < 3; ++i) made->update();
  int count = 0;
  for (const auto& report : reports.reports()) count += report.text.find("is no IPv4 address") != std::string::npos ? 1 : 0;
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(made->isConnected());
  registry->setString("DebugLink/@bindAddress", "");
}

}  // namespace
}  // namespace kwtest
