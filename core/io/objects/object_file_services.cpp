#include "core/io/objects/object_file_services.h"

#include "core/io/file_work_item.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/xml/xml_document.h"
#include "core/runtime/memory/stream.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/thread.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"

#include "core/io/objects/directory.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/objects/resource.h"
#include "core/io/file_context.h"
#include "core/io/storage_device.h"
#include "core/object/containers/object_list.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// The field kinds' view of kwDirectory: every call forwards to the
// directory's own operation.
class kwObjectFileDirectoryServices final : public kwDirectoryServices {
 public:
  kwDirEntry* findEntryForObject(kwDirectory* directory, const void* address) override {
    return directory->findEntryForObject(address);
  }
  kwDirEntry* getEntry(kwDirectory* directory, int index) override {
    return index >= 0 && index < directory->getEntryCount() ? directory->getEntry(index) : nullptr;
  }
  int getEntryCount(kwDirectory* directory) override { return directory->getEntryCount(); }
  int getEntryIndex(const kwDirEntry* entry) override { return entry->_index; }
  int indexOf(kwDirectory* directory, const void* address) override { return directory->findEntryIndex(address); }
  void* getEntryRef(const kwDirEntry* entry) override { return entry->_ref; }
  int addObjectEntry(kwDirectory* directory, kwObject* object, const char* name) override {
    return directory->addObjectEntry(object, name);
  }

  int addToStringTable(kwDirectory* directory, const kwStringRef& text) override {
    return directory->addToStringTable(text);
  }
  void getString(kwStringRef& out, kwDirectory* directory, int index) override {
    kwStringRefList* table = directory->_stringTable;
    if (table == nullptr || index < 0 || index >= table->_count) {
      out = kwStringRef();
      return;
    }
    out = (*table)[index];
  }
  void refuseStringNumber(kwDirectory* directory, int index) override {
    kwReportError("%s: a string names position %d of a string table of %d.",
                  directory->_name.c_str() != nullptr ? directory->_name.c_str() : "", index, getStringCount(directory));
    directory->setCriticalFailure();
  }
  const kwStringRef* getStringTable(kwDirectory* directory, int* count) override {
    kwStringRefList* table = directory->_stringTable;
    *count = table != nullptr ? table->_count : 0;
    return table != nullptr ? table->getData() : nullptr;
  }
  void* const* getObjectTable(kwDirectory* directory, int* count, const uint8_t** isObject) override {
    return directory->getReadObjectTable(count, isObject);
  }
  int getStringCount(kwDirectory* directory) override {
    return directory->_stringTable != nullptr ? directory->_stringTable->_count : 0;
  }
  bool isStringRefCompatibilityMode(kwDirectory* directory) override { return directory->_stringRefCompatibilityMode; }
  int getBytesAvailable(kwDirectory* directory, const void* source) override {
    return directory->getBytesAvailable(source);
  }

  int addMemoryEntry(kwDirectory* directory, kwMetaField* field, const kwMemory* block, kwMetaField* elementKind,
                     int alignment, const char* name, bool counted) override {
    return directory->addMemoryEntry(field, block, elementKind, alignment, name, counted);
  }
  int getEntrySize(const kwDirEntry* entry) override { return entry->getSize(); }
  kwMetaField* getEntryElementKind(const kwDirEntry* entry) override {
    if (kwMemoryDirEntry::_classMeta == nullptr || !entry->isOfType(kwMemoryDirEntry::_classMeta)) return nullptr;
    return static_cast<const kwMemoryDirEntry*>(entry)->_memType;
  }
  bool claimMemoryEntry(kwDirectory* directory, int index, const kwMetaField* elementKind) override {
    return directory->claimMemoryEntry(index, elementKind);
  }
  int getEntryAlignment(kwDirectory* directory, int index) override { return directory->getEntryAlignment(index); }
  int getPoolIndex(kwDirectory* directory, kwMemoryPool* pool) override { return directory->addMemoryPoolIndex(pool); }
  kwMemoryPool* getPoolAt(kwDirectory* directory, int position) override { return directory->getMemoryPool(position); }

  void addHandleString(kwDirectory* directory, uint32_t hash, const kwStringRef& text) override {
    directory->addHandleName(hash, text);
  }
  const kwStringRef* findHandleString(kwDirectory* directory, uint32_t hash) override {
    return directory->getHandleName(hash);
  }
  int getStoredFields(kwDirectory* directory, int classIndex, const uint16_t** ordinals) override {
    return directory->getStoredFields(classIndex, ordinals);
  }
  kwObject* findObjectByReference(kwObjectDirectory* directory, const char* text, bool hashOnly,
                                  bool* unresolved) override {
    return directory->findObjectByReference(text, hashOnly, unresolved);
  }
};

kwObjectFileDirectoryServices gServices;

}  // namespace

kwDirectoryServices* kwGetObjectFileDirectoryServices() { return &gServices; }

