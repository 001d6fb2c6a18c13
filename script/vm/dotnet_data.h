#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/object/meta/object.h"
#include "core/runtime/text/string_pool.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/value_types.h"

namespace Core {
class kwBaseMeta;
class kwMetaField;
class kwMetaObject;
class kwStringRef;
}  // namespace Core
namespace Utils {
class kwVariant;
}  // namespace Utils

// DotNetData: one script value slot. Evaluation stacks, arguments, locals,
// native results, the items of object arrays and the fields of script
// objects are all slots.
//
// Layout on this host, 32 bytes, aligned to 8:
//   [0]  _data            8-byte payload
//   [8]  _type            meta pointer, type word, padding (16 bytes)
//   [24] _representation  how the payload is held
//   [28] padding
// Numbers live in the payload's low 32-bit word and every number store
// zero-extends it; pointers (strings, objects, referenced slots, raw item
// storage, metas, methods) fill all 8 bytes. So tests of an object, string or
// system-type payload against zero, and comparisons of them, look at all 64
// bits (an object at 0x7f00_0000_0000 has a zero low word).
//
// Ownership: only a value whose representation has the Complex bit owns
// anything. An owned String (not an array) holds one reference to its
// interned text; an Object or array value whose extended representation is
// exactly KwObject holds one reference to its object, unless the object's
// count is 0 (under construction or being destroyed), which is never touched.
// KwObjectNoRef and KwHandle values, and Normal, Indirect and RawIndirect
// values, own nothing.
//
// Every setter (assignment, setObject, setString, setValue and the typed
// setters, the array and field reads) first gives up what the slot owned, so
// a slot never leaks a reference; a new reference is taken before the old
// one is dropped, so storing a slot's own object or text into it is safe.

namespace DotNet {

class DotNetMethodSignature;

class DotNetData {
 public:
  // The void value (payload 0, meta null, 0x40000001, Normal).
  constexpr DotNetData() = default;
  constexpr ~DotNetData() {
    if ((_representation & Complex) != 0) releaseComplex();
  }
  DotNetData(const DotNetData& other) : _type(other._type), _representation(other._representation) {
    if ((_representation & Complex) != 0) {
      setComplex(other);
    } else {
      _data = other._data;
    }
  }
  // Release, then copy the type pair and the representation, then acquire
  // (owned values) or copy the payload. Nothing when source is this.
  // The new reference is taken before the old one is dropped, so a source
  // that only the old content keeps alive (an item of an array this value
  // held) stays valid.
  DotNetData& operator=(const DotNetData& source) {
    if (((_representation | source._representation) & Complex) == 0) [[likely]] {
      // Neither side owns anything: the slot is its three words.
      copyWords(source);
      return *this;
    }
    assignOwned(source);
    return *this;
  }

  // A String value (0x4000000e, no meta): the null reference gives a null
  // payload and Normal; any other reference, the interned empty text
  // included, gets a reference of its own and Complex.
  explicit DotNetData(const Core::kwStringRef& text);
  // Conversion from an engine variant (by the kind of its meta field).
  explicit DotNetData(const Utils::kwVariant& variant);

  // The all-zero value (element type End).
  struct ZeroTag {};
  constexpr explicit DotNetData(ZeroTag) : _type(nullptr, 0) {}

  // ---- Ownership ----

  // The acquire half of assignment: this already carries source's type and
  // representation; copies the payload and takes the reference source's
  // representation calls for. Always inline: the run loop copies owned
  // values through it (copyInto), where a call would cost more than it.
  [[gnu::always_inline]] void setComplex(const DotNetData& source) {
    const uint64_t payload = source._data;
    _data = payload;
    if (payload == 0) return;
    const uint32_t flags = _type._flags;
    const uint32_t element = flags & kTypeMask;
    if ((flags & kIsArray) == 0 && element == kElementTypeString) {
      Core::kwStringPool::entryOf(reinterpret_cast<const char*>(payload))->count.fetch_add(1, std::memory_order_relaxed);
    } else if ((element == kElementTypeObject || (flags & kIsArray) != 0) &&
               (_representation & ~BaseRepFilter) == KwObject) {
      auto* object = reinterpret_cast<Core::kwObject*>(payload);
      if (object->getRefCount() != 0) object->addRefInternal();
    }
  }
  // Drops what the slot owns (nothing unless Complex) and clears the
  // representation; type and payload stay.
  void release() {
    if ((_representation & Complex) != 0) releaseComplex();
    _representation = Normal;
  }
  // Takes over source's three words; source's representation is cleared, so
  // it owns nothing afterwards (the frame and thread code moves values so).
  void moveFrom(DotNetData& source) {
    if (&source == this) return;
    const uint64_t oldData = _data;
    const uint32_t oldFlags = _type._flags;
    const uint32_t oldRepresentation = _representation;
    moveWords(source);
    source._representation = Normal;
    if ((oldRepresentation & Complex) != 0) releaseOwned(oldData, oldFlags, oldRepresentation);
  }

