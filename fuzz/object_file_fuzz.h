#pragma once

// The body of the KWB, KWX and KWZ targets: the first input byte chooses the
// loader's parameters, the rest is the file.
//
//   bit 0  blind objects: classes the program lacks are made from the file
//          ("Core/@blindObjects"; the binary reader only)
//   bit 1  root every object (_rootAllObjects)
//   bit 2  lifetime checks: the reader keeps every object it loads and the
//          directory checks them for outside holders when it resets
//          (_assertObjectLifetimes)
//   bit 3  object names discarded (_discardObjectNames)
//
// The file is loaded from a memory file into a fresh directory and, whether
// the load succeeds or not, whatever the directory holds is used as the tool
// uses it (fuzz_engine.h): walked, printed, written in every form, the
// binary form read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io/kwb/kwb_file.h"
#include "core/io/objects/object_load_parameters.h"
#include "fuzz/fuzz_engine.h"

namespace kwfuzz {

inline int loadObjectFile(const char* extension, const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const std::string path = std::string("ram:/fuzz_input.") + extension;
  MemoryFile file(path.c_str(), data + 1, size - 1);
  if (!file.ok()) return 0;

  Core::kwObjectLoadParameters parameters;
  parameters._rootAllObjects = (flags & 2) != 0;
  parameters._assertObjectLifetimes = (flags & 4) != 0;
  parameters._discardObjectNames = (flags & 8) != 0;
  const bool blind = Core::kwKWBFile::getBlindObjects();
  Core::kwKWBFile::setBlindObjects((flags & 1) != 0);

  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension(extension);
  Core::kwObjectDirectory* directory = newDirectory();
  if (loader != nullptr && directory != nullptr) {
    loader->read(directory, file.path(), Core::kBlocking, &parameters);
    useLoaded(directory);
  }
  Core::kwObjectRelease(directory);
  Core::kwKWBFile::setBlindObjects(blind);
  return 0;
}

}  // namespace kwfuzz
