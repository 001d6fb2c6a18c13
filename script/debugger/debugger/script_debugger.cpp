/*
 * Runs the program's side of a script debugging session over the communicator's link. update()
 * services the link, notices connects and losses, and carries the handshake forward.
 * onLiveEditEvent reacts to the tool's changes, patches breakpoints into method bodies and queues
 * finished messages. breakExecution sends a snapshot of the threads, then alternates between
 * update() and the queue until a message or a lost link ends the stop. _registered collects
 * objects whose handles must be unbound later, and _oldOpCodes holds the original bytes under
 * patched opcodes, which code that decodes or restores a method body has to consult.
 */
#include "script/debugger/debugger/script_debugger.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/text/report.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/system/number_text.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/instructions.h"
#include "script/vm/interpreter.h"
#include "script/vm/library.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

// Optional: update() calls it once per pass when it is set and the debugger's _updateMirabel is
// on.
kwMirabelCommunicatorHook* gMirabelCommunicator = nullptr;

namespace {

// Objects named by the debugger, over the whole run.
int gNamedObjects = 0;

Core::kwMemoryPool* temporaryPool() { return Core::kwGetMemoryPool(Core::kwPoolIdTemporary); }

template <class T>
T* make(Core::kwMemoryPool* pool) {
  return T::instantiateFromPool(pool);
}

// Stands in for the report callback while breakExecution loops, so a report raised during a stop
// is printed and the loop carries on.
int breakReportCallback(int, const char* text) {
  Core::kwOutput("ERROR: %s\n", text != nullptr ? text : "");
  return 0;
}

void unbind(Core::kwObject* object) {
  if (object == nullptr) return;
  // findInstance can give null, in which case there is no handle to remove.
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) manager->removeObject(object);
}

const char* declaringTypeName(const DotNetMethodDefinition* method) {
  const Core::kwBaseMeta* meta = method != nullptr ? method->_declaringType._meta : nullptr;
  return meta != nullptr ? meta->getName().c_str() : "(null)";
}

bool isObjectRef(const Core::kwMetaField* field) {
  // Arrays of references are left out: publishObject loads one pointer per field.
  return field != nullptr && field->getMeta() != nullptr &&
         field->getMeta()->isOfType(Core::kwObjectRefMetaField::getClassMetaSafe()) && field->getArrayCount() == 1;
}

}  // namespace

Core::kwHandleName debuggerHandleName() {
  return Core::kwHandleName(Core::kwName(kwDebugLinkDebugger::kHandleNamespace),
                            Core::kwName(kwDebugLinkDebugger::kHandleName));
}

// ---- Messages ----

bool kwDotNetMessage::preprocess(kwDebugLinkDebugger*, bool* keep) {
  // By default a message is kept for the queue, and the true result asks update() for another pass
  // over the link.
  if (keep != nullptr) *keep = true;
  return true;
}

// True keeps the program stopped; an override returns false to let it run on.
bool kwDotNetMessage::processAtBreakpoint(kwDebugLinkDebugger*, DotNetMethodCall*, DotNetThread*) { return true; }

// ---- Debug info ----

void kwDotNetDebugInfo::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (_libNames != nullptr) _libNames->setCapacity(16);
  if (_libs != nullptr) _libs->setCapacity(16);
  if (_typeSources != nullptr) _typeSources->setCapacity(1024);
}

// A false result would make breakExecution skip its message loop and return straight after sending
// the state.
bool kwDotNetDebugInfo::beginDebugging() { return true; }
void kwDotNetDebugInfo::endDebugging() {}

Core::kwStringRef kwDotNetDebugInfo::getLibraryName(DotNetLibrary* library) {
  Core::kwStringRef name;
  // A null or unnamed library gives "Unknown", so callers can use the result without a test.
  if (library != nullptr && _libNames != nullptr && _libNames->lookup(library, name)) return name;
  return Core::kwStringRef("Unknown");
}

DotNetLibrary* kwDotNetDebugInfo::getLibrary(const char* name) {
  Core::kwObject* library = nullptr;
  if (name == nullptr || _libs == nullptr || !_libs->lookup(Core::kwStringRef(name), library)) return nullptr;
  return static_cast<DotNetLibrary*>(library);
}

DotNetLibrary* kwDotNetDebugInfo::getLibraryForType(const char* typeName) {
  Core::kwObject* library = nullptr;
  if (typeName == nullptr || _typeSources == nullptr || !_typeSources->lookup(Core::kwStringRef(typeName), library)) {
    return nullptr;
  }
  return static_cast<DotNetLibrary*>(library);
}

void kwDotNetDebugInfo::setLibraryName(DotNetLibrary* library, const char* name) {
  // The three tables describe the same libraries: library to name, name to library, and type name
  // to library. They are changed together here, and nothing is changed if one of them is absent.
  if (library == nullptr || _libNames == nullptr || _libs == nullptr || _typeSources == nullptr) return;
  using StringTraits = Core::kwHashTraits<Core::kwStringRef>;
  Core::kwStringRef old;
  // On a rename the old name has to leave the reverse table first, or getLibrary would still find
  // the library under it.
  if (_libNames->lookup(library, old)) _libs->remove(old, StringTraits::hash(old));
  auto forEachType = [library](auto visit) {
    for (Core::kwBaseMetaList* list : {library->_ownedTypes, library->_wrappedTypes}) {
      if (list == nullptr) continue;
      for (int i = 0; i < list->getCount(); ++i) {
        if (Core::kwBaseMeta* meta = list->getAt(i)) visit(meta->getName());
      }
    }
  };
  // Forgetting a library also removes the names of its owned and wrapped types, so
  // getLibraryForType stops answering for them.
  if (name == nullptr || name[0] == '\0') {
    _libNames->remove(library, Core::kwHashTraits<Core::kwObject*>::hash(library));
    forEachType([this](const Core::kwStringRef& type) { _typeSources->remove(type, StringTraits::hash(type)); });
    return;
  }
  const Core::kwStringRef text(name);
  _libNames->insert(library, text, Core::kwHashTraits<Core::kwObject*>::hash(library));
  _libs->insert(text, library, StringTraits::hash(text));
  forEachType([this, library](const Core::kwStringRef& type) {
    if (!type.isEmpty()) _typeSources->insert(type, library, StringTraits::hash(type));
  });
}

