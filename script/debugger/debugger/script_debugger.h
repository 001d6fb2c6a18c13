#pragma once

#include <cstdint>

#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/debugger/debugger/debug_address_kind.h"
#include "script/debugger/link/mirabel_message.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_kinds.h"

// The debug-link script debugger. It has no protocol of its own: what it
// tells the tool are reflected message objects, named under "debugee" and
// sent as object created (4), fields (10) and the `_finished` field (8);
// what the tool tells it are field changes on the debugger object (bound to
// "script.debugger") and message objects the tool creates, which reach it
// through its live-edit callback.
//
// Breakpoints replace the first byte of an instruction with the break
// opcode 0x01, the byte's opcode being kept in `_oldOpCodes`. A breakpoint
// from the tool is accepted only when its class and method are known and
// its `_pc` starts an instruction of the body; otherwise it is reported and
// dropped from the list. Frame values from the tool (`_watchedFrame0/1`)
// are only compared with frame addresses, never followed.
//
// The handshake never holds the frame: it goes on across updates while the
// tool answers, for at most the communicator's handshake time-out, then
// resets the link; a break lasts
// while the tool holds it and ends when the link is lost (which restores
// every patched byte).
//
// Main thread only.

namespace DotNet {

class DotNetLibrary;
class DotNetMethodDefinition;
class DotNetRuntime;
class kwDotNetCommunicator;
class kwDebugLinkDebugger;

// ---- Messages ----

#define KW_FIELDS_kwDotNetMessage(F)   \
  F(_finished, ::Core::kwBoolMetaField) \
  F(_id, ::Core::kwIntMetaField, ::Core::kwDefault(-1))

class kwDotNetMessage : public Core::kwObject {
  KW_CLASS(kwDotNetMessage, Core::kwObject, KW_FIELDS_kwDotNetMessage)
  kwDotNetMessage() = default;
  // Before queueing: sets *keep (queue it for the break loop) and returns
  // whether the debugger should run another update pass.
  virtual bool preprocess(kwDebugLinkDebugger* debugger, bool* keep);
  // In the break loop; false ends the break.
  virtual bool processAtBreakpoint(kwDebugLinkDebugger* debugger, DotNetMethodCall* call, DotNetThread* thread);

  bool _finished = false;  // set last by the sender
  int32_t _id = -1;
};

#define KW_FIELDS_kwDotNetDebuggerRuntimeVersion(F) F(_version, ::Core::kwIntMetaField)
class kwDotNetDebuggerRuntimeVersion : public kwDotNetMessage {
  KW_CLASS(kwDotNetDebuggerRuntimeVersion, kwDotNetMessage, KW_FIELDS_kwDotNetDebuggerRuntimeVersion)
  kwDotNetDebuggerRuntimeVersion() = default;
  int32_t _version = 0;
};

class kwDebugDotNetThreadList;

#define KW_FIELDS_kwDotNetDebuggerState(F)                                                           \
  F(_responseTo, ::Core::kwStringMetaField)                                                          \
  F(_threads, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDebugDotNetThreadList>()) \
  F(_atBreakpoint, ::Core::kwBoolMetaField)                                                          \
  F(_message, ::Core::kwStringMetaField)                                                             \
  F(_reason, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getDebuggerBreakReasonEnum})
class kwDotNetDebuggerState : public kwDotNetMessage {
  KW_CLASS(kwDotNetDebuggerState, kwDotNetMessage, KW_FIELDS_kwDotNetDebuggerState)
  kwDotNetDebuggerState() = default;
  Core::kwStringRef _responseTo;
  kwDebugDotNetThreadList* _threads = nullptr;  // counted
  bool _atBreakpoint = false;
  Core::kwStringRef _message;
  int32_t _reason = 0;  // kwDotNetDebuggerBreakReason
};

class kwDotNetLibraryLoadFinished : public kwDotNetMessage {
  KW_CLASS(kwDotNetLibraryLoadFinished, kwDotNetMessage, KW_NO_FIELDS)
  kwDotNetLibraryLoadFinished() = default;
};

#define KW_FIELDS_kwDotNetAutoValue(F)    \
  F(_valueName, ::Core::kwStringMetaField) \
  F(_value, ::Core::kwStringMetaField)     \
  F(_simple, ::Core::kwBoolMetaField)      \
  F(_typename, ::Core::kwStringMetaField)  \
  F(_typeSource, ::Core::kwStringMetaField)
class kwDotNetAutoValue : public kwDotNetMessage {
  KW_CLASS(kwDotNetAutoValue, kwDotNetMessage, KW_FIELDS_kwDotNetAutoValue)
  kwDotNetAutoValue() = default;
  Core::kwStringRef _valueName;
  Core::kwStringRef _value;
  bool _simple = false;
  Core::kwStringRef _typename;
  Core::kwStringRef _typeSource;
};

