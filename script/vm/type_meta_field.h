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
// Binary record (8 bytes when persistent): the meta, as a raw word when the
// type is simple (always 0 here) and else as an object reference (the pair
// keeps no reference), then the type word. Reading a simple pair whose meta
// word is not 0, or a reference that is no meta object, gives the void pair,
// reported: a pair never takes a pointer from the file.
//
// Text form: simple types by the name of the first class whose element-type
// attribute names their element type ("Void" when none), with "[]" for
// arrays; others by their script type name. Reading takes a name of at most
// 64 characters ended by the end of the text, "&", ":" or "[", each "["
// before the next ":" marking an array; a class with an element-type
// attribute gives that simple type, another class itself, an enum itself,
// anything else the void pair.

namespace DotNet {

extern const Core::kwKindLayout kTypePairLayout;

class DotNetTypeMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(DotNetTypeMetaField, Core::kwMetaField, KW_NO_FIELDS)
  DotNetTypeMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override { return &kTypePairLayout; }
  int writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) override;
  void swapEndian(void*, int) override {}
  void swapFieldEndian(Core::kwObject*) override {}
  bool isMemoryEqual(const Core::kwMemory* a, const Core::kwMemory* b, int bytes) override;
  bool isEqual1(const Core::kwObject* a, const Core::kwObject* b) override;
  int addValueToDirectory(void* value, Core::kwDirectory* directory) override;
  int addMemoryToDirectory(Core::kwDirectory* directory, Core::kwMetaField* owner, void* unused, Core::kwMemory* block,
                           int alignment, bool counted) override;
  int parseValue(void* value, const char* text, Core::kwDirectory* context) override;
  void valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory* context) override;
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
