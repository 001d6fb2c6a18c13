#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration.h"

// The effect auditioner, made at the end of the engine bring-up; its
// shut-down does nothing.
//
// First form: no effects are auditioned. The visual effects part completes
// it.
class VfxAuditioner : public Core::kwTSingleton<VfxAuditioner> {
  KW_CLASS_VIA(VfxAuditioner, Core::kwSingleton, Core::kwTSingleton<VfxAuditioner>, KW_NO_FIELDS)
 public:
  explicit VfxAuditioner(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void shutdown() {}
};
