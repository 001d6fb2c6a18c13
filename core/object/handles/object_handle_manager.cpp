#include "core/object/handles/object_handle_manager.h"

#include "core/object/containers/sorted_insert.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/scoped_lock.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

// `_fixedSize` is a start-up value set before the object system registers
// the manager, so its storage field has construct kind none: finishing the
// registration leaves the value as start-up set it.
void kwObjectHandleManagerFixedSizeStorage(kwStaticMetaField* field) {
  kwBindStaticStorage<kwBoolMetaField>(field, &kwObjectHandleManager::_fixedSize, kwObjectHandleManager::_classMeta);
}

KW_REGISTER_CLASS(kwHandleRedirect, KW_FIELDS_kwHandleRedirect)
KW_REGISTER_CLASS(kwHandlesPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHandleRedirectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwObjectHandleManager, KW_FIELDS_kwObjectHandleManager)

namespace {

constexpr int kRedirectPoolSize = 64;
constexpr int kSystemNamespaceCapacity = 64;

unsigned hashOfKey(unsigned long long key) { return kwHashTraits<unsigned long long>::hash(key); }

const char* textOr(const kwName& name, const char* fallback) {
  return name.getText() != nullptr ? name.getText() : fallback;
}

// The unbinding path of kwObject::release.
void releaseBoundObject(kwObject* object) { kwObjectHandleManager::removeObjectIfActive(object); }

}  // namespace

// ---- Set-up and tear-down ----

void kwObjectHandleManager::userInstantiate(bool fromFile) {
  kwMemoryPool* pool = getMemoryPool();
  _tearingDown = false;
  _runtimeHandleName = kwName("runtime");
  if (_runtimeHandleId == 0) _runtimeHandleId = 1;

  // The locks exist before the manager is published: any thread may enter
  // it once handles are shared.
  if (_lock == nullptr) _lock = kwMutex::create(pool);
  if (_handleLock == nullptr) _handleLock = kwSemaphore::create(pool, 1, 1);
  if (_lock == nullptr || _handleLock == nullptr) kwReportError("kwObjectHandleManager: its locks could not be made.");

  const unsigned size = _handleTableSize;
  kwObjectReleaseAndClear(_objectToHandleTable);
  _objectToHandleTable = kwCreateInPool<kwObjectHandleTable>(pool, pool);
  if (_objectToHandleTable != nullptr) _objectToHandleTable->activate(size);
  kwObjectReleaseAndClear(_handleTable);
  _handleTable = kwCreateInPool<kwNamespaceHashHandleTable>(pool, pool);
  if (_handleTable != nullptr) _handleTable->activate(size);
  kwObjectReleaseAndClear(_handlePool);
  _handlePool = kwCreateInPool<kwHandlesPool>(pool, pool);
  if (_handlePool != nullptr) _handlePool->setCapacity(static_cast<int>(size));
  kwObjectReleaseAndClear(_systemNamespaces);
  _systemNamespaces = kwCreateInPool<kwStringRefList>(pool, pool);
  if (_systemNamespaces != nullptr) _systemNamespaces->setCapacity(kSystemNamespaceCapacity);
  if (_handleRedirectPool == nullptr) _handleRedirectPool = kwCreateInPool<kwHandleRedirectPool>(pool, pool);
  if (_handleRedirectPool != nullptr) {
    if (_handleRedirectPool->_capacity == 0) {
      _handleRedirectPool->setCapacity(kRedirectPoolSize);
    } else if (_handleRedirectPool->_capacity < static_cast<unsigned>(kRedirectPoolSize)) {
      _handleRedirectPool->grow(_handleRedirectPool->_elementSize, _handleRedirectPool->_elementAlignment,
                                kRedirectPoolSize - static_cast<int>(_handleRedirectPool->_capacity));
    }
  }
  if (_fixedSize) {
    if (_objectToHandleTable != nullptr) _objectToHandleTable->_autoRehash = false;
    if (_handleTable != nullptr) _handleTable->_autoRehash = false;
    if (_handlePool != nullptr) _handlePool->_fixed = true;
  }

  kwTSingleton<kwObjectHandleManager>::userInstantiate(fromFile);
  kwSetObjectHandleReleaseFunction(&releaseBoundObject);
}

