/*
 * Builds and keeps the list of class metas and enums, from the first request for a class to
 * shut-down. A request enters through kwEnsureMetaRegistered, which has kwRegisterMetaObject fill
 * the class's static cell, parent first, and then runs the hook list handed back through the
 * chain. Metas land in the registry's list, and finishPendingRegistrations walks the part not yet
 * processed, with a depth counter telling nested requests from the outermost one. Name tables sit
 * beside the lists as an index and hold counted references, so list and table have to change
 * together. init must run before anything registers, because all paths reach the shared state
 * through the one registry instance.
 */
#include "core/object/meta/meta_registry.h"

#include "core/object/containers/pair_lists.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/pair_lists.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/inherited_meta_class.h"
#include "core/object/meta/object_memory.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/hash.h"

namespace Core {

kwMetaRegistry* kwMetaRegistry::_instance = nullptr;
bool kwMetaRegistry::_gone = false;

// ---- Callback lists ----

namespace {

// Only the record is allocated here; the array stays null until the first append. Returns null
// when the pool is missing or full, so callers test the list before using it.
template <class List>
List* createList() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdBootstrap);
  void* memory = pool != nullptr ? pool->allocate(sizeof(List)) : nullptr;
  if (memory == nullptr) return nullptr;
  List* list = new (memory) List();
  list->data = nullptr;
  list->count = 0;
  list->capacity = 0;
  return list;
}

template <class List>
void destroyList(List* list) {
  if (list == nullptr) return;
  if (list->data != nullptr) kwFree(list->data);
  kwFree(list);
}

}  // namespace

template <class Function>
int kwFunctionList<Function>::append(Function function) {
  // Capacity runs 0, 4, 6, 9, 13, 19: at 9 the step is 9 + 9 / 2 = 13. The old array is freed only
  // after the new one is filled, so a failed allocation returns 1 and leaves the list as it was.
  if (count == capacity) {
    const int wanted = capacity == 0 ? 4 : capacity + capacity / 2;
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdSystem);
    if (pool == nullptr) return 1;
    auto* grown = static_cast<Function*>(pool->allocate(sizeof(Function) * static_cast<size_t>(wanted)));
    if (grown == nullptr) return 1;
    if (count > 0) std::memcpy(static_cast<void*>(grown), data, sizeof(Function) * static_cast<size_t>(count));
    if (data != nullptr) kwFree(data);
    data = grown;
    capacity = wanted;
  }
  data[count++] = function;
  return 0;
}
// append is defined in this source file, not in the header, so both element types are instantiated
// here for other sources to link against.
template struct kwFunctionList<kwPlainFunction>;
template struct kwFunctionList<kwMetaCallbackFunction>;

kwCallbackList* kwCallbackList::create() { return createList<kwCallbackList>(); }
void kwCallbackList::destroy(kwCallbackList* list) { destroyList(list); }
kwMetaCallbackList* kwMetaCallbackList::create() { return createList<kwMetaCallbackList>(); }
void kwMetaCallbackList::destroy(kwMetaCallbackList* list) { destroyList(list); }

// ---- The root classes ----

namespace {

kwMetaObject* gInternalObjectBase = nullptr;

// Ends the parent chain: the topmost class uses this as its parent's register function, so the
// chain starts with an empty list that each class below appends its hooks to.
kwCallbackList* newEmptyList() { return kwCallbackList::create(); }
kwMetaObject* noMeta() { return nullptr; }
kwMetaObject* internalObjectBaseMeta() { return gInternalObjectBase; }
// Registers the meta above kwObject. Its parent getter returns null, so it inherits from nothing,
// and it has neither fields nor hooks.
kwCallbackList* registerInternalObjectBase() {
  return kwRegisterMetaObject(&gInternalObjectBase, nullptr, &newEmptyList, &noMeta, "__internalObjectBase",
                              static_cast<int>(sizeof(kwObject)), &kwConstructObject<kwObject>, nullptr, nullptr,
                              static_cast<int>(alignof(kwObject)));
}

}  // namespace

kwMetaObject* kwObject::_classMeta = nullptr;

