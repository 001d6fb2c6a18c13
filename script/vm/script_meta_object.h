#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/name.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/method_definition.h"
#include "script/vm/type_meta_field.h"

namespace Core {
class kwStaticMetaField;
}  // namespace Core

// The meta-object kind of every script-visible class (System classes,
// binding classes, script classes), its tables, and the process-wide
// tables that map engine classes to the script classes that carry their
// natives.
//
// The binding table (`_bindings`) maps a native class meta to its binding
// meta; getScriptMeta reads it for every value made from an engine object,
// so a value carries the script meta of its object's class. The type-name
// table (`_aliases`) maps script type names to metas. Both are made in the
// script pool with 64 slots when the type system's singleton class
// registers (kwDotNetMetaInterface, a hook of this class; a binding made
// before that step makes them at once) and dropped at Core shut-down.
//
// The reader of script libraries fills `_methods`, `_interfaces`, `_vTable`
// and `_templateParameters` (method_tables.h, type_creation.h).

namespace DotNet {

class kwDotNetMetaObject;

// The tables (hash tables of the engine, keyed by pointer identity or by
// interned name).
#define KW_DOTNET_HASH_TABLE(Name, K, V, Traits, KeyKind, KeyCounted, ValueKind, ValueCounted)            \
  class Name : public Core::kwTUHashTable<K, V, Traits> {                                                  \
    using kwTableBase = Core::kwTUHashTable<K, V, Traits>;                                                 \
    KW_CLASS_VIA(Name, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)                                       \
   public:                                                                                                 \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}                               \
    static constexpr Core::kwHashTableElementKinds kElementKinds{KeyKind, KeyCounted, ValueKind, ValueCounted}; \
    Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }               \
    inline static ::Core::kwMetaField* _valuesMetaField = nullptr;                                         \
    inline static ::Core::kwMetaField* _keysMetaField = nullptr;                                           \
  };

// Native class meta -> binding meta (the binding counted).
KW_DOTNET_HASH_TABLE(kwMetaObjectBindingTable, Core::kwMetaObject*, Core::kwSmartPointer<Core::kwMetaObject>,
                     Core::kwHashTraits<Core::kwMetaObject*>, "kwObjectRefMetaField", false, "kwObjectRefMetaField",
                     true)
// Script type name -> class or enum.
KW_DOTNET_HASH_TABLE(kwAliasTable, Core::kwStringRef, Core::kwSmartPointer<Core::kwBaseMeta>,
                     Core::kwHashTraits<Core::kwStringRef>, "kwStringMetaField", true, "kwObjectRefMetaField", true)
// Method definition (identity) -> the definition a receiver of the class runs.
KW_DOTNET_HASH_TABLE(DotNetVTable, DotNetMethodDefinition*, Core::kwSmartPointer<DotNetMethodDefinition>,
                     Core::kwHashTraits<DotNetMethodDefinition*>, "kwObjectRefMetaField", false,
                     "kwObjectRefMetaField", true)
// Method name -> the head of its same-name chain.
KW_DOTNET_HASH_TABLE(NameDotNetMethodDefinitionHashTable, Core::kwName, Core::kwSmartPointer<DotNetMethodDefinition>,
                     Core::kwHashTraits<Core::kwName>, "kwNameMetaField", true, "kwObjectRefMetaField", true)

class kwDotNetMetaObjectList : public Core::kwTObjectList<kwDotNetMetaObject> {
  KW_CLASS_VIA(kwDotNetMetaObjectList, Core::kwObjectList, Core::kwTObjectList<kwDotNetMetaObject>, KW_NO_FIELDS)
  explicit kwDotNetMetaObjectList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwDotNetMetaObject>(pool) {}
};

// The class-wide statics' fields (their storage is bound to the statics).
extern void (*const kwDotNetBindingsStorage)(Core::kwStaticMetaField*);
extern void (*const kwDotNetAliasesStorage)(Core::kwStaticMetaField*);
extern void (*const kwDotNetThisPointerStorage)(Core::kwStaticMetaField*);

#define KW_FIELDS_kwDotNetMetaObject(F)                                                                            \
  F(_methods, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::NameDotNetMethodDefinitionHashTable>(),    \
    ::Core::kwConstruct())                                                                                          \
  F(_interfaces, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetMetaObjectList>(),             \
    ::Core::kwConstruct())                                                                                          \
  F(_vTable, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetVTable>(), ::Core::kwConstruct())     \
  F(_boundMeta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>(), ::Core::kwNotCounted())   \
  F(_templateParameters, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetTypeList>())             \
  F(_isInterface, ::Core::kwBoolMetaField)                                                                          \
  F(_baseMethodsInherited, ::Core::kwBoolMetaField)                                                                 \
  F(_bindings, ::Core::kwStaticMetaField, ::Core::kwFieldStep<::Core::kwStaticMetaField>{::DotNet::kwDotNetBindingsStorage}) \
  F(_aliases, ::Core::kwStaticMetaField, ::Core::kwFieldStep<::Core::kwStaticMetaField>{::DotNet::kwDotNetAliasesStorage})   \
  F(_thisPointer, ::Core::kwStaticMetaField,                                                                         \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{::DotNet::kwDotNetThisPointerStorage})

