/*
 * Saves a directory as one KWZ file in two stages: every object is handed to a kwKWZSaver, which
 * builds the whole image in memory, and the finished bytes are then written through a kwFile. Both
 * stages must succeed for a result of 0.
 */
#include "core/io/kwz/kwz_object_saver.h"

#include <vector>

#include "core/io/file.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/io/objects/object_directory.h"
#include "core/io/storage_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

KW_REGISTER_CLASS(kwKWZObjectSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})

int kwKWZObjectSaver::write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters*) {
  if (directory == nullptr || path == nullptr) return 1;
  kwKWZSaver saver;
  saver.setDirectory(directory);
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    // Names pair with objects by index; a disabled or shorter list gives null, which addRoot
    // stores as an empty name.
    const kwNameList* names = directory->_useNameList ? directory->getNameList() : nullptr;
    const kwNameList* spaces = directory->_useNamespaceList ? directory->_namespaceList : nullptr;
    const kwName* name = names != nullptr && i < names->getCount() ? &(*names)[i] : nullptr;
    const kwName* space = spaces != nullptr && i < spaces->getCount() ? &(*spaces)[i] : nullptr;
    saver.addRoot(directory->getObject(i), name != nullptr ? name->getText() : nullptr,
                  space != nullptr ? space->getText() : nullptr);
  }
  std::vector<uint8_t> bytes;
  // The path is opened only once the image is complete, so a failed build leaves an existing file
  // untouched.
  if (saver.write(&bytes) != 0) return 1;
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return 1;
  int result = file->open(path, kwFile::kModeWrite);
  if (result == 0 && file->write(bytes.data(), bytes.size()) != bytes.size()) result = 1;
  // A failing close also fails the save.
  if (file->isOpen() && file->close() != 0) result = 1;
  file->release();
  if (result != 0) kwReportError("KWZ: '%s' could not be written.", path);
  return result;
}

}  // namespace Core