// Describes one thread as temporary objects: its calls from the innermost outwards, then, for the
// active thread, the native frames around the interpreter. The caller receives the reference and
// releases it. Running out of memory part way gives a shorter call stack.
kwDebugDotNetThread* kwDotNetDebugInfo::snapshotThread(DotNetThread* thread, bool active) {
  kwDebugDotNetThread* snapshot = make<kwDebugDotNetThread>(temporaryPool());
  if (snapshot == nullptr) return nullptr;
  snapshot->_active = active;
  snapshot->_name = Core::kwStringRef("Unnamed");
  char uid[24];
  // The thread's address serves as its identifier in text form.
  kwDebugAddressMetaField::formatAddress(uid, thread);
  snapshot->_uid = Core::kwStringRef(uid);
  kwDebugDotNetFrameList* frames = snapshot->_callstack;
  for (DotNetMethodCall* call = thread->_currentCall; call != nullptr && frames != nullptr; call = call->_previous) {
    kwDebugDotNetFrame* frame = make<kwDebugDotNetFrame>(temporaryPool());
    if (frame == nullptr) break;
    DotNetMethodDefinition* method = call->_method;
    frame->_call = call;
    // A call counts as script when its method runs through the interpreter. Such a frame is
    // located by type name, method index and byte offset, which are the same three values a
    // breakpoint uses.
    if (method != nullptr && method->_method == &runInterpreter) {
      frame->_script = true;
      frame->_library = getLibraryName(method->_owner);
      frame->_object = Core::kwStringRef(declaringTypeName(method));
      frame->_method = method->_methodIndex;
      frame->_pc = call->_pc != nullptr ? static_cast<int32_t>(call->_pc - method->getFirstByte()) : 0;
      // The stopped call is reported one byte back, so an offset of 13 goes out as 12. Outer calls
      // keep their offset, and 0 is not lowered.
      if (call == _stopped && frame->_pc > 0) --frame->_pc;
    } else {
      // Index -1 marks a native frame, which is shown by its symbol name; the text stays empty
      // when no symbol context exists.
      frame->_method = -1;
      frame->_pc = static_cast<int32_t>(reinterpret_cast<uintptr_t>(call->_pc));
      char symbol[256] = {};
      if (method != nullptr && method->_method != nullptr) {
        if (Core::kwProgramSymbolContext* symbols = Core::kwProgramSymbolContext::getInstance()) {
          symbols->getSymbolName(reinterpret_cast<const void*>(method->_method), symbol, sizeof symbol);
        }
      }
      frame->_display = Core::kwStringRef(symbol);
    }
    frames->append(frame);
    // The list keeps the frame, so the reference from creation is given up here.
    frame->release();
  }
  // The backtrace belongs to the thread running this code, so it can be attached to the active
  // snapshot alone.
  if (active && frames != nullptr) {
    void* addresses[64];
    const int count = Core::kwCaptureBacktrace(addresses, 64, 1);
    const auto top = reinterpret_cast<uintptr_t>(getTopOfRunLoop());
    const auto bottom = reinterpret_cast<uintptr_t>(getBottomOfRunLoop());
    int first = 0;
    for (int i = 0; i < count; ++i) {
      const auto address = reinterpret_cast<uintptr_t>(addresses[i]);
      if (address >= top && address < bottom) {
        // Starts just outside the innermost interpreter frame: if entry 5 lies within the run
        // loop, entries 6 onwards are appended. When no entry lies there, first stays 0 and the
        // whole backtrace is used.
        first = i + 1;
        break;
      }
    }
    for (int i = first; i < count; ++i) {
      kwDebugDotNetFrame* frame = make<kwDebugDotNetFrame>(temporaryPool());
      if (frame == nullptr) break;
      frame->_method = -1;
      frame->_pc = static_cast<int32_t>(reinterpret_cast<uintptr_t>(addresses[i]));
      char symbol[256] = {};
      if (Core::kwProgramSymbolContext* symbols = Core::kwProgramSymbolContext::getInstance()) {
        symbols->getSymbolName(addresses[i], symbol, sizeof symbol);
      }
      frame->_display = Core::kwStringRef(symbol);
      frames->append(frame);
      frame->release();
    }
  }
  return snapshot;
}

