#pragma once

#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/registration/class_registration.h"

// The state of a random-number generator as effects keep it in their
// fields (`_rng`); the generator itself lives with its users. Fields of the
// state are of the compound kind kwRandomMetaField: `_seed`, then
// `_cachedFloat`.

namespace Utils {

struct kwRandomState {
  uint32_t _seed = 1;
  float _cachedFloat = 1.0f;
};

class kwRandomMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwRandomMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwRandomMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

}  // namespace Utils
