#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"
#include "framework/registration/framework_enums.h"
#include "math/vec4.h"

// The pieces of the input manager that are not the manager itself: the
// resolver contract, the binding of an input id to its resolver, the axis
// definition with its live values, and the case-folding name table that
// every by-name look-up uses.
//
// The resolvers, the axis definitions and the lookup entries are
// reflected objects: axes and data-defined resolvers reach the manager
// through its `_axisList` and `_inputResolverList`, also from object files.

class InputManager;
class InputResolver;

// Number of input ids; valid ids are 0 to kInputCount - 1.
inline constexpr int kInputCount = 175;

enum AxisScope { AS_GLOBAL = 0, AS_PLAYER = 1 };
enum AxisType { AT_KEY_OR_BUTTON = 0, AT_DEVICE_AXIS = 1 };
enum AxisState { AS_PRESSED = 0, AS_DOWN = 1, AS_RELEASED = 2, AS_UP = 3 };

// Players: -1 is the global scope, 0 to 3 the players.
inline bool isValidPlayer(int player) { return player >= -1 && player <= 3; }

#define KW_FIELDS_InputResolver(F)         \
  F(_resolverName, ::Core::kwStringMetaField) \
  F(_enabled, ::Core::kwBoolMetaField, ::Core::kwDefault(true))

class InputLookupEntry;

// What the manager asks of a source of inputs. Abstract: only its
// subclasses are made.
class InputResolver : public Core::kwObject {
  KW_CLASS(InputResolver, Core::kwObject, KW_FIELDS_InputResolver)
 public:
  explicit InputResolver(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // A resolver that goes leaves no lookup entry of the manager naming it.
  void userRelease() override;
  virtual void initialize() {}
  virtual void deinitialize() {}
  // Reserved: nothing calls it.
  virtual void reserved() {}
  // Registers the inputs this resolver serves with the manager.
  virtual void registerInputs(InputManager*) {}
  // Fills value and changed for the input bound by entry, for the player.
  virtual void getValue(const InputLookupEntry&, int, float&, bool&) {}
  virtual Math::kwVec4f getDevicePosition(int) { return Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f); }
  virtual void update(float) {}
  virtual void postUpdate(float) {}

  Core::kwStringRef _resolverName;
  bool _enabled = true;
};

class InputResolverList : public Core::kwTObjectList<InputResolver> {
  KW_CLASS_VIA(InputResolverList, Core::kwObjectList, Core::kwTObjectList<InputResolver>, KW_NO_FIELDS)
  explicit InputResolverList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<InputResolver>(pool) {}
};

#define KW_FIELDS_InputLookupEntry(F)   \
  F(_userdata0, ::Core::kwIntMetaField) \
  F(_userdata1, ::Core::kwIntMetaField) \
  F(_resolver, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<InputResolver>(), ::Core::kwNotCounted())

