#pragma once

#include <cstdint>
#include <cstring>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/shader_constant.h"
#include "math/matrix44.h"
#include "math/meta/math_containers.h"
#include "math/vec4.h"
#include "math/vec4i.h"

// Named shader constants by index.
//
// The helper keeps one record per constant name; a record's index in the
// record pool is the handle callers keep. A record owns a pooled value cell
// or points into storage of the visual context (count word bit 31). Every
// change gives the record a new sequence id from `_dirtySequenceId` and
// puts it on the dirty list (once); binding a program walks the list and
// uploads each changed constant to the uniforms bound to it, so a uniform
// is written only when its constant changed since it last received it.
//
// Records live in a pool of fixed-size buckets, so their addresses stay put
// while the pool grows. The records, their cells and the name map are
// runtime state (they hold addresses): object files never carry them. Used only on the thread that drives the device.

namespace Gfx {

class kwVisualContext;

// Type words of a record.
enum : uint32_t {
  kwConstantTypeNone = 0,
  kwConstantTypeVec4i = 2,
  kwConstantTypeVec4f = 3,
  kwConstantTypeMatrix = 4,
  kwConstantTypeBool = 0x101,
  kwConstantTypeFloat = 0x105,
  kwConstantTypeInt = 0x106,
};
// Count word bit 31: the value is the visual context's storage.
constexpr uint32_t kwConstantBoundBit = 0x80000000u;

// One constant (a plain pool record).
struct kwVCConstant {
  void* _value = nullptr;          // own cell or context storage; null until it has a value
  uint32_t _type = 0;              // type word (above)
  Core::kwStringRef _name;         // the constant name
  uint32_t _count = 0;             // [31 bound to context storage | 30..0 element count]
  kwGfxShaderConstant* _chains[2] = {nullptr, nullptr};  // uniforms bound, vertex (0) and pixel (1) stage; not counted
  kwVCConstant* _dirtyNext = nullptr;  // next on the dirty list; null when not on it
  uint32_t _seqId = 1;             // `_dirtySequenceId` at the last change

