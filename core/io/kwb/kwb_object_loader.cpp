/*
 * Connects the loader and saver tables to kwKWBFile, which does the actual reading and writing.
 * Loading attaches a temporary file object to the directory, reads, adds the listed and rooted
 * objects to the directory, has it hold what they reach, and only then releases the file. Saving
 * builds a root info whose three parallel lists mirror the directory's objects, names and
 * namespaces, writes it through such a file, and empties the lists again. In both directions the
 * directory is detached from the file before the file is released.
 */
#include "core/io/kwb/kwb_object_loader.h"

#include <cstring>

#include "core/io/file.h"
#include "core/io/kwb/kwb_file.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/registration/core_enums.h"
#include "core/io/kwb/kwb_format.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"

namespace Core {

namespace {

// Name i of a list read from a file (the list may be missing or shorter).
const kwName* nameAt(const kwNameList* list, int i) {
  return (list != nullptr && i >= 0 && i < list->_count) ? &(*list)[i] : nullptr;
}

void readBlindSetting() { kwKWBFile::readBlindObjectsSetting(); }

// Creates the file object in the temporary pool; the caller must release it. Null parameters leave
// the resolver set, thumbnail and lifetime settings as the new object has them.
kwKWBFile* makeFile(const kwObjectLoadParameters* parameters) {
  kwObject* made = kwKWBFile::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdTemporary));
  auto* file = static_cast<kwKWBFile*>(made);
  if (file == nullptr) return nullptr;
  file->_useMemoryPoolAssignmentsState = true;
  if (parameters != nullptr) {
    // The call is given both the old and the new set, so it must come before the assignment that
    // overwrites the old pointer.
    kwObjectReplaceRef(file->_referenceResolverSet, parameters->_referenceResolverSet);
    file->_referenceResolverSet = parameters->_referenceResolverSet;
    file->_useThumbnails = parameters->_useThumbnails;
    file->_assertObjectLifetimes = parameters->_assertObjectLifetimes;
  }
  return file;
}

}  // namespace

KW_REGISTER_CLASS(kwKWBFile, KW_FIELDS_kwKWBFile, kwPostRegistration{&readBlindSetting})
KW_REGISTER_CLASS(kwKWBObjectLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwKWBObjectSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})

void kwKWBFile::readBlindObjectsSetting() {
  // Stays false when there is no current registry, so the setting is then switched off rather than
  // left as it was.
  bool blind = false;
  if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getBool("Core", "blindObjects", blind);
  setBlindObjects(blind);
}

void kwRegisterKWBClasses() {
  kwKWBFile::getClassMetaSafe();
  kwKWBObjectLoader::getClassMetaSafe();
  kwKWBObjectSaver::getClassMetaSafe();
}

bool kwKWBObjectLoader::testFileMemory(const void* memory, uint32_t size) const { return kwKWBProbe(memory, size); }

uint32_t kwKWBObjectLoader::getTestFileMemorySize() const { return kwKWBProbeBytes; }

