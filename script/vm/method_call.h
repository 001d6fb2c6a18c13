#pragma once

#include <cstddef>
#include <cstdint>

#include "script/vm/dotnet_data.h"

// DotNetMethodCall: one frame of a script method call, a header followed by
// value slots.
//
// Slots after the header, in this order: the argument slots when the frame
// owns them, then `_stackHeight`-many evaluation-stack slots (the method's
// maximum), then the local slots. Every slot starts as the void value; a
// local's type is preset from the method's local types.
//
// A frame lives on the native stack while its call runs (`_yields` clear,
// `_totalSize` is the header alone, the arguments are the caller's stack
// slots) and is copied into a persistent frame (thread buffer or script
// pool, `_yields` set) only when the thread suspends.
//
// The native convention: a native is installed as a method's run function
// and called with (frame, thread, result slot). Arguments are the frame's
// `_parameters` (slot 0 is `this` for instance methods); the result is
// written to result (null for void methods). It returns an exit code: 2
// after storing a result, 3 for none, 4 to suspend the thread (it is called
// again with the same frame on resume), 5 to abandon the thread.

namespace DotNet {

class DotNetMethodDefinition;
// Frames' slot arrays start on a boundary of a slot's size, so that no
// slot straddles two cache lines: where a frame lands would otherwise decide
// whether the hot slots of a loop do, and the same code would run at half
// its speed after other allocations moved it (a layout effect, not work).
constexpr size_t kDotNetSlotAlignment = sizeof(DotNetData);
// The room a slot array may need before it to start on that boundary.
constexpr size_t kDotNetSlotPadding = kDotNetSlotAlignment - alignof(DotNetData);
inline DotNetData* alignSlots(void* after) {
  const auto at = reinterpret_cast<uintptr_t>(after);
  return reinterpret_cast<DotNetData*>((at + kDotNetSlotAlignment - 1) & ~(kDotNetSlotAlignment - 1));
}

struct DotNetMethodCall;
struct DotNetThread;

using DotNetNativeFunction = int (*)(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result);

struct DotNetMethodCall {
  DotNetMethodCall* _next;             // the frame called from this one (toward the head), or null
  DotNetMethodCall* _previous;         // the calling frame, or null for the outermost
  DotNetMethodDefinition* _method;     // not counted: the method this frame runs
  DotNetData* _parameters;             // the argument slots (slot 0 = this)
  DotNetType* _templateParameters;     // the generic context of the call, or null
  DotNetData* _locals;                 // the local slots
  DotNetData* _stack;                  // the evaluation-stack slots
  int32_t _stackHeight;                // used evaluation-stack slots
  uint8_t* _pc;                        // the next bytecode byte
  int32_t _totalSize;                  // header plus slots; the header alone on the native stack
  bool _yields;                        // persistent: survives a suspension
  bool _ownsParameters;                // the argument slots belong to the frame
  bool _allocParameters;               // the argument slots are a block of their own
  bool _returnAllocated;               // a result slot for a parameterless call is on the stack
  bool _constructorCall;               // a suspended newobj constructor: push `this` when done

  // The slots that follow the header, from the first slot boundary after it.
  DotNetData* slots() { return alignSlots(this + 1); }
  // The evaluation stack's top value (the stack must not be empty).
  DotNetData& top() { return _stack[_stackHeight - 1]; }
  // Pushes a copy of value; pops release what they remove.
  void push(const DotNetData& value) { _stack[_stackHeight++] = value; }
  void pushMoved(DotNetData& value) { _stack[_stackHeight++].moveFrom(value); }
  void pop(int count) {
    for (int i = 0; i < count && _stackHeight > 0; ++i) _stack[--_stackHeight].release();
  }
};

static_assert(sizeof(DotNetMethodCall) % alignof(DotNetData) == 0, "slots follow the header aligned");

}  // namespace DotNet
