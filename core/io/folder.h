#pragma once

#include "core/io/storage_object.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

// A named folder whose files or subfolders are listed through the file
// context.
//
// Registration of the reflected class joins it with the meta registry.

namespace Core {

class kwStringRefList;

#define KW_FIELDS_kwFolder(F) \
  F(_folderName, kwStringMetaField)

class kwFolder : public kwStorageObject {
  KW_CLASS_VIA(kwFolder, kwObject, kwStorageObject, KW_FIELDS_kwFolder)
 public:
  kwFolder() = default;
  explicit kwFolder(const char* name) : _folderName(name) {}

  // The folder name and `name` joined by one '/' (none added when the
  // folder name ends with a separator).
  kwStringRef makePath(const char* name) const;

  // Names relative to the folder, with '/' between levels. A new list with
  // one reference (empty when the listing failed), or null when the folder
  // has no name.
  kwStringRefList* getFileList(bool recursive, const char* pattern) const;
  kwStringRefList* getDirectoryList(bool recursive, const char* pattern) const;

  // Registered fields, in order.
  kwStringRef _folderName;

 private:
  kwStringRefList* list(bool recursive, const char* pattern, int kinds) const;
};

}  // namespace Core
