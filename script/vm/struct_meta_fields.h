#pragma once

#include "core/object/fields/compound_kind.h"
#include "core/object/registration/class_registration_macros.h"

// The compound kinds of the runtime's structs, for structs that are fields
// or container items of reflected classes: each describes its struct member
// by member (the compound kind does the rest).
//
//   DotNetMethodCallMetaField       a call frame: its 15 members (links,
//                                   slot pointers, counts and flags)
//   DotNetThreadMetaField           a script thread: its 10 members (the
//                                   class-wide statics are no part of a value)
//   DotNetFieldDefinitionMetaField  a library's static field: Name, Flags,
//                                   Data (a script value)
//
// Raw pointers into frames, slots and bytecode have no file form: those
// members are not persistent. Object references to methods, runtimes,
// libraries and engine threads are not counted.

namespace DotNet {

class DotNetMethodCallMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(DotNetMethodCallMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  DotNetMethodCallMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

class DotNetThreadMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(DotNetThreadMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  DotNetThreadMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

class DotNetFieldDefinitionMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(DotNetFieldDefinitionMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  DotNetFieldDefinitionMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

}  // namespace DotNet