int kwKWBObjectLoader::read(kwObjectDirectory* directory, const char* path, kwBlockingType /*blocking*/,
                            const kwObjectLoadParameters* parameters) {
  if (directory == nullptr) return 1;
  kwKWBFile* file = makeFile(parameters);
  if (file == nullptr) return 1;
  file->setObjectDirectory(directory);
  if (file->readFile(path) != 0) {
    file->setObjectDirectory(nullptr);
    kwObjectRelease(file);
    return 1;
  }
  // The root info lists the file's objects with their names.
  // (The list came from the file: its elements are checked for their class
  // before they are used as infos.)
  kwObjectList* infos = file->_infoList;
  // Only an info of the root class at position 0 counts as the root. Without one, the file's infos
  // themselves are added under generated names. With no infos at all, just the rooted objects
  // further down are added.
  if (infos != nullptr && infos->_count > 0) {
    kwObject* first = infos->kwObjectList::getAt(0);
    if (first != nullptr && first->isOfType(kwObjectDirectoryKWBInfo::getClassMetaSafe())) {
      auto* root = static_cast<kwObjectDirectoryKWBInfo*>(first);
      const int n = root->_objects != nullptr ? root->_objects->_count : 0;
      for (int i = 0; i < n; ++i) {
        kwObject* object = root->_objects->getAt(i);
        if (object == nullptr) continue;
        const kwName* name = nameAt(root->_names, i);
        // A missing name or one with hash 0 cannot identify the object, so it gets a generated
        // name. A missing namespace is no obstacle and falls back to the empty name.
        if (name != nullptr && name->getHash() != 0) {
          const kwName* space = nameAt(root->_namespaces, i);
          directory->insertObject(directory->getObjectCount(), object, space != nullptr ? *space : kwName::empty(),
                                  *name);
        } else {
          directory->addObjectWithGeneratedName(directory->getObjectCount(), object, true);
        }
      }
    } else {
      for (int i = 0; i < infos->_count; ++i) {
        kwObject* info = infos->kwObjectList::getAt(i);
        if (info != nullptr && info->isOfType(kwInfo::getClassMetaSafe())) {
          directory->addObjectWithGeneratedName(directory->getObjectCount(), info, true);
        }
      }
    }
  }
  const bool rootAll = parameters != nullptr && parameters->_rootAllObjects;
  // Created only when the directory has none yet, so a second load into the same directory appends
  // to the list of the first.
  if (parameters != nullptr && parameters->_assertObjectLifetimes && directory->_debugObjects == nullptr) {
    directory->_debugObjects = kwObjectList::instantiateFromPool(directory->getMemoryPool());
  }
  // The objects of the file's object entries, in position order.
  const std::vector<kwKWBFile::ReadPosition>& positions = file->readPositions();
  for (const kwKWBFile::ReadPosition& at : positions) {
    kwObject* object = at.object;
    if (object == nullptr) continue;
    // Recorded before the rooting test, so the debug list also gets the objects that are not added
    // to the directory.
    if (directory->_debugObjects != nullptr) directory->_debugObjects->append(object);
    if (!rootAll && !object->rootAllInstances()) continue;
    // The root info may already have added this object under its own name; the search keeps it
    // from being added again under a generated one.
    if (directory->_objectList == nullptr || directory->_objectList->find(object) < 0) {
      directory->addObjectWithGeneratedName(directory->getObjectCount(), object, true);
    }
  }
  // The objects the file's entries made stay with the file until it is
  // released: what the directory's objects reach is held by the directory.
  if (kwObjectList* created = kwObjectList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary))) {
    for (const kwKWBFile::ReadPosition& at : positions) {
      if (at.object != nullptr) created->append(at.object);
    }
    // Has to follow the additions above, which decide what the directory reaches, and precede the
    // file's release, since positions refers to a vector inside the file.
    directory->holdReachedObjects(created);
    kwObjectRelease(created);
  }
  file->setObjectDirectory(nullptr);
  kwObjectRelease(file);
  return 0;
}

int kwKWBObjectSaver::write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) {
  return writeDirectory(directory, path, parameters, kwKWBWriteOptions());
}

namespace {

// Empties the root info's lists of borrowed elements without releasing
// them, and gives back their blocks (a write may have moved them: they are
// read again here).
void forgetBorrowedLists(kwObjectDirectory::kwObjectDirectoryKWBInfo* root) {
  if (kwObjectList* objects = root->_objects) {
    if (objects->getData() != nullptr && objects->_count > 0) {
      // Limits the clearing to the allocated block when the count is the larger: with count 10 and
      // capacity 8, only 8 pointers are zeroed.
      const int held = objects->_count < objects->_capacity ? objects->_count : objects->_capacity;
      // Zeroed before the count drops, so that setCount and setCapacity meet null pointers and not
      // references the list does not own.
      std::memset(static_cast<void*>(objects->getData()), 0, static_cast<size_t>(held) * sizeof(kwObject*));
    }
    objects->setCount(0);
    objects->setCapacity(0, static_cast<int>(sizeof(kwObject*)));
  }
  for (kwNameList* names : {root->_names, root->_namespaces}) {
    if (names == nullptr) continue;
    if (names->getData() != nullptr && names->_count > 0) {
      const int held = names->_count < names->_capacity ? names->_count : names->_capacity;
      std::memset(static_cast<void*>(names->getData()), 0, static_cast<size_t>(held) * sizeof(kwName));
    }
    names->setCount(0);
    names->setCapacity(0);
  }
}

}  // namespace

