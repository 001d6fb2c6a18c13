#pragma once

#include <cstdint>

#include "script/vm/method_call.h"

namespace Core {
class kwThread;
}  // namespace Core

// DotNetThread: one cooperative script thread, a chain of frames whose head
// (`_currentCall`) is the innermost call.
//
// Persistent threads belong to a runtime (createThread): their structure
// and a 512-byte frame buffer come from the script pool, and updateThreads
// resumes them once per frame. Temporary threads live on a caller's stack
// for one synchronous call (callMethod); the caller sets `_runtime` and may
// lend a frame buffer of its own.
//
// Persistent frames are stacked last-in first-out in `_stackBuffer`; a frame
// that does not fit what is left of it comes from the script pool, and the
// buffer's used size is then unchanged.
//
// States: idle (frames present, `_inCall` clear: created, suspended or
// between calls), running (`_inCall` set, frames partly on the native
// stack), finished (no frames). A running thread refuses to be entered
// again (code 1).
//
// Everything here runs on the main thread, one script thread at a time,
// without locks: `_activeThread` names the one running and is restored after
// nested runs.

namespace DotNet {

class DotNetLibrary;
class DotNetMethodDefinition;
class DotNetRuntime;

struct DotNetThread {
  // A temporary thread: every field empty, `_systemThread` the calling
  // engine thread.
  DotNetThread();
  DotNetThread(const DotNetThread&) = delete;
  DotNetThread& operator=(const DotNetThread&) = delete;

  // Builds a persistent frame for method (pushMethodCall) and makes it the
  // head. parameters null: the frame owns argument slots of its own.
  DotNetMethodCall* pushCall(DotNetMethodDefinition* method, DotNetData* parameters, DotNetType* templateParameters);
  // Warning: when a call does not finish (any code but 0), the thread's
  // native-stack frames, the caller's own included, have been moved into
  // persistent frames: the caller returns the code at once and touches
  // nothing of its frame; it runs again (with the moved frame) on resume.
  //
  // The call and callvirt path: arguments from the head frame's stack, the
  // result into the head's stack; instance calls on a null `this` are
  // answered with the return type's default. 0 when the call finished (the
  // arguments are popped), else the code that stopped it (4: suspending,
  // the arguments stay on the stack).
  int invokeMethod(DotNetMethodDefinition* method, DotNetType* templateParameters, bool isVirtual);
  // Runs method in a native-stack frame linked as head. Codes 2, 3 and 5
  // unlink and release the frame; 4, and the break (1) or 0 of a nested
  // call, save the native-stack frames into persistent ones first, so that
  // no frame outlives its call.
  int executeCall(DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result,
                  DotNetType* templateParameters);
  // Virtual dispatch through the receiver's script meta, then executeCall.
  int executeVirtualCall(DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result,
                         DotNetType* templateParameters);
  // The slot that receives a call's result in the caller's stack (null for
  // void methods); keep says whether it stays on the stack after the
  // arguments are popped.
  DotNetData* prepareResult(DotNetMethodDefinition* method, DotNetMethodCall* caller, bool* keep);
  // Copies every native-stack frame into a persistent frame.
  void saveFrames();

  // Frames of the thread.
  int getFrameCount() const;

  DotNetMethodCall* _currentCall = nullptr;  // the head frame, or null
  bool _inCall = false;                      // a run or synchronous call is on the native stack
  void* _userData = nullptr;                 // free for natives that suspend; see _userDataRelease
  DotNetRuntime* _runtime = nullptr;         // not counted: the owner runtime
  void* _stackBuffer = nullptr;              // persistent frame memory
  int32_t _stackSize = 0;                    // bytes of _stackBuffer
  int32_t _usedSize = 0;                     // bytes of _stackBuffer in use
  DotNetLibrary* _owner = nullptr;           // not counted: library of the method the thread was made for
  int32_t _runStat = 0;                      // statistic handle; 0 names none
  Core::kwThread* _systemThread = nullptr;   // not counted: the engine thread that made the thread
  const char* _fault = nullptr;              // what ended the last run by a fault (a fixed text), or null

 private:
  // saveFrames could not get memory for unsaved: every frame is released
  // (the native-stack ones in place) and the thread is left without frames.
  void abandonAfterFailedSave(DotNetMethodCall* unsaved, DotNetMethodCall* saved);

 public:

  static inline DotNetThread* _activeThread = nullptr;   // the script thread running, or null
  // Called for a thread that goes while `_userData` holds something (the
  // owner of what natives keep there releases it); null: nothing is done.
  static inline void (*_userDataRelease)(DotNetThread* thread) = nullptr;
  static inline const void* _topOfRunLoop = nullptr;     // code addresses around the run loop:
  static inline const void* _bottomOfRunLoop = nullptr;  // return addresses between them are its
};

// The size of a persistent thread's frame buffer.
constexpr int kDotNetThreadBufferSize = 512;

// Allocates and prepares a persistent frame (from the thread buffer when it
// fits, else the script pool); parameters null makes the frame own its
// argument slots. Null when the pool has no memory.
DotNetMethodCall* pushMethodCall(DotNetThread* thread, DotNetMethodDefinition* method, DotNetData* parameters,
                                 DotNetType* templateParameters);
// Releases a frame's values and its memory; the caller unlinks it first.
void popMethodCall(DotNetThread* thread, DotNetMethodCall* frame);
// Unlinks and releases every frame of the thread, head first.
void popAllFrames(DotNetThread* thread);
// Runs a thread until it suspends or finishes: 0 finished (no frames
// left), 1 suspended or refused (already running). A fault that ends the
// thread (kDotNetExitEnded from a run function: reported where it
// happened) releases every frame; the run gives 0 and `_fault` says what it
// was.
int runThread(DotNetThread* thread, DotNetData* result);
// Synchronous call from native code on a thread that is not running: the
// method's code (kDotNetExitEnded, with `_fault` set, when a fault ended
// it), 1 when refused. A callee that does not finish (suspends or
// breaks) cannot be resumed on this path: its frames are released at once
// and the call is reported.
int callMethod(DotNetThread* thread, DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result);

// How deep script calls may nest on the native stack: a call past the
// limit ends its thread. The setting "DotNet/@callDepthLimit" (default
// 1000) is read when a runtime is created. Whatever the limit, a call whose
// frame would take the native stack past a budget (half the stack's size
// limit, at most 16 MiB) ends its thread too.
constexpr int kDefaultCallDepthLimit = 1000;
int getCallDepthLimit();
void setCallDepthLimit(int limit);
// Calls nested on the native stack now.
int getCallDepth();

// How many steps one run of script code may take: a run of a thread (one
// resume) or a synchronous call from native code starts with the whole
// budget, and the step that spends it ends the thread with a report that
// names the method. A step is a call of a method with a body or a jump
// back (one turn of a loop), so an endless loop always spends it. The
// setting "DotNet/@stepLimit" is read when a runtime is created; 0, the
// default, sets no limit.
constexpr int64_t kNoStepLimit = 0;
int64_t getStepLimit();
void setStepLimit(int64_t limit);
// The steps left to the running code (the interpreter counts them down).
inline int64_t tStepsLeft = INT64_MAX;

// Forgets the targets of virtual calls found so far: called whenever a
// class's dispatch table may change (tables built, libraries withdrawn).
void flushVirtualCallCache();

// The code addresses that bracket the run loop (noinline markers).
const void* getTopOfRunLoop();
const void* getBottomOfRunLoop();

}  // namespace DotNet
