#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/memory_handle.h"
#include "core/object/handles/name.h"

// The lists of names and handles.
//
//   kwNameList          kwName elements (each holds its string's reference)
//   kwHandleList        kwHandle elements (each holds one record reference)
//   kwSmartHandleList   a kwHandleList written to text object files as
//                       reference texts only
//   kwHandleMemoryList  raw pointers to memory-handle records (not counted)
//
// The list rules are those of every typed list (typed_data_list.h): counted
// elements are copied with a reference added and dropped on removal,
// setCount(0) included, so releasing a list releases what it held.
//
// Text forms of the elements (the data-list XML form "listitem"/"value"):
// a name is its text ("0x%x" for a name that has a hash only); a handle is
// its "namespace.name" form (kwHandle::toString / fromString), so a list of
// handles reads back onto the same records.
//
// Registered with the element kinds of their `_data` fields: names and
// handles take the name and handle kinds by their registered names; until
// those kinds register the fields keep the raw-byte kind (the lists' own
// operations do not depend on it).

namespace Core {

template <>
struct kwElementKindOf<kwName> {
  static void toText(const void* element, char* buffer, size_t capacity);
  static int parse(void* element, const char* text);
  static void destroy(void* element);
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(kwName)), true, false, &toText, &parse, &destroy};
    return &kind;
  }
};

template <>
struct kwElementKindOf<kwHandle> {
  static void toText(const void* element, char* buffer, size_t capacity);
  static int parse(void* element, const char* text);
  static void destroy(void* element);
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(kwHandle)), true, false, &toText, &parse, &destroy};
    return &kind;
  }
};

// Records of memory handles: plain pointers, not counted, no text.
template <>
struct kwElementKindOf<kwMemoryHandle::Record*> {
  static const kwElementKind* get() { return kwElementKindOf<void*>::get(); }
};

class kwNameList : public kwTDataList<kwName> {
  KW_CLASS_VIA(kwNameList, kwDataList, kwTDataList<kwName>, KW_NO_FIELDS)
  explicit kwNameList(kwMemoryPool* pool = nullptr) : kwTDataList<kwName>(pool) {}
  // The block of a list made by its meta object is aligned for names.
  void userAllocateFields(bool constructing) override;
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

class kwHandleList : public kwTDataList<kwHandle> {
  KW_CLASS_VIA(kwHandleList, kwDataList, kwTDataList<kwHandle>, KW_NO_FIELDS)
  explicit kwHandleList(kwMemoryPool* pool = nullptr) : kwTDataList<kwHandle>(pool) {}
  void userAllocateFields(bool constructing) override;
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

// Written as one "listitem" per element, in order, whose "value" is the
// handle's reference text; no "count" (the reader counts the items).
class kwSmartHandleList : public kwHandleList {
  KW_CLASS(kwSmartHandleList, kwHandleList, KW_NO_FIELDS)
  explicit kwSmartHandleList(kwMemoryPool* pool = nullptr) : kwHandleList(pool) {}
  int writeToXml(kwXmlNode* node, kwKWXFile* writer) override;
};

class kwHandleMemoryList : public kwTDataList<kwMemoryHandle::Record*> {
  KW_CLASS_VIA(kwHandleMemoryList, kwDataList, kwTDataList<kwMemoryHandle::Record*>, KW_NO_FIELDS)
  explicit kwHandleMemoryList(kwMemoryPool* pool = nullptr) : kwTDataList<kwMemoryHandle::Record*>(pool) {}
  void userAllocateFields(bool constructing) override;
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace Core
