#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/platform/platform_queries.h"
#include "core/runtime/text/string_ref.h"

// Meta objects: the run-time description of one reflected class.
//
// A meta object holds the class's name, host instance size and alignment, its
// construct function (the class identity written into new instances), its
// place in the class tree, its fields and native functions, and per-class
// policy (type override, save-as class, pool of instances). Metas are
// themselves reflected objects, registered and listed by the meta registry
// (meta_registry.h); classes made at run time use kwDynamicMetaObject.
//
// The children of a meta form a ring: `_lastChild` is the newest child, each
// child's `_nextSibling` the following one, and the last child's
// `_nextSibling` the first (an only child points to itself).

namespace Core {

class kwMetaField;
class kwMetaFunction;
class kwMemoryPool;
template <class T>
class kwSmartPointer;

// `_properties` bits of a meta object.
constexpr uint16_t kwMetaParentLinked = 0x1;        // parent linked, inherited fields copied
constexpr uint16_t kwMetaSetUp = 0x2;               // named, sized, own fields set up, listed
constexpr uint16_t kwMetaComplete = 0x4;            // fields numbered, alignment computed
constexpr uint16_t kwMetaInProgress = 0x8;          // registration in progress
constexpr uint16_t kwMetaAbstract = 0x10;           // no construct function
constexpr uint16_t kwMetaHasInstantiateFunction = 0x20;
constexpr uint16_t kwMetaHasSaveMetaFunction = 0x40;
constexpr uint16_t kwMetaHasPoolName = 0x80;
constexpr uint16_t kwMetaRegistrationFinished = 0x100;
constexpr uint16_t kwMetaExplicitAlignment = 0x200;  // `_requiredAlignment` on every platform

// Type override and save-as functions: return the meta to use instead.
using kwMetaGetFunction = kwMetaObject* (*)();

// Platform ids used by the layout rules (graphics platform ids): 3 and 8 have
// 8-byte pointers; on the platforms of kwPlatformNoBasePaddingMask a
// subclass's first field is not padded to its base class's alignment.
constexpr int kwPlatformQuern = 4;
constexpr uint32_t kwPlatformNoBasePaddingMask = 0x2CD5u;

#define KW_FIELDS_kwBaseMeta(F) F(_name, kwStringMetaField)

class kwBaseMeta : public kwObject {
  KW_CLASS(kwBaseMeta, kwObject, KW_FIELDS_kwBaseMeta)
  kwBaseMeta() = default;
  const kwStringRef& getName() const { return _name; }

  kwStringRef _name;  // the class or enum name
};

// Registration order of the meta object's fields (not their memory order);
// only the field and function lists (and the name) are saved.
#define KW_FIELDS_kwMetaObject(F)                                                   \
  F(_id, kwIntMetaField, kwDefault(-1), kwNotPersistent())                          \
  F(_metaFields, kwVectorMetaField, kwVectorOfRefsTo<kwMetaField>())               \
  F(_instanceCount, kwIntMetaField, kwNotPersistent())                              \
  F(_sizeofSize, kwIntMetaField, kwDefault(-1), kwNotPersistent())                  \
  F(_vTablePointer, kwRawRefMetaField, kwNotPersistent())                           \
  F(_parent, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent())      \
  F(_lastChild, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent())   \
  F(_nextSibling, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent()) \
  F(_index, kwShortMetaField, kwDefault<short>(-1), kwNotPersistent())              \
  F(_properties, kwUnsignedShortMetaField, kwNotPersistent())                       \
  F(_requiredAlignment, kwUnsignedShortMetaField, kwDefault<unsigned short>(4), kwNotPersistent()) \
  F(_metaFunctions, kwVectorMetaField, kwVectorOfRefsTo<kwMetaFunction>())         \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotPersistent())

class kwMetaObject : public kwBaseMeta {
  KW_CLASS(kwMetaObject, kwBaseMeta, KW_FIELDS_kwMetaObject)
  // Entries of the per-meta side tables (pair_lists.h): instantiate and
  // save-meta functions, kept sorted by meta address, and pool names.
  struct kwMetaFunctionPair {
    const kwMetaObject* meta;
    kwMetaGetFunction function;
  };
  struct kwPoolNamePair {
    const kwMetaObject* meta;
    kwStringRef name;
  };

  // The plain constructor, used before the object system is active: count 1,
  // empty name and vectors bound to the MetaData pool, links and `_index` 0,
  // `_sizeofSize` -1, `_requiredAlignment` 4, `_id` 0.
  kwMetaObject();
  void userRelease() override;

  // The first two operations meta objects add after those of kwObject.
  virtual void addToRegistry();       // 16
  virtual void removeFromRegistry();  // 17

  // Fields.
  int getMetaFieldCount() const { return _metaFields.getCount(); }
  kwMetaField* getMetaField(int index) const { return _metaFields[index]; }
  int getFieldIndex(const kwMetaField* field) const { return _metaFields.indexOf(field); }
  // True when the field at index is this class's own (declared, replacing an
  // inherited one, or its "_meta" copy), false when it is one of the fields
  // it shares with its parent.
  bool ownsMetaField(int index) const;
  int getFieldCountOrZero() const { return getMetaFieldCount() > 0 ? getMetaFieldCount() : 0; }
  kwMetaField* getMetaFieldByName(const char* text) const;
  void appendMetaField(kwMetaField* field);
  // Places a new field at the end of the instance (dynamic classes).
  void addField(kwMetaField* field);
  void appendField(kwMetaField* field, kwMetaField** out);
  void replaceMetaField(int index, kwMetaField* field, kwMetaField** cell);
  // Registration: creates `count` fields through their kinds' instantiate
  // functions (MetaData pool) and appends them.
  using kwFieldInstantiateFunction = kwMetaField* (*)(kwMemoryPool* pool);
  void appendFields(const kwFieldInstantiateFunction* kinds, int count);
  // Names, offsets, owners, kinds and sizes of the fields from `first` on;
  // each field is stored into its class's static cell.
  void setupFields(const char* const* names, kwMetaField** const* cells, const uint16_t* offsets, int first);