#define KW_FIELDS_kwDotNetLibraryLoaded(F) F(_name, ::Core::kwStringMetaField)
class kwDotNetLibraryLoaded : public kwDotNetMessage {
  KW_CLASS(kwDotNetLibraryLoaded, kwDotNetMessage, KW_FIELDS_kwDotNetLibraryLoaded)
  kwDotNetLibraryLoaded() = default;
  Core::kwStringRef _name;
};

class kwDotNetMessageList : public Core::kwTObjectList<kwDotNetMessage> {
  KW_CLASS_VIA(kwDotNetMessageList, Core::kwObjectList, Core::kwTObjectList<kwDotNetMessage>, KW_NO_FIELDS)
  explicit kwDotNetMessageList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwDotNetMessage>(pool) {}
};

#define KW_FIELDS_kwDotNetBreakpoint(F) \
  F(_pc, ::Core::kwIntMetaField)         \
  F(_object, ::Core::kwStringMetaField)  \
  F(_method, ::Core::kwIntMetaField)
class kwDotNetBreakpoint : public Core::kwObject {
  KW_CLASS(kwDotNetBreakpoint, Core::kwObject, KW_FIELDS_kwDotNetBreakpoint)
  kwDotNetBreakpoint() = default;
  int32_t _pc = 0;            // IL byte offset in the method
  Core::kwStringRef _object;  // script class name
  int32_t _method = 0;        // `_methodIndex` of the method
};

class kwDotNetBreakpointList : public Core::kwTObjectList<kwDotNetBreakpoint> {
  KW_CLASS_VIA(kwDotNetBreakpointList, Core::kwObjectList, Core::kwTObjectList<kwDotNetBreakpoint>, KW_NO_FIELDS)
  explicit kwDotNetBreakpointList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwDotNetBreakpoint>(pool) {}
};

// ---- Snapshots (made in the "Temporary" pool) ----

class kwDebugDotNetFrameList;

#define KW_FIELDS_kwDebugDotNetThread(F)                                                          \
  F(_callstack, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDebugDotNetFrameList>(), \
    ::Core::kwConstruct())                                                                        \
  F(_active, ::Core::kwBoolMetaField)                                                             \
  F(_name, ::Core::kwStringMetaField)                                                             \
  F(_uid, ::Core::kwStringMetaField)
class kwDebugDotNetThread : public Core::kwObject {
  KW_CLASS(kwDebugDotNetThread, Core::kwObject, KW_FIELDS_kwDebugDotNetThread)
  kwDebugDotNetThread() = default;
  kwDebugDotNetFrameList* _callstack = nullptr;  // counted, made with the snapshot
  bool _active = false;                          // the thread that stopped
  Core::kwStringRef _name;                       // "Unnamed"
  Core::kwStringRef _uid;                        // the thread's address as text
};

// `_pc`: the IL offset of a script frame; of a native frame the low 32 bits
// of its code address (the whole address is in `_display`'s symbol lookup
// and `_call`).
#define KW_FIELDS_kwDebugDotNetFrame(F)   \
  F(_object, ::Core::kwStringMetaField)   \
  F(_method, ::Core::kwIntMetaField)      \
  F(_library, ::Core::kwStringMetaField)  \
  F(_pc, ::Core::kwIntMetaField)          \
  F(_script, ::Core::kwBoolMetaField)     \
  F(_display, ::Core::kwStringMetaField)  \
  F(_call, ::DotNet::kwDebugAddressMetaField)
class kwDebugDotNetFrame : public Core::kwObject {
  KW_CLASS(kwDebugDotNetFrame, Core::kwObject, KW_FIELDS_kwDebugDotNetFrame)
  kwDebugDotNetFrame() = default;
  Core::kwStringRef _object;
  int32_t _method = -1;
  Core::kwStringRef _library;
  int32_t _pc = 0;
  bool _script = false;
  Core::kwStringRef _display;
  void* _call = nullptr;  // the DotNetMethodCall, null for native stack frames
};

class kwDebugDotNetThreadList : public Core::kwTObjectList<kwDebugDotNetThread> {
  KW_CLASS_VIA(kwDebugDotNetThreadList, Core::kwObjectList, Core::kwTObjectList<kwDebugDotNetThread>, KW_NO_FIELDS)
  explicit kwDebugDotNetThreadList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwDebugDotNetThread>(pool) {}
};
class kwDebugDotNetFrameList : public Core::kwTObjectList<kwDebugDotNetFrame> {
  KW_CLASS_VIA(kwDebugDotNetFrameList, Core::kwObjectList, Core::kwTObjectList<kwDebugDotNetFrame>, KW_NO_FIELDS)
  explicit kwDebugDotNetFrameList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwDebugDotNetFrame>(pool) {}
};

