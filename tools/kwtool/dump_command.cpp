#include "tools/kwtool/dump_command.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/storage_catalogue.h"
#include "core/io/storage_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "render/scene/scene_outline.h"
#include "render/scene/scene_registration.h"
#include "tools/kwtool/object_system_start.h"
#include "tools/kwtool/script_libraries.h"

namespace {

using namespace Core;

// The engine path of a host path: the host media rooted at "/".
std::string enginePath(const char* hostPath) {
  char resolved[PATH_MAX];
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    if (realpath(".", resolved) == nullptr) return std::string();
    path = std::string(resolved) + "/" + path;
  }
  return "host:" + path;
}

// The bytes of an engine file, or false.
bool readAll(const char* path, std::vector<char>* out) {
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return false;
  bool ok = file->open(path, kwFile::kModeRead) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(file->getSize()));
    ok = file->read(out->data(), out->size()) == out->size();
    file->close();
  }
  file->release();
  return ok;
}

// The outlines of the scenes of a directory (scene infos, else the root
// nodes); false when it holds none.
bool printScenes(kwObjectDirectory* directory) {
  std::string text;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    kwObject* object = directory->getObject(i);
    if (object != nullptr && object->isOfType(Sg::kwSceneInfo::getClassMetaSafe()))
      text += Sg::kwOutlineScene(static_cast<Sg::kwSceneInfo*>(object));
  }
  for (int i = 0; text.empty() && i < directory->getObjectCount(); ++i) {
    kwObject* object = directory->getObject(i);
    if (object == nullptr || !object->isOfType(Sg::kwNode::getClassMetaSafe())) continue;
    auto* node = static_cast<Sg::kwNode*>(object);
    if (node->getParentCount() == 0) text += Sg::kwOutlineNode(node);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return !text.empty();
}

}  // namespace

int kwtoolDumpCommand(int argc, char** argv) {
  // The script classes a file's objects may be of come from the libraries
  // of --scripts, as convert takes them.
  std::string scripts;
  if (argc >= 2 && std::string(argv[0]) == "--scripts") {
    scripts = argv[1];
    argc -= 2;
    argv += 2;
  }
  const bool tree = argc == 2 && std::string(argv[0]) == "--tree";
  if (tree) {
    --argc;
    ++argv;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: kwtool dump [--scripts DIR] [--tree] FILE\n");
    return 2;
  }
  kwSetProgramFolder("/");
  if (kwtool::startObjectSystem() != 0) return 1;
  if (kwtool::registerFrameworkClasses() != 0) {
    kwtool::stopObjectSystem();
    return 1;
  }
  kwRegisterStorageCatalogue();
  kwRegisterKWBClasses();
  kwRegisterKWXClasses();
  kwRegisterKWZClasses();
  Sg::kwRegisterSceneClasses();
  // As convert does: the files a file depends on live in the game's data
  // root, not here; a dependency that cannot be opened is kept by its name
  // and path, and printed so.
  if (kwRegistry* registry = kwGetCoreRegistry()) registry->setBool("Core/@blindDependencies", true);
  kwtool::ScriptLibraries libraries;
  if (!scripts.empty() && !kwtool::loadScriptLibraries(scripts, &libraries)) {
    kwtool::stopWithScriptLibraries(&libraries);
    return 1;
  }

  int result = 1;
  const std::string source = enginePath(argv[0]);
  // The text goes through the memory device, then to standard output.
  const char* text = "ram:/kwtool_dump.kwx";
  kwObjectLoader* loader = kwObjectLoader::chooseLoader(source.c_str());
  kwObjectDirectory* directory =
      static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  std::vector<char> bytes;
  if (loader == nullptr || directory == nullptr) {
    std::fprintf(stderr, "kwtool: '%s' is no object file this build reads\n", argv[0]);
  } else if (loader->read(directory, source.c_str(), kBlocking, nullptr) != 0) {
    std::fprintf(stderr, "kwtool: '%s' could not be read\n", argv[0]);
  } else if (tree) {
    if (printScenes(directory)) {
      result = directory->getLostObjectCount() > 0 ? 1 : 0;
      if (result != 0)
        std::fprintf(stderr, "kwtool: %d objects of '%s' could not be read\n", directory->getLostObjectCount(),
                     argv[0]);
    } else {
      std::fprintf(stderr, "kwtool: '%s' holds no scene\n", argv[0]);
    }
  } else {
    kwKWXFile file(kwGetMemoryPool(kwPoolIdTemporary));
    if (file.writeFile(text, directory) != 0 || !readAll(text, &bytes)) {
      std::fprintf(stderr, "kwtool: '%s' could not be printed\n", argv[0]);
    } else {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      result = 0;
      if (directory->getLostObjectCount() > 0) {
        std::fprintf(stderr, "kwtool: %d objects of '%s' could not be read (named above)\n",
                     directory->getLostObjectCount(), argv[0]);
        result = 1;
      }
    }
    if (kwFileContext* context = kwFileContext::getExistingInstance()) context->removeMemoryFile(text);
  }
  kwObjectRelease(directory);
  kwtool::stopWithScriptLibraries(&libraries);
  return result;
}