  // ---- Setters ----

  void setVoid() { setValue(kVoidType, 0); }
  void setZero() { setValue(DotNetType(nullptr, 0), 0); }
  // A plain (Normal) value of the given type and payload.
  void setValue(const DotNetType& type, uint64_t payload) {
    const uint64_t oldData = _data;
    const uint32_t oldFlags = _type._flags;
    const uint32_t oldRepresentation = _representation;
    _data = payload;
    _type = type;
    _representation = Normal;
    if ((oldRepresentation & Complex) != 0) releaseOwned(oldData, oldFlags, oldRepresentation);
  }
  void setInt(int32_t value) { setValue(DotNetType(nullptr, kElementTypeI4 | kIsSimple), static_cast<uint32_t>(value)); }
  void setUInt(uint32_t value) { setValue(DotNetType(nullptr, kElementTypeU4 | kIsSimple), value); }
  void setBool(bool value) { setValue(DotNetType(nullptr, kElementTypeBoolean | kIsSimple), value ? 1u : 0u); }
  void setFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    setValue(DotNetType(nullptr, kElementTypeR4 | kIsSimple), bits);
  }
  // An owned interned copy of the text (0x4000000e, Complex); null text gives
  // a null String with Normal.
  void setString(const char* text);
  // The object, counted (0x10001) or not (0x40001). A null object is typed
  // with the script class Object; an array by its items (with kIsArray);
  // any other object by the script meta of its class. With counted, one
  // reference is added unless the object's count is 0.
  void setObject(Core::kwObject* object, bool counted);
  // A new object of the native class of klass, made in the script pool and
  // held by this value alone (counted). Null (and a null object value) when
  // the class cannot be instantiated.
  Core::kwObject* createInstance(Core::kwMetaObject* klass);
  // By-reference values: the payload points to another slot (Indirect) or to
  // raw item storage laid out as the type's element type (RawIndirect).
  void setReference(DotNetData* target, const DotNetType& type) {
    setValue(type, reinterpret_cast<uintptr_t>(target));
    _representation = Indirect;
  }
  void setRawReference(void* storage, const DotNetType& type) {
    setValue(type, reinterpret_cast<uintptr_t>(storage));
    _representation = RawIndirect;
  }
  // Gives the value an owned payload as it stands (representation and type
  // set by the caller, the reference already taken): used by the array and
  // field code that hands over a creation reference.
  void adoptOwned(const DotNetType& type, uint64_t payload, uint32_t representation) {
    setValue(type, payload);
    _representation = representation;
  }

  // ---- Getters (read through the representation) ----

  bool getBool() const { return isDirect() ? _data != 0 : getBoolSlow(); }
  int32_t getInt() const { return isDirect() ? static_cast<int32_t>(getWord()) : static_cast<int32_t>(getWordSlow(true)); }
  uint32_t getUInt() const { return isDirect() ? getWord() : getWordSlow(false); }
  float getFloat() const {
    if (!isDirect()) return getFloatSlow();
    float value;
    const uint32_t word = getWord();
    std::memcpy(&value, &word, sizeof(value));
    return value;
  }
  // The characters of a string value, following Indirect and field
  // references; null for other values. Valid while the value (or the field
  // behind it) keeps the text.
  const char* getString() const;
  // The object, following Indirect and field references; for other values
  // the raw payload.
  Core::kwObject* getObject() const;
  // Writes through a by-reference value (out and ref arguments).
  void storeIndirect(const DotNetData& value);

  // ---- Reflected fields, variants, text, comparison (value conversions) ----

  // Reads a reflected field of object into out; a null object gives the
  // field kind's default. Fields of kinds without a conversion read as the
  // literal "???" when describeUnsupported, else as the void value.
  static void readField(DotNetData& out, Core::kwObject* object, Core::kwMetaField* field, bool describeUnsupported);
  // Writes value into a reflected field; nothing for a null object or a
  // kind without a conversion.
  static void writeField(Core::kwObject* object, Core::kwMetaField* field, const DotNetData& value);
  // The typed default of a field kind.
  static void getFieldDefault(DotNetData& out, Core::kwMetaField* field);
  void toVariant(Utils::kwVariant& out) const;
  // Three-way: 0 equal, -1 this sorts first, 1 otherwise.
  int equals(const DotNetData& other, bool unsignedCompare) const;
  int32_t toInt32() const;
  uint32_t toUInt32() const;
  float toSingle() const;
  // Text form; failed (may be null) is 0 on success and 1 on failure,
  // untouched for a null object.
  void toString(Core::kwStringRef& out, int* failed) const;
  // Parses text into out under the type (meta, typeWord); failed (may be
  // null) receives 1 on failure, 0 on success. Every text gives a usable
  // value.
  static void fromString(DotNetData& out, const char* text, Core::kwBaseMeta* meta, uint32_t typeWord, int* failed);
  // The script type name ("kElementTypeI4", "System.Object[]", a class name).
  static void getTypeName(Core::kwStringRef& out, const DotNetType& type);

