#include "script/vm/type_meta_field.h"

#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/registration/class_registration.h"

namespace DotNet {

// Host 16 bytes aligned to 8; two pointer words of 32-bit platforms aligned
// to 4; no record of its own yet (see the header); no text form yet.
const Core::kwKindLayout kTypePairLayout{sizeof(DotNetType), alignof(DotNetType), 8, 1, 4, 0, Core::kwRawForm::kOwn,
                                          nullptr, nullptr, nullptr};

namespace {

void overrideTypeListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", DotNetTypeMetaField::getGenericMetaFieldSafe(), false,
                              &DotNetTypeList::_dataMetaField);
}

}  // namespace

KW_REGISTER_CLASS(DotNetTypeMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetTypeList, KW_NO_FIELDS, ::Core::kwClassStep{&overrideTypeListElements})

void DotNetTypeMetaField::constructField(Core::kwObject* obj) {
  const void* value = getDefault();
  if (value != nullptr) {
    std::memcpy(valueIn(obj), value, sizeof(DotNetType));
  } else {
    std::memcpy(valueIn(obj), &kVoidType, sizeof(DotNetType));
  }
}

}  // namespace DotNet
