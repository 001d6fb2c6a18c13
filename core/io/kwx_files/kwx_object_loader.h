#pragma once

#include <cstring>

#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"

// The KWX loader and saver of the loader and saver tables: extension "kwx",
// display name "Kilnworks XML", platform name "Kilnworks"; the probe is a
// file that starts with "<kwx".

namespace Core {

class kwKWXObjectLoader : public kwObjectLoader {
  KW_CLASS(kwKWXObjectLoader, kwObjectLoader, KW_NO_FIELDS)
 public:
  kwKWXObjectLoader() = default;
  // Reads the file through a kwKWXFile made for the read; 0 or 1.
  int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
           const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwx"; }
  const char* getName() const override { return "Kilnworks XML"; }
  const char* getPlatformName() const override { return "Kilnworks"; }
  bool testFileMemory(const void* memory, uint32_t size) const override {
    return size >= 4 && std::memcmp(memory, "<kwx", 4) == 0;
  }
  uint32_t getTestFileMemorySize() const override { return 4; }
};

class kwKWXObjectSaver : public kwObjectSaver {
  KW_CLASS(kwKWXObjectSaver, kwObjectSaver, KW_NO_FIELDS)
 public:
  kwKWXObjectSaver() = default;
  // Writes the directory through a kwKWXFile; 0, or 1 when the save failed.
  int write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwx"; }
  const char* getName() const override { return "Kilnworks XML"; }
};

// Registers the KWX loader and saver (they enter their tables as they
// register).
void kwRegisterKWXClasses();

}  // namespace Core
