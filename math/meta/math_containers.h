#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "math/vec4.h"

// Containers of math values: lists, element pools and hash tables whose
// elements are vectors, quaternions or matrices.
//
//   class                             element               size  block alignment
//   kwVec3fList                       kwVec3f                12   default
//   kwVec4fList                       kwVec4f                16   16
//   kwQuaternionfList                 kwQuaternionf          16   default
//   kwVec4fPool                       kwVec4f                16   16
//   kwMatrix44fPool                   kwMatrix44f            64   16 (new and reset elements are identities)
//   kwUnsignedIntVec4fHashTable       unsigned -> kwVec4f    4/16 values 16
//   kwUnsignedIntMatrix44fHashTable   unsigned -> kwMatrix44f 4/64 values 16
//   kwUnsignedIntVec4fListHashTable   unsigned -> counted kwVec4fList reference
//
// The tables with unsigned keys hash a key to itself (home slot = key mod
// capacity); key 0 marks an empty slot and cannot be stored.
//
// All are registered classes: the lists replace the inherited "_data" field
// by one naming their math element kind; the pools and the tables keep
// their parents' fields (their elements are runtime values, never saved).

namespace Core {

// A matrix table's freed slots (removal, the blocks a change of capacity
// leaves) hold the identity matrix.
template <>
struct kwHashValueTraits<Math::kwMatrix44f> {
  static constexpr bool kCounted = false;
  static Math::kwMatrix44f emptyValue() {
    Math::kwMatrix44f m;
    m.makeIdentity();
    return m;
  }
  static void reset(Math::kwMatrix44f& slot) { slot.makeIdentity(); }
  static void invalidateValues(Math::kwMatrix44f*, unsigned) {}
};

// A vector table leaves a removed value as it was.
template <>
struct kwHashValueTraits<Math::kwVec4f> {
  static constexpr bool kCounted = false;
  static Math::kwVec4f emptyValue() { return Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f); }
  static void reset(Math::kwVec4f&) {}
  static void invalidateValues(Math::kwVec4f*, unsigned) {}
};

}  // namespace Core

namespace Math {

#define KW_MATH_DATA_LIST(Name, Type)                                                        \
  class Name : public Core::kwTDataList<Type> {                                              \
    KW_CLASS_VIA(Name, Core::kwDataList, Core::kwTDataList<Type>, KW_NO_FIELDS)              \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<Type>(pool) {}     \
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;                             \
  };

KW_MATH_DATA_LIST(kwVec3fList, kwVec3f)
KW_MATH_DATA_LIST(kwQuaternionfList, kwQuaternionf)
#undef KW_MATH_DATA_LIST

// Its block is 16-byte aligned (the registered "_data" field says so for
// instances made through the meta object).
class kwVec4fList : public Core::kwTDataList<kwVec4f> {
  KW_CLASS_VIA(kwVec4fList, Core::kwDataList, Core::kwTDataList<kwVec4f>, KW_NO_FIELDS)
  explicit kwVec4fList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<kwVec4f>(pool) { _data.setAlignment(16); }
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

// Plain vectors in 16-byte slots; construction, reset and destruction do
// nothing, and the first available element is never freed.
class kwVec4fPool : public Core::kwTPool<kwVec4f> {
  KW_CLASS_VIA(kwVec4fPool, Core::kwPool, Core::kwTPool<kwVec4f>, KW_NO_FIELDS)
 public:
  explicit kwVec4fPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwVec4f>(pool) { _elementAlignment = 16; }
  void userInstantiate(bool fromFile) override {
    Core::kwTPool<kwVec4f>::userInstantiate(fromFile);
    _elementAlignment = 16;
  }
};

// Matrices: a new element and a reset element are the identity.
class kwMatrix44fPool : public Core::kwTPool<kwMatrix44f> {
  KW_CLASS_VIA(kwMatrix44fPool, Core::kwPool, Core::kwTPool<kwMatrix44f>, KW_NO_FIELDS)
 public:
  explicit kwMatrix44fPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwMatrix44f>(pool) {}
  void constructElement(unsigned char* element, Core::kwMemoryPool*) const override {
    reinterpret_cast<kwMatrix44f*>(element)->makeIdentity();
  }
  void resetElement(unsigned char* element) const override { reinterpret_cast<kwMatrix44f*>(element)->makeIdentity(); }
  void destructElement(unsigned char*) const override {}
};

class kwUnsignedIntVec4fHashTable : public Core::kwTUHashTable<unsigned int, kwVec4f, Core::kwHashTraits<unsigned int>> {
  using kwTableBase = Core::kwTUHashTable<unsigned int, kwVec4f, Core::kwHashTraits<unsigned int>>;
  KW_CLASS_VIA(kwUnsignedIntVec4fHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
 public:
  explicit kwUnsignedIntVec4fHashTable(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTUHashTable<unsigned int, kwVec4f, Core::kwHashTraits<unsigned int>>(pool) {
    _values.setAlignment(16);
  }
  void userAllocateFields(bool constructing) override {
    kwTableBase::userAllocateFields(constructing);
    _values.setAlignment(16);
  }
  Core::kwHashTableElementKinds getElementKinds() const override {
    return {"kwUnsignedIntMetaField", false, "kwVec4fMetaField", false};
  }
};

class kwUnsignedIntMatrix44fHashTable
    : public Core::kwTUHashTable<unsigned int, kwMatrix44f, Core::kwHashTraits<unsigned int>> {
  using kwTableBase = Core::kwTUHashTable<unsigned int, kwMatrix44f, Core::kwHashTraits<unsigned int>>;
  KW_CLASS_VIA(kwUnsignedIntMatrix44fHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
 public:
  explicit kwUnsignedIntMatrix44fHashTable(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTUHashTable<unsigned int, kwMatrix44f, Core::kwHashTraits<unsigned int>>(pool) {
    _values.setAlignment(16);
  }
  void userAllocateFields(bool constructing) override {
    kwTableBase::userAllocateFields(constructing);
    _values.setAlignment(16);
  }
  Core::kwHashTableElementKinds getElementKinds() const override {
    return {"kwUnsignedIntMetaField", false, "kwMatrix44fMetaField", false};
  }
};

// Clearing the values releases each list reference and leaves null.
class kwUnsignedIntVec4fListHashTable
    : public Core::kwTUHashTable<unsigned int, Core::kwSmartPointer<kwVec4fList>, Core::kwHashTraits<unsigned int>> {
  using kwTableBase = Core::kwTUHashTable<unsigned int, Core::kwSmartPointer<kwVec4fList>, Core::kwHashTraits<unsigned int>>;
  KW_CLASS_VIA(kwUnsignedIntVec4fListHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
 public:
  explicit kwUnsignedIntVec4fListHashTable(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTUHashTable<unsigned int, Core::kwSmartPointer<kwVec4fList>, Core::kwHashTraits<unsigned int>>(pool) {}
  Core::kwHashTableElementKinds getElementKinds() const override {
    return {"kwUnsignedIntMetaField", false, "kwStructMetaField", true};
  }
};

}  // namespace Math
