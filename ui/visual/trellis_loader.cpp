/*
 * Turns a text into an engine path, loads the object file through the stream manager and lists the
 * directory once for each load, so a file loaded twice takes two unloads. Dropping a load keeps a
 * fixed order: the queued events of its UI objects run, the instance forgets those objects, and
 * then the manager unloads. Those events can change the list, so positions are looked up again
 * afterwards.
 */
#include "ui/visual/trellis_loader.h"

#include "core/io/file_path.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/functional/trellis_object.h"
#include "ui/instance/trellis_instance.h"

KW_REGISTER_CLASS(TrellisLoader, KW_FIELDS_TrellisLoader)

namespace {

// A path object that goes with its scope.
struct PathHolder {
  Core::kwFilePath* path = Core::kwFilePath::instantiate();
  ~PathHolder() { Core::kwObjectRelease(path); }
};

}  // namespace

bool TrellisLoader::makePath(const char* text, Core::kwFilePath* path) const {
  if (text == nullptr || text[0] == '\0' || path == nullptr) return false;
  // Both set and setExtension report success as zero.
  if (path->set(text) != 0) return false;
  if (!_fileExtension.isEmpty()) {
    const char* extension = _fileExtension.c_str();
    // The extension is passed on without its dot, so ".kwz" and "kwz" give the same path:
    // "menu.txt" becomes "menu.kwz" with either.
    if (extension[0] == '.') ++extension;
    if (path->setExtension(extension) != 0) return false;
  }
  return path->isValid();
}

Core::kwObjectDirectory* TrellisLoader::load(const char* path, Core::kwMemoryPool* pool, int flags) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  PathHolder holder;
  if (!makePath(path, holder.path)) return nullptr;
  return loadPath(holder.path, pool, flags);
}

Core::kwObjectDirectory* TrellisLoader::loadPath(Core::kwFilePath* path, Core::kwMemoryPool* pool, int /*flags*/) {
  Core::kwObjectStreamManager* manager = Core::kwObjectStreamManager::getInstance();
  if (path == nullptr || manager == nullptr) return nullptr;
  Core::kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = pool;
  Core::kwObjectDirectory* directory = manager->load(path->getPath(), Core::kBlocking, &parameters);
  // Also when the manager only added a load to a directory loaded before.
  if (directory != nullptr && _directories != nullptr) _directories->append(directory);
  return directory;
}

// Goes through the same extension rule as load, so the text that loaded a file also finds it here.
// A directory that this loader does not list stays loaded, and the lookup's reference is returned
// in both cases.
void TrellisLoader::unloadByPath(const char* text) {
  PathHolder holder;
  if (!makePath(text, holder.path)) return;
  Core::kwObjectStreamManager* manager = Core::kwObjectStreamManager::findInstance();
  if (manager == nullptr) return;
  Core::kwObjectDirectory* directory = manager->findByPath(holder.path->getPath());
  if (directory == nullptr) return;
  unload(directory);
  directory->release();  // findByPath's reference
}

void TrellisLoader::release(Core::kwObjectDirectory* directory) {
  // No queued event outlives its sender, and the instance keeps none of
  // the file's objects (a menu left open, a scene still active).
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    Core::kwMetaObject* uiClass = TrellisObject::getClassMetaSafe();
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object != nullptr && object->isOfType(uiClass)) ui->runEventsOfSender(object);
    }
    // A second pass, begun once the events of all the objects have run: an event of a later object
    // could make the instance hold an earlier one again.
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object != nullptr && object->isOfType(uiClass)) ui->forgetObject(object);
    }
  }
  if (Core::kwObjectStreamManager* manager = Core::kwObjectStreamManager::findInstance()) manager->unload(directory);
}

void TrellisLoader::unload(Core::kwObjectDirectory* directory) {
  if (directory == nullptr || _directories == nullptr) return;
  // Only a load this loader made is dropped.
  const int index = _directories->find(directory);
  if (index < 0) return;
  // Keeps the directory alive through release, so that the pointer is still good for the second
  // search.
  Core::kwSmartPointer<Core::kwObjectDirectory> keep(directory);
  release(directory);
  // The first index may be stale: if the directory was at 2 and an event unloaded entry 0, it is
  // now at 1, and removing 2 would hit another entry or none.
  const int at = _directories->find(directory);
  if (at >= 0) _directories->remove(at);
}

void TrellisLoader::unloadAll() {
  // The count is read afresh each round because events may add or remove entries. A null entry is
  // just removed; one that an event already took out is skipped, and the next round takes the new
  // last.
  while (_directories != nullptr && _directories->getCount() > 0) {
    const int last = _directories->getCount() - 1;
    Core::kwSmartPointer<Core::kwObjectDirectory> directory = _directories->getAt(last);
    if (directory) release(directory.get());
    // The events may have unloaded it meanwhile.
    const int at = directory ? _directories->find(directory.get()) : last;
    if (at >= 0 && at < _directories->getCount()) _directories->remove(at);
  }
}
