// libFuzzer target: any bytes as the French sibling of a level file, applied
// to the level's objects as a load applies it, then the level used.

#include "fuzz/framework_files_fuzz.h"

namespace {

const char kLevel[] =
    "<kwx>\n<object refname=\"t\" type=\"LocalizeAttribute\" root=\"true\"/>\n"
    "<object refname=\"u\" type=\"FileDependencyObject\" root=\"true\"><var name=\"_path\" value=\"x\"/></object>\n"
    "</kwx>\n";

// The level as a KWZ file, written once from its text.
void writeLevel() {
  static kwfuzz::MemoryFile source("ram:/level_source.kwx", reinterpret_cast<const uint8_t*>(kLevel),
                                   sizeof kLevel - 1);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  if (directory == nullptr || saver == nullptr || directory->load(source.path(), Core::kBlocking, nullptr) != 0 ||
      saver->write(directory, "levels:/a/b.kwz", nullptr) != 0) {
    std::fprintf(stderr, "fuzz: the level could not be written\n");
    std::abort();
  }
  Core::kwObjectRelease(directory);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  writeLevel();
  DeviceSystem::_languageString = Core::kwStringRef("fr");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kwfuzz::writeDataFile("levels:/a/b_fr.kwz", data, size)) return 0;
  Core::kwObjectDirectory* directory = loadObjectDirectory("levels:/a/b.kwz", nullptr, true);
  kwfuzz::useDirectory(directory);
  LocalizedObjectStreamManager::isLocalizationPending(directory);
  if (directory != nullptr) unloadObjectDirectory("levels:/a/b.kwz");
  if (findObjectDirectory("levels:/a/b_fr.kwz") != nullptr) unloadObjectDirectory("levels:/a/b_fr.kwz");
  return 0;
}
