#include "core/object/meta/meta_object.h"

#include <algorithm>
#include <cstring>

#include "core/object/containers/pair_lists.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/hash.h"

namespace Core {

KW_REGISTER_CLASS(kwBaseMeta, KW_FIELDS_kwBaseMeta)
KW_REGISTER_CLASS(kwMetaObject, KW_FIELDS_kwMetaObject, kwBootstrapClass{})
KW_REGISTER_CLASS(kwDynamicMetaObject, KW_NO_FIELDS)

namespace {

// Per-meta side tables (pair_lists.h). Instantiate and save-meta functions
// are kept sorted by meta address (binary search); pool names are unsorted.
using FunctionPair = kwMetaObject::kwMetaFunctionPair;
using PoolNamePair = kwMetaObject::kwPoolNamePair;

kwMetaFunctionPairList* gInstantiateFunctions = nullptr;
kwMetaFunctionPairList* gSaveMetaFunctions = nullptr;
kwMetaObjectPoolNamePairList* gPoolNames = nullptr;

}  // namespace

void kwReleaseMetaObjectSideTables() {
  kwDestroySideTable(gInstantiateFunctions);
  kwDestroySideTable(gSaveMetaFunctions);
  kwDestroySideTable(gPoolNames);
}

namespace {

template <class List>
List* tableOf(List*& table, int initialCapacity, bool create) {
  if (table == nullptr && create) table = kwCreateSideTable<List>(initialCapacity);
  return table;
}

int lowerBound(const kwMetaFunctionPairList& list, const kwMetaObject* meta) {
  int lo = 0;
  int hi = list.getCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (std::less<const kwMetaObject*>()(list[mid].meta, meta)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const FunctionPair* findFunction(const kwMetaFunctionPairList* list, const kwMetaObject* meta) {
  if (list == nullptr) return nullptr;
  const int i = lowerBound(*list, meta);
  return i < list->getCount() && (*list)[i].meta == meta ? &(*list)[i] : nullptr;
}

// Inserts or updates the meta's entry at its sorted place.
void storeFunction(kwMetaFunctionPairList* list, const kwMetaObject* meta, kwMetaGetFunction function) {
  if (list == nullptr) return;
  const int i = lowerBound(*list, meta);
  if (i < list->getCount() && (*list)[i].meta == meta) {
    (*list)[i].function = function;
    return;
  }
  list->insert(i, FunctionPair{meta, function});
}

PoolNamePair* findPoolName(kwMetaObjectPoolNamePairList* list, const kwMetaObject* meta) {
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->getCount(); ++i) {
    if ((*list)[i].meta == meta) return &(*list)[i];
  }
  return nullptr;
}

int roundUp(int value, int alignment) { return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value; }

}  // namespace

// ---- Lifecycle ----

kwMetaObject::kwMetaObject() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  _metaFields.bindPool(pool);
  _metaFunctions.bindPool(pool);
}

void kwMetaObject::userRelease() {
  // While the object system is active the registered vector fields release
  // the lists; at shut-down (inactive) the meta gives its fields and
  // functions back itself, so that a stopped registry leaves nothing behind.
  if (kwIsObjectSystemActive()) return;
  _metaFields.releaseAll();
  _metaFunctions.releaseAll();
  kwObject* attributes = _attributes;
  _attributes = nullptr;
  kwObjectRelease(attributes);
}

void kwDynamicMetaObject::userRelease() {
  // A class that never entered the registry still shares its parent's
  // "_meta" field: only its own is reset.
  resetOwnMetaFieldValue();
  // A class released while its parent lives (one that never registered, or
  // was given up half made) leaves the parent's ring of children, which
  // would otherwise keep its address for the next child.
  if (kwIsObjectSystemActive()) unlinkFromParent();
  kwMetaObject::userRelease();
}

void kwDynamicMetaObject::addToRegistry() {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (registry == nullptr) return;
  registry->addMetaObject(this);
  _index = static_cast<int16_t>(registry->indexOfMetaObject(this));
  specializeMetaField();
}

// ---- Fields ----

kwMetaField* kwMetaObject::getMetaFieldByName(const char* text) const {
  if (text == nullptr) return nullptr;
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (field->_fieldName.get() == text || std::strcmp(field->_fieldName.c_str(), text) == 0) return field;
  }
  return nullptr;
}

void kwMetaObject::appendMetaField(kwMetaField* field) { _metaFields.append(field); }

void kwMetaObject::addField(kwMetaField* field) {
  const int alignment = std::max(field->getAlignment(), 1);
  const int offset = roundUp(_sizeofSize < 0 ? 0 : _sizeofSize, alignment);
  _requiredAlignment = static_cast<uint16_t>(std::max<int>(_requiredAlignment, alignment));
  field->setParentMeta(this);
  field->_offset = static_cast<uint16_t>(offset);
  _sizeofSize = offset + field->getTypeSize();
  field->updateTypeInfo();
  appendMetaField(field);
}