kwMetaObject* kwObject::getClassMetaSafe() { return kwEnsureMetaRegistered(&_classMeta, &registerClassMeta); }

kwCallbackList* kwObject::registerClassMeta() {
  // The table is null-terminated, which is how kwRegisterMetaObject finds its end. The hook does
  // not run here; it is queued and called by kwEnsureMetaRegistered once the whole chain is set
  // up.
  static const kwPlainFunction hooks[] = {&kwObject::finishClassMeta, nullptr};
  return kwRegisterMetaObject(&_classMeta, nullptr, &registerInternalObjectBase, &internalObjectBaseMeta, "kwObject",
                              static_cast<int>(sizeof(kwObject)), &kwConstructObject<kwObject>, &kwObject::registerClassFields,
                              hooks, static_cast<int>(alignof(kwObject)));
}

void kwObject::finishClassMeta() { _classMeta->finishRegistration(nullptr); }

// ---- Placeholders ----

kwMetaObject* kwCreatePlaceholderMeta(kwMetaObject* metaMeta) {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  // The result carries no name and is not listed. kwRegisterMetaObject later fills this same
  // object in place, so pointers a field took to it stay valid.
  if (metaMeta != nullptr) return static_cast<kwMetaObject*>(metaMeta->createInstance(pool));
  return kwMetaObject::instantiateFromPool(pool);
}

// ---- Inherited meta classes ----

namespace {
// The meta cells of the inherited meta classes (cells, so that a registry
// started again finds the new metas).
constexpr int kMaxInheritedMetaClasses = 8;
// Holds addresses of cells, not metas, so each comparison reads whatever meta the cell points to
// at that moment.
kwMetaObject** gInheritedMetaClasses[kMaxInheritedMetaClasses] = {};
int gInheritedMetaClassCount = 0;
bool anyInheritedMetaClass() { return gInheritedMetaClassCount > 0; }
// The cells whose parents are registering before their metas are made.
constexpr int kMaxEarlyParentDepth = 64;
// Used as a stack: a cell is pushed just before its parent's register function is called and
// popped right after.
kwMetaObject** gEarlyParentCells[kMaxEarlyParentDepth] = {};
int gEarlyParentDepth = 0;
}  // namespace

// Adding a cell twice has no effect. The table takes eight distinct cells; one that comes when it
// is full is not stored.
void kwSetInheritedMetaClass(kwMetaObject** metaClassCell) {
  if (metaClassCell == nullptr) return;
  for (int i = 0; i < gInheritedMetaClassCount; ++i) {
    if (gInheritedMetaClasses[i] == metaClassCell) return;
  }
  if (gInheritedMetaClassCount < kMaxInheritedMetaClasses) gInheritedMetaClasses[gInheritedMetaClassCount++] = metaClassCell;
}

bool kwIsInheritedMetaClass(const kwMetaObject* metaClass) {
  // A listed cell is null until its class registers, so without this test a null argument would
  // match such a cell.
  if (metaClass == nullptr) return false;
  for (int i = 0; i < gInheritedMetaClassCount; ++i) {
    if (*gInheritedMetaClasses[i] == metaClass) return true;
  }
  return false;
}

// ---- Registration ----

kwMetaObject* kwEnsureMetaRegistered(kwMetaObject** cell, kwRegisterFunction registerFunction) {
  kwMetaObject* meta = *cell;
  if (meta != nullptr && (meta->_properties & kwMetaComplete) != 0) return meta;
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // With registration switched off the cell is returned untouched: null, or a placeholder if a
  // field made one.
  if (registry == nullptr || !registry->isRegistrationEnabled()) return *cell;

  // Paired with finishPendingRegistrations below, which lowers the depth again. A return between
  // the two would leave the depth raised, and the post-registration callbacks would no longer run.
  registry->enterRegistration();
  kwCallbackList* pending = registerFunction();
  if (pending != nullptr) {
    // Parents' hooks come first in the list, so a class's hook finds the hooks of its parents
    // already done. The list belongs to this call, which destroys it.
    for (int i = 0; i < pending->count; ++i) pending->data[i]();
    kwCallbackList::destroy(pending);
  }
  meta = *cell;
  if (meta != nullptr && (meta->_properties & kwMetaHasInstantiateFunction) != 0) {
    kwMetaGetFunction instead = meta->getInstantiateFunction();
    // Called for its effect only; the result is dropped and the cell's own meta is still returned.
    if (instead != nullptr) instead();
  }
  registry->finishPendingRegistrations();
  return *cell;
}