void kwObjectHandleManager::userRelease() {
  {
    kwScopedLock guard(_lock, true);
    _tearingDown = true;
    if (_objectToHandleTable != nullptr) {
      for (int i = _objectToHandleTable->getCapacity() - 1; i >= 0; --i) {
        if (_objectToHandleTable->isValid(i)) removeObjectInternal(_objectToHandleTable->getKeys()[i]);
      }
    }
    if (_handleTable != nullptr) {
      kwScopedLock tableGuard(_handleLock, true);
      _handleTable->clear();
    }
  }
  kwSetObjectHandleReleaseFunction(nullptr);
  kwTSingleton<kwObjectHandleManager>::userRelease();

  kwObjectReleaseAndClear(_objectToHandleTable);
  kwObjectReleaseAndClear(_handleTable);
  kwObjectReleaseAndClear(_handleRedirectPool);
  kwObjectReleaseAndClear(_handlePool);
  kwObjectReleaseAndClear(_systemNamespaces);
  _runtimeHandleName.clear();
  if (_handleLock != nullptr) _handleLock->deactivate();
  kwObjectReleaseAndClear(_handleLock);
  if (_lock != nullptr) _lock->deactivate();
  kwObjectReleaseAndClear(_lock);
}

// ---- Records and the table ----

int kwObjectHandleManager::lookupHandleInternal(const kwHandleName& name, kwHandle& out) {
  out.release();
  if (!name.isValid() || _handleTable == nullptr) return Keel::kFailure;
  kwScopedLock guard(_handleLock, true);
  const unsigned long long key = name.getKey();
  kwHandle* found = nullptr;
  if (!_handleTable->lookupWithHash(key, hashOfKey(key), found)) return Keel::kFailure;
  kwHandle::Data* record = found->getRawData();
  if (record->_name.collidesWith(name._name) || record->_namespace.collidesWith(name._namespace)) {
    return Keel::kFailure;
  }
  // A record made from bare hashes learns the texts when they come.
  if (record->_name.getText() == nullptr && name._name.getText() != nullptr) record->_name = name._name;
  if (record->_namespace.getText() == nullptr && name._namespace.getText() != nullptr) {
    record->_namespace = name._namespace;
  }
  out = *found;
  return Keel::kSuccess;
}

int kwObjectHandleManager::findOrCreateHandleInternal(const kwHandleName& name, kwHandle& out) {
  out.release();
  if (!name.isValid() || _handleTable == nullptr || _handlePool == nullptr) return Keel::kFailure;
  kwScopedLock guard(_handleLock, true);
  const unsigned long long key = name.getKey();
  const unsigned hash = hashOfKey(key);
  kwHandle* found = nullptr;
  if (_handleTable->lookupWithHash(key, hash, found)) {
    kwHandle::Data* record = found->getRawData();
    if (record->_name.collidesWith(name._name) || record->_namespace.collidesWith(name._namespace)) {
      return Keel::kFailure;
    }
    if (record->_name.getText() == nullptr && name._name.getText() != nullptr) record->_name = name._name;
    if (record->_namespace.getText() == nullptr && name._namespace.getText() != nullptr) {
      record->_namespace = name._namespace;
    }
    out = *found;
    return Keel::kSuccess;
  }
  kwHandle::Data* record = _handlePool->allocate();
  if (record == nullptr) return Keel::kFailure;
  record->_countWord.store(1, std::memory_order_release);
  record->_name = name._name;
  record->_namespace = name._namespace;
  record->_object = nullptr;
  kwHandle created = kwHandle::adopt(record);
  if (!_handleTable->insert(key, created, hash)) {
    // The fixed table is full: the record goes back unused.
    created._data = nullptr;
    record->_name.clear();
    record->_namespace.clear();
    record->_countWord.store(0, std::memory_order_release);
    _handlePool->deallocate(record);
    return Keel::kFailure;
  }
  out = static_cast<kwHandle&&>(created);
  return Keel::kSuccess;
}

void kwObjectHandleManager::freeHandleInternal(kwHandle& handle) {
  kwHandle::Data* record = handle._data;
  handle._data = nullptr;
  if (record == nullptr) return;
  {
    kwScopedLock guard(_handleLock, true);
    // Drops the table's reference (the record's last).
    if (_handleTable != nullptr) {
      const unsigned long long key = record->getKey();
      kwHandle* found = nullptr;
      if (_handleTable->lookupWithHash(key, hashOfKey(key), found) && found->getRawData() == record) {
        _handleTable->remove(key, hashOfKey(key));
      }
    }
  }
  record->_name.clear();
  record->_namespace.clear();
  record->_object = nullptr;
  record->_countWord.store(0, std::memory_order_release);
  if (_handlePool != nullptr) _handlePool->deallocate(record);
}

