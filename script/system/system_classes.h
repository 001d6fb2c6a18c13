#pragma once

#include <cstdint>

#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

namespace Core {
class kwStaticMetaField;
}  // namespace Core

// The reflected classes of the script System library: the primitive, value,
// reference and attribute types a script library's System declarations
// stand on. A script class of the same name reuses the meta object
// registered here, so what registration hangs on these metas is what the
// loader and the binder of natives find:
// - the element type a value of the class carries, as the class's one
//   attribute (kwDotNetElementTypeAttribute); classes without one carry no
//   attribute list;
// - the interface flag of the script meta (`_isInterface`);
// - the native name table (native_tables.h), attached when the class
//   registers.
//
// Every class's meta is a script class meta (kwDotNetMetaObject) and its
// parent is Object, except where the list says otherwise. The classes add
// no behaviour of their own beyond answering their meta.

namespace DotNet {

// Name, parent: the classes without fields.
#define KW_DOTNET_PLAIN_SYSTEM_CLASSES(X)                                                                        \
  X(ValueType, Object) X(Byte, Object) X(Int16, Object) X(Int32, Object) X(Double, Object) X(Char, Object)      \
  X(Boolean, Object) X(SByte, Object) X(UInt16, Object) X(UInt32, Object) X(UInt64, Object) X(Decimal, Object)  \
  X(IntPtr, Object) X(UIntPtr, Object) X(Void, Object) X(RuntimeTypeHandle, Object)                             \
  X(RuntimeFieldHandle, Object) X(IDisposable, Object) X(IAsyncResult, Object) X(Array, Object)                 \
  X(Exception, Object) X(Enum, Object) X(_Attribute, Object) X(Attribute, Object) X(ParamArrayAttribute, Object) \
  X(AttributeUsageAttribute, Object) X(ExtensionAttribute, Object) X(DllImportAttribute, Object)                \
  X(IEnumerable, Object) X(IEnumerator, Object) X(OutAttribute, Attribute) X(DefaultMemberAttribute, Attribute) \
  X(RuntimeHelpers, Object)

#define KW_DOTNET_DECLARE_PLAIN_CLASS(Name, Parent) \
  class Name : public Parent {                      \
    KW_CLASS(Name, Parent, KW_NO_FIELDS)            \
  };
KW_DOTNET_PLAIN_SYSTEM_CLASSES(KW_DOTNET_DECLARE_PLAIN_CLASS)
#undef KW_DOTNET_DECLARE_PLAIN_CLASS

// Engine objects of their own (plain engine metas, not script metas).
class StringFormatter : public Core::kwObject {
  KW_CLASS(StringFormatter, Core::kwObject, KW_NO_FIELDS)
  StringFormatter() = default;
};

class Int64 : public Core::kwObject {
  KW_CLASS(Int64, Core::kwObject, KW_NO_FIELDS)
  Int64() = default;
};

// The class-wide statics' fields (their storage is bound to the statics).
extern void (*const kwSingleNaNBitsStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleNegInfBitsStorage)(Core::kwStaticMetaField*);
extern void (*const kwSinglePosInfBitsStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleEpsilonStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleMaxValueStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleMinValueStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleNaNStorage)(Core::kwStaticMetaField*);
extern void (*const kwSingleNegativeInfinityStorage)(Core::kwStaticMetaField*);
extern void (*const kwSinglePositiveInfinityStorage)(Core::kwStaticMetaField*);
extern void (*const kwStringEmptyStorage)(Core::kwStaticMetaField*);

#define KW_DOTNET_STATIC(F, Name, Storage) \
  F(Name, ::Core::kwStaticMetaField, ::Core::kwFieldStep<::Core::kwStaticMetaField>{::DotNet::Storage})

#define KW_FIELDS_Single(F)                                  \
  KW_DOTNET_STATIC(F, _r4NaN, kwSingleNaNBitsStorage)           \
  KW_DOTNET_STATIC(F, _r4NegInf, kwSingleNegInfBitsStorage)     \
  KW_DOTNET_STATIC(F, _r4PosInf, kwSinglePosInfBitsStorage)     \
  KW_DOTNET_STATIC(F, Epsilon, kwSingleEpsilonStorage)          \
  KW_DOTNET_STATIC(F, MaxValue, kwSingleMaxValueStorage)        \
  KW_DOTNET_STATIC(F, MinValue, kwSingleMinValueStorage)        \
  KW_DOTNET_STATIC(F, NaN, kwSingleNaNStorage)                  \
  KW_DOTNET_STATIC(F, NegativeInfinity, kwSingleNegativeInfinityStorage) \
  KW_DOTNET_STATIC(F, PositiveInfinity, kwSinglePositiveInfinityStorage)

// The statics keep the values the program starts with: NaN and the
// infinities carry the values of their bit patterns, MinValue is the
// smallest positive normal value and Epsilon is 5e-7 (the values the
// script libraries were written against).
class Single : public Object {
  KW_CLASS(Single, Object, KW_FIELDS_Single)

  static inline int32_t _r4NaN = static_cast<int32_t>(0xFFC00000u);     // bits of a quiet NaN
  static inline int32_t _r4NegInf = static_cast<int32_t>(0xFF800000u);  // bits of negative infinity
  static inline int32_t _r4PosInf = 0x7F800000;                          // bits of positive infinity
  static inline float Epsilon = 5e-7f;
  static inline float MaxValue = 3.40282347e+38f;  // bits 0x7F7FFFFF
  static inline float MinValue = 1.17549435e-38f;  // bits 0x00800000
  static inline float NaN = __builtin_bit_cast(float, 0xFFC00000u);
  static inline float NegativeInfinity = __builtin_bit_cast(float, 0xFF800000u);
  static inline float PositiveInfinity = __builtin_bit_cast(float, 0x7F800000u);
};

#define KW_FIELDS_String(F) KW_DOTNET_STATIC(F, Empty, kwStringEmptyStorage)

class String : public Object {
  KW_CLASS(String, Object, KW_FIELDS_String)

  static inline Core::kwStringRef Empty;  // holds no text
};

#define KW_FIELDS_BrowsableAttribute(F) F(_value, ::Core::kwBoolMetaField, ::Core::kwDefault(false))

class BrowsableAttribute : public Attribute {
  KW_CLASS(BrowsableAttribute, Attribute, KW_FIELDS_BrowsableAttribute)

  bool _value = false;
};

}  // namespace DotNet
