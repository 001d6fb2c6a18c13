#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/fields/kind_layout.h"
#include "core/object/meta/object.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The meta field: the run-time description of one field of a reflected class.
//
// Every kind of field (int, string, object reference, memory block, vector,
// ...) is a subclass of kwMetaField that overrides the operations below for
// its value type; the base behaviour is that of a plain value copied byte for
// byte. Field objects are shared: a class's `_metaFields` holds the very
// field objects of its parent for the inherited part.
//
// Three views of a field's size:
//  - host: `_offset` and `_size` (16-bit, from offsetof and the kind's host
//    getTypeSize) address the value in an instance of this process;
//  - platform: getPlatformTypeSize / getPlatformAlignment give the value's
//    size in another platform's object files, from the kinds' 32-bit tables
//    (pointers 4 bytes, or 8 on platforms 3 and 8); file layouts and layout
//    hashes use only these;
//  - raw: the widths of binary records, given by each kind.
// A kind with a fixed value type gives all three as one row of data, its
// kwKindLayout (getKindLayout); the base operations below read that row, so
// such a kind overrides only what its row cannot say (see kind_layout.h).

namespace Core {

class kwMetaObject;
class kwDirectory;
class kwMemoryPool;

// A node of the chain of objects being traversed (stops cycles).
struct kwTraversalChain {
  kwObject* object;
  const kwTraversalChain* next;
};
// Visitor of a traversal: (object, field or null, data) -> 1 to not descend.
using kwTraversalVisitor = int (*)(kwObject* object, kwMetaField* field, void* data);
// Invalidate function of a field: called with the object after generic code
// changed the field's value from outside.
using kwInvalidateFunction = void (*)(kwObject* object);

// `_properties` bits.
constexpr uint32_t kwFieldConstructKindMask = 0x3u;          // bits 0-1
constexpr uint32_t kwFieldPersistentBit = 0x4u;              // bit 2
constexpr uint32_t kwFieldShallowCopyShift = 3;              // bits 3-5
constexpr uint32_t kwFieldDeepCopyShift = 6;                 // bits 6-8
constexpr uint32_t kwFieldCompare1Shift = 9;                 // bits 9-10
constexpr uint32_t kwFieldCompare2Shift = 11;                // bits 11-12
constexpr uint32_t kwFieldCompare3Shift = 13;                // bits 13-14
constexpr uint32_t kwFieldHasInvFunctionBit = 0x8000u;       // bit 15
constexpr uint32_t kwFieldAlignmentShift = 16;               // bits 16-23
constexpr uint32_t kwFieldAlignmentMask = 0xFF0000u;
constexpr uint32_t kwFieldHasPoolNameBit = 0x1000000u;       // bit 24
constexpr uint32_t kwFieldTypeIndexMarkBit = 0x2000000u;     // bit 25
constexpr uint32_t kwFieldAlignmentDefaultedBit = 0x4000000u;  // bit 26
constexpr uint32_t kwFieldKeptBitsMask = 0xF8000000u;        // bits 27-31
// Persistent; shallow copy 1 (shared); deep copy 0; compare kinds 0, 1, 2.
constexpr uint32_t kwFieldDefaultProperties = 0x480cu;
constexpr uint32_t kwFieldDefaultedBitsMask = 0x07FFFFFFu;   // bits 0-26

// Construct kinds (bits 0-1).
enum kwConstructKind : uint32_t {
  kwConstructKindField = 0,   // constructField
  kwConstructKindNone = 1,    // nothing: the storage stays as allocation left it
  kwConstructKindReset = 2,   // resetField
  kwConstructKindCustom = 3,  // constructFieldCustom
};
// Copy kinds (bits 3-5 and 6-8).
enum kwCopyKind : uint32_t {
  kwCopyDeep = 0,
  kwCopyShared = 1,
  kwCopyClone = 2,
  kwCopyReset = 3,
  kwCopySkip = 4,
};

// Registration order of the base fields; all but the first two are not
// saved.
#define KW_FIELDS_kwMetaField(F)                                                                    \
  F(_properties, kwStructMetaField, kwStructSize{4, 1})                                           \
  F(_fieldName, kwStringMetaField)                                                                \
  F(_default, kwMemoryRefMetaField, kwDestruct(), kwNotPersistent(), kwShallowCopy{kwCopySkip}, kwDeepCopy{kwCopySkip}) \
  F(_offset, kwUnsignedShortMetaField, kwNotPersistent())                                         \
  F(_parentMetaObjectIndex, kwShortMetaField, kwDefault<short>(-1), kwNotPersistent())            \
  F(_typeIndex, kwShortMetaField, kwDefault<short>(-1), kwNotPersistent(), kwSetProperties{kwFieldTypeIndexMarkBit}) \
  F(_internalIndex, kwShortMetaField, kwDefault<short>(-1), kwNotPersistent())                    \
  F(_size, kwUnsignedShortMetaField, kwNotPersistent())                                           \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotPersistent())