void kwMetaObject::appendField(kwMetaField* field, kwMetaField** out) {
  field->updateTypeInfo();
  appendMetaField(field);
  if (out != nullptr) *out = field;
}

void kwMetaObject::replaceMetaField(int index, kwMetaField* field, kwMetaField** cell) {
  field->updateTypeInfo();
  _metaFields.replace(index, field);
  if (cell != nullptr) *cell = field;
}

void kwMetaObject::appendFields(const kwFieldInstantiateFunction* kinds, int count) {
  _metaFields.reserveExtra(count);
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  for (int i = 0; i < count; ++i) {
    kwMetaField* field = kinds[i](pool);
    if (field == nullptr) continue;
    _metaFields.append(field);
    field->release();
  }
}

void kwMetaObject::setupFields(const char* const* names, kwMetaField** const* cells, const uint16_t* offsets, int first) {
  for (int i = 0; first + i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[first + i];
    field->_fieldName = kwStringRef(names[i]);
    field->_offset = offsets[i];
    field->setParentMeta(this);
    kwMetaField* generic = field->getGenericMetaField();
    field->_typeIndex = generic != nullptr ? generic->_internalIndex : -1;
    field->_size = static_cast<uint16_t>(field->getTypeSize());
    if (cells[i] != nullptr) *cells[i] = field;
  }
}

void kwMetaObject::numberFields() {
  int alignment = 4;
  const int inherited = _parent != nullptr ? _parent->getMetaFieldCount() : 0;
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    alignment = std::max(alignment, field->getAlignment());
    if (_parent == nullptr || i >= inherited) {
      field->_internalIndex = static_cast<int16_t>(i);
      field->setParentMeta(this);
    } else if (field->_parentMetaObjectIndex == -1) {
      // A field that replaced an inherited one was given this meta as its
      // owner before the meta had its place in the registry.
      field->setParentMeta(this);
    }
  }
  _requiredAlignment = static_cast<uint16_t>(std::max<int>(_requiredAlignment, alignment));
}

// ---- Class tree ----

bool kwMetaObject::isOfType(const kwMetaObject* meta) const {
  for (const kwMetaObject* m = this; m != nullptr; m = m->_parent) {
    if (m == meta) return true;
  }
  return false;
}

void kwMetaObject::inheritFrom(kwMetaObject* parent) {
  if (parent->_lastChild == nullptr) {
    _nextSibling = this;
  } else {
    _nextSibling = parent->_lastChild->_nextSibling;
    parent->_lastChild->_nextSibling = this;
  }
  parent->_lastChild = this;
  _parent = parent;
  _vTablePointer = parent->_vTablePointer;
  _requiredAlignment = parent->_requiredAlignment;
  _sizeofSize = parent->_sizeofSize;
  _metaFields.reserveExtra(parent->getMetaFieldCount());
  for (int i = 0; i < parent->getMetaFieldCount(); ++i) _metaFields.append(parent->_metaFields[i]);
}

void kwMetaObject::setParent(kwMetaObject* parent) {
  if (parent != nullptr) inheritFrom(parent);
}

void kwMetaObject::unlinkFromParent() {
  kwMetaObject* parent = _parent;
  if (parent == nullptr || parent->_lastChild == nullptr) return;
  kwMetaObject* first = parent->_lastChild->_nextSibling;
  kwMetaObject* before = first;
  while (before->_nextSibling != this && before->_nextSibling != first) before = before->_nextSibling;
  if (before->_nextSibling == this) {
    before->_nextSibling = _nextSibling;
    if (parent->_lastChild == this) parent->_lastChild = before == this ? nullptr : before;
  }
  _nextSibling = nullptr;
}

int kwMetaObject::getChildCount() const {
  if (_lastChild == nullptr) return 0;
  int n = 0;
  const kwMetaObject* child = _lastChild;
  do {
    ++n;
    child = child->_nextSibling;
  } while (child != _lastChild);
  return n;
}

kwMetaObject* kwMetaObject::getChild(int index) const {
  if (_lastChild == nullptr || index < 0) return nullptr;
  kwMetaObject* child = _lastChild->_nextSibling;
  for (int i = 0; i < index; ++i) {
    if (child == _lastChild) return nullptr;
    child = child->_nextSibling;
  }
  return child;
}

int kwMetaObject::getHierarchySize() const {
  int size = 1;
  for (int i = 0; kwMetaObject* child = getChild(i); ++i) size += child->getHierarchySize();
  return size;
}