  bool isBound() const { return (_count & kwConstantBoundBit) != 0; }
  uint32_t elementCount() const { return _count & ~kwConstantBoundBit; }
};

// Bytes of one element of a type word (0 for none or unknown).
inline int kwConstantElementBytes(uint32_t type) {
  switch (type) {
    case 2:  // kwConstantTypeVec4i
    case 3:  // kwConstantTypeVec4f
      return 16;
    case 4:  // kwConstantTypeMatrix
      return 64;
    case 0x101:
    case 0x105:
    case 0x106:
      return 4;
    default:
      return 0;
  }
}

// The record pool: a new or reset record has every field 0, an empty name
// and sequence id 1.
class kwVCConstantHandlePool : public Core::kwTPool<kwVCConstant> {
  KW_CLASS_VIA(kwVCConstantHandlePool, Core::kwPool, Core::kwTPool<kwVCConstant>, KW_NO_FIELDS)
  explicit kwVCConstantHandlePool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwVCConstant>(pool) {}
};

// Name -> record.
class kwStringVCConstantHashTable
    : public Core::kwTUHashTable<Core::kwStringRef, kwVCConstant*, Core::kwHashTraits<Core::kwStringRef>> {
  using kwTableBase = Core::kwTUHashTable<Core::kwStringRef, kwVCConstant*, Core::kwHashTraits<Core::kwStringRef>>;
  KW_CLASS_VIA(kwStringVCConstantHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwStringVCConstantHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
  Core::kwHashTableElementKinds getElementKinds() const override {
    return {"kwStringMetaField", true, "kwRawRefMetaField", false};
  }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

class kwVertexDataList;

#define KW_FIELDS_kwShaderConstantHelper(F)                                                                   \
  F(_vertexShaderStateList, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>())                     \
  F(_vertexShaderInputList, kwObjectRefMetaField, kwRefersTo<kwVertexDataList>())                            \
  F(_pixelShaderStateList, kwObjectRefMetaField, kwRefersTo<kwGfxShaderConstantList>())                      \
  F(_constantIndexMap, kwObjectRefMetaField, kwRefersTo<kwStringVCConstantHashTable>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_constantList, kwObjectRefMetaField, kwRefersTo<kwVCConstantHandlePool>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_intPool, kwObjectRefMetaField, kwRefersTo<Core::kwIntPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())           \
  F(_vecPool, kwObjectRefMetaField, kwRefersTo<Math::kwVec4fPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())         \
  F(_matPool, kwObjectRefMetaField, kwRefersTo<Math::kwMatrix44fPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())     \
  F(_vertexSequenceId, kwUnsignedIntMetaField, kwDefault(1u))                                                \
  F(_pixelSequenceId, kwUnsignedIntMetaField, kwDefault(1u))                                                 \
  F(_dirtySequenceId, kwUnsignedIntMetaField, kwDefault(1u))                                                 \
  F(_dirtyConstants, kwRawRefMetaField, kwNotPersistent())

class kwShaderConstantHelper : public Core::kwObject {
  KW_CLASS(kwShaderConstantHelper, Core::kwObject, KW_FIELDS_kwShaderConstantHelper)
  kwShaderConstantHelper() = default;
  void userRelease() override;

  // The record index of the name, creating (and queuing) the record when
  // the name is new; -1 when no record can be had.
  int getConstantIndex(const Core::kwStringRef& name);
  // The record at an index, or null.
  kwVCConstant* getConstant(int index) const;
  // The record of a name, or null when there is none (creates nothing).
  kwVCConstant* findConstant(const Core::kwStringRef& name) const;

  // Sets the value of the constant at index (-1 is ignored). A value that
  // does not fit the record's storage is refused: nothing is written.
  template <class T>
  void setConstant(int index, const T& value) {
    setValue(getConstant(index), &value, sizeof(T), typeWord<T>());
  }
  // getConstantIndex, then the value as setConstant sets it.
  template <class T>
  kwVCConstant* registerConstant(const Core::kwStringRef& name, const T& value) {
    kwVCConstant* record = getConstant(getConstantIndex(name));
    setValue(record, &value, sizeof(T), typeWord<T>());
    return record;
  }
  // Points a record at the visual context's storage (count elements of the
  // type) and marks it changed.
  void bindStorage(kwVCConstant* record, void* storage, uint32_t type, uint32_t count);
  // Leaves a record without a value (its storage is going away).
  void releaseStorage(kwVCConstant* record);
  // Storage of a visual context whose words its setters read directly: a
  // record whose value lies in [begin, end) and is pointed elsewhere (or
  // dropped, or the records cleared) sets bit (offset / 4) of `*moved` and
  // fills the words it leaves with ones. Null `moved` ends the watch.
  void watchStorage(void* begin, void* end, uint32_t* moved);

  // Marks a record changed: new sequence id, queued when not queued.
  void markChanged(kwVCConstant* record) {
    record->_seqId = ++_dirtySequenceId;
    if (record->_dirtyNext == nullptr && _dirtyConstants != record) {
      record->_dirtyNext = _dirtyConstants != nullptr ? _dirtyConstants : terminator();
      _dirtyConstants = record;
    }
  }
  // Whether a record is on the dirty list.
  bool isQueued(const kwVCConstant* record) const { return record->_dirtyNext != nullptr; }
  // The dirty list, head first.
  int getDirtyCount() const;

  // The four operations the helper adds, in slot order.
  virtual void reserve();
  virtual void clear();
  virtual void updateShaderConstants() {}
  virtual void swapBuffers() {}

  void setVertexShaderStateList(kwGfxShaderConstantList* list) { bindStateList(0, list); }
  void setPixelShaderStateList(kwGfxShaderConstantList* list) { bindStateList(1, list); }

  kwGfxShaderConstantList* _vertexShaderStateList = nullptr;  // counted; uniforms of chain 0
  kwVertexDataList* _vertexShaderInputList = nullptr;         // counted; kept for the drawing code
  kwGfxShaderConstantList* _pixelShaderStateList = nullptr;   // counted; uniforms of chain 1
  kwStringVCConstantHashTable* _constantIndexMap = nullptr;   // created
  kwVCConstantHandlePool* _constantList = nullptr;            // created; the records
  Core::kwIntPool* _intPool = nullptr;                        // created; 4-byte cells
  Math::kwVec4fPool* _vecPool = nullptr;                      // created; 16-byte cells
  Math::kwMatrix44fPool* _matPool = nullptr;                  // created; 64-byte cells
  // The watched storage (watchStorage); not owned.
  char* _watchBegin = nullptr;
  char* _watchEnd = nullptr;
  uint32_t* _watchMoved = nullptr;
  // The value of a watched record leaves its words.
  void noteMoved(const kwVCConstant* record) {
    char* at = static_cast<char*>(record->_value);
    if (_watchMoved == nullptr || at < _watchBegin || at >= _watchEnd) return;
    *_watchMoved |= 1u << (static_cast<size_t>(at - _watchBegin) / 4u);
    const size_t left = static_cast<size_t>(_watchEnd - at);
    const size_t bytes = static_cast<size_t>(kwConstantElementBytes(record->_type));
    std::memset(at, 0xFF, bytes < left ? bytes : left);
  }
  uint32_t _vertexSequenceId = 1;
  uint32_t _pixelSequenceId = 1;
  uint32_t _dirtySequenceId = 1;        // change counter
  kwVCConstant* _dirtyConstants = nullptr;  // head of the dirty list

  // The end of the dirty list: a record's `_dirtyNext` is this sentinel
  // when it is the last one queued (null means "not queued").
  // Never read: only its address counts.
  static kwVCConstant* terminator() { return reinterpret_cast<kwVCConstant*>(sTerminator); }
  // Pops the head of the dirty list (null when empty).
  kwVCConstant* popDirty() {
    kwVCConstant* head = _dirtyConstants;
    if (head == nullptr) return nullptr;
    kwVCConstant* next = head->_dirtyNext;
    _dirtyConstants = next == terminator() ? nullptr : next;
    head->_dirtyNext = nullptr;
    return head;
  }
  alignas(kwVCConstant) inline static unsigned char sTerminator[sizeof(kwVCConstant)] = {};

 protected:
  template <class T>
  static constexpr uint32_t typeWord() {
    if constexpr (std::is_same_v<T, bool>) return kwConstantTypeBool;
    else if constexpr (std::is_same_v<T, float>) return kwConstantTypeFloat;
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned int>) return kwConstantTypeInt;
    else if constexpr (std::is_same_v<T, Math::kwVec4i>) return kwConstantTypeVec4i;
    else if constexpr (std::is_same_v<T, Math::kwVec4f>) return kwConstantTypeVec4f;
    else {
      static_assert(std::is_same_v<T, Math::kwMatrix44f>, "a shader constant is a bool, number, vector or matrix");
      return kwConstantTypeMatrix;
    }
  }
  void setValue(kwVCConstant* record, const void* value, size_t size, uint32_t type);
  void bindStateList(int stage, kwGfxShaderConstantList* list);
  void unbindStateList(int stage, kwGfxShaderConstantList* list);
};

// The OpenGL ES helper: uploads the dirty constants to the uniforms of the
// current programs.
class kwOglShaderConstantHelper : public kwShaderConstantHelper {
  KW_CLASS(kwOglShaderConstantHelper, kwShaderConstantHelper, KW_NO_FIELDS)
  kwOglShaderConstantHelper() = default;
  void updateShaderConstants() override;
};

}  // namespace Gfx