const char* kwObjectFileRefusal(const kwMetaObject* meta) {
  if (meta == nullptr) return nullptr;
  // The engine's own services, and the runtime classes whose raw references
  // hold host memory (buffers, lists, programs, functions): read from a
  // file, such a reference is another object of the file, which the class
  // would then walk, free or call.
  static constexpr kwMetaGetFunction kRefused[] = {
      &kwObjectStreamManager::getClassMetaSafe, &kwObjectHandleManager::getClassMetaSafe,
      &kwFileContext::getClassMetaSafe,         &kwStorageDevice::getClassMetaSafe,
      &kwMemoryContext::getClassMetaSafe,       &kwMemoryPool::getClassMetaSafe,
      &kwStream::getClassMetaSafe,              &kwXmlDocument::getClassMetaSafe,
      &kwStringPool::getClassMetaSafe,          &kwMemoStack::getClassMetaSafe,
      &kwThread::getClassMetaSafe,              &kwFileWorkItem::getClassMetaSafe,
      &kwKWBFile::getClassMetaSafe,             &kwKWZLoader::getClassMetaSafe};
  for (kwMetaGetFunction refusedClass : kRefused) {
    kwMetaObject* refused = refusedClass();
    if (refused != nullptr && meta->isOfType(refused)) return "the engine never keeps it in an object file";
  }
  if (!meta->isOfType(kwSingleton::getClassMetaSafe())) return nullptr;
  if (kwNonRefCountedObjectList* live = kwSingleton::getLiveInstances()) {
    for (int i = 0; i < live->_count; ++i) {
      kwObject* instance = live->getAt(i);
      kwMetaObject* liveMeta = instance != nullptr ? instance->getMeta() : nullptr;
      if (liveMeta != nullptr && (liveMeta->isOfType(meta) || meta->isOfType(liveMeta))) {
        return "its one instance is live and a file never replaces it";
      }
    }
  }
  return nullptr;
}

const char* kwObjectFileRefusal(const kwMetaObject* meta, std::vector<const kwMetaObject*>& plain) {
  if (meta == nullptr) return nullptr;
  for (const kwMetaObject* known : plain) {
    if (known == meta) return nullptr;
  }
  const char* refusal = kwObjectFileRefusal(meta);
  if (refusal == nullptr && !meta->isOfType(kwSingleton::getClassMetaSafe()) && plain.size() < 64) plain.push_back(meta);
  return refusal;
}

kwRefMetaField* kwRunTimeClassField(const kwMetaObject* meta) {
  return meta != nullptr ? dynamic_cast<kwRefMetaField*>(meta->getMetaFieldByName("_meta")) : nullptr;
}

void kwTakeRunTimeClass(kwObject* object, kwRefMetaField* field) {
  if (object != nullptr && field != nullptr && field->loadPointer(object) == nullptr) field->resetField(object);
}

void kwInstallObjectFileDirectoryServices() { kwSetDirectoryServices(&gServices); }

void kwRegisterObjectLoaders() {
  kwInstallObjectFileDirectoryServices();
  kwRegisterObjectFileClasses();
  // The KWB file with its loader and saver live in this library: registering
  // them here makes .kwb files load and save right after start-up. The
  // loader installs itself through the loader class's per-meta callback.
  kwRegisterKWBClasses();
  // So do the text files and the platform files.
  kwKWXObjectLoader::getClassMetaSafe();
  kwKWXObjectSaver::getClassMetaSafe();
  kwRegisterKWZClasses();
  // The KWB file class and the three loaders, in this order.
  static const char* const kLoaderClasses[] = {"kwKWBFile", "kwKWBObjectLoader", "kwKWXObjectLoader",
                                               "kwKWZObjectLoader"};
  for (const char* name : kLoaderClasses) {
    if (kwMetaObject* meta = kwFindMetaObject(name)) kwObjectLoader::installLoaderClass(meta);
  }
}

void kwCreateResourceCollection() {
  if (kwResource::getGlobal() != nullptr) return;
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdBootstrap);
  kwResource* resource = kwResource::instantiateFromPool(pool);
  if (resource == nullptr) return;
  kwResource::setGlobal(resource);
  kwDirectory* system = kwDirectory::instantiateFromPool(pool);
  if (system == nullptr) return;
  system->_name = kwStringRef("system");
  resource->addDirectory(system);
  system->addLoadRef();
  system->release();  // the resource holds it
}

void kwReleaseResourceDirectories() {
  if (kwResource* resource = kwResource::getGlobal()) resource->releaseAll();
}

void kwDestroyResourceCollection() {
  kwResource* resource = kwResource::getGlobal();
  if (resource != nullptr) {
    resource->removeAll();
    kwResource::setGlobal(nullptr);
    resource->release();
  }
  if (kwGetDirectoryServices() == &gServices) kwSetDirectoryServices(nullptr);
}

}  // namespace Core