kwDebugDotNetThreadList* kwDotNetDebugInfo::snapshotThreads(DotNetThread* current) {
  kwDebugDotNetThreadList* list = make<kwDebugDotNetThreadList>(temporaryPool());
  // Without a current thread or runtime the list comes back empty. In all cases the caller takes
  // over its reference.
  if (list == nullptr || current == nullptr || current->_runtime == nullptr) return list;
  DotNetRuntime* runtime = current->_runtime;
  bool seen = false;
  for (int i = 0; i < runtime->getThreadCount(); ++i) {
    DotNetThread* thread = runtime->getThread(i);
    if (thread == nullptr) continue;
    // Remembers whether the runtime's own list contained the current thread, so that it is neither
    // missed nor listed twice.
    seen = seen || thread == current;
    if (kwDebugDotNetThread* snapshot = snapshotThread(thread, thread == current)) {
      list->append(snapshot);
      snapshot->release();
    }
  }
  // A temporary thread of a synchronous call is not in the runtime's list.
  if (!seen) {
    if (kwDebugDotNetThread* snapshot = snapshotThread(current, true)) {
      list->append(snapshot);
      snapshot->release();
    }
  }
  return list;
}

// ---- The debugger ----

DotNetRuntime* kwDebugLinkDebugger::getRuntime() const {
  // The runtime is held by the communicator, so a debugger without one has no runtime and its
  // lookups have to cope with null.
  return _communicator != nullptr ? _communicator->_runtime : nullptr;
}

int kwDebugLinkDebugger::getWatchType(DotNetMethodCall* frame) {
  if (_communicator == nullptr || !_communicator->isConnected() || !_enabled) return kDotNetWatchTypeNone;
  // An all-ones first frame matches any call. Otherwise the watch type applies to the two named
  // frames, and other calls see no watch.
  if (_watchedFrame0 == reinterpret_cast<void*>(UINTPTR_MAX) || _watchedFrame0 == frame || _watchedFrame1 == frame) {
    return _watchType;
  }
  return kDotNetWatchTypeNone;
}

bool kwDebugLinkDebugger::isWatchedCaller(const DotNetMethodCall* call) const {
  // Compares the caller exactly, without the all-ones wildcard that getWatchType knows. An
  // outermost call has a null caller and therefore matches a watched frame that is null.
  const void* caller = call != nullptr ? call->_previous : nullptr;
  return caller == _watchedFrame0 || caller == _watchedFrame1;
}

void kwDebugLinkDebugger::onMethodExit(DotNetMethodCall* call, DotNetThread*, int exitReason, DotNetData* result) {
  if (call == nullptr) return;
  const bool returned = exitReason == kDotNetExitReturnValue || exitReason == kDotNetExitReturnVoid;
  // Finishes a step out: while the empty-stack watch is on, a normal return into a watched frame
  // switches to watching everything, so the caller can stop next. Leaving for another reason does
  // not switch.
  if (_watchType == kDotNetWatchTypeEmptyStack && returned && isWatchedCaller(call)) _watchType = kDotNetWatchTypeAll;
  // From here on the method reports the returned value to the tool, which needs a live link, an
  // active watch and a watched caller. Void returns end here.
  if (result == nullptr || _watchType == kDotNetWatchTypeNone || exitReason != kDotNetExitReturnValue ||
      !isWatchedCaller(call) || !_connected) {
    return;
  }
  kwDotNetAutoValue* value = make<kwDotNetAutoValue>(getMemoryPool());
  if (value == nullptr) return;
  DotNetMethodDefinition* method = call->_method;
  char name[600];
  // Gives text such as "Type.Method", with "(null)" in place of a missing part; longer names are
  // cut to the buffer.
  std::snprintf(name, sizeof name, "%s.%s", declaringTypeName(method),
                method != nullptr && !method->_name.isEmpty() ? method->_name.c_str() : "(null)");
  value->_valueName = Core::kwStringRef(name);
  const DotNetData text = formatValue(*result);
  value->_value = Core::kwStringRef(text.getString());
  value->_simple = result->isSimple();
  Core::kwStringRef typeName;
  DotNetData::getTypeName(typeName, result->_type);
  value->_typename = typeName;
  if (_debugInfo != nullptr) {
    // The source library is filled in just for types that setLibraryName recorded; for others the
    // field keeps its initial value.
    if (DotNetLibrary* library = _debugInfo->getLibraryForType(typeName.c_str())) {
      value->_typeSource = _debugInfo->getLibraryName(library);
    }
  }
  sendMessage(value);
  value->release();
}

// Holds the calling thread here for the whole stop. The program resumes when a queued message
// returns false from processAtBreakpoint or the link goes down. Without a live link or with the
// debugger disabled it returns at once.
void kwDebugLinkDebugger::breakExecution(DotNetMethodCall* call, DotNetThread* thread, int reason, const char* message) {
  if (!_enabled || !_connected || _communicator == nullptr) return;
  // Messages handled below may drop other references to the debugger; this one keeps it alive
  // until the method ends.
  const Core::kwSmartPointer<kwDebugLinkDebugger> hold(this);
  // Restarts the second number in object names, so the first object named in this stop ends in
  // "_1".
  _messageIndex = 0;
  // Set only around sendState, where the snapshot uses it to adjust the offset of the stopped
  // call. Clearing it stops later snapshots from applying that adjustment.
  if (_debugInfo != nullptr) _debugInfo->_stopped = call;
  sendState(thread, reason, message, nullptr);
  if (_debugInfo != nullptr) _debugInfo->_stopped = nullptr;
  _atBreakpoint = true;
  if (_debugInfo != nullptr && _debugInfo->beginDebugging()) {
    const Core::kwReportCallback previous = Core::kwGetReportCallback();
    Core::kwSetReportCallback(&breakReportCallback);
    while (_atBreakpoint) {
      update();
      // The queue is moved into counted pointers before any message runs, because a handler may
      // append to the queue or clear it. Messages that arrive meanwhile wait for the next round.
      std::vector<Core::kwSmartPointer<kwDotNetMessage>> queued;
      for (int i = 0; i < _queue->getCount(); ++i) queued.emplace_back(_queue->getAt(i));
      _queue->removeAll();
      for (auto& queuedMessage : queued) {
        // The rest of the batch is still processed after one message has ended the stop.
        if (queuedMessage && !queuedMessage->processAtBreakpoint(this, call, thread)) _atBreakpoint = false;
      }
      if (!_communicator->isConnected()) {
        _atBreakpoint = false;
        // With the tool gone nobody could continue the program, so the stop ends and the patched
        // opcodes are taken out.
        restoreAll();
      } else if (_atBreakpoint && !_communicator->_lastFrameActive) {
        // Waits briefly when the last pass over the link was idle, which keeps a long stop from
        // spinning.
        _communicator->waitForInput(0.01f);
      }
    }
    // The earlier callback is put back before control returns to the program.
    Core::kwSetReportCallback(previous);
    _debugInfo->endDebugging();
  }
  _atBreakpoint = false;
  // Handles collected during the stop end with it, so values sent for this stop can no longer be
  // addressed by name afterwards.
  for (int i = 0; i < _registered->getCount(); ++i) unbind(_registered->getAt(i));
  _registered->removeAll();
}

