#include "core/runtime/threads/thread.h"

namespace Core {

namespace {
thread_local kwThread* tCurrentThread = nullptr;
}  // namespace

kwThread::~kwThread() {
  for (kwObject*& slot : _threadLocalObjects) {
    kwObjectRelease(slot);
    slot = nullptr;
  }
  if (tCurrentThread == this) tCurrentThread = nullptr;
}

kwThread* kwThread::getCurrent() { return tCurrentThread; }

void kwThread::setCurrent(kwThread* thread) { tCurrentThread = thread; }

void kwThread::setThreadLocalObject(int slot, kwObject* object) {
  kwObjectReplaceRef(_threadLocalObjects[slot], object);
  _threadLocalObjects[slot] = object;
}

}  // namespace Core
