/*
 * Maps engine classes to script classes and type names to metas through two process-wide tables,
 * and finds the method definition a class runs. bindNativeMeta fills both tables: it stores the
 * pair, raises the generation, sets the back pointer and then enters the native class's name.
 * getScriptMeta reads the pairs through a small cache per thread, which holds only for the table
 * and generation it was filled under, so code that changes the binding table must also call
 * bindingsChanged.
 */
#include "script/vm/script_meta_object.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"

namespace DotNet {

// The statics are made and dropped by this code, so their storage fields
// construct nothing and count nothing.
void (*const kwDotNetBindingsStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDotNetMetaObject::_bindings, &kwDotNetMetaObject::_classMeta, Core::kwObjectRefMetaField,
                           Core::kwNotCounted>;
void (*const kwDotNetAliasesStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDotNetMetaObject::_aliases, &kwDotNetMetaObject::_classMeta, Core::kwObjectRefMetaField,
                           Core::kwNotCounted>;
void (*const kwDotNetThisPointerStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDotNetMetaObject::_thisPointer, &kwDotNetMetaObject::_classMeta, DotNetTypeMetaField>;

namespace {

// The generic field of a table's element kind.
Core::kwMetaField* elementKind(const char* kindName) {
  if (std::strcmp(kindName, "kwObjectRefMetaField") == 0) return Core::kwObjectRefMetaField::getGenericMetaFieldSafe();
  if (std::strcmp(kindName, "kwStringMetaField") == 0) return Core::kwStringMetaField::getGenericMetaFieldSafe();
  if (std::strcmp(kindName, "kwNameMetaField") == 0) return Core::kwNameMetaField::getGenericMetaFieldSafe();
  return Core::kwFindMetaFieldPrototype(kindName);
}

// Gives one table class element fields of the kinds and counting listed in its kElementKinds. For
// DotNetVTable that means object references on both sides, with the values counted and the keys
// not.
template <class X>
void overrideTableElements(Core::kwMetaObject* meta) {
  constexpr Core::kwHashTableElementKinds kinds = X::kElementKinds;
  Core::kwReplaceElementField(meta, "_values", elementKind(kinds.valueKind), kinds.valueRefCounted, &X::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", elementKind(kinds.keyKind), kinds.keyRefCounted, &X::_keysMetaField);
}

// The process-wide tables.
constexpr int kProcessTableCapacity = 64;

// getScriptMeta's answers, per thread, valid while the binding table and
// its generation (gBindingsGeneration) are those they were read from.
constexpr size_t kBindingCacheSize = 8;
// An empty entry has a null meta, which matches no request because getScriptMeta returns early for
// null.
struct BindingCacheEntry {
  Core::kwMetaObject* meta = nullptr;
  kwMetaObjectBindingTable* table = nullptr;
  Core::kwMetaObject* script = nullptr;
  uint32_t generation = 0;
};
thread_local BindingCacheEntry tBindingCache[kBindingCacheSize];

// The release half pairs with the acquire load in getScriptMeta: a thread that reads the new
// number also sees the table writes made before it.
void bindingsChanged() { gBindingsGeneration.fetch_add(1, std::memory_order_acq_rel); }

template <class Table>
Table* makeTable(Table*& cell) {
  // An existing table is kept, so repeated calls lose no entries. A new one passes its first
  // reference to the cell, and dropProcessTables gives it back.
  if (cell != nullptr) return cell;
  Table* table = Table::instantiateFromPool(getScriptPool());
  if (table == nullptr) return nullptr;
  table->setCapacity(kProcessTableCapacity);
  cell = table;
  return table;
}

// A table used before the singleton's post-registration step ran (a
// binding made while the classes register) is made at once; the step then
// keeps it, so that no binding is lost.
template <class Table>
Table* ensureTable(Table*& cell) {
  if (cell != nullptr) return cell;
  // Asking for the class meta can run the registration step that fills this very cell; makeTable
  // then returns that table and makes one only if the cell is still empty.
  kwDotNetMetaInterface::getClassMetaSafe();
  return makeTable(cell);
}

}  // namespace

void createProcessTables() {
  bindingsChanged();
  makeTable(kwDotNetMetaObject::_aliases);
  makeTable(kwDotNetMetaObject::_bindings);
  kwDotNetMetaObject::_thisPointer = DotNetType(nullptr, kElementTypeObject);
}

void dropProcessTables() {
  // A later table may get the address of the dropped one, so comparing table pointers would not be
  // enough to reject old cache entries; the new number does that.
  bindingsChanged();
  Core::kwObjectReleaseAndClear(kwDotNetMetaObject::_bindings);
  Core::kwObjectReleaseAndClear(kwDotNetMetaObject::_aliases);
}

#define KW_REGISTER_DOTNET_TABLE(Name) \
  KW_REGISTER_CLASS(Name, KW_NO_FIELDS, ::Core::kwClassStep{&overrideTableElements<Name>})
KW_REGISTER_DOTNET_TABLE(kwMetaObjectBindingTable)
KW_REGISTER_DOTNET_TABLE(kwAliasTable)
KW_REGISTER_DOTNET_TABLE(DotNetVTable)
KW_REGISTER_DOTNET_TABLE(NameDotNetMethodDefinitionHashTable)
#undef KW_REGISTER_DOTNET_TABLE

KW_REGISTER_CLASS(kwDotNetMetaObjectList, KW_NO_FIELDS, ::Core::kwHolds<kwDotNetMetaObject>{})
KW_REGISTER_CLASS(kwDotNetMetaObject, KW_FIELDS_kwDotNetMetaObject, ::Core::kwHolds<kwDotNetMetaInterface>{})

void kwDotNetMetaObject::userInstantiate(bool fromFile) {
  Core::kwMetaObject::userInstantiate(fromFile);
  if (_methods != nullptr) _methods->setCapacity(8);
  if (_vTable != nullptr) _vTable->setCapacity(8);
}

void kwDotNetMetaObject::userRelease() {
  // While the object system is active the registered fields release these tables, and a second
  // release here would drop a reference too many. _boundMeta is absent because it is not counted.
  if (!Core::kwIsObjectSystemActive()) {
    Core::kwObjectReleaseAndClear(_methods);
    Core::kwObjectReleaseAndClear(_interfaces);
    Core::kwObjectReleaseAndClear(_vTable);
    Core::kwObjectReleaseAndClear(_templateParameters);
  }
  Core::kwMetaObject::userRelease();
}

// Falls back to method itself when there is no table, no entry or an entry holding null, so the
// result is null only for a null method. The key is the definition object, not its name or
// signature.
DotNetMethodDefinition* kwDotNetMetaObject::findOverride(DotNetMethodDefinition* method) const {
  if (_vTable == nullptr || method == nullptr) return method;
  Core::kwSmartPointer<DotNetMethodDefinition>* found = nullptr;
  if (!_vTable->lookupWithHash(method, Core::kwHashTraits<DotNetMethodDefinition*>::hash(method), found)) return method;
  return found->get() != nullptr ? found->get() : method;
}

Core::kwMetaObject* getScriptMeta(Core::kwMetaObject* meta) {
  kwMetaObjectBindingTable* bindings = kwDotNetMetaObject::_bindings;
  if (meta == nullptr || bindings == nullptr) return meta;
  // Every value made from an engine object asks, mostly for the same few
  // classes: the answers of this thread are kept until the table changes.
  const uint32_t generation = gBindingsGeneration.load(std::memory_order_acquire);
  // The shift drops the low four address bits and the mask keeps three more, which needs a
  // power-of-two cache size. Metas at 0x1230 and 0x12B0 both land in slot 3 and displace each
  // other, which costs a table lookup but never gives a wrong answer.
  BindingCacheEntry& entry = tBindingCache[(reinterpret_cast<uintptr_t>(meta) >> 4) & (kBindingCacheSize - 1)];
  if (entry.meta == meta && entry.table == bindings && entry.generation == generation) return entry.script;
  Core::kwMetaObject* script = meta;
  Core::kwSmartPointer<Core::kwMetaObject>* found = nullptr;
  if (bindings->lookupWithHash(meta, Core::kwHashTraits<Core::kwMetaObject*>::hash(meta), found) &&
      found->get() != nullptr) {
    script = found->get();
  }
  // A class without a binding is kept too, with itself as the answer. The generation was read
  // before the lookup, so if the table changes in between, the entry carries the old number and is
  // refused next time.
  entry = BindingCacheEntry{meta, bindings, script, generation};
  return script;
}

kwDotNetMetaObject* asScriptMeta(Core::kwBaseMeta* meta) {
  if (meta == nullptr) return nullptr;
  // Every virtual call asks: the two script meta classes and the engine's
  // own answer from their class meta, other classes by the type system.
  const Core::kwMetaObject* klass = meta->getMeta();
  if (klass != nullptr) {
    // The exact class match makes the static_cast valid. A class derived from these two, such as
    // kwDotNetTypeSpecMetaObject, does not match and takes the dynamic_cast below.
    if (klass == kwDotNetMetaObject::_classMeta || klass == kwDotNetDynamicMetaObject::_classMeta) {
      return static_cast<kwDotNetMetaObject*>(meta);
    }
    if (klass == Core::kwMetaObject::_classMeta) return nullptr;
  }
  return dynamic_cast<kwDotNetMetaObject*>(meta);
}

Core::kwMetaObject* getNativeMeta(Core::kwMetaObject* meta) {
  kwDotNetMetaObject* script = asScriptMeta(meta);
  // Goes the opposite way to getScriptMeta by the back pointer, without a table lookup; a script
  // class that is bound to nothing comes back unchanged.
  return script != nullptr && script->_boundMeta != nullptr ? script->_boundMeta : meta;
}

void bindNativeMeta(Core::kwMetaObject* native, Core::kwMetaObject* binding) {
  if (native == nullptr || binding == nullptr) return;
  kwMetaObjectBindingTable* bindings = ensureTable(kwDotNetMetaObject::_bindings);
  if (bindings == nullptr) return;
  bindings->insert(native, Core::kwSmartPointer<Core::kwMetaObject>(binding),
                   Core::kwHashTraits<Core::kwMetaObject*>::hash(native));
  // Raised after the insert, so that an answer read from the table before it cannot be cached
  // under the new number.
  bindingsChanged();
  if (kwDotNetMetaObject* script = asScriptMeta(binding)) script->_boundMeta = native;
  registerTypeName(native->getName().c_str(), binding);
}

Core::kwStringRef registerTypeName(const char* name, Core::kwBaseMeta* meta) {
  Core::kwStringRef key(name);
  kwAliasTable* aliases = ensureTable(kwDotNetMetaObject::_aliases);
  if (aliases == nullptr || key.get() == nullptr) return key;
  const unsigned hash = Core::kwHashTraits<Core::kwStringRef>::hash(key);
  Core::kwSmartPointer<Core::kwBaseMeta>* found = nullptr;
  // The caller gets the interned key whether the name was new, already taken or could not be
  // entered, so the return value does not tell whether meta was stored.
  if (aliases->lookupWithHash(key, hash, found)) return key;
  Core::kwBaseMeta* stored = meta;
  // The binding is looked up once, on entry: a name entered before its class was bound keeps the
  // native meta. An enum is not a class meta and is stored as it is.
  if (auto* klass = dynamic_cast<Core::kwMetaObject*>(meta)) stored = getScriptMeta(klass);
  aliases->insert(key, Core::kwSmartPointer<Core::kwBaseMeta>(stored), hash);
  return key;
}

Core::kwBaseMeta* findTypeName(const char* name) {
  // Reads the table directly instead of through ensureTable, so a search before the first
  // registration finds nothing and creates nothing.
  kwAliasTable* aliases = kwDotNetMetaObject::_aliases;
  if (aliases == nullptr || name == nullptr) return nullptr;
  const Core::kwStringRef key(name);
  Core::kwSmartPointer<Core::kwBaseMeta>* found = nullptr;
  if (!aliases->lookupWithHash(key, Core::kwHashTraits<Core::kwStringRef>::hash(key), found)) return nullptr;
  return found->get();
}

}  // namespace DotNet