// Counted up by every change to any class's method tables (a definition
// entered, the chains withdrawn, the dispatch tables built or cleared),
// so by every library loaded or unloaded; never 0. What was worked out
// from the tables under one number holds while it stays the same.
inline std::atomic<uint32_t> gMethodTablesGeneration{1};
void methodTablesChanged();

// A class's memo of yes/no answers about its methods, worked out once by
// code that asks the same question at every call (the UI asks whether a
// script class overrides a hook). Each kind of question owns a slot below
// kSlots; an answer holds while gMethodTablesGeneration is the number it
// was worked out under, so a library loaded or unloaded later makes every
// class work its answers out again. Not reflected and not saved; like the
// tables it describes it is read and written on the main thread only.
struct DotNetMethodMemo {
  static constexpr int kSlots = 64;
  static constexpr uint64_t bitOf(int slot) { return slot >= 0 && slot < kSlots ? uint64_t{1} << slot : 0; }
  // Whether the slots of bits are known to answer no under the current
  // tables (the quick test of a caller that then asks nothing more).
  bool knownNo(uint64_t bits) const {
    return __builtin_expect((_no & bits) != 0, 1) &&
           __builtin_expect(_generation == gMethodTablesGeneration.load(std::memory_order_relaxed), 1);
  }
  // Whether the slot of bit holds an answer under the current tables (a
  // memo of older tables forgets every answer first); answer receives it.
  bool recall(uint64_t bit, bool& answer) {
    const uint32_t now = gMethodTablesGeneration.load(std::memory_order_relaxed);
    if (_generation != now) {
      _yes = _no = 0;
      _generation = now;
      return false;
    }
    if (((_yes | _no) & bit) == 0) return false;
    answer = (_yes & bit) != 0;
    return true;
  }
  // Keeps the answer of the slot of bit (after recall, under the same tables).
  void remember(uint64_t bit, bool answer) {
    _yes = answer ? (_yes | bit) : (_yes & ~bit);
    _no = answer ? (_no & ~bit) : (_no | bit);
  }
  uint64_t _yes = 0;  // slots known to answer yes
  uint64_t _no = 0;   // slots known to answer no
  uint32_t _generation = 0;  // 0: nothing worked out yet
};

class kwDotNetMetaObject : public Core::kwMetaObject {
  KW_CLASS(kwDotNetMetaObject, Core::kwMetaObject, KW_FIELDS_kwDotNetMetaObject)
  kwDotNetMetaObject() = default;
  // The base step, then room for 8 entries in `_methods` and `_vTable`.
  void userInstantiate(bool fromFile) override;
  // At shut-down (the object system inactive, so the registered fields
  // release nothing) the meta gives its tables back itself, as the engine
  // meta does its vectors.
  void userRelease() override;

  // The definition a receiver of this class runs for method (itself when the
  // class does not override it).
  DotNetMethodDefinition* findOverride(DotNetMethodDefinition* method) const;

  NameDotNetMethodDefinitionHashTable* _methods = nullptr;  // counted, created with the meta
  kwDotNetMetaObjectList* _interfaces = nullptr;            // counted, created with the meta
  DotNetVTable* _vTable = nullptr;                          // counted, created with the meta
  Core::kwMetaObject* _boundMeta = nullptr;                 // not counted: the engine class of a binding class
  DotNetTypeList* _templateParameters = nullptr;            // counted; null until set
  bool _isInterface = false;
  bool _baseMethodsInherited = false;
  DotNetMethodMemo _memo;  // not a field

  static inline kwMetaObjectBindingTable* _bindings = nullptr;  // counted; native meta -> binding meta
  static inline kwAliasTable* _aliases = nullptr;               // counted; type name -> meta
  static inline DotNetType _thisPointer{nullptr, kElementTypeObject};  // type of an implicit `this`
};

// The script meta of a native class meta: its binding meta, or the meta
// itself when it has none (null stays null).
Core::kwMetaObject* getScriptMeta(Core::kwMetaObject* meta);
// Counted up by every change this code makes to the binding table: an
// answer of getScriptMeta stays valid while the table and this count are
// those it was read under.
inline std::atomic<uint32_t> gBindingsGeneration{0};
// The native meta of a script meta: the `_boundMeta` of a binding class,
// else the meta itself.
Core::kwMetaObject* getNativeMeta(Core::kwMetaObject* meta);
// Makes the two process-wide tables when they do not exist yet (64 slots,
// script pool) and sets `_thisPointer`; drops them again (shut-down).
void createProcessTables();
void dropProcessTables();
// The meta as a script class meta, or null when it is not one.
kwDotNetMetaObject* asScriptMeta(Core::kwBaseMeta* meta);
// Binds an engine class to the script class that carries its natives: the
// binding table maps native to binding, the binding's `_boundMeta` becomes
// native and the native class's name is entered in the type-name table
// with the binding meta.
void bindNativeMeta(Core::kwMetaObject* native, Core::kwMetaObject* binding);
// Enters name into the type-name table unless it is taken (the first
// registration wins); a native meta with a binding is entered as its
// binding. Returns the name interned.
Core::kwStringRef registerTypeName(const char* name, Core::kwBaseMeta* meta);
// The meta registered under a type name, or null.
Core::kwBaseMeta* findTypeName(const char* name);

}  // namespace DotNet
