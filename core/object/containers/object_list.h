#pragma once

#include "core/object/containers/data_list.h"

// Object lists: data lists whose elements are kwObject pointers.
// - kwObjectList counts its elements: each slot holds one reference; every
//   store adds a reference to the stored object and every removal or
//   overwrite drops the old element's.
// - kwNonRefCountedObjectList holds plain pointers that it neither counts
//   nor releases (the live-singleton list, lists of memory pools).
// Null is allowed wherever an object is. Slots _count .. _capacity-1 are
// always null: every operation that removes an element nulls the slot it
// frees. Index arguments are not checked.
//
// Both share one body, kwObjectListBase<counted>, which is not registered.
//
// Registered with parent kwDataList (container_registration.cpp); each
// replaces the inherited "_data" by a field whose elements are object
// references, counted or not. getElementType answers kwObject's meta, and
// T's in the typed forms.
//
// Item texts name objects by handle name ("namespace.name"): setting an item
// from text asks the handle manager for the bound object, and the items'
// text gives each object's handle name ("unknown" for a missing part).

namespace Core {

class kwMetaObject;

template <bool kCounted>
class kwObjectListBase : public kwDataList {
 public:
  explicit kwObjectListBase(kwMemoryPool* pool = nullptr);
  explicit kwObjectListBase(kwNoInit tag) : kwDataList(tag) {}
  ~kwObjectListBase() override;

  int getElementSize() const override { return static_cast<int>(sizeof(kwObject*)); }
  const kwElementKind* getElementKind() const override;
  // 24: the class elements from text must be (or derive from).
  virtual kwMetaObject* getElementType() const { return kwObject::_classMeta; }

  kwObject** getData() const { return static_cast<kwObject**>(_data.getData()); }
  kwObject* operator[](int i) const { return getData()[i]; }
  kwObject* getAt(int i) const { return getData()[i]; }
  // The first position holding object, or -1.
  int find(const kwObject* object) const;
  // A position holding object, or -1, searching from both ends towards the
  // middle: the first position when the list holds object at most once, at
  // a cost that follows its distance from the nearer end.
  int findFromEnds(const kwObject* object) const;

  int append(kwObject* object);
  // Reserves count + n first, then appends each in order.
  int append(int n, kwObject* const* objects);
  int concatenate(const kwObjectListBase* other);
  int insert(int index, kwObject* object);
  // Inserts the n objects at index keeping their order.
  int insert(int index, int n, kwObject* const* objects);
  void remove(int index);
  // Removes index .. index + n - 1, from the last of the range to the first.
  void remove(int index, int n);
  // Swaps the element with the last one, then removes the last: order is
  // not kept.
  void removeUnordered(int index);
  // From the last element to the first.
  void removeAll();
  // Shrinking drops elements n .. count-1 (ascending) and nulls them;
  // growing adds null elements (growth rule when beyond the capacity).
  int setCount(int n);
  // Stores object into every slot 0 .. count-1.
  void fill(kwObject* object);
  // Stores object at index (counted: reference added, old one dropped).
  void setAt(int index, kwObject* object);
  // After a file read: an element that is not of getElementType() (a typed
  // list from a damaged or foreign file) is reported and becomes null, so
  // that typed access never sees an object of another class.
  void onFileLoaded() override;

  void userAllocateFields(bool constructing) override;
  void userDeallocateFields() override;
  void preWrite() override;
  void clean() override;

  int readFromXml(kwXmlNode* node, kwKWXFile* reader) override;
  int writeToXml(kwXmlNode* node, kwKWXFile* writer) override;
  bool resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) override;
  int setItemFromString(const char* itemName, const char* value) override;
  void bufferContainerItems(kwStringBuf* buffer, const char* prefix) const override;
  void findAllObjects(kwKWXFile* file, kwObjectList* list) override;

  // For each element i: prefix, i, prefix, then "(null)" or the object's
  // handle text "namespace.name" ("unknown" for a missing part).
  void writeItemsText(kwTextSink sink, const char* prefix) const;

 protected:
  static void addRef(kwObject* object) {
    if constexpr (kCounted) kwObjectAddRef(object);
  }
  static void drop(kwObject* object) {
    if constexpr (kCounted) kwObjectRelease(object);
  }
  int reserve(int n);
};

extern template class kwObjectListBase<true>;
extern template class kwObjectListBase<false>;

class kwObjectList : public kwObjectListBase<true> {
  KW_CLASS_VIA(kwObjectList, kwDataList, kwObjectListBase<true>, KW_NO_FIELDS)
  explicit kwObjectList(kwMemoryPool* pool = nullptr) : kwObjectListBase<true>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
  // Reset of a pooled object: every element dropped, count 0.
  void onConstructed(bool constructing) override;
};

class kwNonRefCountedObjectList : public kwObjectListBase<false> {
  KW_CLASS_VIA(kwNonRefCountedObjectList, kwDataList, kwObjectListBase<false>, KW_NO_FIELDS)
  explicit kwNonRefCountedObjectList(kwMemoryPool* pool = nullptr) : kwObjectListBase<false>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

// Typed forms: only the element type differs (T's meta object once T is
// registered).
template <class T>
class kwTObjectList : public kwObjectList {
 public:
  explicit kwTObjectList(kwMemoryPool* pool = nullptr) : kwObjectList(pool) {}
  explicit kwTObjectList(kwNoInit tag) : kwObjectList(tag) {}
  kwMetaObject* getElementType() const override { return T::_classMeta; }
  T* operator[](int i) const { return static_cast<T*>(getData()[i]); }
  T* getAt(int i) const { return static_cast<T*>(getData()[i]); }
};

template <class T>
class kwTNonRefCountedObjectList : public kwNonRefCountedObjectList {
 public:
  explicit kwTNonRefCountedObjectList(kwMemoryPool* pool = nullptr) : kwNonRefCountedObjectList(pool) {}
  explicit kwTNonRefCountedObjectList(kwNoInit tag) : kwNonRefCountedObjectList(tag) {}
  kwMetaObject* getElementType() const override { return T::_classMeta; }
  T* operator[](int i) const { return static_cast<T*>(getData()[i]); }
  T* getAt(int i) const { return static_cast<T*>(getData()[i]); }
};

// A typed object list class of this engine: registered as Name with parent
// kwObjectList, its element class registered right after it.
#define KW_TYPED_OBJECT_LIST(Name, Element)                                   \
  class Name : public kwTObjectList<Element> {                               \
    KW_CLASS_VIA(Name, kwObjectList, kwTObjectList<Element>, KW_NO_FIELDS)   \
    explicit Name(kwMemoryPool* pool = nullptr) : kwTObjectList<Element>(pool) {} \
  };

}  // namespace Core
