#pragma once

// What the framework's start-up file targets share: the engine started as
// the fuzz targets start it, plus the framework's memory system, data roots
// and localized stream manager; the input placed as one of the files the
// program reads at start-up, read through the framework's own code, and
// what it gave used (each object printed field by field).

#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/localization/localization.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"
#include "fuzz/fuzz_engine.h"

namespace kwfuzz {

inline int refuseMount(const char*) { return -1; }

inline void startFramework() {
  static const bool started = [] {
    MemorySystem::computeBudgetsFor(0, nullptr);
    startEngine();
    MemorySystem::getInstance();
    createFrameworkMetaObjects();
    if (Core::kwObjectStreamManager::findInstance() == nullptr) {
      LocalizedObjectStreamManager::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    }
    KilnworksSystems::setLocalDataRoot("ram:/data/");
    if (KilnworksSystems* ks = KilnworksSystems::getInstance()) ks->setFileRoots();
    DeviceSystem::setArchiveMounter(&refuseMount);
    return true;
  }();
  (void)started;
}

// Writes the input as the engine file at a data path (the data roots lie in
// the memory device; each input replaces the last one's file).
inline bool writeDataFile(const char* path, const uint8_t* data, size_t size) {
  Core::kwFile file;
  if (file.open(path, Core::kwFile::kModeWrite) != 0) return false;
  const bool ok = size == 0 || file.write(data, size) == size;
  file.close();
  return ok;
}

// Every object of the loaded directory printed.
inline void useDirectory(Core::kwObjectDirectory* directory) {
  if (directory == nullptr) return;
  for (int i = 0; i < directory->getObjectCount(); ++i) useObject(directory->getObject(i));
}

}  // namespace kwfuzz