// Creates or completes one meta and returns the hooks still to be run for it and its parents. The
// flags in _properties record how far the meta has come, so each step is done once even if the
// function is entered again. The caller owns the returned list. For a class that is already
// complete the result is null, which keeps its hooks from being queued a second time when another
// child registers.
kwCallbackList* kwRegisterMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta, kwRegisterFunction parentRegister,
                                     kwMetaGetFunction parentMeta, const char* name, int size,
                                     kwConstructFunction construct, kwPlainFunction fieldCallback,
                                     const kwPlainFunction* hooks, int alignment) {
  // 1. The meta: new, or the placeholder a field made earlier. A class that
  // names no meta class of its own takes its parent's when that one is
  // inherited (the parent registered first, as step 4 would).
  bool parentLinked = false;
  kwCallbackList* list = nullptr;
  if (*cell == nullptr && metaMeta == nullptr && parentRegister != nullptr && parentMeta != nullptr) {
    // A class met again while its parent registers (the parent refers to
    // it) is left to the outer call, as one in progress is.
    for (int i = 0; i < gEarlyParentDepth; ++i) {
      // While the cell is null there is no meta to carry the in-progress flag, so this stack
      // stands in for it. Without it the inner call could build the class from a parent whose
      // fields are still being added.
      if (gEarlyParentCells[i] == cell) return nullptr;
    }
    // When the stack is full the parent is registered in step 4 instead, and the meta class is
    // then not taken from the parent.
    if (gEarlyParentDepth < kMaxEarlyParentDepth) {
      gEarlyParentCells[gEarlyParentDepth++] = cell;
      list = parentRegister();
      --gEarlyParentDepth;
      parentLinked = true;
    }
  }
  // The cell is tested again because registering the parent may have put a placeholder in it. Such
  // a placeholder keeps the kind it was made with.
  if (parentLinked && *cell == nullptr && anyInheritedMetaClass()) {
    kwMetaObject* parent = parentMeta();
    if (parent != nullptr) {
      kwMetaObject* parentClass = parent->getMeta();
      for (kwMetaObject* c = parentClass; c != nullptr; c = c->getParent()) {
        if (kwIsInheritedMetaClass(c)) {
          // The parent's own meta class is taken, not the ancestor that matched. If the parent's
          // meta is an instance of A, and A derives from the listed class B, the new meta is an A.
          metaMeta = parentClass;
          break;
        }
      }
    }
  }
  if (*cell == nullptr) {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
    *cell = metaMeta != nullptr ? static_cast<kwMetaObject*>(metaMeta->createInstance(pool))
                                : kwMetaObject::instantiateFromPool(pool);
    if (*cell == nullptr) return list;
  }
  kwMetaObject* meta = *cell;

  // 2. Re-entry: the outer call finishes the class.
  if ((meta->_properties & kwMetaInProgress) != 0) return list;
  // Set before any parent or field code runs, so that a reference back to this class from there
  // returns early with the meta as it stands.
  meta->_properties |= kwMetaInProgress;

  if ((meta->_properties & kwMetaComplete) == 0) {
    // 4. The parent first; its hooks come first in the list.
    if ((meta->_properties & (kwMetaSetUp | kwMetaParentLinked)) == 0) {
      // If step 1 already registered the parent, its hook list is in hand and the call is not
      // repeated.
      if (!parentLinked) list = parentRegister != nullptr ? parentRegister() : nullptr;
      kwMetaObject* parent = parentMeta != nullptr ? parentMeta() : nullptr;
      if (parent != nullptr) meta->inheritFrom(parent);
      meta->_properties |= kwMetaParentLinked;
    }
    // 5. Name, size, identity, own fields; then listed.
    if ((meta->_properties & kwMetaSetUp) == 0) {
      meta->_name = kwStringRef(name);
      meta->_sizeofSize = size;
      // Only ever raised: a required alignment of 16 stays 16 when the class passes 8.
      if (alignment > meta->_requiredAlignment) meta->_requiredAlignment = static_cast<uint16_t>(alignment);
      if (construct != nullptr) {
        meta->_properties &= ~kwMetaAbstract;
        meta->_vTablePointer = construct;
      } else {
        meta->_properties |= kwMetaAbstract;
        meta->_vTablePointer = nullptr;
      }
      // The cell already points to the meta here, so the callback can add fields to it. It runs
      // after inheritFrom, which puts the parent's part in place before the class's own fields.
      if (fieldCallback != nullptr) fieldCallback();
      meta->_properties |= kwMetaSetUp;
      // Order matters: the list takes its reference first, and only then is the creation reference
      // dropped. The other way round the count could reach zero and the meta be freed.
      meta->addToRegistry();
      meta->release();  // the registry's list holds the meta now
    }
    // 6. Number the fields, settle the alignment.
    meta->numberFields();
    // Set before the hooks run, so a hook asking for this class takes the early return in
    // kwEnsureMetaRegistered.
    meta->_properties |= kwMetaComplete;

    // 7, 8. The hook table after the parent's hooks.
    if (hooks != nullptr) {
      // The list is null when the parent was complete beforehand and had no hooks left to hand
      // down.
      if (list == nullptr) list = kwCallbackList::create();
      for (int i = 0; list != nullptr && hooks[i] != nullptr; ++i) list->append(hooks[i]);
    }
  }
  meta->_properties &= ~kwMetaInProgress;
  return list;
}

