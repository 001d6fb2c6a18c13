#include "scripting/manager/script_services.h"

#include "core/io/file_context.h"
KW_REGISTER_CLASS(DotNetManager, KW_FIELDS_DotNetManager)
KW_REGISTER_CLASS(KeyValuePair, KW_FIELDS_KeyValuePair)
KW_REGISTER_CLASS(KeyValuePairList, KW_NO_FIELDS, Core::kwHolds<KeyValuePair>{})

int DotNetManager::loadScripts(const char* libraryPath) {
  _libraryPath = Core::kwStringRef(libraryPath);
  // First form: the library is noted as present; nothing is read from it.
  _libraryLoaded = libraryPath != nullptr && Core::kwFileExists(libraryPath);
  return 0;
}
