// kwskingen: writes the sample's skinned model (kwskingen MODEL WALK): the
// skeleton and the skinned scene to the object file MODEL (kind by its
// extension: .kwx, .kwb or .kwz) and the compressed walk cycle's stream to
// WALK. The build runs it to put both into the sample's data root.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/storage_catalogue.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/core_startup.h"
#include "render/anim/animation.h"
#include "tools/animenc/sample_skinned_model.h"

namespace {

// The engine path of a host path: the host media rooted at "/".
std::string enginePath(const char* hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (realpath(".", here) == nullptr) return std::string();
    path = std::string(here) + "/" + path;
  }
  return "host:" + path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kwskingen OUT.kwx|OUT.kwb|OUT.kwz WALK\n");
    return 2;
  }
  Core::kwSetProgramFolder("/");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  if (!Core::kwIsObjectSystemActive()) {
    std::fprintf(stderr, "kwskingen: the Core could not be started\n");
    return 1;
  }
  Core::kwRegisterStorageCatalogue();
  Core::kwRegisterKWBClasses();
  Core::kwRegisterKWXClasses();
  Core::kwRegisterKWZClasses();
  Anim::kwRegisterAnimClasses();
  const std::string out = enginePath(argv[1]);
  const int result = out.empty() ? 1 : AnimTools::kwWriteSampleSkinnedModel(out.c_str(), argv[2]);
  if (result != 0) std::fprintf(stderr, "kwskingen: '%s' and '%s' were not written\n", argv[1], argv[2]);
  Core::kwCoreShutdown();
  return result;
}