void kwAddShutdownCallback(kwPlainFunction function) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry != nullptr && registry->getShutdownCallbacks() != nullptr) registry->getShutdownCallbacks()->append(function);
}

// The function is not called here even if no registration is running; it waits until the next
// outermost one ends.
void kwAddPostRegistrationCallback(kwPlainFunction function) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry != nullptr && registry->getPostRegistrationCallbacks() != nullptr) {
    registry->getPostRegistrationCallbacks()->append(function);
  }
}

void kwAddMetaObjectCallback(kwMetaCallbackFunction function) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry == nullptr || registry->getMetaCallbacks() == nullptr) return;
  // Metas listed but not yet processed are left to finishPendingRegistrations. With 10 listed and
  // 7 processed, the function is called now for 0 to 6 and later for 7 to 9, so it meets each
  // once.
  for (int i = 0; i < registry->getProcessedCount(); ++i) function(registry->getMetaObject(i));
  registry->getMetaCallbacks()->append(function);
}

void kwMetaObject::finishRegistration(void (*postRegistration)()) {
  // The flag is set before any work, so a second call, or one made from within the set-up below,
  // does nothing.
  if ((_properties & kwMetaRegistrationFinished) != 0) return;
  _properties |= kwMetaRegistrationFinished;
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (postRegistration != nullptr && registry != nullptr && registry->getPostRegistrationCallbacks() != nullptr) {
    registry->getPostRegistrationCallbacks()->append(postRegistration);
  }
  // Static fields owned by this class set up their storage now.
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (!field->getStatic()) continue;
    auto* staticField = static_cast<kwStaticMetaField*>(field);
    // A class's field array also contains fields shared with its parent. The owner test keeps a
    // child from setting up its parent's static storage again.
    if (staticField->_owner == this) staticField->setupStaticStorage();
  }
}

// Finishes a meta that was built without kwRegisterMetaObject. When no registration is running,
// addMetaObject counts the meta as processed at once, so finishPendingRegistrations will not call
// the per-meta callbacks for it.
void kwMetaObject::finishDynamicRegistration() {
  numberFields();
  _properties |= kwMetaComplete;
  finishRegistration(nullptr);
  addToRegistry();
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    // Fields added before the meta was listed carry -1, since the index is known only after
    // addToRegistry. Shared fields already hold their own class's index and are left alone.
    if (field->_parentMetaObjectIndex == -1) field->_parentMetaObjectIndex = _index;
  }
}

