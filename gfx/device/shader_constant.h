#pragma once

#include <cstdint>

#include "gfx/device/gfx_containers.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_enums.h"

// One uniform of a shader (`_name` names the shader constant it shows) and
// the lists of them. How values reach the uniforms: shader_constant_helper.h.

namespace Gfx {

struct kwVCConstant;

// The state modifiers of a uniform (4-byte KW_GFX_STATE_MODIFIER elements).
KW_GFX_DATA_LIST(kwGfxStateModifierList, int)

class kwGfxShaderConstant;

#define KW_FIELDS_kwGfxShaderConstant(F)                                                             \
  F(_baseRegister, kwUnsignedIntMetaField)                                                          \
  F(_parameterName, kwStringMetaField, kwDefault(""))                                               \
  F(_elementSize, kwUnsignedIntMetaField, kwDefault(1u))                                            \
  F(_vectorWidth, kwUnsignedIntMetaField, kwDefault(4u))                                            \
  F(_elementIndex, kwUnsignedIntMetaField)                                                          \
  F(_elementCount, kwUnsignedIntMetaField, kwDefault(1u))                                           \
  F(_modifiers, kwObjectRefMetaField, kwRefersTo<kwGfxStateModifierList>())                         \
  F(_reserved, kwUnsignedIntMetaField)                                                              \
  F(_stateFieldHandle, kwIntMetaField, kwDefault(-1))                                               \
  F(_cachedConstant, kwRawRefMetaField, kwNotPersistent())                                          \
  F(_seqId, kwUnsignedIntMetaField, kwNotPersistent())                                              \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstant>(), kwConstructKindIs{2}, kwNotPersistent(), \
    kwShallowCopy{3}, kwDeepCopy{3}, kwNotCounted())

class kwGfxShaderConstant : public Core::kwNamedObject {
  KW_CLASS(kwGfxShaderConstant, Core::kwNamedObject, KW_FIELDS_kwGfxShaderConstant)
  kwGfxShaderConstant() = default;

  uint32_t _baseRegister = 0;          // GL uniform location (fixed-function: the kind)
  Core::kwStringRef _parameterName;    // uniform name in the shader text
  uint32_t _elementSize = 1;           // 32-bit words per element of the GL type
  uint32_t _vectorWidth = 4;
  uint32_t _elementIndex = 0;          // element of an array-bound constant shown
  uint32_t _elementCount = 1;          // GL array size
  kwGfxStateModifierList* _modifiers = nullptr;  // counted
  uint32_t _reserved = 0;              // GL uniform type (fixed-function: field index)
  int _stateFieldHandle = -1;
  kwVCConstant* _cachedConstant = nullptr;  // the record of `_name`; not saved
  uint32_t _seqId = 0;                 // sequence id of the value last received; not saved
  kwGfxShaderConstant* _next = nullptr;  // next uniform of the record's chain; not counted, not saved or copied
};

KW_GFX_OBJECT_LIST(kwGfxShaderConstantList, kwGfxShaderConstant)

}  // namespace Gfx
