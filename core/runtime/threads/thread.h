#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread_object.h"

// Engine threads over POSIX threads.
//
// A thread object is made, configured (function, argument, stack size,
// priority), started, runs its function once and raises its done signal;
// start() may be called again once it finished. Every engine thread (and the
// master object of the start-up thread) is found through a per-thread slot:
// getCurrentThread() answers null before the slot exists and on threads the
// engine did not start.
//
// Host notes: priorities from 200 ask for real-time scheduling and fall back
// to normal scheduling without the privilege; stack sizes are raised to the
// host's floor; names are cut to 15 characters. A started thread stays
// joinable until the object reaps it (after its done signal, on the next
// start or when the object goes), so that its handle stays valid for
// setPriority while the thread may still run.

namespace Core {

// Registered fields. The four thread-local slots are a vector of counted
// object references whose block is four pointers inside the thread object,
// held as memory the vector does not own: the slots are read on every pool
// lookup by id and written while a thread's pool frames are being made, so
// they never allocate (an allocation there would ask for the very frames
// being set up), and threads made before the memory context runs have them
// too. A copy that grows the vector moves it into a block of its own. The
// two class-wide values are static fields bound by field steps
// (thread_registration.cpp) that leave them as the program set them:
// _masterThread an uncounted object reference (createMasterThread and
// releaseMasterThread hold and drop its reference), _threadCount an int
// (the atomic has the int's size and layout).
class kwStaticMetaField;
void kwThreadMasterThreadStorage(kwStaticMetaField* field);
void kwThreadThreadCountStorage(kwStaticMetaField* field);

#define KW_FIELDS_kwThread(F)                                                          \
  F(_priority, kwEnumMetaField, kwEnumOf{&getThreadPriorityMetaEnum}, kwDefault(128))  \
  F(_active, kwBoolMetaField)                                                          \
  F(_arg, kwRawRefMetaField)                                                           \
  F(_stackSize, kwUnsignedIntMetaField, kwDefault(4096u))                              \
  F(_function, kwRawRefMetaField)                                                      \
  F(_isMaster, kwBoolMetaField)                                                        \
  F(_threadLocalObjects, kwVectorMetaField, kwVectorOfRefsTo<kwObject>())              \
  F(_masterThread, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwThreadMasterThreadStorage}) \
  F(_threadCount, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwThreadThreadCountStorage}) \
  F(_hardwareThread, kwIntMetaField, kwDefault(-1))                                    \
  F(_result, kwRawRefMetaField)                                                        \
  F(_threadHandle, kwStructMetaField, kwStructOf<pthread_t>())                         \
  F(_doneSignal, kwObjectRefMetaField, kwRefersTo<kwSignal>(), kwConstruct(), kwReconstruct())

class kwThread : public kwNamedThreadServiceObject {
  KW_CLASS_VIA(kwThread, kwNamedObject, kwNamedThreadServiceObject, KW_FIELDS_kwThread)
  // Engine priorities; any value 0-255 is allowed.
  enum Priority : int { kLow = 50, kNormal = 128, kHigh = 200, kUrgent = 255 };
  using Function = void* (*)(void* argument);

  static constexpr int kThreadLocalSlots = 4;
  // Slot 0: the thread's pool frame manager; slot 2: its report context stack.
  static constexpr int kSlotFrameManager = 0;
  static constexpr int kSlotReportContext = 2;

  // The plain constructor does what instantiation does (four empty slots,
  // an inactive done signal, the live-thread count + 1).
  kwThread();
  ~kwThread() override;

  // A new thread object in the pool (null: the system heap).
  static kwThread* create(kwMemoryPool* pool = nullptr);

  // Configuration; refused (1) while the thread is active.
  int setFunction(Function function);
  int setUserData(void* argument);
  int setStackSize(unsigned bytes);
  // Stores the priority (clamped to 0-255); while active it is applied at
  // once to this object's thread.
  int setPriority(int priority);
  int getPriority() const { return _priority; }

  // Starts the function on a new thread; 1 when no thread could be made.
  int start();
  // Waits for the done signal.
  int join();
  // Non-master: waits on an active done signal (1 when it is not active);
  // master: clears the calling thread's slot.
  int waitForExit();
  // Stores pthread_self and makes this object the calling thread's thread.
  void attachToCurrentThread();

  bool isActive() const { return _active.load(std::memory_order_acquire); }
  bool isMaster() const { return _isMaster; }
  void* getResult() const { return _result; }
  pthread_t getThreadHandle() const { return _threadHandle; }
  kwSignal* getDoneSignal() const { return _doneSignal; }

  // The calling thread's thread object, or null.
  static kwThread* getCurrentThread();
  static kwThread* getCurrent() { return getCurrentThread(); }
  // Makes this object the calling thread's engine thread (null detaches).
  static void setCurrent(kwThread* thread);
  // The per-thread slot's lifetime: made on first use (or by registration),
  // deleted at Core shut-down; while deleted every thread reads null.
  static void createThreadKey();
  static void deleteThreadKey();

  // Makes the master object for the calling thread (in the Static pool),
  // replacing a previous one, and sets the spin count from the processor
  // count. releaseMasterThread drops it.
  static kwThread* createMasterThread();
  static void releaseMasterThread();
  static kwThread* getMasterThread() { return _masterThread; }
  static int getThreadCount() { return _threadCount.load(); }

  // Null for an empty slot or one outside the vector.
  kwObject* getThreadLocalObject(int slot) const {
    return slot >= 0 && slot < _threadLocalObjects.getCount() ? _threadLocalObjects[slot] : nullptr;
  }
  // Stores a counted reference in the slot (the old one is released).
  void setThreadLocalObject(int slot, kwObject* object);
  // Empties the four slots (their references released); the vector keeps
  // its count of four.
  void releaseThreadLocalObjects();

  // Registered fields, in this order (the name, "kwThread" by default, is
  // kwNamedObject's).
  int _priority = kNormal;
  std::atomic<bool> _active{false};
  void* _arg = nullptr;
  unsigned _stackSize = 4096;
  Function _function = nullptr;
  bool _isMaster = false;
  kwObjectRefVector<kwObject> _threadLocalObjects;
  static kwThread* _masterThread;
  static std::atomic<int> _threadCount;
  int _hardwareThread = -1;
  void* _result = nullptr;
  pthread_t _threadHandle{};
  kwSignal* _doneSignal = nullptr;

 protected:
  void userRelease() override;
  // Objects made through the meta object count themselves here (the plain
  // constructor counts the others).
  void userInstantiate(bool fromFile) override;

 private:
  static void* threadEntry(void* self);
  // Points the slot vector at _slotStorage with a count of four unless it
  // holds four slots already.
  void bindThreadLocalSlots();
  // Joins a finished thread whose handle has not been reaped yet.
  void reap();

  std::mutex _handleLock;  // guards _joinable and the handle's use
  bool _joinable = false;  // a started thread not yet reaped
  kwObject* _slotStorage[kThreadLocalSlots] = {};  // the slot vector's block (not owned by it)
};

// Sleeps for the given seconds.
void kwSleep(float seconds);
// Online processors; 1 when unknown.
int kwGetProcessorCount();
// FNV-1a (basis 0x811c9dc5) over the bytes of the calling thread's handle.
uint32_t kwGetCurrentThreadHash();

}  // namespace Core
