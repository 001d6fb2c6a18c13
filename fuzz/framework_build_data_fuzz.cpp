// libFuzzer target: any bytes as the build data "system:/build.kwz", read as
// start-up reads it (the object "info", its archetype namespaces).

#include "fuzz/framework_files_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kwfuzz::writeDataFile(BuildData::kBuildDataPath, data, size)) return 0;
  Core::kwObjectDirectory* directory = loadObjectDirectory(BuildData::kBuildDataPath, nullptr, true);
  kwfuzz::useDirectory(directory);
  if (BuildData* build = BuildData::getInstance()) {
    kwfuzz::useObject(build);
    if (ArchetypeManager* archetypes = ArchetypeManager::getInstance()) {
      archetypes->initialize();
      archetypes->hasNamespace("enemies");
      archetypes->unloadArchetypeFiles();
      if (archetypes->_archetypeNamespaceList != nullptr) archetypes->_archetypeNamespaceList->removeAll();
    }
  }
  if (directory != nullptr) unloadObjectDirectory(BuildData::kBuildDataPath);
  return 0;
}