void kwDebugLinkDebugger::handshake() {
  // The tool learns the debugger's handle from this first object.
  _communicator->sendObjectCreated(this, getMeta()->getName().c_str());
  // Zero means the tool has not answered; advanceHandshake waits for it to become nonzero, so it
  // must be cleared before our version goes out.
  _debuggerVersion = 0;
  if (auto* version = make<kwDotNetDebuggerRuntimeVersion>(getMemoryPool())) {
    version->_version = _thisVersion;
    sendMessage(version);
    version->release();
  }
  _handshakeStep = kHandshakeAwaitVersion;
  // The timeout is measured from here across later updates, not per pass.
  _handshakeStart = _communicator->now();
  continueHandshake();
}

// Moves the handshake on as far as the tool's answers allow and never waits. The tool's version
// triggers the list of libraries; then a version below 2 is finished, while newer tools must also
// choose a frame to watch. True means the handshake is over.
bool kwDebugLinkDebugger::advanceHandshake() {
  if (_handshakeStep == kHandshakeAwaitVersion && _debuggerVersion != 0) {
    if (_debugInfo != nullptr && _debugInfo->_libNames != nullptr) {
      kwDotNetLibraryStringHashTable* names = _debugInfo->_libNames;
      const int capacity = names->getCapacity();
      for (int i = 0; i < capacity; ++i) {
        // The table is walked by slot, and unused slots have to be skipped.
        if (!names->isValid(i)) continue;
        if (auto* loaded = make<kwDotNetLibraryLoaded>(getMemoryPool())) {
          loaded->_name = names->getValues()[i];
          sendMessage(loaded);
          loaded->release();
        }
      }
    }
    if (_debuggerVersion < 2) {
      // Pushes the library messages out now, as this branch ends the handshake without another
      // pass over the link.
      _communicator->flushOutbox();
      _handshakeStep = kHandshakeDone;
      return true;
    }
    _watchType = kDotNetWatchTypeEmptyStack;
    // All-ones makes the watch cover every frame and doubles as the waiting mark: the last step is
    // complete once the tool has written another value here.
    _watchedFrame0 = reinterpret_cast<void*>(UINTPTR_MAX);
    _watchedFrame1 = nullptr;
    if (auto* finished = make<kwDotNetLibraryLoadFinished>(getMemoryPool())) {
      sendMessage(finished);
      finished->release();
    }
    _handshakeStep = kHandshakeAwaitStop;
  }
  // Tested in the same call as well, so a change already received does not cost another pass.
  if (_handshakeStep == kHandshakeAwaitStop && _watchedFrame0 != reinterpret_cast<void*>(UINTPTR_MAX)) {
    _handshakeStep = kHandshakeDone;
  }
  return _handshakeStep == kHandshakeDone;
}

void kwDebugLinkDebugger::continueHandshake() {
  kwDotNetCommunicator* communicator = _communicator;
  // Passes over the link while bytes move, none waiting: a silent tool
  // costs the frame nothing, and the handshake goes on at the next update.
  for (int pass = 0; pass < kHandshakePasses; ++pass) {
    if (_handshakeStep == kHandshakeDone || advanceHandshake()) return;
    if (communicator->elapsed(_handshakeStart, communicator->_handshakeTimeout)) {
      Core::kwReportWarning("Script debugger: the tool did not answer within %.1f s; the link is reset.",
                            static_cast<double>(communicator->_handshakeTimeout));
      // Marked done before the reset, so a later update does not resume a handshake on a dead
      // link.
      _handshakeStep = kHandshakeDone;
      communicator->resetLink();
      return;
    }
    // Read before updateLink, which may empty the queue. A pass that had something to send is
    // followed by another, since an answer may come quickly.
    const bool sending = communicator->queuedMessages() > 0 || communicator->_outgoingBytes > 0;
    communicator->updateLink();
    if (!communicator->isConnected()) {
      _handshakeStep = kHandshakeDone;
      return;
    }
    if (!sending && !communicator->_lastFrameActive) break;
  }
  // The loop can end right after a pass that brought input, so the state is examined once more.
  advanceHandshake();
}