void kwObjectHandleManager::dropRecordReference(kwHandle::Data* record) {
  kwScopedLock guard(_lock, true);
  const uint32_t word = record->_countWord.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (_tearingDown) return;
  if ((word & kwHandleCountMask) == 1 || word == kwHandleCollapsingIdleWord) {
    kwHandle handle = kwHandle::adopt(record);
    kwHandle::releaseRecord(handle);
  }
}

kwHandle kwObjectHandleManager::followRedirects(kwHandle& handle) {
  kwHandle current = handle;
  for (int depth = 0; depth < 64; ++depth) {
    kwHandle::Data* record = current.getInternalData();
    if (record == nullptr || !record->isRedirect() || record->_object == nullptr) return current;
    current = static_cast<kwHandleRedirect*>(record->_object)->_target;
  }
  return current;
}

// ---- Binding ----

void kwObjectHandleManager::getHandleInternal(kwObject* obj, kwHandle& out) {
  out.release();
  if (obj == nullptr) return;
  if (_resolveToHandleFunction != nullptr) {
    kwHandleName name;
    if (_resolveToHandleFunction(obj, &name) == 1) {
      findOrCreateHandleInternal(name, out);
      return;
    }
  }
  if (_objectToHandleTable == nullptr) return;
  kwHandle::Data* record = nullptr;
  if (_objectToHandleTable->lookup(obj, record) && record != nullptr) {
    record->addRef();
    out = kwHandle::adopt(record);
  }
}

int kwObjectHandleManager::removeObjectInternal(kwObject* obj) {
  if (obj == nullptr || _objectToHandleTable == nullptr) return Keel::kFailure;
  kwHandle::Data* record = nullptr;
  if (!_objectToHandleTable->lookup(obj, record) || record == nullptr) return Keel::kFailure;
  record->addRef();
  kwHandle temporary = kwHandle::adopt(record);
  obj->clearCountBits(kwObjectHasHandleBit);
  _objectToHandleTable->remove(obj, kwHashPointer(obj));
  kwHandle::setObjectInternal(temporary, nullptr);
  temporary.release();
  return Keel::kSuccess;
}

int kwObjectHandleManager::removeNameInternal(const kwHandleName& name) {
  kwHandle handle;
  if (lookupHandleInternal(name, handle) != Keel::kSuccess) return Keel::kFailure;
  kwHandle final = followRedirects(handle);
  kwHandle::Data* record = final.getRawData();
  if (record != nullptr && record->_object != nullptr) {
    kwObject* obj = record->_object;
    obj->clearCountBits(kwObjectHasHandleBit);
    if (_objectToHandleTable != nullptr) _objectToHandleTable->remove(obj, kwHashPointer(obj));
    kwHandle::setObjectInternal(final, nullptr);
  }
  return Keel::kSuccess;
}

void kwObjectHandleManager::addInternal(kwHandle& out, kwObject* obj, const kwHandleName& name, bool check) {
  out.release();
  if (!name.isValid()) return;
  if (check) {
    kwHandle existing;
    if (lookupHandleInternal(name, existing) == Keel::kSuccess) {
      kwHandle final = followRedirects(existing);
      if (final.getRawData() != nullptr && final.getRawData()->_object != nullptr) {
        KW_REPORT_BREAK(kwReportWarning(
            "%s: %s.%s handle %x.%x already added.",
            "Core::kwHandle Core::kwObjectHandleManager::addInternal(Core::kwObject *, const Core::kwHandleName &, kwBool)",
            textOr(name._namespace, "(null)"), textOr(name._name, "(null)"), name._namespace.getHash(),
            name._name.getHash()));
      }
    }
  }

  kwHandleName oldName;
  bool moved = false;
  kwHandle::Data* oldRecord = nullptr;
  if (obj != nullptr && obj->hasHandle() && _objectToHandleTable != nullptr &&
      _objectToHandleTable->lookup(obj, oldRecord) && oldRecord != nullptr) {
    oldName = kwHandleName(oldRecord->_namespace, oldRecord->_name);
    moved = oldRecord->getKey() != name.getKey();
  }
  removeObjectInternal(obj);
  removeNameInternal(name);

  if (findOrCreateHandleInternal(name, out) != Keel::kSuccess) {
    kwHandle clash;
    {
      kwScopedLock guard(_handleLock, true);
      kwHandle* found = nullptr;
      const unsigned long long key = name.getKey();
      if (_handleTable != nullptr && _handleTable->lookupWithHash(key, hashOfKey(key), found)) clash = *found;
    }
    if (clash.getRawData() != nullptr) {
      kwHandle::Data* other = clash.getRawData();
      kwReportError("kwObjectHandleManager: %s.%s shares its hashes %x.%x with %s.%s; the object stays unbound.",
                    textOr(name._namespace, "(null)"), textOr(name._name, "(null)"), name._namespace.getHash(),
                    name._name.getHash(), textOr(other->_namespace, "(null)"), textOr(other->_name, "(null)"));
    }
    return;
  }
  if (obj != nullptr) {
    kwHandle::setObjectInternal(out, obj);
    if (_objectToHandleTable != nullptr) _objectToHandleTable->insert(obj, out.getRawData(), kwHashPointer(obj));
  }
  if (_objectToHandleTable != nullptr && _objectToHandleTable->_hashItemCount > _highWaterCount) {
    _highWaterCount = _objectToHandleTable->_hashItemCount;
  }

  if (moved && _handleRedirectPool != nullptr) {
    kwHandleRedirect* redirect = _handleRedirectPool->allocate();
    if (redirect == nullptr) return;
    redirect->_target = out;
    kwHandle alias;
    addInternal(alias, redirect, oldName, false);
    if (kwHandle::Data* record = alias.getRawData()) {
      record->_countWord.fetch_or(kwHandleCollapsingBit, std::memory_order_acq_rel);
    } else {
      returnRedirect(redirect);
    }
    alias.release();
  }
}