// ---- Library names ----

// Library -> name (libraries are not counted: a library is named while it
// is loaded and unnamed, with an empty name, before it goes).
class kwDotNetLibraryStringHashTable : public Core::kwTUHashTable<Core::kwObject*, Core::kwStringRef> {
  using kwTableBase = Core::kwTUHashTable<Core::kwObject*, Core::kwStringRef>;
  KW_CLASS_VIA(kwDotNetLibraryStringHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwDotNetLibraryStringHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", false, "kwStringMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};
// Name -> library.
class kwStringDotNetLibraryHashTable : public Core::kwTUHashTable<Core::kwStringRef, Core::kwObject*> {
  using kwTableBase = Core::kwTUHashTable<Core::kwStringRef, Core::kwObject*>;
  KW_CLASS_VIA(kwStringDotNetLibraryHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwStringDotNetLibraryHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               false};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

#define KW_FIELDS_kwDotNetDebugInfo(F)                                                                          \
  F(_libNames, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetLibraryStringHashTable>(),      \
    ::Core::kwConstruct())                                                                                      \
  F(_libs, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwStringDotNetLibraryHashTable>(),         \
    ::Core::kwConstruct())                                                                                      \
  F(_typeSources, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwStringDotNetLibraryHashTable>(),  \
    ::Core::kwConstruct())

class kwDotNetDebugInfo : public Core::kwObject {
  KW_CLASS(kwDotNetDebugInfo, Core::kwObject, KW_FIELDS_kwDotNetDebugInfo)
  kwDotNetDebugInfo() = default;
  void userInstantiate(bool fromFile) override;

  virtual kwDebugDotNetThreadList* snapshotThreads(DotNetThread* current);
  virtual bool beginDebugging();
  virtual void endDebugging();
  virtual Core::kwStringRef getLibraryName(DotNetLibrary* library);
  virtual DotNetLibrary* getLibrary(const char* name);
  virtual void setLibraryName(DotNetLibrary* library, const char* name);
  virtual DotNetLibrary* getLibraryForType(const char* typeName);

  kwDotNetLibraryStringHashTable* _libNames = nullptr;  // counted, capacity 16
  kwStringDotNetLibraryHashTable* _libs = nullptr;      // counted, capacity 16
  kwStringDotNetLibraryHashTable* _typeSources = nullptr;  // counted, capacity 1024
  // The frame stopped at a break byte while its state is sent (its `_pc`
  // has passed the break byte; the snapshot gives the instruction's).
  DotNetMethodCall* _stopped = nullptr;

