#pragma once

#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"

// The KWB loader and saver of the loader and saver tables: extension "kwb",
// display name "Kilnworks Binary", platform name "Kilnworks". The loader's
// probe looks for the cookie 0xFADA at byte 40 in this machine's byte order.

namespace Core {

class kwKWBObjectLoader : public kwObjectLoader {
  KW_CLASS(kwKWBObjectLoader, kwObjectLoader, KW_NO_FIELDS)
 public:
  kwKWBObjectLoader() = default;
  // Reads the file through a kwKWBFile attached to the directory, then adds
  // the objects of the file's root info (with their names and namespaces)
  // and every object whose class roots all its instances. 0 or 1.
  int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
           const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwb"; }
  const char* getName() const override { return "Kilnworks Binary"; }
  const char* getPlatformName() const override { return "Kilnworks"; }
  bool testFileMemory(const void* memory, uint32_t size) const override;
  uint32_t getTestFileMemorySize() const override;
};

// How a directory is written: in this machine's byte order or the opposite
// one, with equal entries shared or not.
struct kwKWBWriteOptions {
  bool endianSwap = false;
  bool sharing = true;
};

class kwKWBObjectSaver : public kwObjectSaver {
  KW_CLASS(kwKWBObjectSaver, kwObjectSaver, KW_NO_FIELDS)
 public:
  kwKWBObjectSaver() = default;
  // Writes the directory's objects under a root info named "root" that
  // lists them with their names and namespaces. 0 when at least one entry
  // was written, else 1.
  int write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwb"; }
  const char* getName() const override { return "Kilnworks Binary"; }
  // write() with the given options.
  static int writeDirectory(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters,
                            const kwKWBWriteOptions& options);
};

// Registers the KWB file class, loader and saver (the loader and saver
// enter their tables as they register).
void kwRegisterKWBClasses();

}  // namespace Core