// Brings the debugger in step with the link. A new connection starts the handshake, a lost one
// undoes what the tool set up, and an unfinished handshake is resumed. It runs once per frame and
// also from inside breakExecution, so it must not assume the program is running.
void kwDebugLinkDebugger::update() {
  _ticksSinceLastPoll = 0;
  if (!_enabled || _communicator == nullptr) return;
  const Core::kwSmartPointer<kwDebugLinkDebugger> hold(this);
  do {
    // Cleared ahead of updateLink because messages arriving there set it again. In this do-while,
    // continue jumps to the test of this flag, so another pass happens only on request.
    _continuePolling = false;
    _communicator->updateLink();
    if (_updateMirabel && gMirabelCommunicator != nullptr) gMirabelCommunicator->update();
    const bool linked = _communicator->isConnected();
    // Applies when the link was already up at the last pass; a link that has just come up goes to
    // handshake() below instead.
    if (linked && linked == _connected && _handshakeStep != kHandshakeDone) {
      continueHandshake();
      if (!_communicator->isConnected()) {
        _connected = false;
        restoreAll();
      }
      continue;
    }
    if (linked == _connected) continue;
    // Recorded before handshake() runs, so that the next pass sees an established link and resumes
    // rather than starts over.
    _connected = linked;
    if (!linked) {
      restoreAll();
      // What was named for that tool goes with it.
      for (int i = 0; i < _registered->getCount(); ++i) unbind(_registered->getAt(i));
      _registered->removeAll();
      _continuePolling = false;
      continue;
    }
    handshake();
    if (!_communicator->isConnected()) {
      // The handshake can lose the link by itself, through a timeout for example. The state is
      // undone here, as the next update would see no change.
      _connected = false;
      restoreAll();
    }
  } while (_continuePolling);
}

// Returns the scripts to their unpatched state and clears the watches and the queue. It can be
// called repeatedly: a second call finds nothing left to restore.
void kwDebugLinkDebugger::restoreAll() {
  DotNetRuntime* runtime = getRuntime();
  if (_breakpoints != nullptr) {
    for (int i = 0; i < _breakpoints->getCount(); ++i) {
      kwDotNetBreakpoint* breakpoint = _breakpoints->getAt(i);
      if (breakpoint == nullptr) continue;
      DotNetMethodDefinition* method = findMethodByIndex(runtime, breakpoint->_object.c_str(), breakpoint->_method);
      // The fields were written by the tool, so the offset is checked against the body before a
      // byte is touched.
      if (method == nullptr || breakpoint->_pc < 0 || breakpoint->_pc >= method->_IL.getCount()) continue;
      uint8_t* byte = method->getFirstByte() + breakpoint->_pc;
      // A byte that no longer holds the break opcode has been changed by something else and is not
      // overwritten.
      if (*byte == OpCodes::kBreak) restoreOpCode(byte);
    }
    _breakpoints->removeAll();
  }
  // Bytes patched for breakpoints that left the list meanwhile.
  if (_oldOpCodes != nullptr) {
    // Keys are gathered first, because the second loop changes the table that this one walks.
    std::vector<uint8_t*> patched;
    for (int i = 0; i < _oldOpCodes->getCapacity(); ++i) {
      if (_oldOpCodes->isValid(i)) patched.push_back(static_cast<uint8_t*>(_oldOpCodes->getKeys()[i]));
    }
    for (uint8_t* byte : patched) {
      if (*byte == OpCodes::kBreak) {
        restoreOpCode(byte);
      } else {
        // Here the code has already changed, so just the record is dropped.
        _oldOpCodes->remove(byte, Core::kwHashTraits<void*>::hash(byte));
      }
    }
  }
  _watchType = kDotNetWatchTypeNone;
  _watchedFrame0 = nullptr;
  _watchedFrame1 = nullptr;
  if (_queue != nullptr) _queue->removeAll();
}

void kwDebugLinkDebugger::sendMessage(Core::kwObject* message, bool keepRegistered) {
  if (message == nullptr || _communicator == nullptr) return;
  Core::kwSmartPointer<Core::kwObjectList> fresh;
  // Names made for this message go either to _registered, where they last until a stop ends or the
  // link is lost, or to a private list that is unbound as soon as the message is sent.
  Core::kwObjectList* list = _registered;
  if (!keepRegistered) {
    fresh = Core::kwObjectList::instantiateFromPool(getMemoryPool());
    // The smart pointer holds its own reference, so the one from creation is dropped.
    fresh->release();
    list = fresh.get();
  }
  publishObject(message, list);
  if (message->isOfType(kwDotNetMessage::getClassMetaSafe())) static_cast<kwDotNetMessage*>(message)->_finished = true;
  // Sent last, after the whole graph. The receiving side here follows the same rule:
  // onLiveEditEvent ignores a message until this field is set.
  _communicator->sendField(message, "_finished");
  if (!keepRegistered && list != nullptr) {
    for (int i = 0; i < list->getCount(); ++i) unbind(list->getAt(i));
  }
}

void kwDebugLinkDebugger::sendState(DotNetThread* thread, int reason, const char* message, Core::kwObject* request) {
  kwDotNetDebuggerState* state = make<kwDotNetDebuggerState>(temporaryPool());
  if (state == nullptr) return;
  if (_debugInfo != nullptr) {
    // The snapshot hands over its reference, so it replaces the list built with the state without
    // a further count; the old list is released first.
    kwDebugDotNetThreadList* threads = _debugInfo->snapshotThreads(thread);
    Core::kwObjectRelease(state->_threads);
    state->_threads = threads;
  }
  state->_atBreakpoint = reason == kDotNetDebuggerBreakReasonBreakpoint;
  state->_reason = reason;
  state->_message = Core::kwStringRef(message != nullptr ? message : "");
  if (request != nullptr) {
    DotNetData value;
    value.setObject(request, true);
    // The request is named by its handle text, which lets the tool match the answer. A stop nobody
    // asked for passes null and leaves the field as created.
    state->_responseTo = Core::kwStringRef(formatValue(value).getString());
  }
  sendMessage(state);
  state->release();
}