void kwMetaObject::addToRegistry() {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry == nullptr) return;
  registry->addMetaObject(this);
  // The index is the position in the list, stored as a signed 16-bit number, so positions up to
  // 32767 fit.
  _index = static_cast<int16_t>(registry->indexOfMetaObject(this));
}

// Tears down the class's own fields, cuts its links to parent and children, and then takes it off
// the list. The children stay registered but have no parent afterwards. The links are cut even
// when there is no registry.
void kwMetaObject::removeFromRegistry() {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // Only the class's own fields: the ones it shares belong to its parent,
  // which stays registered.
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    if (ownsMetaField(i)) _metaFields[i]->teardown();
  }
  unlinkFromParent();
  // The children form a ring through _nextSibling, entered at _lastChild, so meeting _lastChild
  // again ends the walk. An only child points to itself and is handled in one pass.
  for (kwMetaObject* child = _lastChild; child != nullptr;) {
    kwMetaObject* next = child->_nextSibling;
    child->_parent = nullptr;
    if (next == _lastChild) break;
    child = next;
  }
  _lastChild = nullptr;
  if (registry == nullptr) return;
  const int k = registry->indexOfMetaObject(this);
  if (k >= 0) registry->removeMetaObjectAt(k);
}

// ---- Name tables ----

namespace {

template <class Table>
Table* createTable(int capacity) {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  void* memory = pool != nullptr ? pool->allocate(sizeof(Table)) : nullptr;
  if (memory == nullptr) return nullptr;
  Table* table = new (memory) Table(pool);
  // Slots are a power of two, at least 16: a request for 100 goes 16, 32, 64, 128.
  unsigned slots = 16;
  while (slots < static_cast<unsigned>(capacity)) slots *= 2;
  table->activate(slots);
  // A capacity of zero after activate means the slots could not be had. The table is then undone
  // and null returned, which callers treat as having no table.
  if (table->getCapacity() == 0) {
    table->~Table();
    kwFree(table);
    return nullptr;
  }
  return table;
}

template <class Table>
void destroyTable(Table*& table) {
  if (table == nullptr) return;
  table->~Table();
  kwFree(table);
  table = nullptr;
}

void insertName(kwNonRefStringObjectHashTable* table, kwBaseMeta* entry) {
  // A null table is normal before buildNameTables runs. Nothing is lost by skipping the entry,
  // since that function fills the tables from the lists.
  if (table == nullptr || entry->_name.isEmpty()) return;
  const char* name = entry->_name.c_str();
  // The smart pointer makes the table a holder of the entry, so an entry left in the table would
  // stay alive after leaving the list.
  table->insert(name, kwSmartPointer<kwObject>(entry), kwHashString(name));
}

kwBaseMeta* findName(const kwNonRefStringObjectHashTable* table, const char* name) {
  kwSmartPointer<kwObject>* value = nullptr;
  if (!table->lookupWithHash(name, kwHashString(name), value) || value == nullptr) return nullptr;
  return static_cast<kwBaseMeta*>(value->get());
}

// Takes the entry's name out of the table when the table holds this entry;
// another registered entry of the same name (from the list) takes its place.
template <class List>
void removeName(kwNonRefStringObjectHashTable* table, kwBaseMeta* entry, const List& list) {
  if (table == nullptr || entry->_name.isEmpty()) return;
  const char* name = entry->_name.c_str();
  // If a newer entry of the same name has taken the slot, the table is already right and must not
  // be touched.
  if (findName(table, name) != entry) return;
  table->remove(name, kwHashString(name));
  for (int i = 0; i < list.getCount(); ++i) {
    kwBaseMeta* other = list[i];
    if (other != entry && std::strcmp(other->_name.c_str(), name) == 0) insertName(table, other);
  }
}

}  // namespace

// ---- The registry ----