  // ---- Raw words ----

  uint32_t getWord() const { return static_cast<uint32_t>(_data); }
  uint64_t getPayload() const { return _data; }
  void* getPointer() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(_data)); }
  const DotNetType& getType() const { return _type; }
  uint32_t getElementType() const { return _type.getElementType(); }
  bool isSimple() const { return _type.isSimple(); }
  bool isArray() const { return _type.isArray(); }
  uint32_t getRepresentation() const { return _representation; }
  bool isOwned() const { return (_representation & Complex) != 0; }
  bool isFieldReference() const { return (_representation & BaseRepFilter) == (Complex | FieldReference); }

  uint64_t _data = 0;                // the payload
  DotNetType _type{};                // the script type
  uint32_t _representation = Normal;  // [31..16 extended | 7..0 data representation]

 private:
  // The representation reads the payload itself (Normal or Complex): not
  // Indirect (2), RawIndirect (4) or a field reference (low byte 9).
  bool isDirect() const { return (_representation & 0xFEu) == 0; }
  void moveWords(const DotNetData& source) {
    _data = source._data;
    _type = source._type;
    _representation = source._representation;
  }
  void releaseComplex() {
    const uint32_t representation = _representation;
    _representation = Normal;
    releaseOwned(_data, _type._flags, representation);
  }
  // All 32 bytes at once (the source is read whole before this is written,
  // so a slot may be copied onto itself).
  void copyWords(const DotNetData& source) {
    // Through a copy in registers: the compiler inlines it, where a memmove
    // of 32 bytes stays a library call.
    unsigned char words[sizeof(DotNetData)];
    __builtin_memcpy(words, static_cast<const void*>(&source), sizeof(DotNetData));
    __builtin_memcpy(static_cast<void*>(this), words, sizeof(DotNetData));
  }
  // Drops what a value with these words owns (the release rule).
  static void releaseOwned(uint64_t payload, uint32_t flags, uint32_t representation) {
    if (payload == 0) return;
    const uint32_t element = flags & kTypeMask;
    if ((flags & kIsArray) == 0 && element == kElementTypeString) {
      // While other references remain, the pool's entries are released by
      // an atomic decrement alone; the last one goes through the pool.
      Core::kwStringPoolEntry* entry = Core::kwStringPool::entryOf(reinterpret_cast<const char*>(payload));
      uint32_t count = entry->count.load(std::memory_order_relaxed);
      if (count > 1 && entry->count.compare_exchange_strong(count, count - 1, std::memory_order_acq_rel,
                                                            std::memory_order_relaxed)) {
        return;
      }
      releaseLastStringReference(entry);
      return;
    }
    if ((element == kElementTypeObject || (flags & kIsArray) != 0) && (representation & ~BaseRepFilter) == KwObject) {
      auto* object = reinterpret_cast<Core::kwObject*>(payload);
      if (object->getRefCount() != 0) object->release();
    }
  }
  static void releaseLastStringReference(Core::kwStringPoolEntry* entry);
  // Assignment when either side owns something.
  [[gnu::noinline]] void assignOwned(const DotNetData& source) {
    if (this == &source) return;
    const uint64_t oldData = _data;
    const uint32_t oldFlags = _type._flags;
    const uint32_t oldRepresentation = _representation;
    _type = source._type;
    _representation = source._representation;
    if ((_representation & Complex) != 0) {
      setComplex(source);
    } else {
      _data = source._data;
    }
    if ((oldRepresentation & Complex) != 0) releaseOwned(oldData, oldFlags, oldRepresentation);
  }
  bool getBoolSlow() const;
  uint32_t getWordSlow(bool signExtend) const;
  float getFloatSlow() const;
};

static_assert(sizeof(DotNetData) == 32 && alignof(DotNetData) == 8,
              "a value slot is 8 payload bytes, a 16-byte type pair and the representation word");

// The all-zero value: failed parses, cleared collection items, result slots
// of parameterless calls.
inline constexpr DotNetData kZeroValue{DotNetData::ZeroTag{}};

}  // namespace DotNet
