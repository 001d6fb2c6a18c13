#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/runtime/platform/time_of_day.h"

// The time-of-day kind: a field holding a kwTimeOfDay, six 32-bit ints
// (year, month index, day, hour, minute, second), 24 bytes everywhere and
// aligned to 4. Raw records hold those bytes (swapped int by int).
//
// Text: "Mon DD hh:mm:ss YYYY" ("--- 00 00:00:00 0000" for a null value; a
// month index outside 0-12 prints as "---"). Parsing reads the tokens
// month, day, hour, minute, second and year; tokens that are missing leave
// their fields, and a text that does not start with a month name sets the
// month index to -1. No default setter.

namespace Core {

extern const kwKindLayout kwTimeOfDayLayout;

class kwTimeOfDayMetaField : public kwMetaField {
  KW_FIELD_KIND(kwTimeOfDayMetaField, kwMetaField, KW_NO_FIELDS)
  kwTimeOfDayMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwTimeOfDayLayout; }
  // Six ints, each reversed on its own.
  void swapEndian(void* values, int count) override;
};

}  // namespace Core
