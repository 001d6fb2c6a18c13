#pragma once

#include "core/object/containers/typed_data_list.h"
#include "script/vm/data_meta_field.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/dotnet_type.h"

namespace Core {
class kwMetaObject;
}  // namespace Core

// Script lists: an engine data list whose elements are whole script values,
// so one list holds numbers, strings, enum values, objects and arrays side
// by side. The list's type argument matters only where text becomes a value
// (object files, live edit).
//
// List_1 is the script class "List`1" over the backing list
// kwDotNetDataList: lists are instances of the script metas derived from it
// (List_1 itself is never instantiated), and each answers its own closed
// type's meta from `_meta`.
//
// Element slots between the count and the capacity hold zero bytes; a slot
// the list opens (a raised count, an insertion) holds the void value until
// it is assigned. Indices from scripts and from text are checked: outside
// the list a read gives the empty value and a write changes nothing.

namespace DotNet {

// Room for the reference text an object file writes for an object element
// of a list or a dictionary.
constexpr int kElementReferenceCapacity = 513;

// Helpers over the backing list (data_meta_field.h).
// Sets the count; slots it opens hold the void value. 1 when the block
// could not grow (nothing changed).
int resizeList(kwDotNetDataList* list, int count);
// The element at index, or null outside the list.
inline DotNetData* listItem(kwDotNetDataList* list, int index) {
  return index >= 0 && index < list->getCount() ? list->getData() + index : nullptr;
}
// Whether a type pair is a plain integer of 32 bits or fewer (SByte to
// UInt32).
inline bool isIntegerKey(const DotNetType& type) {
  // Simple, no array, and an element from SByte to UInt32: one unsigned
  // range test of the three fields together.
  return (type._flags & (kIsSimple | kIsArray | kTypeMask)) - (kIsSimple | kElementTypeI1) <=
         kElementTypeU4 - kElementTypeI1;
}
// An item or key as a collection whose type argument is `argument` reads
// it: an integer given to a collection of integers takes the argument's
// type, its word narrowed as that kind reads it, so items and keys of one
// value match whichever kind the stack gave them (the bit and division
// operators give unsigned words, constants signed ones). Anything else,
// and any value of a collection of objects, stays as it is.
inline void readAsArgument(DotNetData& value, const DotNetType& argument) {
  if (!isIntegerKey(argument) || value._type == argument || !isIntegerKey(value._type)) return;
  uint32_t word = value.getUInt();
  switch (argument._flags & kTypeMask) {
    case kElementTypeI1:
      word = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(word)));
      break;
    case kElementTypeU1:
      word &= 0xFFu;
      break;
    case kElementTypeI2:
      word = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)));
      break;
    case kElementTypeU2:
      word &= 0xFFFFu;
      break;
    default:
      break;
  }
  value.setValue(argument, word);
}
// The index of the first element of the probe's type pair equal to it, or
// -1 (Int32 7 never matches UInt32 7: callers read the probe as the list's
// type argument first).
int findInList(const kwDotNetDataList* list, const DotNetData& probe);

#define KW_FIELDS_List_1(F)                                                                            \
  F(_meta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>(), ::Core::kwNotCounted(), \
    ::Core::kwNotPersistent(), ::Core::kwShallowCopy{::Core::kwCopyShared}, ::Core::kwDeepCopy{::Core::kwCopyShared})

class List_1 : public kwDotNetDataList {
  KW_CLASS_MEMBERS(List_1, kwDotNetDataList, kwDotNetDataList, KW_FIELDS_List_1)
  explicit List_1(Core::kwMemoryPool* pool = nullptr) : kwDotNetDataList(pool) {}
  Core::kwMetaObject* getMeta() const override;

  int readFromXml(Core::kwXmlNode* node, Core::kwKWXFile* reader) override;
  int writeToXml(Core::kwXmlNode* node, Core::kwKWXFile* writer) override;
  bool resolveReferenceInContainer(Core::kwKWXFile* file, Core::kwKWXUnresolvedEntry* entry) override;
  int setItemFromString(const char* itemName, const char* value) override;
  void bufferContainerItems(Core::kwStringBuf* buffer, const char* prefix) const override;
  void findAllObjects(Core::kwKWXFile* file, Core::kwObjectList* list) override;

  // Parses text into element index as a value of the element type: false
  // (nothing changed) outside the list; false, with the element holding
  // what the parse produced, when the text does not parse.
  bool parseItem(int index, const char* text);

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's closed list type
};

// The type argument k of a collection instance derived from a generic base
// class (List_1, Dictionary_2): entry k of the template parameters of the
// meta right below the base in the instance's class chain; (null, 1) when
// there is none.
DotNetType collectionTypeArgument(const Core::kwObject* instance, const Core::kwMetaObject* genericBase, int k);

// An element that is written and resolved as an object reference: no
// simple flag, and a class meta (not an enum).
bool isObjectElement(const DotNetData& value);

}  // namespace DotNet