// Names and announces an object together with what it holds, innermost first. For a state message
// the frames go out before their thread, the thread before its list, and the state itself last, so
// references point at objects already announced.
void kwDebugLinkDebugger::publishObject(Core::kwObject* object, Core::kwObjectList* list) {
  if (object == nullptr || _communicator == nullptr) return;
  std::set<Core::kwObject*> visited;
  auto walk = [&](auto& self, Core::kwObject* current) -> void {
    // Stops cycles and sends a shared object once.
    if (current == nullptr || !visited.insert(current).second) return;
    Core::kwMetaObject* meta = current->getMeta();
    if (meta == nullptr) return;
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      Core::kwMetaField* field = meta->getMetaField(i);
      // Fields that are not persistent are not followed, so what they point at is not published
      // through them.
      if (!isObjectRef(field) || !field->isPersistent()) continue;
      auto* ref = static_cast<Core::kwObjectRefMetaField*>(field);
      if (!ref->_refCounted) continue;  // owners and other back references
      self(self, static_cast<Core::kwObject*>(ref->loadPointer(current)));
    }
    if (current->isOfType(Core::kwObjectList::getClassMetaSafe())) {
      auto* items = static_cast<Core::kwObjectList*>(current);
      // List items are not fields of the list and need their own walk.
      for (int i = 0; i < items->getCount(); ++i) self(self, items->getAt(i));
    }
    nameObject(current, list);
    _communicator->sendObjectCreated(current, meta->getName().c_str());
  };
  walk(walk, object);
}

// Gives an object a handle name the tool can use. An object that already has a valid one keeps it
// and is not added to the list, so unbinding the list leaves foreign names, such as the debugger's
// own, in place.
void kwDebugLinkDebugger::nameObject(Core::kwObject* object, Core::kwObjectList* list) {
  if (object == nullptr) return;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  if (object->hasHandle()) {
    Core::kwHandleName existing;
    manager->getHandleName(existing, object);
    if (existing.isValid()) return;
  }
  ++gNamedObjects;
  ++_messageIndex;
  char name[48];
  // The first number runs over the whole program and makes the name unique. The second restarts at
  // a stop: the twelfth object overall, third in this stop, becomes "_12_3".
  std::snprintf(name, sizeof name, "_%d_%d", gNamedObjects, _messageIndex);
  Core::kwHandle handle;
  manager->add(handle, object, Core::kwHandleName(Core::kwName("debugee"), Core::kwName(name)), false);
  handle.release();
  (list != nullptr ? list : _registered)->append(object);
}

// Gives the text form the tool reads. Plain values are printed, while objects become handle names,
// which has a side effect: an unnamed object is named and added to _registered.
DotNetData kwDebugLinkDebugger::formatValue(const DotNetData& value) {
  char text[64];
  const uint32_t element = value.getElementType();
  if (value._type.isArray() || element == kElementTypeClass || element == kElementTypeObject ||
      element == kElementTypeSzArray) {
    Core::kwObject* object = value._data != 0 ? value.getObject() : nullptr;
    if (object == nullptr) return DotNetData(Core::kwStringRef("(null)"));
    nameObject(object, _registered);
    Core::kwHandleName name;
    Core::kwObjectHandleManager::getInstance()->getHandleName(name, object);
    std::string out = name._namespace.getString().c_str();
    if (name._namespace.getHash() == Core::kwObjectHandleManager::getInstance()->getRuntimeHandleName().getHash()) {
      // Runtime handles are written by hash in hexadecimal, so a hash of 31 gives "._1f" after the
      // namespace. Other names use their text, as in "debugee._12_3".
      std::snprintf(text, sizeof text, "._%llx", static_cast<unsigned long long>(name._name.getHash()));
      out += text;
    } else {
      out += '.';
      out += name._name.getString().c_str();
    }
    return DotNetData(Core::kwStringRef(out.c_str()));
  }
  switch (element) {
    case kElementTypeBoolean:
      return DotNetData(Core::kwStringRef(value.getBool() ? "true" : "false"));
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
      std::snprintf(text, sizeof text, "%d", value.getInt());
      return DotNetData(Core::kwStringRef(text));
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
      std::snprintf(text, sizeof text, "%u", value.getUInt());
      return DotNetData(Core::kwStringRef(text));
    case kElementTypeR4:
      return DotNetData(singleToString(value.getFloat()));
    case kElementTypeString:
      return DotNetData(Core::kwStringRef(value.getString()));
    default:
      // Any element type without a case above ends up with this text.
      return DotNetData(Core::kwStringRef("<uninitialized>"));
  }
}

// Finds a method by type name and index, the form in which breakpoints name it. It searches the
// slots of the type's method table and the chain of entries in each; null means no type, no table
// or no match.
DotNetMethodDefinition* kwDebugLinkDebugger::findMethodByIndex(DotNetRuntime* runtime, const char* className, int index) {
  if (className == nullptr || className[0] == '\0') return nullptr;
  kwDotNetMetaObject* meta = asScriptMeta(findScriptMetaObject(className, runtime));
  if (meta == nullptr || meta->_methods == nullptr) return nullptr;
  NameDotNetMethodDefinitionHashTable* table = meta->_methods;
  for (int i = 0; i < table->getCapacity(); ++i) {
    if (!table->isValid(i)) continue;
    for (DotNetMethodDefinition* method = table->getValues()[i].get(); method != nullptr; method = method->_next) {
      // The declaring type is compared too, so an entry belonging to another type cannot match on
      // its index alone.
      if (method->_declaringType._meta == meta && method->_methodIndex == index) return method;
    }
  }
  return nullptr;
}