namespace {

// The lists' first capacities; each name table is made with twice its
// list's, so that the classes of a whole program fit without a re-hash.
constexpr int kMetaObjectListCapacity = 1024;
constexpr int kMetaEnumListCapacity = 128;

}  // namespace

kwMetaRegistry::kwMetaRegistry() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  // The pool is bound before the capacity is set, so that the first arrays come from the MetaData
  // pool.
  _metaObjects.bindPool(pool);
  _metaEnums.bindPool(pool);
  _metaObjects.setCapacity(kMetaObjectListCapacity);
  _metaEnums.setCapacity(kMetaEnumListCapacity);
}

kwMetaRegistry::~kwMetaRegistry() {
  destroyTable(_metaNames);
  destroyTable(_enumNames);
  destroyTable(_prototypeNames);
  kwCallbackList::destroy(_shutdownCallbacks);
  kwCallbackList::destroy(_postRegistrationCallbacks);
  kwMetaCallbackList::destroy(_metaCallbacks);
}

// The instance pointer is set before the first class registers, because registration finds the
// registry through get(). Clearing _gone lets a registry be started again after a shut-down.
int kwMetaRegistry::init() {
  if (_instance != nullptr) return 1;
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdBootstrap);
  void* memory = pool != nullptr ? pool->allocate(sizeof(kwMetaRegistry)) : nullptr;
  if (memory == nullptr) return 1;
  _instance = new (memory) kwMetaRegistry();
  _gone = false;
  kwMetaRegistry& self = *_instance;
  self._initializing = true;
  self._shutdownCallbacks = kwCallbackList::create();
  self._postRegistrationCallbacks = kwCallbackList::create();
  self._metaCallbacks = kwMetaCallbackList::create();

  // The meta class itself, built with the bootstrap forms; then the object
  // system is active and every later class is built through its meta.
  kwMetaObject::getClassMetaSafe();
  self._active = 1;
  kwSetObjectSystemActive(true);
  self._bootMetaCount = self.getMetaObjectCount();
  self._bootMetaFieldCount = kwMetaField::getRegisteredMetaFields().getCount();
  // Metas registered above were listed while the tables were still null; this call enters them.
  self.buildNameTables();
  return 0;
}

void kwMetaRegistry::runShutdownCallbacks() {
  if (_instance == nullptr || _instance->_shutdownCallbacks == nullptr) return;
  kwCallbackList* callbacks = _instance->_shutdownCallbacks;
  // A callback may add another; each runs once.
  while (callbacks->count > 0) {
    // The count drops before the call, so a callback that adds another writes into the freed slot
    // and the new one runs next. The array is read afresh each turn because append may move it.
    const int i = --callbacks->count;
    callbacks->data[i]();
  }
}

int kwMetaRegistry::shutdown() {
  if (_instance == nullptr) return 1;
  kwMetaRegistry& self = *_instance;
  self._shuttingDown = true;
  // The callbacks run first, while the object system is still active and metas can still be looked
  // up.
  runShutdownCallbacks();
  self._active = 0;
  kwSetObjectSystemActive(false);
  // The tables go before the lists because they hold counted references too; otherwise releasing
  // the lists would not drop the last ones.
  destroyTable(self._metaNames);
  destroyTable(self._enumNames);
  destroyTable(self._prototypeNames);
  // A "_meta" field whose default is its own class holds that class: the
  // defaults go first, so that no meta keeps itself alive.
  for (int i = 0; i < self._metaObjects.getCount(); ++i) self._metaObjects[i]->resetMetaFieldValue();
  // Enums, metas (newest first) and the kinds' prototypes go; every meta
  // gives back its fields as it goes.
  self._metaEnums.releaseAll();
  self._metaObjects.releaseAll();
  kwMetaField::getRegisteredMetaFields().releaseAll();
  kwReleaseMetaObjectSideTables();
  kwReleaseMetaFieldSideTables();
  self._initializing = false;
  // The registry was built by placement new in pool memory, so the destructor is called by hand
  // and the block freed after it. The instance pointer stays set until then, so code reached by
  // the releases above still finds the registry.
  self.~kwMetaRegistry();
  kwFree(&self);
  _instance = nullptr;
  _gone = true;
  return 0;
}

