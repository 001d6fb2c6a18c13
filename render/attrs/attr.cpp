/*
 * Gives concrete attribute classes their runtime index and implements the pool table keyed by it,
 * the producers of default values, and the display list, debug token and named event attributes.
 * Registering kwAttr installs the callback that hands out the indices; objects then copy theirs
 * when constructed and again after loading. Display lists applied on one thread share a
 * thread-local chain, through which nested calls detect loops and bound both depth and total size.
 */
#include "render/attrs/attr.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "gfx/device/visual_context.h"

using namespace Core;

namespace Attrs {

namespace {

// Numbers every concrete attribute class as it registers.
void numberAttributeClass(Core::kwMetaObject* meta) {
  // A null base means kwAttr itself has no meta object yet. Abstract classes are skipped so that
  // they use up no index.
  Core::kwMetaObject* base = kwAttr::getClassMetaSafe();
  if (meta == nullptr || base == nullptr || !meta->isOfType(base) || meta->isAbstract()) return;
  meta->_id = kwAttr::_nextAttrIndex++;
}

void installOnRegistration() { kwAttr::installIndexCallback(); }

// Gives the table its own typed element fields in place of the generic ones, with the counting
// flags taken from kElementKinds so that both descriptions agree.
void overridePoolTableElements(Core::kwMetaObject* meta) {
  constexpr Core::kwHashTableElementKinds kinds = kwIntAttrPoolHashTable::kElementKinds;
  Core::kwReplaceElementField(meta, "_values", Core::kwObjectRefMetaField::getGenericMetaFieldSafe(), kinds.valueRefCounted,
                              &kwIntAttrPoolHashTable::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", Core::kwIntMetaField::getGenericMetaFieldSafe(), kinds.keyRefCounted,
                              &kwIntAttrPoolHashTable::_keysMetaField);
}

// The display lists being applied on this thread, outermost first.
struct ApplyChain {
  const kwDisplayListAttr* lists[kwDisplayListAttr::kMaxDepth];
  int depth = 0;
  int applied = 0;  // members applied under the outermost list
  bool holds(const kwDisplayListAttr* list) const {
    for (int i = 0; i < depth; ++i) {
      if (lists[i] == list) return true;
    }
    return false;
  }
};
// Kept per thread, so two threads applying the same list do not mistake each other for a loop.
thread_local ApplyChain tApplyChain;

}  // namespace

KW_REGISTER_CLASS(kwAttr, KW_FIELDS_kwAttr, Core::kwAbstract{}, Core::kwPostRegistration{&installOnRegistration})
KW_REGISTER_CLASS(kwVisualAttribute, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(kwDrawableAttr, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(kwAttrList, KW_NO_FIELDS, Core::kwHolds<kwAttr>{})
KW_REGISTER_CLASS(kwAttrListList, KW_NO_FIELDS, Core::kwHolds<kwAttrList>{})
KW_REGISTER_CLASS(kwNonRefCountedAttrList, KW_NO_FIELDS, Core::kwHolds<kwAttr>{})
KW_REGISTER_CLASS(kwAttrPool, KW_NO_FIELDS, Core::kwHolds<kwAttr>{})
KW_REGISTER_CLASS(kwIntAttrPoolHashTable, KW_NO_FIELDS, Core::kwClassStep{&overridePoolTableElements})
KW_REGISTER_CLASS(kwAttrDefaultManager, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(kwGenericAttrDefaultManager, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVisualContextAttrDefaultManager, KW_FIELDS_kwVisualContextAttrDefaultManager)
KW_REGISTER_CLASS(kwDisplayListAttr, KW_FIELDS_kwDisplayListAttr)
KW_REGISTER_CLASS(kwDebugTokenAttr, KW_FIELDS_kwDebugTokenAttr)
KW_REGISTER_CLASS(kwNamedEventAttr, KW_FIELDS_kwNamedEventAttr)

// ---- kwAttr ----

void kwAttr::installIndexCallback() {
  // A second callback would number each class twice and leave gaps in the indices.
  static bool installed = false;
  if (installed) return;
  installed = true;
  Core::kwAddMetaObjectCallback(&numberAttributeClass);
}

// Uses the same tests as numberAttributeClass, so the `_id` of a class it did not number is not
// passed off as an attribute index.
int kwAttr::getRuntimeIndex(const Core::kwMetaObject* meta) {
  Core::kwMetaObject* base = getClassMetaSafe();
  if (meta == nullptr || base == nullptr || !meta->isOfType(base) || meta->isAbstract()) return -1;
  return meta->_id;
}

// The index is narrowed to 16 bits, so it has to stay below 32768.
void kwAttr::onConstructed(bool constructing) {
  kwObject::onConstructed(constructing);
  if (Core::kwMetaObject* meta = getMeta()) _cachedAttrIndex = static_cast<int16_t>(meta->_id);
}

// The index is not persistent, since it depends on registration order in the running process; it
// is taken afresh from the meta object here.
void kwAttr::onFileLoaded() {
  kwObject::onFileLoaded();
  if (Core::kwMetaObject* meta = getMeta()) _cachedAttrIndex = static_cast<int16_t>(meta->_id);
}

void kwAttr::takeLoadedUnit(int unit, int limit) {
  if (unit < 0) return;
  // Valid units run from 0 to limit - 1: with a limit of 8, unit 7 is taken and unit 8 is
  // reported.
  if (unit >= limit) {
    Core::kwReportError("%s: unit %d is past the class's %d units; the attribute keeps unit %d.",
                        getMeta() != nullptr ? getMeta()->getName().c_str() : "kwAttr", unit, limit, _cachedUnitID);
    return;
  }
  _cachedUnitID = static_cast<int16_t>(unit);
}

// ---- Pool table ----

kwAttrPool* kwIntAttrPoolHashTable::find(int key) const {
  Core::kwSmartPointer<kwAttrPool> pool;
  if (getCapacity() == 0 || !lookup(key, pool)) return nullptr;
  return pool.get();
}

bool kwIntAttrPoolHashTable::put(int key, kwAttrPool* pool) {
  // The table gets its slots on first use. The temporary smart pointer takes its own reference, so
  // the caller still has to release the one it holds.
  if (getCapacity() == 0) activate(16);
  return insert(key, Core::kwSmartPointer<kwAttrPool>(pool), Core::kwHashTraits<int>::hash(key));
}

// Walks the raw slots and skips unused ones. The pools themselves stay in the table, ready to hand
// out elements again.
void kwIntAttrPoolHashTable::freeAllElements() {
  const int capacity = getCapacity();
  if (capacity == 0) return;
  int* keys = getKeys();
  Core::kwSmartPointer<kwAttrPool>* values = getValues();
  for (int i = 0; i < capacity; ++i) {
    if (Core::kwHashTraits<int>::isEmpty(keys[i]) || values[i].get() == nullptr) continue;
    values[i]->deallocateAll();
  }
}

// ---- Default managers ----

kwAttr* kwGenericAttrDefaultManager::getDefaultAttr(Core::kwMetaObject* meta, int /*unit*/) {
  if (meta == nullptr) return nullptr;
  Core::kwObject* object = meta->createInstance(nullptr);
  if (object == nullptr) return nullptr;
  // The meta object may describe any class, so the type is checked before the cast; a wrong object
  // is released here because nobody else holds it.
  if (!object->getMeta()->isOfType(kwAttr::getClassMetaSafe())) {
    Core::kwObjectRelease(object);
    return nullptr;
  }
  return static_cast<kwAttr*>(object);
}

void kwVisualContextAttrDefaultManager::setVisualContext(Gfx::kwVisualContext* vc) {
  // The reference counts are settled while the field still names the old context.
  Core::kwObjectReplaceRef(_visualContext, vc);
  _visualContext = vc;
}

kwAttr* kwVisualContextAttrDefaultManager::getDefaultAttr(Core::kwMetaObject* meta, int unit) {
  if (meta == nullptr || _visualContext == nullptr) return nullptr;
  Core::kwObject* object = meta->createInstance(getMemoryPool());
  if (object == nullptr) return nullptr;
  if (!object->getMeta()->isOfType(kwAttr::getClassMetaSafe())) {
    Core::kwObjectRelease(object);
    return nullptr;
  }
  auto* attr = static_cast<kwAttr*>(object);
  // The unit has to be set before synchronizeDefault, which reads the context's state at
  // `_cachedUnitID`.
  attr->_cachedUnitID = static_cast<int16_t>(unit);
  attr->synchronizeDefault(static_cast<Gfx::kwVisualContext*>(_visualContext));
  return attr;
}

// ---- Display list, debug token, named event ----

void kwDisplayListAttr::apply(Gfx::kwVisualContext* vc) {
  ApplyChain& chain = tApplyChain;
  // Only lists still being applied are in the chain, so the same list may appear twice side by
  // side without counting as a loop.
  if (chain.holds(this) || chain.depth >= kMaxDepth) {
    Core::kwReportError("kwDisplayListAttr: a display list holds itself or nests deeper than %d; it is not applied.",
                        kMaxDepth);
    return;
  }
  if (_contents == nullptr) return;
  // Only the outermost list resets the count; nested lists add to it, and each nested list also
  // counts as a member itself.
  if (chain.depth == 0) chain.applied = 0;
  chain.lists[chain.depth++] = this;
  for (int i = 0; i < _contents->getCount(); ++i) {
    kwAttr* attr = _contents->getAt(i);
    if (attr == nullptr) continue;
    // Member 1048577 triggers the one report. The enclosing lists then push the count further and
    // stop silently.
    if (++chain.applied > kMaxFlattened) {
      if (chain.applied == kMaxFlattened + 1) {
        Core::kwReportError("kwDisplayListAttr: a display list holds more than %d attributes; the rest is not applied.",
                            kMaxFlattened);
      }
      // Leaves the loop rather than the method, so that the depth below is still taken back.
      break;
    }
    attr->apply(vc);
  }
  --chain.depth;
}

void kwReportMistypedRef(const char* owner, const char* name, Core::kwObject* object) {
  Core::kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  Core::kwReportError("%s: %s refers to an object of class %s, which it cannot hold; the reference is dropped.", owner, name,
                      meta != nullptr ? meta->getName().c_str() : "(none)");
}

void kwDisplayListAttr::onFileLoaded() {
  kwAttr::onFileLoaded();
  // A contents object of the wrong class is dropped, leaving null, which apply and reset both
  // accept.
  kwKeepTypedRef(_contents, "kwDisplayListAttr", "_contents");
}

void kwDisplayListAttr::reset() {
  if (_contents != nullptr) _contents->setCount(0);
}

bool kwIsDebuggerAttached() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), status) != nullptr) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      int pid = 0;
      // For "TracerPid:\t1234" the scan starts after the ten-character label and reads 1234; a pid
      // of 0 means no tracer.
      attached = std::sscanf(line + 10, "%d", &pid) == 1 && pid != 0;
      break;
    }
  }
  std::fclose(status);
  return attached;
}

void kwDebugTokenAttr::apply(Gfx::kwVisualContext* /*vc*/) {
  // Without a debugger, SIGTRAP would by default end the process. The flag is tested first, so the
  // status file is read only for tokens that ask to stop. At the stop `_currentTag` still holds
  // the previous token's tag.
  if (_breakOnToken && kwIsDebuggerAttached()) raise(SIGTRAP);
  _currentTag = _tag;
}

// The range is half-open, so it covers a single slot.
bool kwDebugTokenAttr::getStaticHandleParameters(int* first, int* end) const {
  *first = 117;
  *end = 118;
  return true;
}

void kwNamedEventAttr::apply(Gfx::kwVisualContext* vc) {
  if (vc != nullptr) vc->setNamedEvent(_eventName.c_str());
}

}  // namespace Attrs