// Decodes the body from its first byte, as instruction lengths vary and an offset alone does not
// show where one begins. With a one-byte opcode and a four-byte operand at 0, offsets 0 and 5 are
// starts and 3 is not. Patching an operand byte would corrupt the instruction.
bool kwDebugLinkDebugger::isInstructionStart(DotNetMethodDefinition* method, int offset) const {
  if (method == nullptr || method->_method != &runInterpreter) return false;
  const int length = method->_IL.getCount();
  if (offset < 0 || offset >= length) return false;
  uint8_t* body = method->getFirstByte();
  int pc = 0;
  while (pc < length) {
    if (pc == offset) return true;
    uint32_t recorded = 0;
    // Under a breakpoint the body holds the break opcode, whose length may differ, so the recorded
    // original decides the step.
    const uint8_t op = findOldOpCode(body + pc, &recorded) ? static_cast<uint8_t>(recorded) : body[pc];
    int size;
    // This byte introduces a two-byte opcode, and the second byte selects the operand.
    if (op == 0xFE) {
      if (pc + 1 >= length) return false;
      size = 2 + operandSize(prefixedOpcodeInfo(body[pc + 1]).operand);
    } else {
      const Operand operand = opcodeInfo(op).operand;
      size = 1 + operandSize(operand);
      if (operand == Operand::kSwitch) {
        // The target count occupies the four bytes after the opcode and must lie within the body.
        // Each target adds four bytes, so three targets add 12.
        if (pc + 5 > length) return false;
        size += 4 * static_cast<int>(readUInt32(body + pc + 1));
      }
    }
    // A step of zero or less would keep the loop from reaching the end.
    if (size <= 0) return false;
    pc += size;
  }
  return false;
}

// Makes the patched bytes match the breakpoint list. It first drops entries that cannot be placed
// and collects the wanted addresses, then restores bytes no longer wanted, and last patches the
// new ones. It can run after any change, since bytes already patched are left alone.
void kwDebugLinkDebugger::applyBreakpoints() {
  if (_breakpoints == nullptr) return;
  DotNetRuntime* runtime = getRuntime();
  std::set<uint8_t*> wanted;
  for (int i = 0; i < _breakpoints->getCount();) {
    kwDotNetBreakpoint* breakpoint = _breakpoints->getAt(i);
    DotNetMethodDefinition* method =
        breakpoint != nullptr ? findMethodByIndex(runtime, breakpoint->_object.c_str(), breakpoint->_method) : nullptr;
    if (method == nullptr || !isInstructionStart(method, breakpoint->_pc)) {
      if (breakpoint != nullptr) {
        Core::kwReportWarning("Script debugger: refused a breakpoint at %d in method %d of %s: %s.", breakpoint->_pc,
                              breakpoint->_method, breakpoint->_object.c_str(),
                              method == nullptr ? "no such method" : "not the start of an instruction");
      }
      // The index stays put after a removal, because the next entry moves into this place.
      _breakpoints->remove(i);
      continue;
    }
    // A set, so two breakpoints at one address lead to a single patch.
    wanted.insert(method->getFirstByte() + breakpoint->_pc);
    ++i;
  }
  // Restore the bytes no breakpoint names any more.
  std::vector<uint8_t*> stale;
  for (int i = 0; i < _oldOpCodes->getCapacity(); ++i) {
    if (!_oldOpCodes->isValid(i)) continue;
    auto* byte = static_cast<uint8_t*>(_oldOpCodes->getKeys()[i]);
    // Collected first and handled afterwards, since restoring changes the table.
    if (wanted.count(byte) == 0) stale.push_back(byte);
  }
  for (uint8_t* byte : stale) {
    if (*byte == OpCodes::kBreak) {
      restoreOpCode(byte);
    } else {
      _oldOpCodes->remove(byte, Core::kwHashTraits<void*>::hash(byte));
    }
  }
  for (uint8_t* byte : wanted) {
    // Recording a patched byte again would store the break opcode as the original and lose the
    // real one.
    if (findOldOpCode(byte, nullptr)) continue;
    // The original must be saved before the next line overwrites it.
    recordOldOpCode(byte, *byte);
    *byte = OpCodes::kBreak;
  }
}

