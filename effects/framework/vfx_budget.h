#pragma once

#include <cstdint>

#include "core/object/registration/class_registration.h"
#include "effects/vfx/vfx_effect.h"

// ---- The framework's budget ----

// The counts of the framework's own effect types.
#define KW_VFX_FRAMEWORK_BUDGET_COUNTS(M, F)                                                                  \
  M(F, _VfxWindSpeedSpawnRateCount, 128) M(F, _VfxEntityBoltCount, 128) M(F, _VfxCameraShakeCount, 16)        \
  M(F, _VfxCameraShakeInstanceCount, 16) M(F, _VfxSoundCount, 32) M(F, _VfxSoundInstanceCount, 64)

#define KW_FIELDS_VfxBudget(F) KW_VFX_FRAMEWORK_BUDGET_COUNTS(KW_VFX_BUDGET_AS_FIELD, F)

// The pool sizes of one framework effect system: the engine budget with
// the framework's defaults, and the counts of the framework's types.
class VfxBudget : public Vfx::kwVfxBudget {
  KW_CLASS(VfxBudget, Vfx::kwVfxBudget, KW_FIELDS_VfxBudget)
 public:
  explicit VfxBudget(Core::kwMemoryPool* pool = nullptr);

  // The most elements a budget may give one class: the project setting
  // "Vfx/@mostPerClass" (65536 unless set, at least 1); larger counts are
  // taken as this, with a report naming the setting.
  static uint32_t getMostPerClass();
  // Every count above getMostPerClass() lowered to it; true when one was.
  bool clampCounts();

  KW_VFX_FRAMEWORK_BUDGET_COUNTS(KW_VFX_BUDGET_AS_MEMBER, _)
};

