#pragma once

#include "core/object/meta/object.h"

// Engine threads.
//
// First form: an engine thread object that carries the thread-local object
// slots and can be attached to the calling thread. Starting threads, names,
// priorities and the POSIX layer join it with the thread services.

namespace Core {

class kwThread : public kwObject {
 public:
  static constexpr int kThreadLocalSlots = 4;
  // Slot 0: the thread's pool frame manager; slot 2: its report context stack.
  static constexpr int kSlotFrameManager = 0;
  static constexpr int kSlotReportContext = 2;

  kwThread() = default;
  ~kwThread() override;

  // The engine thread object of the calling thread, or null for a thread
  // that has none.
  static kwThread* getCurrent();
  // Makes this object the calling thread's engine thread (null detaches).
  static void setCurrent(kwThread* thread);

  kwObject* getThreadLocalObject(int slot) const { return _threadLocalObjects[slot]; }
  // Stores a counted reference in the slot (the old one is released).
  void setThreadLocalObject(int slot, kwObject* object);

 private:
  kwObject* _threadLocalObjects[kThreadLocalSlots] = {};
};

}  // namespace Core
