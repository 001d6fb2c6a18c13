#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/dotnet_data.h"

// The meta-field kind of a reflected field (or container item) that holds
// one script value, and the backing list of script lists.
//
// Host form: the 32-byte slot of dotnet_data.h. Platform form: payload (8),
// type pair (two pointer words), representation word, rounded up to 8 (24
// bytes on 32-bit platforms, 32 with 8-byte pointers).
//
// Binary record (20 bytes when persistent):
//   [0]  payload, 8 bytes zero-filled: a 32-bit word for Boolean to U4 and
//        R4; 64 bits for I8 and U8 and for enum-typed objects; a string as
//        the string kind's record; an object as the object-reference kind's
//        record (nothing when the meta is null); nothing for other types
//   [8]  the type pair's record (type_meta_field.h)
//   [16] the representation word
// Reading gives numbers, owned interned strings or resolved objects, never
// a pointer taken from the file: a by-reference representation, an unknown
// element type or a simple type with a non-zero meta word read as the zero
// value, reported. A by-reference value (a slot or field address) is written
// as the zero value.
//
// Memory references: a block of values that gains an owner takes one more
// reference for every owned string and counted object; the blocks of the
// backing list and hash table give their items up when freed (the list its
// first `_count`, the table every slot); other owners leave theirs alone.
//
// Script values have no text form in text object files: reading consumes
// nothing, writing gives the empty text.

namespace DotNet {

class DotNetTypeMetaField;

class DotNetDataMetaField : public Core::kwCustomKWZSaverMetaField {
  KW_FIELD_KIND(DotNetDataMetaField, Core::kwCustomKWZSaverMetaField, KW_NO_FIELDS)
  DotNetDataMetaField() = default;

  const Core::kwKindLayout* getKindLayout() const override;
  int getPlatformTypeSize(int platform) const override;
  int getPlatformAlignment(int platform) override;
  void constructField(Core::kwObject* obj) override;
  void resetField(Core::kwObject* obj) override;
  void destructField(Core::kwObject* obj) override;
  void copyValueDeep(Core::kwObject* destination, const Core::kwObject* source) override;
  void copyValueShared(Core::kwObject* destination, const Core::kwObject* source) override;
  void copyValueClone(Core::kwObject* destination, const Core::kwObject* source) override;

  void addMemoryRefs(void* values, int bytes) override;
  void removeMemoryRefs(Core::kwObject* obj, void* values, int bytes) override;
  void copyMemoryValues(Core::kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  bool isMemoryEqual(const Core::kwMemory* a, const Core::kwMemory* b, int bytes) override;
  void traverseReferences(Core::kwObject* obj, Core::kwTraversalVisitor visitor, void* data,
                          const Core::kwTraversalChain* chain) override;
  void traverseValues(void* values, int count, Core::kwTraversalVisitor visitor, void* data,
                      const Core::kwTraversalChain* chain) override;
  int addMemoryToDirectory(Core::kwDirectory* directory, Core::kwMetaField* owner, void* unused, Core::kwMemory* block,
                           int alignment, bool counted) override;
  int addValueToDirectory(void* value, Core::kwDirectory* directory) override;
  bool isEqual1(const Core::kwObject* a, const Core::kwObject* b) override;

  int getRawSize() override { return isPersistent() ? kRecordSize : 0; }
  int readRawField(Core::kwObject* obj, const void* source, Core::kwDirectory* directory, int swap) override;
  int writeRawFieldMem(const void* value, void* destination, Core::kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, Core::kwDirectory* directory, int swap) override;
  void swapEndian(void*, int) override {}
  void swapFieldEndian(Core::kwObject*) override {}

  int parseValue(void*, const char*, Core::kwDirectory*) override { return 0; }
  int setFieldFromString(Core::kwObject*, const char*, Core::kwDirectory*) override { return 0; }
  void valueToString(Core::kwStringRef& out, const void*, Core::kwDirectory*) override;
  void getFieldString(Core::kwStringRef& out, const Core::kwObject*, Core::kwDirectory*) override;

  int saveKWZValue(Core::kwObject* object, void* copy, Core::kwKWZSaver* writer, Core::kwKWZSaverFile* section,
                   int position, Core::kwMetaField* field, int counted, int platform) override;

  static constexpr int kRecordSize = 20;

  // The kind of the type pair inside a value's record (made on registration).
  static DotNetTypeMetaField* _typeField;
};

// The backing list of script lists: a typed data list of script values
// whose block owns its items. A new list starts with count and capacity 0
// and an empty block in its own pool; constructing it again releases every
// item it held and empties it.
class kwDotNetDataList : public Core::kwTDataList<DotNetData> {
  KW_CLASS_VIA(kwDotNetDataList, Core::kwDataList, Core::kwTDataList<DotNetData>, KW_NO_FIELDS)
  explicit kwDotNetDataList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<DotNetData>(pool) {}
  void userAllocateFields(bool constructing) override;
  void onConstructed(bool constructing) override;
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace DotNet