// The binding of one input id to the resolver that serves it.
class InputLookupEntry : public Core::kwObject {
  KW_CLASS(InputLookupEntry, Core::kwObject, KW_FIELDS_InputLookupEntry)
 public:
  explicit InputLookupEntry(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  int32_t _userdata0 = 0;
  int32_t _userdata1 = 0;
  InputResolver* _resolver = nullptr;  // not counted: the manager's table holds it
};

class InputLookupEntryList : public Core::kwTObjectList<InputLookupEntry> {
  KW_CLASS_VIA(InputLookupEntryList, Core::kwObjectList, Core::kwTObjectList<InputLookupEntry>, KW_NO_FIELDS)
  explicit InputLookupEntryList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<InputLookupEntry>(pool) {}
};

#define KW_INPUTS_ENUM ::Core::kwEnumOf{&getInputsMetaEnum}
#define KW_FIELDS_InputAxis(F)                                                                         \
  F(_scope, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getAxisScopeMetaEnum})                          \
  F(_name, ::Core::kwStringMetaField)                                                                  \
  F(_descriptiveName, ::Core::kwStringMetaField)                                                       \
  F(_descriptiveNegativeName, ::Core::kwStringMetaField)                                               \
  F(_negativeButton, ::Core::kwEnumMetaField, KW_INPUTS_ENUM, ::Core::kwDefault(-1))                   \
  F(_positiveButton, ::Core::kwEnumMetaField, KW_INPUTS_ENUM, ::Core::kwDefault(-1))                   \
  F(_altNegativeButton, ::Core::kwEnumMetaField, KW_INPUTS_ENUM, ::Core::kwDefault(-1))                \
  F(_altPositiveButton, ::Core::kwEnumMetaField, KW_INPUTS_ENUM, ::Core::kwDefault(-1))                \
  F(_gravity, ::Core::kwFloatMetaField, ::Core::kwDefault(1000.0f))                                    \
  F(_dead, ::Core::kwFloatMetaField, ::Core::kwDefault(0.001f))                                        \
  F(_sensitivity, ::Core::kwFloatMetaField, ::Core::kwDefault(1000.0f))                                \
  F(_snap, ::Core::kwBoolMetaField)                                                                    \
  F(_invert, ::Core::kwBoolMetaField)                                                                  \
  F(_type, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getAxisTypeMetaEnum})                            \
  F(_deviceAxis, ::Core::kwEnumMetaField, KW_INPUTS_ENUM, ::Core::kwDefault(-1))                       \
  F(_globalValue, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                 \
  F(_playerValues, ::Core::kwFloatArrayMetaField, ::Core::kwNum(4), ::Core::kwNotPersistent())         \
  F(_globalValueRaw, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                              \
  F(_playerValuesRaw, ::Core::kwFloatArrayMetaField, ::Core::kwNum(4), ::Core::kwNotPersistent())      \
  F(_globalState, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getAxisStateMetaEnum},                    \
    ::Core::kwDefault(3), ::Core::kwNotPersistent())                                                   \
  F(_playerState, ::Core::kwIntArrayMetaField, ::Core::kwNum(4), ::Core::kwDefault(3),                 \
    ::Core::kwNotPersistent())

// One axis definition and its live values per scope.
class InputAxis : public Core::kwObject {
  KW_CLASS(InputAxis, Core::kwObject, KW_FIELDS_InputAxis)
 public:
  explicit InputAxis(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  int32_t _scope = AS_GLOBAL;
  Core::kwStringRef _name;
  Core::kwStringRef _descriptiveName;
  Core::kwStringRef _descriptiveNegativeName;
  int32_t _negativeButton = -1;
  int32_t _positiveButton = -1;
  int32_t _altNegativeButton = -1;
  int32_t _altPositiveButton = -1;
  float _gravity = 1000.0f;
  float _dead = 0.001f;
  float _sensitivity = 1000.0f;
  bool _snap = false;
  bool _invert = false;
  int32_t _type = AT_KEY_OR_BUTTON;
  int32_t _deviceAxis = -1;

  float _globalValue = 0.0f;
  std::array<float, 4> _playerValues{};
  float _globalValueRaw = 0.0f;
  std::array<float, 4> _playerValuesRaw{};
  int32_t _globalState = AS_UP;
  std::array<int32_t, 4> _playerState{AS_UP, AS_UP, AS_UP, AS_UP};

  float value(int player) const { return player < 0 ? _globalValue : _playerValues[player]; }
  float rawValue(int player) const { return player < 0 ? _globalValueRaw : _playerValuesRaw[player]; }
  int state(int player) const { return player < 0 ? _globalState : _playerState[player]; }

  // Copies the stored definition (not the live values) from other.
  void copyDefinition(const InputAxis& other);

  // One update of the scope: raw is the axis's raw input for it this frame,
  // dt the frame duration in seconds.
  void step(int player, float raw, float dt);
};

class InputAxisList : public Core::kwTObjectList<InputAxis> {
  KW_CLASS_VIA(InputAxisList, Core::kwObjectList, Core::kwTObjectList<InputAxis>, KW_NO_FIELDS)
  explicit InputAxisList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<InputAxis>(pool) {}
};

// A reference field read from a file that holds an object of another class
// (a damaged or foreign file) is reported and cleared.
template <class T>
void keepInputFieldType(const Core::kwObject* owner, T*& field, const char* name) {
  // Seen as a plain object: the field may hold any class (single
  // inheritance puts the object base first).
  Core::kwObject* held = reinterpret_cast<Core::kwObject*>(field);
  if (held == nullptr || held->isOfType(T::getClassMetaSafe())) return;
  Core::kwReportError("%s: %s holds a %s, not a %s; it is left out.", owner->getTypeName(), name, held->getTypeName(),
                      T::getClassMetaSafe()->getName().c_str());
  field = nullptr;
  Core::kwObjectRelease(held);
}

// Hash of a name folded to lower case over unsigned bytes (FNV-1a).
std::size_t foldedNameHash(std::string_view name);
bool foldedNameEquals(std::string_view a, std::string_view b);

// An open-addressing table from names (compared without case) to values.
// Keys are copied in. Capacity grows by doubling; look-ups never allocate.
template <class V>
class FoldedNameTable {
 public:
  FoldedNameTable() { _slots.resize(16); }

  void reserve(std::size_t count) {
    std::size_t want = 16;
    while (want < count * 2) want *= 2;
    if (want > _slots.size()) rehash(want);
  }

  // Inserts or replaces; returns the slot's value.
  V& put(std::string_view name, V value) {
    if ((_count + 1) * 2 > _slots.size()) rehash(_slots.empty() ? 16 : _slots.size() * 2);
    const std::size_t hash = foldedNameHash(name);
    std::size_t i = hash & (_slots.size() - 1);
    while (_slots[i].used) {
      if (_slots[i].hash == hash && foldedNameEquals(_slots[i].key, name)) {
        _slots[i].value = std::move(value);
        return _slots[i].value;
      }
      i = (i + 1) & (_slots.size() - 1);
    }
    _slots[i].used = true;
    _slots[i].hash = hash;
    _slots[i].key.assign(name);
    _slots[i].value = std::move(value);
    ++_count;
    return _slots[i].value;
  }

  V* find(std::string_view name) {
    if (_slots.empty()) return nullptr;
    const std::size_t hash = foldedNameHash(name);
    std::size_t i = hash & (_slots.size() - 1);
    while (_slots[i].used) {
      if (_slots[i].hash == hash && foldedNameEquals(_slots[i].key, name)) return &_slots[i].value;
      i = (i + 1) & (_slots.size() - 1);
    }
    return nullptr;
  }
  const V* find(std::string_view name) const { return const_cast<FoldedNameTable*>(this)->find(name); }

  void clear() {
    _slots.assign(16, Slot{});
    _count = 0;
  }
  // Empties the table and gives its storage back (put makes it again).
  void release() {
    std::vector<Slot>().swap(_slots);
    _count = 0;
  }
  std::size_t size() const { return _count; }

  // Visits the values in slot order.
  template <class F>
  void forEach(F&& f) {
    for (Slot& slot : _slots)
      if (slot.used) f(slot.key, slot.value);
  }

 private:
  struct Slot {
    bool used = false;
    std::size_t hash = 0;
    std::string key;
    V value{};
  };
  void rehash(std::size_t size) {
    std::vector<Slot> old = std::move(_slots);
    _slots.clear();
    _slots.resize(size);
    for (Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t i = slot.hash & (size - 1);
      while (_slots[i].used) i = (i + 1) & (size - 1);
      _slots[i] = std::move(slot);
    }
  }
  std::vector<Slot> _slots;
  std::size_t _count = 0;
};

// The manager's three name tables as reflected objects; their slots are
// native (names folded to lower case) and are not stored.
class StringRefIntHashTable : public Core::kwObject {
  KW_CLASS(StringRefIntHashTable, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit StringRefIntHashTable(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  FoldedNameTable<int> _table;
};

// Name to resolver; the table holds a reference on each resolver.
class StringRefInputResolverRefHashTable : public Core::kwObject {
  KW_CLASS(StringRefInputResolverRefHashTable, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit StringRefInputResolverRefHashTable(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ~StringRefInputResolverRefHashTable() override { clear(); }
  // Inserts or replaces (the replaced resolver is released).
  void put(std::string_view name, InputResolver* resolver);
  InputResolver* find(std::string_view name) const;
  // Releases every resolver and gives the storage back.
  void clear();
  template <class F>
  void forEach(F&& f) {
    _table.forEach([&f](const std::string&, InputResolver*& resolver) {
      if (resolver != nullptr) f(resolver);
    });
  }
  FoldedNameTable<InputResolver*> _table;
};

// Axis name to the axes of that name; the table holds each list.
class InputAxisListTable : public Core::kwObject {
  KW_CLASS(InputAxisListTable, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit InputAxisListTable(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ~InputAxisListTable() override { clear(); }
  // Appends the axis to the list of its name (made in the pool when new).
  void add(const char* name, InputAxis* axis, Core::kwMemoryPool* pool);
  InputAxisList* find(const char* name) const;
  void clear();
  FoldedNameTable<InputAxisList*> _table;
  // The lists of unnamed axes, one each.
  std::vector<InputAxisList*> _unnamed;
};