void kwMetaRegistry::addMetaObject(kwMetaObject* meta) {
  _metaObjects.append(meta);
  insertName(_metaNames, meta);
  // Outside any registration nobody will come to process the meta, so it is counted as done at
  // once. Inside one it stays pending until finishPendingRegistrations.
  if (_depth == 0) _processedCount = _metaObjects.getCount();
}

// Calls the callbacks for one meta directly and leaves the processed count alone.
void kwMetaRegistry::runMetaObjectCallbacks(kwMetaObject* meta) {
  if (_metaCallbacks == nullptr) return;
  for (int i = 0; i < _metaCallbacks->count; ++i) _metaCallbacks->data[i](meta);
}

void kwMetaRegistry::finishPendingRegistrations() {
  while (_processedCount < _metaObjects.getCount()) {
    kwMetaObject* meta = _metaObjects[_processedCount];
    // Counted before the callbacks run, so a class registered from within a callback starts at the
    // next meta and does not process this one again.
    ++_processedCount;
    if (_metaCallbacks != nullptr) {
      // The number is fixed beforehand: a callback added during the loop has already been called
      // for this meta by kwAddMetaObjectCallback, since the meta counts as processed.
      const int n = _metaCallbacks->count;
      for (int i = 0; i < n; ++i) _metaCallbacks->data[i](meta);
    }
  }
  // Holds the depth before the decrement, so 1 means the outermost call is ending.
  const int depth = _depth--;
  if (depth == 1 && _postRegistrationCallbacks != nullptr) {
    const int j = _postRegistrationRunIndex;
    const int n = _postRegistrationCallbacks->count;
    // Moved forward before the calls, so a registration made by a callback does not run the same
    // ones again. With 3 run and 5 queued, entries 3 and 4 run now; one added meanwhile waits for
    // a later outermost end.
    _postRegistrationRunIndex = n;
    for (int i = j; i < n; ++i) _postRegistrationCallbacks->data[i]();
  }
}

void kwMetaRegistry::removeMetaObjectAt(int k) {
  kwMetaObject* meta = _metaObjects[k];
  for (int i = k + 1; i < _metaObjects.getCount(); ++i) {
    kwMetaObject* later = _metaObjects[i];
    for (int f = 0; f < later->getMetaFieldCount(); ++f) {
      kwMetaField* field = later->getMetaField(f);
      // Compared with the meta's old index, so the fields change before _index does. With k = 4,
      // the meta at 6 and its own fields go to 5; a child at 8 sharing those fields finds 5, not
      // 8, and leaves them alone.
      if (field->_parentMetaObjectIndex == later->_index) --field->_parentMetaObjectIndex;
    }
    --later->_index;
  }
  _metaObjects.remove(k);
  removeName(_metaNames, meta, _metaObjects);
  --_processedCount;
}

void kwMetaRegistry::addMetaEnum(kwMetaEnum* metaEnum) {
  _metaEnums.append(metaEnum);
  insertName(_enumNames, metaEnum);
}

int kwMetaRegistry::removeMetaEnum(kwMetaEnum* metaEnum) {
  for (int i = _metaEnums.getCount() - 1; i >= 0; --i) {
    if (_metaEnums[i] != metaEnum) continue;
    // The last entry takes the removed one's place (order not kept).
    _metaEnums.getVector().removeUnordered(i);
    removeName(_enumNames, metaEnum, _metaEnums);
    metaEnum->release();
    return 0;
  }
  return 1;
}

kwMetaObject* kwMetaRegistry::findMetaObject(const char* name) const {
  if (name == nullptr) return nullptr;
  // The list is searched only while there is no table, as during start-up. Unnamed metas are never
  // found by either way.
  if (_metaNames != nullptr) return static_cast<kwMetaObject*>(findName(_metaNames, name));
  for (int i = 0; i < _metaObjects.getCount(); ++i) {
    kwMetaObject* meta = _metaObjects[i];
    if (std::strcmp(meta->_name.c_str(), name) == 0 && !meta->_name.isEmpty()) return meta;
  }
  return nullptr;
}

