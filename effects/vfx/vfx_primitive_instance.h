#pragma once

#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/random_state.h"

// The common head of every effect instance record (a plain memory block,
// not an object) and the compound kind of its animated-frame state, as the
// object model sees them.
//
// First form: the head and its description alone; the visual effects part
// completes the primitive kinds whose records begin with it, their pools and
// the animated frames' use.

namespace Core {
class kwMetaFieldList;
}  // namespace Core

namespace Vfx {

// Animated-frame state: the frame and four flags packed into `_flags`
// (bit 0 reverse, bit 1 u flip, bit 2 v flip, bits 3-4 rotation).
struct kwVfxAnimatedFrameInstance {
  float _frame = 0.0f;
  uint16_t _flags = 0;
};
static_assert(sizeof(kwVfxAnimatedFrameInstance) == 8);

class kwVfxAnimatedFrameInstanceMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVfxAnimatedFrameInstanceMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVfxAnimatedFrameInstanceMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVfxAnimatedFrameInstance)); }
  void userInstantiate(bool fromFile) override;
};

struct kwVfxPrimitiveInstance {
  float _life = 0.0f;
  float _lifeSpan = 1.0f;
  Utils::kwRandomState _rng;
  int8_t _primitiveFlags = 0;  // bit 0: _advancePgh
  kwVfxAnimatedFrameInstance _animatedFrame;
  kwVfxAnimatedFrameInstance _animatedFrameMask;

  // The number of entries the head adds to a member list.
  static constexpr int kMemberCount = 7;
  // Grows the list's capacity to extra plus the head's entries and appends
  // them, in order: `_life`, `_lifeSpan`, `_rng`, `_primitiveFlags`,
  // `_animatedFrame`, `_animatedFrameMask` and the bit field `_advancePgh`
  // over `_primitiveFlags`. The compound members lie at their place in the
  // record.
  static void addMetaFields(Core::kwMetaFieldList* list, int extra);
};

}  // namespace Vfx
