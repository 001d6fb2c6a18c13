/*
 * Connects the loader and saver tables to the KWX file class. Each call builds its own kwKWXFile
 * on the stack, copies the caller's options into it and passes on its result, so no state carries
 * over between calls.
 */
#include "core/io/kwx_files/kwx_object_loader.h"

#include "core/io/kwx/kwx_file.h"
#include "core/io/objects/object_directory.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {

// The directories of a KWX file's `_dependencies` are object directories;
// bound before main, so before anything registers the file class.
[[maybe_unused]] const bool kDependencyClassBound = (kwKWXFile::_dependencyClassCell = &kwObjectDirectory::_classMeta, true);

}  // namespace

KW_REGISTER_CLASS(kwKWXObjectLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwKWXObjectSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})

void kwRegisterKWXClasses() {
  kwKWXObjectLoader::getClassMetaSafe();
  kwKWXObjectSaver::getClassMetaSafe();
}

// The blocking kind is ignored: the whole file has been read when this returns.
int kwKWXObjectLoader::read(kwObjectDirectory* directory, const char* path, kwBlockingType,
                            const kwObjectLoadParameters* parameters) {
  // The temporary pool serves the file object only; loaded objects go to the target pool, or to
  // the default pool when none is set.
  kwKWXFile file(kwGetMemoryPool(kwPoolIdTemporary));
  // Null parameters leave the file's own defaults. Options are copied one by one, so a new one has
  // no effect until it is added here.
  if (parameters != nullptr) {
    file.setTargetMemoryPool(parameters->_targetMemoryPool);
    file._rootAllObjects = parameters->_rootAllObjects;
    file._assertObjectLifetimes = parameters->_assertObjectLifetimes;
    file._discardObjectNames = parameters->_discardObjectNames;
    file._useThumbnails = parameters->_useThumbnails;
  }
  return file.readFile(path, directory);
}

int kwKWXObjectSaver::write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) {
  kwKWXFile file(kwGetMemoryPool(kwPoolIdTemporary));
  // Takes _writeDefaultValues, which read does not, and leaves out the lifetime and name options.
  if (parameters != nullptr) {
    file.setTargetMemoryPool(parameters->_targetMemoryPool);
    file._rootAllObjects = parameters->_rootAllObjects;
    file._writeDefaultValues = parameters->_writeDefaultValues;
    file._useThumbnails = parameters->_useThumbnails;
  }
  // A failed save is reported as a failure.
  return file.writeFile(path, directory);
}

}  // namespace Core
