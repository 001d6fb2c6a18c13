/*
 * Creates one loader instance for each concrete loader class handed to it, maps lower-cased
 * extensions to loaders, and picks the loader that reads a given path. installLoaderClass fills
 * the table and raises the shared probe size; chooseLoader reads both, so it finds nothing until a
 * loader has been installed. An entered loader is held twice, by the table and by its meta.
 * releaseLoaders drops both holds and resets the statics, after which installing can start afresh.
 */
#include "core/io/objects/object_loader.h"

#include "core/io/file.h"
#include "core/io/file_path.h"
#include "core/io/storage_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

kwObjectLoaderTable* kwObjectLoader::_loaders = nullptr;
uint32_t kwObjectLoader::_testFileMaxSize = 0;

namespace {

// The largest probe buffer the chooser keeps on the stack; loaders with a
// larger probe size are never chosen by probing.
constexpr uint32_t kProbeBufferSize = 4096;

// Table lookups compare the extension as given, so both sides pass through here: "KWB" from a path
// becomes "kwb" and meets the entry made at installation. A null extension becomes the empty
// string.
void lowerCaseExtension(kwStackStringBuf<256>& out, const char* extension) {
  out.set(extension != nullptr ? extension : "");
  out.toLower(0, -1);
}

}  // namespace

kwObjectLoader* kwObjectLoaderMetaObject::getLoader() const { return static_cast<kwObjectLoader*>(_loader); }

kwObjectLoader* kwObjectLoader::getLoaderOfClass(kwMetaObject* meta) {
  // The downcast below is valid only for a meta whose own meta class is kwObjectLoaderMetaObject,
  // hence the test on the meta of the meta.
  if (meta == nullptr || meta->getMeta() == nullptr || kwObjectLoaderMetaObject::_classMeta == nullptr ||
      !meta->getMeta()->isOfType(kwObjectLoaderMetaObject::_classMeta)) {
    return nullptr;
  }
  return static_cast<kwObjectLoaderMetaObject*>(meta)->getLoader();
}

kwObjectLoader* kwObjectLoader::findLoaderByExtension(const char* extension) {
  if (_loaders == nullptr || extension == nullptr) return nullptr;
  kwSmartPointer<kwObject> found;
  const kwStringRef key(extension);
  if (!_loaders->lookup(key, found)) return nullptr;
  // The pointer is borrowed: `found` gives up its reference on return, and the table's entry keeps
  // the loader alive.
  return static_cast<kwObjectLoader*>(found.get());
}

void kwObjectLoader::registerExtension(kwObjectLoader* loader, const char* extension) {
  if (_loaders == nullptr || loader == nullptr || extension == nullptr) return;
  const kwStringRef key(extension);
  kwSmartPointer<kwObject> found;
  if (_loaders->lookup(key, found)) return;
  _loaders->insert(key, kwSmartPointer<kwObject>(loader), kwHashTraits<kwStringRef>::hash(key));
}

void kwObjectLoader::installLoaderClass(kwMetaObject* meta) {
  if (meta == nullptr || _classMeta == nullptr || !meta->isOfType(_classMeta) || meta->isAbstract()) return;
  if (meta->getMeta() == nullptr || !meta->getMeta()->isOfType(kwObjectLoaderMetaObject::_classMeta)) return;
  kwObjectLoaderMetaObject* loaderMeta = static_cast<kwObjectLoaderMetaObject*>(meta);
  // A class that already has its loader is left alone, so a repeated call creates no second
  // instance.
  if (loaderMeta->_loader != nullptr) return;
  kwObjectLoader* loader = static_cast<kwObjectLoader*>(meta->createInstance(kwGetMemoryPool(kwPoolIdStatic)));
  if (loader == nullptr) return;
  if (_loaders == nullptr) {
    _loaders = kwObjectLoaderTable::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic));
    if (_loaders == nullptr) {
      // Without a table the loader is dropped and the meta's field stays null, so a later call for
      // the class can try again.
      loader->release();
      return;
    }
  }
  if (_loaders->getCapacity() == 0) _loaders->activate(20);
  kwStackStringBuf<256> extension;
  lowerCaseExtension(extension, loader->getExtension());
  registerExtension(loader, extension.c_str());
  // The meta keeps the creation reference: a loader whose extension was
  // taken is in no table but stays the instance of its class.
  loaderMeta->_loader = loader;
  // With loaders that need 8 and 16 bytes this ends at 16, so one read in chooseLoader serves both
  // probes.
  if (loader->getTestFileMemorySize() > _testFileMaxSize) _testFileMaxSize = loader->getTestFileMemorySize();
}

void kwObjectLoader::releaseLoaders() {
  if (_loaders != nullptr) {
    _loaders->release();
    _loaders = nullptr;
  }
  // Each meta drops the reference it kept on its loader.
  for (int i = 0; i < kwGetMetaObjectCount(); ++i) {
    kwMetaObject* meta = kwGetMetaObjectByIndex(i);
    if (meta != nullptr && meta->getMeta() != nullptr && kwObjectLoaderMetaObject::_classMeta != nullptr &&
        meta->getMeta()->isOfType(kwObjectLoaderMetaObject::_classMeta)) {
      kwObject* loader = static_cast<kwObjectLoaderMetaObject*>(meta)->_loader;
      // The field is cleared before the release, so the meta never points at a loader that has
      // gone.
      static_cast<kwObjectLoaderMetaObject*>(meta)->_loader = nullptr;
      kwObjectRelease(loader);
    }
  }
  _testFileMaxSize = 0;
}

kwObjectLoader* kwObjectLoader::chooseLoader(const char* path) {
  if (path == nullptr) return nullptr;
  kwFilePath* filePath = kwFilePath::instantiate();
  if (filePath == nullptr) return nullptr;
  filePath->set(path);
  kwStackStringBuf<256> extension;
  lowerCaseExtension(extension, filePath->getExtension());
  // The extension is already in the stack buffer, so the path object can go before the lookup.
  kwObjectRelease(filePath);

  if (kwObjectLoader* loader = findLoaderByExtension(extension.c_str())) return loader;
  if (_loaders == nullptr || _testFileMaxSize == 0) return nullptr;

  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return nullptr;
  kwObjectLoader* chosen = nullptr;
  if (file->open(path, kwFile::kModeRead) == 0) {
    uint8_t buffer[kProbeBufferSize];
    // The read is capped at the buffer: a largest probe size of 16 reads 16 bytes, one of 5000
    // reads 4096.
    const uint32_t want = _testFileMaxSize < kProbeBufferSize ? _testFileMaxSize : kProbeBufferSize;
    const uint32_t n = static_cast<uint32_t>(file->read(buffer, want));
    const int capacity = _loaders->getCapacity();
    for (int slot = 0; slot < capacity && chosen == nullptr; ++slot) {
      if (!_loaders->isValid(slot)) continue;
      kwObjectLoader* loader = static_cast<kwObjectLoader*>(_loaders->getValues()[slot].get());
      if (loader == nullptr) continue;
      const uint32_t size = loader->getTestFileMemorySize();
      // A loader is asked only when the file supplied enough bytes: for a 10-byte file, one that
      // needs 16 is passed over.
      if (size <= n && size <= kProbeBufferSize && loader->testFileMemory(buffer, n)) chosen = loader;
    }
    // Done after the scan, so the insertion cannot disturb the slots being walked.
    if (chosen != nullptr) registerExtension(chosen, extension.c_str());
    file->close();
  }
  kwObjectRelease(file);
  return chosen;
}

}  // namespace Core