kwMetaObject* kwMetaObject::getDerivedByIndex(int n) {
  if (n == 0) return this;
  if (n < 0) return nullptr;
  --n;
  for (int i = 0; kwMetaObject* child = getChild(i); ++i) {
    const int size = child->getHierarchySize();
    if (n < size) return child->getDerivedByIndex(n);
    n -= size;
  }
  return nullptr;
}

void kwMetaObject::setAttributes(kwObject* list) {
  kwObjectReplaceRef(_attributes, list);
  _attributes = list;
}

// ---- Per-meta policy ----

void kwMetaObject::setInstantiateFunction(kwMetaGetFunction function) {
  _properties = function != nullptr ? (_properties | kwMetaHasInstantiateFunction)
                                    : (_properties & ~kwMetaHasInstantiateFunction);
  storeFunction(tableOf(gInstantiateFunctions, 64, true), this, function);
}

kwMetaGetFunction kwMetaObject::getInstantiateFunction() const {
  if ((_properties & kwMetaHasInstantiateFunction) == 0) return nullptr;
  const FunctionPair* pair = findFunction(gInstantiateFunctions, this);
  return pair != nullptr ? pair->function : nullptr;
}

void kwMetaObject::setSaveMetaFunction(kwMetaGetFunction function) {
  _properties = function != nullptr ? (_properties | kwMetaHasSaveMetaFunction) : (_properties & ~kwMetaHasSaveMetaFunction);
  storeFunction(tableOf(gSaveMetaFunctions, 32, true), this, function);
}

kwMetaGetFunction kwMetaObject::getSaveMetaFunction() const {
  if ((_properties & kwMetaHasSaveMetaFunction) == 0) return nullptr;
  const FunctionPair* pair = findFunction(gSaveMetaFunctions, this);
  return pair != nullptr ? pair->function : nullptr;
}

void kwMetaObject::setPoolName(const kwStringRef* name) {
  const bool has = name != nullptr && !name->isEmpty();
  _properties = has ? (_properties | kwMetaHasPoolName) : (_properties & ~kwMetaHasPoolName);
  kwMetaObjectPoolNamePairList* list = tableOf(gPoolNames, 16, true);
  if (list == nullptr) return;
  if (PoolNamePair* pair = findPoolName(list, this)) {
    pair->name = has ? *name : kwStringRef();
    return;
  }
  list->append(PoolNamePair{this, has ? *name : kwStringRef()});
}

const kwStringRef* kwMetaObject::getPoolName() const {
  if ((_properties & kwMetaHasPoolName) == 0) return nullptr;
  const PoolNamePair* pair = findPoolName(gPoolNames, this);
  return pair != nullptr ? &pair->name : nullptr;
}

bool kwMetaObject::isInstantiable() const {
  if ((_properties & kwMetaAbstract) == 0) return true;
  if ((_properties & kwMetaHasInstantiateFunction) == 0) return false;
  const FunctionPair* pair = findFunction(gInstantiateFunctions, this);
  return pair != nullptr && pair->function != nullptr;
}

// ---- Platform layout ----

int kwMetaObject::getPlatformAlignment(int platform) const {
  if ((_properties & kwMetaExplicitAlignment) != 0) return _requiredAlignment;
  int alignment = kwGetPlatformPointerSize(platform) == 8 ? 8 : 4;
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (field->getStatic()) continue;
    const int a = field->getPlatformAlignment(platform);
    if (a >= 1) alignment = std::max(alignment, a);
  }
  return alignment;
}

int kwMetaObject::getPlatformSize(int platform) const {
  // Fields in offset order; the object header is the platform's table
  // pointer plus the count word.
  const int count = getMetaFieldCount();
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  kwMetaField** sorted = count > 0 && pool != nullptr ? static_cast<kwMetaField**>(pool->allocate(sizeof(kwMetaField*) * static_cast<size_t>(count))) : nullptr;
  int n = 0;
  for (int i = 0; i < count && sorted != nullptr; ++i) {
    kwMetaField* field = _metaFields[i];
    if (!field->getStatic() && field->_size != 0) sorted[n++] = field;
  }
  std::stable_sort(sorted, sorted + n, [](const kwMetaField* a, const kwMetaField* b) { return a->_offset < b->_offset; });

  const bool wide = kwGetPlatformPointerSize(platform) == 8;
  int size = wide ? 12 : 8;
  const kwMetaObject* owner = kwObject::_classMeta;
  const bool padsBase = platform < 0 || platform > 31 || ((kwPlatformNoBasePaddingMask >> platform) & 1u) == 0;
  for (int i = 0; i < n; ++i) {
    kwMetaField* field = sorted[i];
    int b = field->getPlatformAlignment(platform);
    if (b < 1) continue;
    const kwMetaObject* m = field->getParentMetaObject();
    if (m != owner && padsBase) {
      if (owner != nullptr) b = std::max(b, owner->getPlatformAlignment(platform));
      owner = m;
    }
    size = roundUp(size, b) + field->getPlatformTypeSize(platform);
  }
  if (sorted != nullptr) pool->free(sorted);
  return roundUp(size, getPlatformAlignment(platform));
}

