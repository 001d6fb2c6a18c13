/*
 * Turns the header's enumerator tables into registered meta enums. Each getter looks its enum up
 * by name and registers it only when that finds nothing, so kwRegisterVfxEnums can run after some
 * getters were already used.
 */
#include "effects/vfx/vfx_enums.h"

#include <cstdint>

#include "core/object/meta/meta_registry.h"

namespace Vfx {

#define KW_VFX_ENUM_NAME(name, value) #name,
#define KW_VFX_ENUM_VALUE(name, value) value,
// One table fills both arrays, so names and values stay paired: TransformSpace gives three of
// each. The arrays are static, so they outlive the call.
#define KW_VFX_DEFINE_ENUM(NAME)                                                                              \
  Core::kwMetaEnum* get##NAME##MetaEnum() {                                                                   \
    if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(#NAME)) return found;                                  \
    static const char* const names[] = {KW_VFX_ENUM_##NAME(KW_VFX_ENUM_NAME)};                                \
    static const int32_t values[] = {KW_VFX_ENUM_##NAME(KW_VFX_ENUM_VALUE)};                                  \
    return Core::kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof values / sizeof values[0]), \
                                          false, nullptr);                                                    \
  }
KW_VFX_ENUMS(KW_VFX_DEFINE_ENUM)
#undef KW_VFX_DEFINE_ENUM
#undef KW_VFX_ENUM_NAME
#undef KW_VFX_ENUM_VALUE

#define KW_VFX_CALL_ENUM(NAME) get##NAME##MetaEnum();
void kwRegisterVfxEnums() { KW_VFX_ENUMS(KW_VFX_CALL_ENUM) }
#undef KW_VFX_CALL_ENUM

// A null enum accepts no value here, whereas kwVfxCheckLoadedFields skips such a field.
bool kwIsVfxEnumValue(Core::kwMetaEnum* meta, int value) {
  return meta != nullptr && meta->getIndexForValue(value) >= 0;
}

}  // namespace Vfx
