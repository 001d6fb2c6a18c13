#pragma once

#include "core/object/meta/dynamic_object.h"
#include "core/object/registration/class_registration_macros.h"

// The root classes of the script System library.
//
// Object is the meta of every script class that defines no base of its own
// and the type of a null object value; its instances carry their own class
// in `_meta` (a run-time class of a script library reuses it). MemberInfo
// and Type describe script types to scripts; a Type value is a simple value
// of element type SystemType whose payload is a meta object. Their meta
// objects are script class metas (kwDotNetMetaObject).
//
// First form: the natives of Object, MemberInfo and Type (names, type
// queries, text of values) come with the System library.

namespace DotNet {

// Each answers its meta from `_meta`, whose default is the class itself.
class Object : public Core::kwDynamicObject {
  KW_CLASS_MEMBERS(Object, Core::kwDynamicObject, Core::kwDynamicObject, KW_NO_FIELDS)
};

class MemberInfo : public Object {
  KW_CLASS_MEMBERS(MemberInfo, Object, Object, KW_NO_FIELDS)
};

class Type : public MemberInfo {
  KW_CLASS_MEMBERS(Type, MemberInfo, MemberInfo, KW_NO_FIELDS)
};

}  // namespace DotNet