void kwObjectHandleManager::addRedirectInternal(kwHandle& out, const kwHandle& target, const kwHandleName& name) {
  removeRedirect(name);
  kwScopedLock guard(_lock, true);
  out.release();
  if (_handleRedirectPool == nullptr) return;
  kwHandleRedirect* redirect = _handleRedirectPool->allocate();
  if (redirect == nullptr) return;
  redirect->_target = target;
  addInternal(out, redirect, name, false);
  if (kwHandle::Data* record = out.getRawData()) {
    record->_countWord.fetch_or(kwHandleRedirectBit, std::memory_order_acq_rel);
  } else {
    returnRedirect(redirect);
  }
}

void kwObjectHandleManager::returnRedirect(kwHandleRedirect* redirect) {
  redirect->_target.release();
  if (_handleRedirectPool == nullptr) return;
  if (_handleRedirectPool->_resetMode) redirect->reconstructFields();
  if (redirect->hasHandle()) removeObjectIfActive(redirect);
  _handleRedirectPool->deallocate(redirect);
}

// ---- Public operations ----

void kwObjectHandleManager::add(kwHandle& out, kwObject* obj, const kwHandleName& name, bool check) {
  kwScopedLock guard(_lock, true);
  addInternal(out, obj, name, check);
  // A bound object carries the mark, so that the release of its last outside
  // reference unbinds it (a handle never keeps an object alive by itself).
  if (obj != nullptr && !out.isNull()) obj->setCountBits(kwObjectHasHandleBit);
}

void kwObjectHandleManager::addRuntime(kwHandle& out, kwObject* obj) {
  if (_runtimeHandleId == 0) KW_REPORT_BREAK(kwReportError("runtime handle values have overflowed!"));
  kwScopedLock guard(_lock, true);
  const unsigned number = _runtimeHandleId++;
  kwName runtimeNumber;
  runtimeNumber.setHash(number);
  addInternal(out, obj, kwHandleName(_runtimeHandleName, runtimeNumber), false);
}

void kwObjectHandleManager::addRedirect(kwHandle& out, kwObject* obj, const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  kwHandle target;
  assignObjectHandle(target, obj);
  addRedirectInternal(out, target, name);
}

int kwObjectHandleManager::removeRedirect(const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  kwHandle handle;
  if (lookupHandleInternal(name, handle) != Keel::kSuccess) return Keel::kFailure;
  kwHandle::Data* record = handle.getRawData();
  record->_countWord.fetch_and(~kwHandleRedirectBit, std::memory_order_acq_rel);
  kwObject* bound = record->_object;
  if (bound == nullptr) return Keel::kFailure;
  auto* redirect = static_cast<kwHandleRedirect*>(bound);
  redirect->clearCountBits(kwObjectHasHandleBit);
  if (_objectToHandleTable != nullptr) _objectToHandleTable->remove(bound, kwHashPointer(bound));
  kwHandle::setObjectInternal(handle, nullptr);
  returnRedirect(redirect);
  return Keel::kSuccess;
}

