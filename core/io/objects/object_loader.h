#pragma once

#include <cstdint>

#include "core/io/objects/object_load_parameters.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration_macros.h"

// Object-file loaders.
//
// One loader class per file format (KWB, KWX, KWZ), each registered with
// the meta class kwObjectLoaderMetaObject. When a loader class registers, a
// meta-object callback creates its one instance (Static pool), keeps it in
// the meta's `_loader`, enters it in the table `_loaders` under its
// lower-cased extension (the first loader of an extension keeps it) and
// raises `_testFileMaxSize` to its probe size.
//
// Every loader class registers with kwMetaMeta<kwObjectLoaderMetaObject>{}
// among its options (the meta class is not inherited).
//
// A loader is chosen for a path (kwObjectLoader::chooseLoader) by the
// lower-cased extension, else by probing the first `_testFileMaxSize` bytes
// of the file with each loader in table order; a probe that succeeds also
// enters the extension, so later files with it skip the probe.

namespace Core {

class kwObjectDirectory;
class kwObjectLoader;

#define KW_FIELDS_kwObjectLoaderMetaObject(F) F(_loader, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotCounted())

// The meta class of loader classes: each meta carries the one loader of its
// class (the meta keeps its creation reference until shut-down; the field
// is registered not counted).
class kwObjectLoaderMetaObject : public kwMetaObject {
  KW_CLASS(kwObjectLoaderMetaObject, kwMetaObject, KW_FIELDS_kwObjectLoaderMetaObject)
  kwObjectLoaderMetaObject() = default;
  kwObjectLoader* getLoader() const;

  kwObject* _loader = nullptr;
};

// `_loaders` and `_testFileMaxSize` are class statics, registered as static
// fields (storage set-up in object_file_registration.cpp).
#define KW_FIELDS_kwObjectLoader(F)          \
  F(_loaders, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kObjectLoaderTableStorage}) \
  F(_testFileMaxSize, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kObjectLoaderProbeSizeStorage})

class kwStaticMetaField;
extern void (*const kObjectLoaderTableStorage)(kwStaticMetaField*);
extern void (*const kObjectLoaderProbeSizeStorage)(kwStaticMetaField*);

class kwObjectLoader : public kwObject {
  KW_CLASS(kwObjectLoader, kwObject, KW_FIELDS_kwObjectLoader)
  kwObjectLoader() = default;

  // The operations loaders add after those of kwObject, in slot order.
  // 16: reads the file into the directory; 0 success, 1 failure.
  virtual int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
                   const kwObjectLoadParameters* parameters) = 0;
  // 17: the file extension without the dot.
  virtual const char* getExtension() const = 0;
  // 18: the display name.
  virtual const char* getName() const = 0;
  // 19: the engine name.
  virtual const char* getPlatformName() const = 0;
  // 20: true when the first bytes of a file belong to this format. Called
  // only with size >= getTestFileMemorySize().
  virtual bool testFileMemory(const void* /*memory*/, uint32_t /*size*/) const { return false; }
  // 21: how many bytes testFileMemory needs.
  virtual uint32_t getTestFileMemorySize() const { return 0; }
  // 22: advances an asynchronous read; 1 when the read has ended (or there
  // is none), 0 while it goes on.
  virtual int updateRead(kwObjectDirectory* /*directory*/, kwBlockingType /*blocking*/) { return 1; }

  // The loader for a path: by lower-cased extension, else by probe; null
  // when none applies (or the file cannot be opened).
  static kwObjectLoader* chooseLoader(const char* path);
  // Enters the loader under the extension unless the extension has one.
  static void registerExtension(kwObjectLoader* loader, const char* extension);
  // The loader entered under an extension (compared as given), or null.
  static kwObjectLoader* findLoaderByExtension(const char* extension);
  // The one instance of a loader class, or null when the class is not
  // registered or has none.
  static kwObjectLoader* getLoaderOfClass(kwMetaObject* meta);

  // The table of loaders by extension (created on first registration of a
  // loader, Static pool); null before.
  static kwObjectLoaderTable* _loaders;
  // The largest probe size of any registered loader.
  static uint32_t _testFileMaxSize;

  // Registration hooks: the meta-object callback (installs a loader class)
  // and the release of the table at shut-down.
  static void installLoaderClass(kwMetaObject* meta);
  static void releaseLoaders();
};

}  // namespace Core
