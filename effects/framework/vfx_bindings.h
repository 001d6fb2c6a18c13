#pragma once

#include "core/object/registration/class_registration.h"
#include "script/bindings/object_bindings.h"
#include "script/system/native_tables.h"

// A spawned effect as the scripts hold it: the engine handle of the
// spawned effect (empty when the spawn failed). The objects come from the
// effect system's fixed pool of 64; one that no script holds any more is
// taken back when the pool runs out.
class VfxSpawnedEffectDotNetHandle : public DotNet::kwDotNetHandle {
  KW_CLASS(VfxSpawnedEffectDotNetHandle, DotNet::kwDotNetHandle, KW_NO_FIELDS)
 public:
  explicit VfxSpawnedEffectDotNetHandle(Core::kwMemoryPool* pool = nullptr) : DotNet::kwDotNetHandle(pool) {}
};

// The natives of VfxSystem, in registration order: reportPoolSizes, spawn,
// spawn1 to spawn7, kill, hardKill, isAlive.
extern const DotNet::NativeTable kVfxSystemNatives;
