#include "tools/kwtool/convert_command.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/darwin/platform_paths.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/storage_catalogue.h"
#include "core/object/meta/meta_object.h"
#include "tools/kwtool/object_system_start.h"

namespace {

using namespace Core;

// The object-file encodings this build converts, by extension. A format
// joins by registering its loader and saver classes here.
struct ConvertFormat {
  const char* extension;
  void (*registerClasses)();
};

constexpr ConvertFormat kFormats[] = {
    {"kwb", &kwRegisterKWBClasses},
    {"kwx", &kwRegisterKWXClasses},
    {"kwz", &kwRegisterKWZClasses},
};

const ConvertFormat* findFormat(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash)) return nullptr;
  for (const ConvertFormat& format : kFormats) {
    if (strcasecmp(dot + 1, format.extension) == 0) return &format;
  }
  return nullptr;
}

int usage() {
  std::fprintf(stderr, "usage: kwtool convert IN OUT\n  formats by extension:");
  for (const ConvertFormat& format : kFormats) std::fprintf(stderr, " .%s", format.extension);
  std::fprintf(stderr, "\n");
  return 2;
}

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

}  // namespace

int kwtoolConvertCommand(int argc, char** argv) {
  if (argc != 2) return usage();
  const ConvertFormat* in = findFormat(argv[0]);
  const ConvertFormat* out = findFormat(argv[1]);
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "kwtool: no object-file format for '%s'\n", in == nullptr ? argv[0] : argv[1]);
    return usage();
  }
  kwSetProgramFolder("/");
  if (kwtool::startObjectSystem() != 0) return 1;
  kwRegisterStorageCatalogue();
  in->registerClasses();
  out->registerClasses();

  int result = 1;
  kwObjectLoader* loader = kwObjectLoader::findLoaderByExtension(in->extension);
  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(out->extension);
  kwObjectDirectory* directory =
      static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  const std::string source = enginePath(argv[0]);
  const std::string target = enginePath(argv[1]);
  if (loader == nullptr || saver == nullptr || directory == nullptr) {
    std::fprintf(stderr, "kwtool: the object-file classes are not registered\n");
  } else if (loader->read(directory, source.c_str(), kBlocking, nullptr) != 0) {
    std::fprintf(stderr, "kwtool: '%s' could not be read\n", argv[0]);
  } else if (saver->write(directory, target.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "kwtool: '%s' could not be written\n", argv[1]);
  } else {
    std::printf("%s: %d objects\n", argv[1], directory->getObjectCount());
    result = 0;
  }
  kwObjectRelease(directory);
  kwtool::stopObjectSystem();
  return result;
}
