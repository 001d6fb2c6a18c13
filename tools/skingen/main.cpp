// kwskingen: writes the sample's skinned model (kwskingen MODEL WALK): the
// skeleton, the skinned scene and its material to the object file MODEL and
// the compressed walk cycle's animation to the object file WALK (kinds by
// their extensions: .kwx, .kwb or .kwz). The build runs it to put both into
// the sample's data root.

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
    std::fprintf(stderr, "usage: kwskingen MODEL.kwx|.kwb|.kwz WALK.kwx|.kwb|.kwz\n");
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
  const std::string walk = enginePath(argv[2]);
  const int result =
      out.empty() || walk.empty() ? 1 : AnimTools::kwWriteSampleSkinnedModel(out.c_str(), walk.c_str());
  if (result != 0) std::fprintf(stderr, "kwskingen: '%s' and '%s' were not written\n", argv[1], argv[2]);
  Core::kwCoreShutdown();
  return result;
}
