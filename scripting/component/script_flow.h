#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/frame_time.h"
#include "script/system/system_object.h"
#include "script/vm/method_call.h"

// Script waits: the wait object a suspended script thread keeps, the time
// ring its clock runs in, and the static yields of ScriptFlow.
//
// A waiting native returns 4 (suspend) and is entered again, with the same
// frame, each time the thread is resumed; the wait object rides in the
// thread's `_userData` (one at a time, holding its creation reference)
// until the wait is over. A thread that goes with one attached releases it
// (releaseThreadWait, installed as the runtime's thread-end hook).

namespace DotNet {
struct DotNetThread;
}  // namespace DotNet

// Time ring of the engine: seconds in [0, P), P the timer's wrap period.
namespace ScriptTime {
// a + b around the ring.
float ringAdd(float a, float b);
// a has reached b, the short way round the ring.
bool hasReached(float a, float b);
}  // namespace ScriptTime

#define KW_FIELDS_YieldObject(F)                                                                              \
  F(_frameTime, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwFrameTime>(), Core::kwConstruct(),      \
    Core::kwReconstruct())                                                                                    \
  F(_time, Core::kwFloatMetaField)                                                                            \
  F(_elapsed, Core::kwFloatMetaField)                                                                         \
  F(_frames, Core::kwIntMetaField, Core::kwDefault(-1))

class YieldObject : public Core::kwObject {
  KW_CLASS(YieldObject, Core::kwObject, KW_FIELDS_YieldObject)
 public:
  explicit YieldObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // One step of the wait: true when it is over. Frame mode (`_frames` 0 or
  // more) counts one frame; time mode adds the clock's step.
  bool isDone();

  // A wait object in "PyrewellDotNet" whose clock starts now; null when
  // memory runs out.
  static YieldObject* create();

  Utils::kwFrameTime* _frameTime = nullptr;  // counted, made with the object
  float _time = 0.0f;
  float _elapsed = 0.0f;
  int32_t _frames = -1;
};

// The thread's wait object, or null.
YieldObject* getThreadWait(DotNet::DotNetThread* thread);
// Attaches wait (the thread takes over the caller's reference).
void attachThreadWait(DotNet::DotNetThread* thread, YieldObject* wait);
// Detaches and releases the thread's wait object, if any.
void releaseThreadWait(DotNet::DotNetThread* thread);

class ScriptFlow : public DotNet::Object {
  KW_CLASS(ScriptFlow, DotNet::Object, KW_NO_FIELDS)
 public:
  static int YieldFrames(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int YieldSeconds(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
};
