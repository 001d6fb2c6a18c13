// libFuzzer target: any bytes as a save file and its backup on "mem:" (the
// first byte says where the save's bytes end and the backup's begin), read
// as the game's scripts read them: initialize (with the backup recovery),
// the saved object fetched and used, a write with its rotation, initialize
// again on what the rotation left.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/io/darwin/platform_paths.h"
#include "framework/app/device_system.h"
#include "fuzz/framework_files_fuzz.h"
#include "game/module/save_data.h"
#include "game/module/wyl3_module.h"
#include "scripting/manager/script_services.h"
#include "script/values/register_all_types.h"

namespace {

std::string gFolder;

// The saved object's fields in their text forms (what the scripts read of
// it). Its references are not walked: a script object's `_meta` leads into
// the whole class graph.
void useSaved(Core::kwObject* object) {
  Core::kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  Core::kwStringRef text;
  for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (!field->getStatic()) field->getFieldString(text, object, nullptr);
  }
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kw_game_save_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gFolder = pattern;
  Core::kwSetDocumentsFolder(gFolder.c_str());
  kwfuzz::startFramework();
  DotNet::registerAllTypes();
  registerGameModule();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = gFolder + "/save";
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  const size_t split = size > 0 ? std::min<size_t>(data[0] * 16u, size - 1) : 0;
  const uint8_t* bytes = size > 0 ? data + 1 : data;
  const size_t length = size > 0 ? size - 1 : 0;
  writeBytes(folder + "/progress.kwx", bytes, std::min(split, length));
  if (split < length) writeBytes(folder + "/progress-backup.kwx", bytes + split, length - split);

  SaveData* save = SaveData::instantiateFromPool(nullptr);
  if (save == nullptr) return 0;
  save->initialize("mem:/save/progress.kwx");
  Core::kwObject* kept = save->getObjectByName("progress");
  useSaved(kept);
  if (kept != nullptr) {
    save->addObject(kept, "progress");
  } else {
    KeyValuePair* fresh = KeyValuePair::instantiateFromPool(nullptr);
    save->addObject(fresh, "progress");
    Core::kwObjectRelease(fresh);
  }
  save->writeSaveDataToKwx();
  save->deinitialize();
  if (save->initialize("mem:/save/progress.kwx")) useSaved(save->getObjectByName("progress"));
  save->deinitialize();
  Core::kwObjectRelease(save);
  return 0;
}