int kwKWBObjectSaver::writeDirectory(kwObjectDirectory* directory, const char* path,
                                     const kwObjectLoadParameters* parameters, const kwKWBWriteOptions& options) {
  if (directory == nullptr) return 1;
  // Null is passed because the settings are copied below; the lifetime setting is left out there,
  // so a write keeps the file's own.
  kwKWBFile* file = makeFile(nullptr);
  if (file == nullptr) return 1;
  file->_endianSwap = options.endianSwap;
  file->_sharingState = options.sharing;
  if (parameters != nullptr) {
    kwObjectReplaceRef(file->_referenceResolverSet, parameters->_referenceResolverSet);
    file->_referenceResolverSet = parameters->_referenceResolverSet;
    file->_useThumbnails = parameters->_useThumbnails;
  }
  kwObject* made = kwObjectDirectoryKWBInfo::getClassMetaSafe()->createInstance(directory->getMemoryPool());
  auto* root = static_cast<kwObjectDirectoryKWBInfo*>(made);
  // The three lists are filled directly below, so a root info lacking one of them is of no use and
  // the write fails before anything is added to the file.
  if (root != nullptr && (root->_objects == nullptr || root->_names == nullptr || root->_namespaces == nullptr)) {
    kwObjectRelease(root);
    root = nullptr;
  }
  if (root == nullptr) {
    kwObjectRelease(file);
    return 1;
  }
  root->setName("root");
  // Added ahead of the directory's own infos, because read looks for the root at position 0 of the
  // info list.
  file->addInfo(root);
  // The root info lists the directory's objects, names and namespaces for
  // this write only. Its lists borrow the directory's references (element
  // bytes copied, no reference taken), since the directory holds every one
  // of them throughout the write; they are emptied without releasing
  // anything before the info can go.
  const int n = directory->getObjectCount();
  // One list may have been resized before another failed, so all three are emptied before the root
  // is released.
  if (root->_objects->setCount(n) != 0 || root->_names->setCount(n) != 0 || root->_namespaces->setCount(n) != 0) {
    forgetBorrowedLists(root);
    kwObjectRelease(root);
    kwObjectRelease(file);
    return 1;
  }
  // Data pointers are fetched only after all the counts are set, since resizing may move a list's
  // block.
  kwObject** objects = root->_objects->getData();
  kwName* names = root->_names->getData();
  kwName* namespaces = root->_namespaces->getData();
  kwMetaObject* infoClass = kwInfo::getClassMetaSafe();
  // Index i ties object, name and namespace together. A null object keeps its slot so that the
  // later names stay in line; read skips it.
  for (int i = 0; i < n; ++i) {
    kwObject* object = directory->getObject(i);
    objects[i] = object;
    std::memcpy(static_cast<void*>(names + i), static_cast<const void*>(&directory->getObjectName(i)), sizeof(kwName));
    std::memcpy(static_cast<void*>(namespaces + i), static_cast<const void*>(&directory->getObjectNamespace(i)),
                sizeof(kwName));
    // Infos held by the directory also go into the file's own info list. The root is excluded
    // because it was added above.
    if (object != nullptr && object != root && object->isOfType(infoClass)) file->addInfo(static_cast<kwInfo*>(object));
  }
  file->setObjectDirectory(directory);
  const int written = file->writeFile(path);
  file->setObjectDirectory(nullptr);
  forgetBorrowedLists(root);
  kwObjectRelease(root);
  kwObjectRelease(file);
  // writeFile's result is turned round here: 3 gives 0 for success, while zero and negative
  // results give 1.
  return written > 0 ? 0 : 1;
}

}  // namespace Core