uint32_t kwMetaObject::getPlatformLayoutHash(uint32_t seed, int platform) const {
  uint32_t h = seed;
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (field->getStatic()) continue;
    const int size = field->getPlatformTypeSize(platform);
    const uint8_t bigEndian[2] = {static_cast<uint8_t>((size >> 8) & 0xFF), static_cast<uint8_t>(size & 0xFF)};
    h = kwHashMemory(bigEndian, 2, h);
    h = kwHashString(field->_fieldName.c_str(), h);
    h = kwHashString(field->getTypeName(), h);
  }
  return h;
}

// ---- Native functions ----

kwMetaFunction* kwMetaObject::getMetaFunctionByIndex(int index) const {
  return index >= 0 && index < getMetaFunctionCount() ? _metaFunctions[index] : nullptr;
}

kwMetaFunction* kwMetaObject::getMetaFunction(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const kwMetaObject* m = this; m != nullptr; m = m->_parent) {
    for (int i = 0; i < m->getMetaFunctionCount(); ++i) {
      kwMetaFunction* function = m->_metaFunctions[i];
      if (std::strcmp(function->_functionName.c_str(), name) == 0) return function;
    }
  }
  return nullptr;
}

void kwMetaObject::addMetaFunctions(const uintptr_t (*records)[4], const char* const* names) {
  int count = 0;
  while (names[count] != nullptr) ++count;
  _metaFunctions.setCapacity(count);
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  for (int i = 0; i < count; ++i) {
    kwMetaFunction* function = kwMetaFunction::instantiateFromPool(pool);
    if (function == nullptr) continue;
    function->_functionName = kwStringRef(names[i]);
    std::memcpy(function->_functionPointer.words, records[i], sizeof(function->_functionPointer.words));
    _metaFunctions.append(function);
    function->release();
  }
}

// ---- The "_meta" field ----

namespace {
bool isMetaFieldName(const kwMetaField* field) {
  static const char* const kName = "_meta";
  return field->_fieldName.get() == kName || std::strcmp(field->_fieldName.c_str(), kName) == 0;
}
}  // namespace

void kwMetaObject::specializeMetaField() {
  // Each inherited "_meta" field is replaced by a shallow copy, made in the
  // meta's own pool, whose default is this meta and which creates nothing
  // itself; the parent keeps its field object as it was.
  // A "_meta" field the class declares itself (no owner yet, or this
  // meta) is set up in place: its class's static cell keeps pointing at it.
  kwMemoryPool* pool = getMemoryPool();
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (!isMetaFieldName(field)) continue;
    if (field->_parentMetaObjectIndex == -1 || field->_parentMetaObjectIndex == _index) {
      if (auto* own = dynamic_cast<kwObjectRefMetaField*>(field)) {
        own->setDefault(static_cast<kwObject*>(this));
        own->_construct = false;
      }
      continue;
    }
    kwObject* copy = field->createCopy(pool, 0);
    auto* reference = dynamic_cast<kwObjectRefMetaField*>(copy);
    if (reference == nullptr) {
      kwObjectRelease(copy);
      continue;
    }
    reference->setDefault(static_cast<kwObject*>(this));
    reference->_construct = false;
    replaceMetaField(i, reference, nullptr);
    reference->release();
  }
}

void kwMetaObject::resetMetaFieldValue() {
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    kwMetaField* field = _metaFields[i];
    if (isMetaFieldName(field) && field->getDefault() != nullptr) field->setDefault(nullptr);
  }
}

void kwMetaObject::resetOwnMetaFieldValue() {
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    auto* field = dynamic_cast<kwObjectRefMetaField*>(_metaFields[i]);
    if (field != nullptr && isMetaFieldName(field) && field->getDefaultObject() == this) {
      field->setDefault(static_cast<kwObject*>(nullptr));
    }
  }
}

// With a parent, the fields the class shares are the parent's objects in
// the parent's places. A class whose parent left the registry first (which
// unlinks its children) no longer has that list: there its own fields are
// those that name it as their owner, and its "_meta" copy, which keeps the
// owner of the field it was copied from, is the one whose default is the
// class.
bool kwMetaObject::ownsMetaField(int index) const {
  kwMetaField* field = _metaFields[index];
  if (_parent != nullptr) return index >= _parent->getMetaFieldCount() || _parent->getMetaField(index) != field;
  if (field->_parentMetaObjectIndex == _index) return true;
  auto* reference = dynamic_cast<kwObjectRefMetaField*>(field);
  return reference != nullptr && isMetaFieldName(field) && reference->getDefaultObject() == this;
}

}  // namespace Core