  // Class tree.
  bool isOfType(const kwMetaObject* meta) const;
  kwMetaObject* getParent() const { return _parent; }
  void setParent(kwMetaObject* parent);
  int getChildCount() const;
  kwMetaObject* getChild(int index) const;
  int getHierarchySize() const;
  kwMetaObject* getDerivedByIndex(int n);
  // Links this meta as the newest child of parent and takes over the
  // parent's identity, alignment, size and fields (shared).
  void inheritFrom(kwMetaObject* parent);
  // Takes this meta out of its parent's child ring.
  void unlinkFromParent();

  // Attributes: a counted kwObjectList of attribute objects, or null
  // (attributes.h).
  void setAttributes(kwObject* list);
  kwObject* getAttributes() const { return _attributes; }
  // The first attribute whose class is exactly attributeClass; with
  // inherited, each ancestor's attributes are searched in turn. Null when
  // none.
  kwObject* getAttribute(const kwMetaObject* attributeClass, bool inherited) const;

  // Per-meta policy.
  void setInstantiateFunction(kwMetaGetFunction function);
  kwMetaGetFunction getInstantiateFunction() const;
  void setSaveMetaFunction(kwMetaGetFunction function);
  kwMetaGetFunction getSaveMetaFunction() const;
  void setPoolName(const kwStringRef* name);
  const kwStringRef* getPoolName() const;
  bool isInstantiable() const;
  bool isAbstract() const { return (_properties & kwMetaAbstract) != 0; }
  bool isComplete() const { return (_properties & kwMetaComplete) != 0; }
  bool hasProperty(uint16_t bits) const { return (_properties & bits) != 0; }
  int getInstanceCount() const { return _instanceCount.load(std::memory_order_relaxed); }
  int getInstanceSize() const { return _sizeofSize; }
  int getIndex() const { return _index; }

  // Platform layout (object files of another platform).
  int getPlatformAlignment(int platform) const;
  int getPlatformSize(int platform) const;
  uint32_t getPlatformLayoutHash(uint32_t seed, int platform) const;

  // Native functions for scripts.
  int getMetaFunctionCount() const { return _metaFunctions.getCount(); }
  kwMetaFunction* getMetaFunctionByIndex(int index) const;
  kwMetaFunction* getMetaFunction(const char* name) const;
  // `records` holds four words per function (the first is the function);
  // `names` is null-terminated.
  void addMetaFunctions(const uintptr_t (*records)[4], const char* const* names);

  // Registration steps (meta_registry.cpp).
  void finishRegistration(void (*postRegistration)());
  void finishDynamicRegistration();
  void numberFields();

  // The "_meta" field of classes whose instances carry their own meta.
  void specializeMetaField();
  void resetMetaFieldValue();
  // Resets only the "_meta" fields whose default is this class: the class's
  // own; a "_meta" field it still shares holds its parent.
  void resetOwnMetaFieldValue();

  // Instantiation (instantiation.cpp).
  kwObject* createInstance(kwMemoryPool* pool);
  kwObject* createInstanceForLoad(kwMemoryPool* pool);
  kwObject* createInstanceInternal(kwMemoryPool* pool, int mode);
  kwObject* createInstanceInOwnPool();
  // createInstance into a smart pointer (which takes the one reference; null
  // when nothing was made). The first honours the class's pool name for a
  // null pool; the Default form creates in the Default pool, given
  // explicitly, so the pool name is not consulted.
  void createInstanceRef(kwSmartPointer<kwObject>& out, kwMemoryPool* pool);
  void createInstanceRefDefault(kwSmartPointer<kwObject>& out);
  kwObject* constructInPlace(void* memory, kwMemoryPool* pool);
  kwObject* constructInstance(void* memory, kwMemoryPool* pool, int mode);
  void initializeInstance(kwObject* object, kwMemoryPool* pool);

  // Registered fields, in memory order.
  kwObjectRefVector<kwMetaField> _metaFields;  // inherited first, then own in registration order
  std::atomic<int> _instanceCount{0};          // live instances
  int _sizeofSize = -1;                        // host instance size, -1 until registered
  kwConstructFunction _vTablePointer = nullptr;  // class identity; null when abstract
  kwMetaObject* _parent = nullptr;             // not counted
  kwMetaObject* _lastChild = nullptr;          // not counted
  kwMetaObject* _nextSibling = nullptr;        // not counted
  int16_t _index = 0;                          // position in the registry's meta list
  uint16_t _properties = 0;
  uint16_t _requiredAlignment = 4;             // instance alignment in bytes
  kwObjectRefVector<kwMetaFunction> _metaFunctions;
  kwObject* _attributes = nullptr;             // counted
  int _id = 0;                                 // registered default -1; not used by the object model
};

// Metas of classes made at run time (script types, classes of object files).
class kwDynamicMetaObject : public kwMetaObject {
  KW_CLASS(kwDynamicMetaObject, kwMetaObject, KW_NO_FIELDS)
  kwDynamicMetaObject() = default;
  void userRelease() override;
  void addToRegistry() override;
};

// An instance of the class registered under `className` into the smart
// pointer, as createInstanceRef (in pool) and createInstanceRefDefault; a
// name that no class has gives null.
void kwCreateObjectByName(kwSmartPointer<kwObject>& out, const char* className, kwMemoryPool* pool);
void kwCreateObjectByNameDefault(kwSmartPointer<kwObject>& out, const char* className);

}  // namespace Core