int kwObjectHandleManager::freeRedirect(kwHandleRedirect* redirect) {
  if (redirect == nullptr) return Keel::kFailure;
  kwScopedLock guard(_lock, true);
  const int result = removeObjectInternal(redirect);
  returnRedirect(redirect);
  return result;
}

int kwObjectHandleManager::removeObject(kwObject* obj) {
  kwScopedLock guard(_lock, true);
  return removeObjectInternal(obj);
}

int kwObjectHandleManager::removeName(const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  return removeNameInternal(name);
}

void kwObjectHandleManager::removeObjectIfActive(kwObject* obj) {
  if (kwObjectHandleManager* manager = findInstance()) manager->removeObject(obj);
}

void kwObjectHandleManager::getHandleForName(kwHandle& out, const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  findOrCreateHandleInternal(name, out);
}

void kwObjectHandleManager::getHandleByText(kwHandle& out, const char* text) {
  if (!kwHandleName::isQualified(text)) {
    out.release();
    return;
  }
  getHandleForName(out, kwHandleName(text));
}

void kwObjectHandleManager::getHandleForObject(kwHandle& out, kwObject* obj) {
  kwScopedLock guard(_lock, true);
  getHandleInternal(obj, out);
}

void kwObjectHandleManager::getHandleName(kwHandleName& out, kwObject* obj) {
  kwScopedLock guard(_lock, true);
  kwHandle handle;
  getHandleInternal(obj, handle);
  kwHandle::Data* record = handle.getInternalData();
  if (record == nullptr) {
    out.clear();
    return;
  }
  out = kwHandleName(record->_namespace, record->_name);
}

kwObject* kwObjectHandleManager::get(const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  kwHandle handle;
  findOrCreateHandleInternal(name, handle);
  return handle.getObject();
}

kwObject* kwObjectHandleManager::find(const kwHandleName& name) {
  kwScopedLock guard(_lock, true);
  kwHandle handle;
  if (lookupHandleInternal(name, handle) != Keel::kSuccess) return nullptr;
  return handle.getObject();
}

void kwObjectHandleManager::assignObjectHandle(kwHandle& out, kwObject* obj) {
  kwScopedLock guard(_lock, true);
  kwHandle handle;
  getHandleInternal(obj, handle);
  if (handle.isNull() && obj != nullptr) {
    addRuntime(handle, obj);
    if (!handle.isNull()) obj->setCountBits(kwObjectHasHandleBit);
  }
  out = static_cast<kwHandle&&>(handle);
}

void kwObjectHandleManager::addSystemNamespace(const kwStringRef& ns) {
  kwScopedLock guard(_lock, true);
  if (_systemNamespaces != nullptr && ns.get() != nullptr) kwSortedInsertUnique(*_systemNamespaces, ns);
}

void kwObjectHandleManager::removeSystemNamespace(const kwStringRef& ns) {
  kwScopedLock guard(_lock, true);
  if (_systemNamespaces == nullptr || ns.get() == nullptr) return;
  const int at = kwLowerBound(*_systemNamespaces, ns);
  if (at < _systemNamespaces->getCount() && kwStrcmp((*_systemNamespaces)[at].get(), ns.get()) == 0) {
    _systemNamespaces->remove(at, 1);
  }
}

bool kwObjectHandleManager::isInSystemNamespace(kwObject* obj) {
  kwScopedLock guard(_lock, true);
  if (_systemNamespaces == nullptr) return false;
  kwHandle handle;
  getHandleInternal(obj, handle);
  kwHandle::Data* record = handle.getInternalData();
  if (record == nullptr || record->_namespace.getText() == nullptr) return false;
  const kwStringRef& ns = record->_namespace.getString();
  const int at = kwLowerBound(*_systemNamespaces, ns);
  return at < _systemNamespaces->getCount() && kwStrcmp((*_systemNamespaces)[at].get(), ns.get()) == 0;
}

void kwObjectHandleManager::appendObjectHandleText(kwStringBuf* buffer, kwObject* obj, const char* separator) {
  if (buffer == nullptr) return;
  if (obj == nullptr) {
    buffer->append("(null)");
    return;
  }
  kwHandleName name;
  if (kwObjectHandleManager* manager = findInstance()) manager->getHandleName(name, obj);
  const char* ns = name._namespace.getText();
  const char* text = name._name.getText();
  buffer->append(ns != nullptr && ns[0] != '\0' ? ns : "unknown");
  buffer->append(separator != nullptr ? separator : "");
  buffer->append(text != nullptr && text[0] != '\0' ? text : "unknown");
}

}  // namespace Core
