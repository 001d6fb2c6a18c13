#include "script/system/system_classes.h"

#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/system/system_natives.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_attributes.h"

namespace DotNet {

void (*const kwSingleNaNBitsStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::_r4NaN, &Single::_classMeta, Core::kwIntMetaField>;
void (*const kwSingleNegInfBitsStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::_r4NegInf, &Single::_classMeta, Core::kwIntMetaField>;
void (*const kwSinglePosInfBitsStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::_r4PosInf, &Single::_classMeta, Core::kwIntMetaField>;
void (*const kwSingleEpsilonStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::Epsilon, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwSingleMaxValueStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::MaxValue, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwSingleMinValueStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::MinValue, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwSingleNaNStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::NaN, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwSingleNegativeInfinityStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::NegativeInfinity, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwSinglePositiveInfinityStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&Single::PositiveInfinity, &Single::_classMeta, Core::kwFloatMetaField>;
void (*const kwStringEmptyStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&String::Empty, &String::_classMeta, Core::kwStringMetaField>;

namespace {

template <uint32_t E>
void setElementType(kwDotNetElementTypeAttribute* attribute) {
  attribute->_value = E;
}

void markInterface(Core::kwMetaObject* meta) {
  if (kwDotNetMetaObject* script = asScriptMeta(meta)) script->_isInterface = true;
}

}  // namespace

#define KW_SCRIPT_META ::Core::kwMetaMeta<kwDotNetMetaObject>{}
#define KW_ELEMENT(E) ::Core::kwClassAttribute<kwDotNetElementTypeAttribute>{&setElementType<E>}
#define KW_INTERFACE ::Core::kwClassStep{&markInterface}
#define KW_NATIVES(Table) ::Core::kwClassStep{&attachNativesStep<&Table>}

KW_REGISTER_CLASS(StringFormatter, KW_NO_FIELDS)
KW_REGISTER_CLASS(ValueType, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeValueType))
KW_REGISTER_CLASS(Byte, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeU1))
KW_REGISTER_CLASS(Int16, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeI2), KW_NATIVES(kInt16Natives))
KW_REGISTER_CLASS(Int32, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeI4), KW_NATIVES(kInt32Natives))
KW_REGISTER_CLASS(Int64, KW_NO_FIELDS, KW_ELEMENT(kElementTypeI8))
KW_REGISTER_CLASS(Single, KW_FIELDS_Single, KW_SCRIPT_META, KW_ELEMENT(kElementTypeR4), KW_NATIVES(kSingleNatives))
KW_REGISTER_CLASS(Double, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeR8))
// A character is carried as a 16-bit signed value.
KW_REGISTER_CLASS(Char, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeI2))
KW_REGISTER_CLASS(Boolean, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeBoolean), KW_NATIVES(kBooleanNatives))
KW_REGISTER_CLASS(SByte, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeI1))
KW_REGISTER_CLASS(UInt16, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeU2), KW_NATIVES(kUInt16Natives))
KW_REGISTER_CLASS(UInt32, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeU4), KW_NATIVES(kUInt32Natives))
KW_REGISTER_CLASS(UInt64, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeU8))
KW_REGISTER_CLASS(Decimal, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(IntPtr, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(UIntPtr, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(Void, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeVoid))
KW_REGISTER_CLASS(RuntimeTypeHandle, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(RuntimeFieldHandle, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(IDisposable, KW_NO_FIELDS, KW_SCRIPT_META, KW_INTERFACE, KW_NATIVES(kIDisposableNatives))
KW_REGISTER_CLASS(String, KW_FIELDS_String, KW_SCRIPT_META, KW_ELEMENT(kElementTypeString), KW_NATIVES(kStringNatives))
KW_REGISTER_CLASS(IAsyncResult, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(Array, KW_NO_FIELDS, KW_SCRIPT_META, KW_NATIVES(kArrayNatives))
KW_REGISTER_CLASS(Exception, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(Enum, KW_NO_FIELDS, KW_SCRIPT_META, KW_ELEMENT(kElementTypeEnum))
KW_REGISTER_CLASS(_Attribute, KW_NO_FIELDS, KW_SCRIPT_META, KW_INTERFACE)
KW_REGISTER_CLASS(Attribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(ParamArrayAttribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(AttributeUsageAttribute, KW_NO_FIELDS, KW_SCRIPT_META, KW_NATIVES(kAttributeUsageAttributeNatives))
KW_REGISTER_CLASS(ExtensionAttribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(DllImportAttribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(IEnumerable, KW_NO_FIELDS, KW_SCRIPT_META, KW_INTERFACE, KW_NATIVES(kIEnumerableNatives))
KW_REGISTER_CLASS(IEnumerator, KW_NO_FIELDS, KW_SCRIPT_META, KW_INTERFACE, KW_NATIVES(kIEnumeratorNatives))
KW_REGISTER_CLASS(OutAttribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(DefaultMemberAttribute, KW_NO_FIELDS, KW_SCRIPT_META)
KW_REGISTER_CLASS(BrowsableAttribute, KW_FIELDS_BrowsableAttribute, KW_SCRIPT_META)
KW_REGISTER_CLASS(RuntimeHelpers, KW_NO_FIELDS, KW_SCRIPT_META, KW_NATIVES(kRuntimeHelpersNatives))

}  // namespace DotNet
