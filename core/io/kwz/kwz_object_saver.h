#pragma once

#include "core/io/objects/object_saver.h"

// The project's KWZ packer as a saver of the saver table (extension "kwz",
// display name "Kilnworks Platform"): the directory's objects become the
// file's roots, with their names and namespaces, and everything they reach
// is written with them (kwz_saver.h).

namespace Core {

class kwKWZObjectSaver : public kwObjectSaver {
  KW_CLASS(kwKWZObjectSaver, kwObjectSaver, KW_NO_FIELDS)
 public:
  kwKWZObjectSaver() = default;
  // 0, or 1 (reported) when an object cannot be written or the file cannot
  // be saved.
  int write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwz"; }
  const char* getName() const override { return "Kilnworks Platform"; }
};

}  // namespace Core