kwMetaEnum* kwMetaRegistry::findMetaEnum(const char* name) const {
  if (name == nullptr) return nullptr;
  if (_enumNames != nullptr) return static_cast<kwMetaEnum*>(findName(_enumNames, name));
  for (int i = 0; i < _metaEnums.getCount(); ++i) {
    kwMetaEnum* metaEnum = _metaEnums[i];
    if (std::strcmp(metaEnum->_name.c_str(), name) == 0) return metaEnum;
  }
  return nullptr;
}

void kwMetaRegistry::buildNameTables() {
  // May be called again at any time. If a table cannot be made its pointer stays null and look-ups
  // fall back to the list.
  destroyTable(_metaNames);
  destroyTable(_enumNames);
  // Twice the capacity of each list (at least twice what it holds).
  _metaNames = createTable<kwNonRefStringObjectHashTable>(
      2 * std::max(_metaObjects.getVector().getCapacity(), _metaObjects.getCount()));
  _enumNames = createTable<kwNonRefStringObjectHashTable>(
      2 * std::max(_metaEnums.getVector().getCapacity(), _metaEnums.getCount()));
  for (int i = 0; i < _metaObjects.getCount(); ++i) insertName(_metaNames, _metaObjects[i]);
  for (int i = 0; i < _metaEnums.getCount(); ++i) insertName(_enumNames, _metaEnums[i]);
}

int kwMetaRegistry::getMetaNameTableCapacity() const {
  return _metaNames != nullptr ? static_cast<int>(_metaNames->getCapacity()) : 0;
}

int kwMetaRegistry::getEnumNameTableCapacity() const {
  return _enumNames != nullptr ? static_cast<int>(_enumNames->getCapacity()) : 0;
}

// ---- Look-ups ----

kwMetaObject* kwFindMetaObject(const char* name) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return registry != nullptr && kwIsObjectSystemActive() ? registry->findMetaObject(name) : nullptr;
}

kwMetaEnum* kwFindMetaEnum(const char* name) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return registry != nullptr && kwIsObjectSystemActive() ? registry->findMetaEnum(name) : nullptr;
}

int kwGetMetaObjectCount() {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  return registry != nullptr && kwIsObjectSystemActive() ? registry->getMetaObjectCount() : -1;
}

kwMetaObject* kwGetMetaObjectByIndex(int index) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // getMetaObject indexes the list directly, so the range is checked here.
  if (registry == nullptr || !kwIsObjectSystemActive() || index < 0 || index >= registry->getMetaObjectCount()) return nullptr;
  return registry->getMetaObject(index);
}

kwMetaField* kwFindMetaFieldPrototype(const char* typeName) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry == nullptr || !kwIsObjectSystemActive() || typeName == nullptr) return nullptr;
  auto& prototypes = kwMetaField::getRegisteredMetaFields();
  // A reference to the registry's own pointer, so a table made here is kept for later calls and
  // destroyed at shut-down.
  kwStringObjectHashTable*& table = registry->_prototypeNames;
  if (table == nullptr) table = createTable<kwStringObjectHashTable>(2 * prototypes.getCount());
  if (table == nullptr) return nullptr;
  // A differing count shows that prototypes were added since the last fill. All are then inserted
  // again, except those whose kind has no meta or no name.
  if (table->_hashItemCount != prototypes.getCount()) {
    for (int i = 0; i < prototypes.getCount(); ++i) {
      kwMetaObject* kind = prototypes[i]->getMeta();
      if (kind == nullptr || kind->_name.isEmpty()) continue;
      table->insert(kind->_name, kwSmartPointer<kwObject>(prototypes[i]), kwHashTraits<kwStringRef>::hash(kind->_name));
    }
  }
  const kwStringRef name(typeName);
  kwSmartPointer<kwObject>* value = nullptr;
  if (!table->lookupWithHash(name, kwHashTraits<kwStringRef>::hash(name), value) || value == nullptr) return nullptr;
  return static_cast<kwMetaField*>(value->get());
}

}  // namespace Core