class kwMetaField : public kwObject {
  KW_CLASS(kwMetaField, kwObject, KW_FIELDS_kwMetaField)
  // Entries of the side tables of all fields (pair_lists.h): invalidate
  // functions and pool names.
  struct kwInvFuncPair {
    const kwMetaField* field;
    kwInvalidateFunction function;
  };
  struct kwPoolNamePair {
    const kwMetaField* field;
    kwStringRef name;
  };
  // Count 1, `_fieldName` empty, no default, `_typeIndex` -1, `_internalIndex`
  // 0, owner -1, properties 0x480c.
  kwMetaField();
  ~kwMetaField() override;
  void userDeepCopy(kwObject* source) override;
  void userShallowCopy(kwObject* source) override;
  void userRelease() override;
  void onConstructed(bool constructing) override;
  using kwObject::clean;
  using kwObject::preWrite;

  // Virtual operations 16-77, in slot order. "obj" is the object that holds
  // the field, "value" the address of one value of the field's type.
  virtual void clean(kwObject* obj);                                            // 16
  virtual void preWrite(kwObject* obj);                                         // 17
  virtual kwMetaField* getGenericMetaField() const { return nullptr; }          // 18
  virtual void setValue(kwObject* obj, const void* value);                      // 19
  virtual void getValue(const kwObject* obj, void* value) const;                // 20
  virtual void setValueFromField(kwObject* obj, kwMetaField* sourceField, const kwObject* source);  // 21
  virtual void addMemoryRefs(void* values, int bytes);                          // 22
  virtual void removeMemoryRefs(kwObject* obj, void* values, int bytes);        // 23
  virtual void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination);  // 24
  virtual int addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void* unused,
                                   kwMemory* block, int alignment, bool counted);  // 25
  virtual bool isMemoryEqual(const kwMemory* a, const kwMemory* b, int bytes);  // 26
  virtual int getTypeSize() const;                                              // 27
  virtual int getPlatformTypeSize(int platform) const;                          // 28
  virtual int getElementSize() const { return getTypeSize() / getArrayCount(); }  // 29
  virtual int getPlatformElementSize(int platform) const { return getPlatformTypeSize(platform) / getArrayCount(); }  // 30
  virtual int getAlignment();                                                   // 31
  virtual int getPlatformAlignment(int platform);                               // 32
  virtual void constructField(kwObject* obj);                                   // 33
  virtual void constructFieldCustom(kwObject* /*obj*/) {}                       // 34
  virtual void resetField(kwObject* obj) { constructField(obj); }               // 35
  virtual void instantiateValue(kwObject* /*obj*/) {}                           // 36
  virtual void destructField(kwObject* /*obj*/) {}                              // 37
  virtual void initializeStorage(kwObject* /*obj*/) {}                          // 38
  virtual void clearStorage(kwObject* /*obj*/) {}                               // 39
  virtual void setDefault(const void* value);                                   // 40
  virtual void copyValueDeep(kwObject* destination, const kwObject* source);    // 41
  virtual void copyValueShared(kwObject* destination, const kwObject* source);  // 42
  virtual void copyValueClone(kwObject* destination, const kwObject* source);   // 43
  virtual void copyValueReset(kwObject* destination, const kwObject* source);   // 44
  virtual void copyValueSkip(kwObject* /*destination*/, const kwObject* /*source*/) {}  // 45
  virtual void dump(kwObject* obj, int depth, const char* indent);              // 46
  virtual void traverseReferences(kwObject* /*obj*/, kwTraversalVisitor /*visitor*/, void* /*data*/,
                                  const kwTraversalChain* /*chain*/) {}          // 47
  virtual void traverseValues(void* /*values*/, int /*count*/, kwTraversalVisitor /*visitor*/, void* /*data*/,
                              const kwTraversalChain* /*chain*/) {}              // 48
  virtual int addValueToDirectory(void* value, kwDirectory* directory);         // 49
  virtual int compare(const kwObject* a, const kwObject* b);                    // 50
  virtual bool isEqual1(const kwObject* a, const kwObject* b);                  // 51
  virtual bool isEqual2(const kwObject* a, const kwObject* b) { return isEqual1(a, b); }  // 52
  virtual bool isEqual3(const kwObject* a, const kwObject* b) { return isEqual1(a, b); }  // 53
  virtual bool isEqualIgnored(const kwObject* /*a*/, const kwObject* /*b*/) { return true; }  // 54
  virtual int getRawSize();                                                     // 55
  virtual int readRawField(kwObject* obj, const void* source, kwDirectory* directory, int swap);  // 56
  virtual int writeRawField(const kwObject* obj, void* destination, kwDirectory* directory, int swap);  // 57
  virtual int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap);  // 58
  virtual int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap);  // 59
  virtual void swapEndian(void* values, int count);                             // 60
  virtual void swapFieldEndian(kwObject* obj);                                  // 61
  // readRawFieldMem of count values at once: the i-th from source + i *
  // sourceStride into value + i * valueStride. A kind may work out once what
  // it would work out per value.
  virtual void readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride, int count,
                                    kwDirectory* directory, int swap);
  virtual int setFieldFromString(kwObject* obj, const char* text, kwDirectory* context);  // 62
  virtual void getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory* context);  // 63
  virtual int parseValue(void* value, const char* text, kwDirectory* context);  // 64
  virtual void valueToString(kwStringRef& out, const void* value, kwDirectory* context);  // 65
  virtual void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                             const char* label, int labelWidth);                 // 66
  virtual int parseArray(const char* text, void* values, int count, kwDirectory* context);  // 67
  virtual void setParentMeta(kwMetaObject* owner);                              // 68
  virtual bool ownsConstruction() { return false; }                             // 69
  virtual bool getStatic() const { return false; }                              // 70
  virtual void releaseAttributes();                                             // 71
  virtual void teardown();                                                      // 72
  virtual void beginElementSetup(int /*argument*/) {}                           // 73
  virtual void setElementType(int /*argument*/, kwMetaObject* /*elementClass*/, int /*flags*/) {}  // 74
  virtual void setElementMetaField(int /*argument*/, kwMetaField* /*element*/, int /*flags*/) {}  // 75
  virtual bool hasElementType() { return false; }                               // 76
  virtual kwObject* getElementType() { return nullptr; }                        // 77
  // The kind's layout row (host, platform and raw views and the text form of
  // one value), or null for kinds that compute their sizes.
  virtual const kwKindLayout* getKindLayout() const { return nullptr; }         // 78
  // Values the field holds side by side: `_num` for array kinds, else 1.
  virtual int getArrayCount() const { return 1; }                               // 79
  // A value copied byte for byte to or from a file is made sound in place:
  // one element's bytes, a bool as 0 or 1 whatever byte it held, and kinds
  // with bools or padding inside make theirs so (padding 0), so that a read
  // never sees another value and a write never writes undefined bytes.
  virtual void normalizeElementBytes(void* /*element*/) const {}

  // Default value. Values up to kwFieldInlineDefaultLimit bytes live in the
  // default block's pointer word (its inline bit set); larger ones in a zeroed
  // block from the field's own pool with the field's alignment.
  void* getDefault();
  const void* getDefault() const { return const_cast<kwMetaField*>(this)->getDefault(); }
  void allocateDefault();

  // Names, owner and type.
  void setFieldName(const char* text);
  void setFieldNameRef(const kwStringRef& name);
  void setNameAndOffset(const kwStringRef& name, int offset, kwMetaObject* owner);
  kwMetaObject* getParentMetaObject() const;
  void updateTypeInfo();
  int getTypeIndex();

  // Attributes and the side tables.
  void setAttributes(kwObject* list);
  kwObject* getAttributes() const { return _attributes; }
  // The first attribute whose class is exactly attributeClass, else null.
  kwObject* getAttribute(const kwMetaObject* attributeClass) const;
  void setInvFunction(kwInvalidateFunction function);
  kwInvalidateFunction getInvFunction() const;
  void setPoolName(const kwStringRef& name);
  const kwStringRef* getPoolName() const;
  // Refers the field to a class that may not be registered yet: a null cell
  // gets an empty placeholder meta (filled in when the class registers).
  void setElementMeta(int argument, kwMetaObject** cell, kwMetaObject* metaMeta, int flags);

  // Dispatch by the kinds in `_properties`.
  void construct(kwObject* obj);
  void copyByKind(kwObject* destination, const kwObject* source, uint32_t kind);
  void copyDeepByKind(kwObject* destination, const kwObject* source);
  int addFieldToDirectory(kwObject* obj, kwDirectory* directory);
  static int capPlatformAlignment(int value, int platform);
  void freeInOwnPool(void* block);

  // Property helpers.
  uint32_t getConstructKind() const { return _properties & kwFieldConstructKindMask; }
  bool isPersistent() const { return (_properties & kwFieldPersistentBit) != 0; }
  void setPersistent(bool on) { _properties = on ? (_properties | kwFieldPersistentBit) : (_properties & ~kwFieldPersistentBit); }
  void setConstructKind(uint32_t kind) { _properties = (_properties & ~kwFieldConstructKindMask) | (kind & 3u); }
  uint32_t getShallowCopyKind() const { return (_properties >> kwFieldShallowCopyShift) & 7u; }
  uint32_t getDeepCopyKind() const { return (_properties >> kwFieldDeepCopyShift) & 7u; }
  void setShallowCopyKind(uint32_t kind) { setBits(kwFieldShallowCopyShift, 7u, kind); }
  void setDeepCopyKind(uint32_t kind) { setBits(kwFieldDeepCopyShift, 7u, kind); }
  int getAlignmentByte() const { return static_cast<int>((_properties & kwFieldAlignmentMask) >> kwFieldAlignmentShift); }
  void setAlignmentByte(int alignment) { setBits(kwFieldAlignmentShift, 0xFFu, static_cast<uint32_t>(alignment)); }
  // The lazily set alignment of kinds with a natural alignment: an alignment
  // byte of 0 takes the natural alignment and marks bit 26.
  int lazyAlignment(int natural);
  bool isAlignmentDefaulted() const { return (_properties & kwFieldAlignmentDefaultedBit) != 0; }
  // Value address inside an object.
  uint8_t* valueIn(kwObject* obj) const { return reinterpret_cast<uint8_t*>(obj) + _offset; }
  const uint8_t* valueIn(const kwObject* obj) const { return reinterpret_cast<const uint8_t*>(obj) + _offset; }

  // The registered meta-field prototypes: the generic field of every kind, in
  // the order the kinds were first registered (created on first use).
  static kwObjectRefVector<kwMetaField>& getRegisteredMetaFields();
  // Appends a kind's generic field to the prototypes (the list takes over the
  // creation reference), numbers it and updates its type information.
  static void registerPrototype(kwMetaField* generic);

  // Registered fields, in memory order.
  int16_t _parentMetaObjectIndex = -1;  // `_index` of the owning meta, -1 when none
  int16_t _typeIndex = -1;              // position of the kind's prototype, -1 when not set
  int16_t _internalIndex = 0;           // position in the owner's `_metaFields`
  uint16_t _size = 0;                   // host byte size of the value
  uint16_t _offset = 0;                 // host byte offset of the value in an instance
  kwObject* _attributes = nullptr;      // counted list of attribute objects, or null
  uint32_t _properties = kwFieldDefaultProperties;
  kwStringRef _fieldName;
  kwMemory _default;

 private:
  void setBits(uint32_t shift, uint32_t mask, uint32_t value) {
    _properties = (_properties & ~(mask << shift)) | ((value & mask) << shift);
  }
  void freeDefaultBlock();
};

// Inline default values: up to one pointer word (a handle keeps its default
// inline on this host, where it is 8 bytes).
constexpr int kwFieldInlineDefaultLimit = static_cast<int>(sizeof(void*));

// Null-safe construct of a field.
void kwConstructField(kwObject* obj, kwMetaField* field);

}  // namespace Core
