#include "effects/vfx/vfx_effect.h"

namespace Vfx {

KW_REGISTER_CLASS(kwVfxEffect, KW_FIELDS_kwVfxEffect)
KW_REGISTER_CLASS(kwVfxSpawnedEffect, KW_FIELDS_kwVfxSpawnedEffect)

void kwVfxSpawnedEffect::userRelease() {
  Core::kwObjectReleaseAndClear(_source);
  _entity.release();
  Core::kwObject::userRelease();
}

}  // namespace Vfx
