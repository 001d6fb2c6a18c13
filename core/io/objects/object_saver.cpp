/*
 * Creates one saver instance for each instantiable saver class handed to it and enters it in a
 * table by extension. Unlike the loader table, `_savers` is not created here: it must exist before
 * installSaverClass runs, or the call does nothing. The table and the class's meta each hold a
 * reference to the saver, and releaseSavers drops both.
 */
#include "core/io/objects/object_saver.h"

#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

kwStringObjectHashTable* kwObjectSaver::_savers = nullptr;

kwObjectSaver* kwObjectSaverMetaObject::getSaver() const { return static_cast<kwObjectSaver*>(_saver); }

kwObjectSaver* kwObjectSaver::findSaverByExtension(const char* extension) {
  if (_savers == nullptr || extension == nullptr) return nullptr;
  kwSmartPointer<kwObject> found;
  if (!_savers->lookup(kwStringRef(extension), found)) return nullptr;
  // Borrowed pointer: the table keeps the saver alive, not the caller.
  return static_cast<kwObjectSaver*>(found.get());
}

void kwObjectSaver::installSaverClass(kwMetaObject* meta) {
  if (meta == nullptr || _classMeta == nullptr || !meta->isOfType(_classMeta) || !meta->isInstantiable()) return;
  if (meta->getMeta() == nullptr || !meta->getMeta()->isOfType(kwObjectSaverMetaObject::_classMeta)) return;
  kwObjectSaverMetaObject* saverMeta = static_cast<kwObjectSaverMetaObject*>(meta);
  // Leaves the class without a saver when there is no table yet; a later call can still install
  // it.
  if (saverMeta->_saver != nullptr || _savers == nullptr) return;
  kwObjectSaver* saver = static_cast<kwObjectSaver*>(meta->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
  if (saver == nullptr) return;
  if (_savers->getCapacity() == 0) _savers->activate(20);
  const kwStringRef key(saver->getExtension());
  // There is no lookup first, so the newest saver of an extension wins. The key is not
  // lower-cased, so callers must ask with the saver's own spelling.
  _savers->insert(key, kwSmartPointer<kwObject>(saver), kwHashTraits<kwStringRef>::hash(key));
  // The meta keeps the creation reference (a saver replaced in the table
  // stays the instance of its class).
  saverMeta->_saver = saver;
}

void kwObjectSaver::releaseSavers() {
  for (int i = 0; i < kwGetMetaObjectCount(); ++i) {
    kwMetaObject* meta = kwGetMetaObjectByIndex(i);
    if (meta != nullptr && meta->getMeta() != nullptr && kwObjectSaverMetaObject::_classMeta != nullptr &&
        meta->getMeta()->isOfType(kwObjectSaverMetaObject::_classMeta)) {
      kwObject* saver = static_cast<kwObjectSaverMetaObject*>(meta)->_saver;
      static_cast<kwObjectSaverMetaObject*>(meta)->_saver = nullptr;
      kwObjectRelease(saver);
    }
  }
  // The metas have let go by now, so this drops the table's holds on the savers.
  kwObjectRelease(_savers);
  _savers = nullptr;
}

}  // namespace Core
