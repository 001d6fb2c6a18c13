/*
 * Each entry of KW_GFX_ENUMS becomes one accessor here, built from the same KW_ENUM_ table that
 * the header turns into the enum itself. The accessor hands parallel arrays of names and values to
 * registerEnum and keeps the returned pointer in its own static.
 */
#include "gfx/device/gfx_enums.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"

namespace Gfx {

// Turns a table row into its quoted name; a row (A, 4) gives "A" here and 4 in the macro below.
#define KW_GFX_ENUM_NAME(name, value) #name,
#define KW_GFX_ENUM_VALUE(name, value) value,
// Both arrays expand the same rows in the same order, so names[i] belongs to values[i] and one
// count serves both. They are static, so pointers to them stay valid after the call.
#define KW_GFX_DEFINE_ACCESSOR(NAME)                                                                   \
  Core::kwMetaEnum* NAME##_getMetaEnum() {                                                             \
    static Core::kwMetaEnum* metaEnum = nullptr;                                                       \
    if (metaEnum == nullptr) {                                                                         \
      static const char* const names[] = {KW_ENUM_##NAME(KW_GFX_ENUM_NAME)};                           \
      static const int32_t values[] = {KW_ENUM_##NAME(KW_GFX_ENUM_VALUE)};                             \
      metaEnum = Core::kwMetaEnum::registerEnum(#NAME, names, values,                                  \
                                                static_cast<int>(sizeof(values) / sizeof(values[0])), false, \
                                                nullptr);                                              \
    }                                                                                                  \
    return metaEnum;                                                                                   \
  }
// The row macros are expanded only here, so they must still be defined at this point.
KW_GFX_ENUMS(KW_GFX_DEFINE_ACCESSOR)
#undef KW_GFX_DEFINE_ACCESSOR

KW_GFX_PLATFORM kwGetGfxPlatform() { return KW_GFX_PLATFORM_QUERN; }

}  // namespace Gfx
