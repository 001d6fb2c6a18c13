#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/dotnet_type.h"

// The meta-field kind of a field that holds one DotNetType (the item type of
// arrays, the type lists of libraries and signatures), and the list of
// types.
//
// Host form: the 16-byte pair (meta pointer, type word, padding), copied and
// compared as bytes; the pair counts no reference to its meta. Platform
// form: two pointer words (8 bytes on 32-bit platforms), aligned to 4. A
// field without a default of its own starts as the void pair.
//
// First form: the binary record (8 bytes: the meta as a raw word when the
// type is simple, else as an object reference, then the type word), the
// text form (type names with "[]"), the directory step and the block
// equality come with the registration of the value meta fields; until then
// the kind writes no record.

namespace DotNet {

extern const Core::kwKindLayout kTypePairLayout;

class DotNetTypeMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(DotNetTypeMetaField, Core::kwMetaField, KW_NO_FIELDS)
  DotNetTypeMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override { return &kTypePairLayout; }
  int getRawSize() override { return 0; }
  int writeRawField(const Core::kwObject*, void*, Core::kwDirectory*, int) override { return 0; }
  int readRawField(Core::kwObject*, const void*, Core::kwDirectory*, int) override { return 0; }
  void constructField(Core::kwObject* obj) override;
  void resetField(Core::kwObject* obj) override { constructField(obj); }
};

// Script types in order (parameters, locals, referenced types).
class DotNetTypeList : public Core::kwTDataList<DotNetType> {
  KW_CLASS_VIA(DotNetTypeList, Core::kwDataList, Core::kwTDataList<DotNetType>, KW_NO_FIELDS)
  explicit DotNetTypeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<DotNetType>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace DotNet
