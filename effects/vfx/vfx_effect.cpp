/*
 * Registers the effect data classes and finishes their objects after loading: each onFileLoaded
 * runs its base class first, then kwVfxCheckLoadedFields on the whole object. The class steps
 * given at registration bind the bit fields that this check later reads. The effect's property
 * accessors and the budget's lookup by class name are here too.
 */
#include "effects/vfx/vfx_effect.h"

#include <cstdio>
#include <cstring>

#include "core/object/fields/property_kind.h"
#include "effects/vfx/vfx_spawn_data.h"

namespace Vfx {

KW_REGISTER_CLASS(kwVfxAnimatedFrame, KW_FIELDS_kwVfxAnimatedFrame, ::Core::kwClassStep{&kwVfxAnimatedFrameBitFieldStep})
KW_REGISTER_CLASS(kwVfxPrimitiveData, KW_FIELDS_kwVfxPrimitiveData, ::Core::kwAbstract{},
                  ::Core::kwClassStep{&kwVfxPrimitiveDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxPrimitiveDataList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxPrimitiveData>{})
KW_REGISTER_CLASS(kwVfxEffect, KW_FIELDS_kwVfxEffect)
KW_REGISTER_CLASS(kwVfxBudget, KW_FIELDS_kwVfxBudget)

void kwVfxAnimatedFrame::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

void kwVfxPrimitiveData::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

void kwVfxEffect::onFileLoaded() {
  kwVfxPrimitiveDataList::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

// The untyped value points to a float in these accessors, because both properties are declared
// with the float kind as their inner kind.
void kwVfxEffectGetLifeSpan(const Core::kwObject*, void* value) { *static_cast<float*>(value) = 0.0f; }

void kwVfxEffectSetLifeSpan(Core::kwObject*, const void*) {}

void kwVfxEffectGetLoopSpan(const Core::kwObject* owner, void* value) {
  *static_cast<float*>(value) = static_cast<const kwVfxEffect*>(owner)->_loopEnd;
}

void kwVfxEffectSetLoopSpan(Core::kwObject* owner, const void* value) {
  static_cast<kwVfxEffect*>(owner)->_loopEnd = *static_cast<const float*>(value);
}

uint32_t kwVfxBudget::countFor(const char* className, bool instances) const {
  char name[256];
  std::snprintf(name, sizeof name, instances ? "_%sInstanceCount" : "_%sCount", className != nullptr ? className : "");
  Core::kwMetaField* field = getMeta() != nullptr ? getMeta()->getMetaFieldByName(name) : nullptr;
  // The copy below needs a four-byte field stored in the object. With instances, "kwVfxSprite"
  // finds _kwVfxSpriteInstanceCount; a null class name gives "_Count", which matches no field and
  // so yields 32.
  if (field == nullptr || field->_size != sizeof(uint32_t) || field->getStatic()) return 32;
  uint32_t count = 0;
  std::memcpy(&count, field->valueIn(this), sizeof count);
  return count;
}

}  // namespace Vfx
