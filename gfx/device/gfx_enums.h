#pragma once

#include "gfx/device/gfx_enum_tables.h"

// The graphics enumerations. Their values are fixed: object files, tables
// and tools exchange them. Each reflected one has a meta-enum accessor,
// <NAME>_getMetaEnum, that registers it on the first call (not locked: the
// first call must not race) and returns the same meta-enum afterwards.

namespace Core {
class kwMetaEnum;
}

namespace Gfx {

#define KW_GFX_ENUMERATOR(name, value) name = value,
#define KW_GFX_DECLARE_ENUM(NAME)                     \
  enum NAME : int { KW_ENUM_##NAME(KW_GFX_ENUMERATOR) }; \
  Core::kwMetaEnum* NAME##_getMetaEnum();
KW_GFX_ENUMS(KW_GFX_DECLARE_ENUM)
#undef KW_GFX_DECLARE_ENUM
#undef KW_GFX_ENUMERATOR

// Enumerations without a meta-enum.
enum KW_GFX_SHADING_MODE : int { KW_GFX_SHADING_MODE_FLAT = 0, KW_GFX_SHADING_MODE_SMOOTH = 1 };
enum KW_GFX_RENDER_MODE : int { KW_GFX_RENDER_MODE_DEFAULT = 0 };
enum KW_GFX_MESH_SORT_MODE : int { KW_GFX_MESH_SORT_MODE_NONE = 0 };
// Index of a colour render target, 0 for the first.
enum KW_GFX_RENDER_TARGET_INDEX : int { KW_GFX_RENDER_TARGET_0 = 0 };
// A capability number asked of the device (answers: capability_manager.h).
enum KW_GFX_CAPABILITY : int {
  KW_GFX_CAPABILITY_COLOR_MASK_TARGETS = 20,
  KW_GFX_CAPABILITY_SAMPLER_UNITS = 23,
  KW_GFX_CAPABILITY_TEXTURE_UNITS = 24,
};

// The running graphics platform: always KW_GFX_PLATFORM_QUERN.
KW_GFX_PLATFORM kwGetGfxPlatform();

}  // namespace Gfx