 private:
  kwDebugDotNetThread* snapshotThread(DotNetThread* thread, bool active);
};

// ---- The callback ----

class kwDebuggerCallback : public Mirabel::kwTMirabelCallback<kwDebugLinkDebugger> {
  KW_CLASS_VIA(kwDebuggerCallback, Mirabel::kwMirabelBaseCallback, Mirabel::kwTMirabelCallback<kwDebugLinkDebugger>,
               KW_NO_FIELDS)
  kwDebuggerCallback() = default;
};

// ---- The debugger ----

#define KW_FIELDS_kwDebugLinkDebugger(F)                                                                        \
  F(_debuggerVersion, ::Core::kwIntMetaField)                                                                   \
  F(_thisVersion, ::Core::kwIntMetaField, ::Core::kwDefault(1))                                                 \
  F(_messageIndex, ::Core::kwIntMetaField)                                                                      \
  F(_registered, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>(), ::Core::kwConstruct()) \
  F(_connected, ::Core::kwBoolMetaField)                                                                        \
  F(_atBreakpoint, ::Core::kwBoolMetaField)                                                                     \
  F(_updateMirabel, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                           \
  F(_communicator, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetCommunicator>(),           \
    ::Core::kwNotCounted())                                                                                     \
  F(_debugInfo, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetDebugInfo>(),                 \
    ::Core::kwConstruct())                                                                                      \
  F(_watchType, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getWatchTypeEnum})                         \
  F(_watchedFrame0, ::DotNet::kwDebugAddressMetaField)                                                          \
  F(_watchedFrame1, ::DotNet::kwDebugAddressMetaField)                                                          \
  F(_queue, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetMessageList>(), ::Core::kwConstruct()) \
  F(_continuePolling, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                      \
  F(_breakpoints, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetBreakpointList>(),          \
    ::Core::kwConstruct())

enum kwDotNetWatchTypeValue : int { kDotNetWatchTypeNone = 0, kDotNetWatchTypeEmptyStack = 1, kDotNetWatchTypeAll = 2 };
enum kwDotNetBreakReasonValue : int {
  kDotNetDebuggerBreakReasonUser = 0,
  kDotNetDebuggerBreakReasonBreakpoint = 1,
  kDotNetDebuggerBreakReasonStep = 2,
  kDotNetDebuggerBreakReasonException = 3,
};

class kwDebugLinkDebugger : public kwDotNetDebugger {
  KW_CLASS(kwDebugLinkDebugger, kwDotNetDebugger, KW_FIELDS_kwDebugLinkDebugger)
  kwDebugLinkDebugger() = default;

  using kwDotNetMessage = DotNet::kwDotNetMessage;
  using kwDotNetMessageList = DotNet::kwDotNetMessageList;
  using kwDotNetBreakpoint = DotNet::kwDotNetBreakpoint;
  using kwDotNetBreakpointList = DotNet::kwDotNetBreakpointList;

  // The handle the tool addresses the debugger by.
  static constexpr const char* kHandleNamespace = "script";
  static constexpr const char* kHandleName = "debugger";

  int getWatchType(DotNetMethodCall* frame) override;
  void onMethodExit(DotNetMethodCall* call, DotNetThread* thread, int exitReason, DotNetData* result) override;
  void breakExecution(DotNetMethodCall* call, DotNetThread* thread, int reason, const char* message) override;
  void update() override;

  void restoreAll();
  void sendMessage(Core::kwObject* message, bool keepRegistered = true);
  void sendState(DotNetThread* thread, int reason, const char* message, Core::kwObject* request);
  void publishObject(Core::kwObject* object, Core::kwObjectList* list);
  void nameObject(Core::kwObject* object, Core::kwObjectList* list);
  DotNetData formatValue(const DotNetData& value);
  static DotNetMethodDefinition* findMethodByIndex(DotNetRuntime* runtime, const char* className, int index);
  static void onLiveEditEvent(kwDebugLinkDebugger* debugger, Mirabel::kwMirabelCallbackArgs* args);

  // Patches the breakpoints of `_breakpoints` that are not yet patched and
  // restores the bytes of those that left it; drops (with a report) the
  // breakpoints that name no instruction.
  void applyBreakpoints();
  // Whether offset starts an instruction of method's body.
  bool isInstructionStart(DotNetMethodDefinition* method, int offset) const;

  DotNetRuntime* getRuntime() const;
  // Whether the handshake with a connected tool is still going on.
  bool isHandshaking() const { return _handshakeStep != kHandshakeDone; }

  int32_t _debuggerVersion = 0;
  int32_t _thisVersion = 1;
  int32_t _messageIndex = 0;
  Core::kwObjectList* _registered = nullptr;  // counted: objects named and sent
  bool _connected = false;
  bool _atBreakpoint = false;
  bool _updateMirabel = true;
  kwDotNetCommunicator* _communicator = nullptr;  // the owner, not counted
  kwDotNetDebugInfo* _debugInfo = nullptr;        // counted
  int32_t _watchType = kDotNetWatchTypeNone;
  void* _watchedFrame0 = nullptr;  // (void*)-1: every frame
  void* _watchedFrame1 = nullptr;
  kwDotNetMessageList* _queue = nullptr;
  bool _continuePolling = false;
  kwDotNetBreakpointList* _breakpoints = nullptr;

 private:
  // The handshake with a new tool runs across updates without waiting:
  // handshake() sends the first messages, continueHandshake() services the
  // link while bytes move and takes the next step when the tool's answer
  // is there, until the handshake time-out resets the link.
  enum HandshakeStep { kHandshakeDone, kHandshakeAwaitVersion, kHandshakeAwaitStop };
  static constexpr int kHandshakePasses = 64;  // link passes at most per update
  void handshake();
  void continueHandshake();
  // Takes the steps the answers so far allow; whether the handshake is done.
  bool advanceHandshake();
  int _handshakeStep = kHandshakeDone;
  float _handshakeStart = 0.0f;
  bool isWatchedCaller(const DotNetMethodCall* call) const;
};

// The debugger's handle name ("script.debugger").
Core::kwHandleName debuggerHandleName();

// The process-wide tool-side communicator that `_updateMirabel` refers to.
// It is set only while the live-edit tool's own debug link is active, which
// this program never opens: the framework reports an error every frame
// while it is set, and the debugger's `_updateMirabel` pass does nothing
// while it is not.
class kwMirabelCommunicatorHook {
 public:
  virtual ~kwMirabelCommunicatorHook() = default;
  virtual void update() = 0;
};
extern kwMirabelCommunicatorHook* gMirabelCommunicator;

}  // namespace DotNet