// Receives the tool's changes while updateLink runs. New objects are registered, changes to the
// debugger or its breakpoints are applied at once, and messages wait until they are complete.
void kwDebugLinkDebugger::onLiveEditEvent(kwDebugLinkDebugger* debugger, Mirabel::kwMirabelCallbackArgs* args) {
  if (debugger == nullptr || args == nullptr) return;
  Core::kwObject* object = args->object;
  if (args->kind == Mirabel::kMirabelEventObjectCreated) {
    if (object != nullptr) debugger->_registered->append(object);
    return;
  }
  if (args->kind != Mirabel::kMirabelEventFieldChanged || object == nullptr) return;
  if (object == debugger) {
    // The tool writes this field directly, so a value outside the known range is replaced before
    // getWatchType can return it.
    if (debugger->_watchType < kDotNetWatchTypeNone || debugger->_watchType > kDotNetWatchTypeAll) {
      Core::kwReportWarning("Script debugger: watch type %d from the tool is not one; none is used.",
                            debugger->_watchType);
      debugger->_watchType = kDotNetWatchTypeNone;
    }
  }
  // Changes to a single breakpoint count too, as its offset may arrive after it joined the list.
  if (object == debugger || object == debugger->_breakpoints ||
      object->isOfType(kwDotNetBreakpoint::getClassMetaSafe())) {
    debugger->applyBreakpoints();
  }
  if (!object->isOfType(kwDotNetMessage::getClassMetaSafe())) return;
  auto* message = static_cast<kwDotNetMessage*>(object);
  // Fields arrive one at a time; acting before the closing field is set would use a half-filled
  // message.
  if (!message->_finished) return;
  bool keep = true;
  if (message->preprocess(debugger, &keep)) debugger->_continuePolling = true;
  if (keep) {
    // Queued messages are handled in breakExecution's loop; until then they stay in the queue,
    // which restoreAll clears when the link is lost.
    debugger->_queue->append(message);
  } else {
    // Removing it from _registered may drop the last reference, so the message is held until both
    // steps are done.
    const Core::kwSmartPointer<Core::kwObject> hold(message);
    unbind(message);
    const int at = debugger->_registered->find(message);
    if (at >= 0) debugger->_registered->remove(at);
  }
}

// Registration.

namespace {

// Runs during registration and gives a library table's keys and values their element fields:
// strings get the string field, everything else an object reference, counted or not as the table's
// kinds say.
template <class Table>
void setLibraryTableElements(Core::kwMetaObject* meta) {
  auto generic = [](const char* kind) -> Core::kwMetaField* {
    if (std::strcmp(kind, "kwStringMetaField") == 0) return Core::kwStringMetaField::getGenericMetaFieldSafe();
    return Core::kwObjectRefMetaField::getGenericMetaFieldSafe();
  };
  Core::kwReplaceElementField(meta, "_values", generic(Table::kElementKinds.valueKind),
                              Table::kElementKinds.valueRefCounted, &Table::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", generic(Table::kElementKinds.keyKind), Table::kElementKinds.keyRefCounted,
                              &Table::_keysMetaField);
}

}  // namespace

using Core::kwDefault;

// The registered names carry the debugger's class as a prefix, though the types are used here
// without it. publishObject sends the registered name with an object, so changing one of these
// strings changes what the tool receives.
KW_REGISTER_CLASS_NAMED(kwDotNetMessage, "kwDebugLinkDebugger::kwDotNetMessage", KW_FIELDS_kwDotNetMessage)
KW_REGISTER_CLASS_NAMED(kwDotNetDebuggerRuntimeVersion, "kwDebugLinkDebugger::kwDotNetDebuggerRuntimeVersion",
                        KW_FIELDS_kwDotNetDebuggerRuntimeVersion)
KW_REGISTER_CLASS_NAMED(kwDotNetDebuggerState, "kwDebugLinkDebugger::kwDotNetDebuggerState",
                        KW_FIELDS_kwDotNetDebuggerState)
KW_REGISTER_CLASS_NAMED(kwDotNetLibraryLoadFinished, "kwDebugLinkDebugger::kwDotNetLibraryLoadFinished", KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(kwDotNetAutoValue, "kwDebugLinkDebugger::kwDotNetAutoValue", KW_FIELDS_kwDotNetAutoValue)
KW_REGISTER_CLASS_NAMED(kwDotNetLibraryLoaded, "kwDebugLinkDebugger::kwDotNetLibraryLoaded",
                        KW_FIELDS_kwDotNetLibraryLoaded)
KW_REGISTER_CLASS_NAMED(kwDotNetMessageList, "kwDebugLinkDebugger::kwDotNetMessageList", KW_NO_FIELDS,
                        ::Core::kwHolds<kwDotNetMessage>{})
KW_REGISTER_CLASS_NAMED(kwDotNetBreakpoint, "kwDebugLinkDebugger::kwDotNetBreakpoint", KW_FIELDS_kwDotNetBreakpoint)
KW_REGISTER_CLASS_NAMED(kwDotNetBreakpointList, "kwDebugLinkDebugger::kwDotNetBreakpointList", KW_NO_FIELDS,
                        ::Core::kwHolds<kwDotNetBreakpoint>{})
KW_REGISTER_CLASS(kwDebugDotNetThread, KW_FIELDS_kwDebugDotNetThread)
KW_REGISTER_CLASS(kwDebugDotNetFrame, KW_FIELDS_kwDebugDotNetFrame)
KW_REGISTER_CLASS(kwDebugDotNetThreadList, KW_NO_FIELDS, ::Core::kwHolds<kwDebugDotNetThread>{})
KW_REGISTER_CLASS(kwDebugDotNetFrameList, KW_NO_FIELDS, ::Core::kwHolds<kwDebugDotNetFrame>{})
KW_REGISTER_CLASS(kwDotNetLibraryStringHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&setLibraryTableElements<kwDotNetLibraryStringHashTable>})
KW_REGISTER_CLASS(kwStringDotNetLibraryHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&setLibraryTableElements<kwStringDotNetLibraryHashTable>})
KW_REGISTER_CLASS(kwDotNetDebugInfo, KW_FIELDS_kwDotNetDebugInfo)
KW_REGISTER_CLASS(kwDebuggerCallback, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDebugLinkDebugger, KW_FIELDS_kwDebugLinkDebugger)

}  // namespace DotNet
