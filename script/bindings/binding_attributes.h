#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The attribute classes that script libraries put on script fields and
// classes.
//
// The twelve copy-policy attributes each hold the copy kind they stand for
// in `_value` (an interned text the field does not count). The script type
// system recognises the six without "Tool" by their names alone and sets
// the field's deep or shallow copy kind; the tool ones leave nothing
// behind. No attribute object is made of any of them.
//
// kwDebuggerDisplayAttribute and kwPropertyInlineAttribute carry the
// engine's runtime-attribute mark among their class attributes, so on a
// script field or class each becomes an attribute object holding its text
// in `_value`.

namespace DotNet {

// Name, default of `_value`.
#define KW_DOTNET_COPY_POLICY_ATTRIBUTES(X)                                                                   \
  X(kwToolShallowCopyResetAttribute, "reset") X(kwToolShallowCopyValueAttribute, "value")                    \
  X(kwToolShallowCopyReferenceAttribute, "reference") X(kwToolDeepCopyResetAttribute, "reset")               \
  X(kwToolDeepCopyValueAttribute, "value") X(kwToolDeepCopyReferenceAttribute, "reference")                  \
  X(kwShallowCopyResetAttribute, "reset") X(kwShallowCopyValueAttribute, "value")                            \
  X(kwShallowCopyReferenceAttribute, "reference") X(kwDeepCopyResetAttribute, "reset")                       \
  X(kwDeepCopyValueAttribute, "value") X(kwDeepCopyReferenceAttribute, "reference")

#define KW_DOTNET_DECLARE_COPY_POLICY(Name, Default)                                                          \
  class Name : public Core::kwObject {                                                                        \
    KW_CLASS(Name, Core::kwObject, KW_FIELDS_##Name)                                                          \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}                               \
    Core::kwStringRef _value;                                                                                 \
  };
#define KW_FIELDS_kwToolShallowCopyResetAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reset"), ::Core::kwNotCounted())
#define KW_FIELDS_kwToolShallowCopyValueAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("value"), ::Core::kwNotCounted())
#define KW_FIELDS_kwToolShallowCopyReferenceAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reference"), ::Core::kwNotCounted())
#define KW_FIELDS_kwToolDeepCopyResetAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reset"), ::Core::kwNotCounted())
#define KW_FIELDS_kwToolDeepCopyValueAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("value"), ::Core::kwNotCounted())
#define KW_FIELDS_kwToolDeepCopyReferenceAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reference"), ::Core::kwNotCounted())
#define KW_FIELDS_kwShallowCopyResetAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reset"), ::Core::kwNotCounted())
#define KW_FIELDS_kwShallowCopyValueAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("value"), ::Core::kwNotCounted())
#define KW_FIELDS_kwShallowCopyReferenceAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reference"), ::Core::kwNotCounted())
#define KW_FIELDS_kwDeepCopyResetAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reset"), ::Core::kwNotCounted())
#define KW_FIELDS_kwDeepCopyValueAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("value"), ::Core::kwNotCounted())
#define KW_FIELDS_kwDeepCopyReferenceAttribute(F) \
  F(_value, ::Core::kwStringMetaField, ::Core::kwDefault("reference"), ::Core::kwNotCounted())

KW_DOTNET_COPY_POLICY_ATTRIBUTES(KW_DOTNET_DECLARE_COPY_POLICY)
#undef KW_DOTNET_DECLARE_COPY_POLICY

#define KW_FIELDS_kwDebuggerDisplayAttribute(F) \
  F(_value, ::Core::kwStringMetaField)

class kwDebuggerDisplayAttribute : public Core::kwObject {
  KW_CLASS(kwDebuggerDisplayAttribute, Core::kwObject, KW_FIELDS_kwDebuggerDisplayAttribute)
  explicit kwDebuggerDisplayAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};

#define KW_FIELDS_kwPropertyInlineAttribute(F) \
  F(_value, ::Core::kwStringMetaField)

class kwPropertyInlineAttribute : public Core::kwObject {
  KW_CLASS(kwPropertyInlineAttribute, Core::kwObject, KW_FIELDS_kwPropertyInlineAttribute)
  explicit kwPropertyInlineAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};

}  // namespace DotNet
