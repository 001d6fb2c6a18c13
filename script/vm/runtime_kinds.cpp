#include "script/vm/runtime_kinds.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/system/delegate.h"
#include "script/system/script_dictionary.h"
#include "script/vm/dotnet_data.h"

namespace DotNet {

namespace {

// The structure each kind describes.
struct DotNetDataComparer {
  DotNetData _data;
};

template <class T>
constexpr int sizeOf() {
  return static_cast<int>(sizeof(T));
}

}  // namespace

int DotNetHashTraitsMetaField::typeSize() { return sizeOf<DotNetHashTraits>(); }
int DotNetDataComparerMetaField::typeSize() { return sizeOf<DotNetDataComparer>(); }
int DotNetObjectMetaField::typeSize() { return 1; }
int DotNetStringMetaField::typeSize() { return 1; }
int DelegateComparerMetaField::typeSize() { return sizeOf<DelegateComparer>(); }

// The array kinds' field list names the Core's kinds unqualified.
using Core::kwDefault;
using Core::kwIntMetaField;

#define KW_DOTNET_REGISTER_STRUCT_KIND(Kind, ArrayKind) \
  KW_REGISTER_CLASS(Kind, KW_NO_FIELDS)                       \
  KW_REGISTER_CLASS(ArrayKind, KW_FIELDS_kwArrayKind)
KW_DOTNET_STRUCT_KINDS(KW_DOTNET_REGISTER_STRUCT_KIND)
#undef KW_DOTNET_REGISTER_STRUCT_KIND

#define KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND(Kind, ArrayKind) KW_REGISTER_CLASS(ArrayKind, KW_FIELDS_kwArrayKind)
KW_DOTNET_STRUCT_ARRAY_KINDS(KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND)
#undef KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND

KW_REGISTER_CLASS(kwOpCodeReplacementHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDotNetDebugger, KW_FIELDS_kwDotNetDebugger)

}  // namespace DotNet
