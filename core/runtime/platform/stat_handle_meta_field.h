#pragma once

#include "core/object/fields/value_kinds.h"

// kwStatHandleMetaField: an int field that holds a statistic handle (the
// statistics context's number of a statistic). It is an int in every form;
// the kind only makes sure the statistics exist for the fields it describes.

namespace Core {

class kwStatHandleMetaField : public kwIntMetaField {
  KW_FIELD_KIND(kwStatHandleMetaField, kwIntMetaField, KW_NO_FIELDS)
  kwStatHandleMetaField() = default;
  // Makes sure the statistics singleton exists, then gives the field the
  // int kind's default 0.
  static void initDefault(kwStatHandleMetaField* field);
};

}  // namespace Core
