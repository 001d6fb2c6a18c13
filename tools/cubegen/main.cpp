// kwcubegen: writes the sample's cube scene with its material (kwcubegen
// OUT [CHECKER [TURNING [DEFAULT MISSING]]]), the object file kind chosen by
// the extension of OUT (.kwx, .kwb or .kwz), with CHECKER the checker
// texture its material names, with TURNING the turning cube (the cube under
// a keyframed quarter turn about +Z, named after its file) and with DEFAULT
// and MISSING the fallback images of the diffuse materials, with BEAM and
// SCORCH the textures of the sample's beam and scorch effects.
// The build runs it to put the cube and its texture into the sample's data
// root. Both cubes draw with the framework's StandardDiffuseMaterial: the
// checker texture times white, through the project's effect
// "StandardDiffuse.effect" (shaders-shared:/StandardDiffuse.kwz).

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
#include "core/runtime/memory/core_startup.h"
#include "core/object/handles/handle_name.h"
#include "core/object/meta/object.h"
#include "framework/materials/framework_materials.h"
#include "render/scene/cube_scene.h"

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

// The sample cube's material; null when it cannot be made.
StandardDiffuseMaterial* makeCubeMaterial() {
  auto* material = static_cast<StandardDiffuseMaterial*>(
      StandardDiffuseMaterial::getClassMetaSafe()->createInstance(nullptr));
  if (material == nullptr) return nullptr;
  material->setName(Sg::kCubeMaterialName);
  material->_textureName_diffuse = Core::kwStringRef(Sg::kCubeCheckerPath);
  material->_effectHandle.initFromName(Core::kwHandleName("StandardDiffuse.effect"));
  return material;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc == 5 || argc == 7 || argc > 8) {
    std::fprintf(stderr,
                 "usage: kwcubegen OUT.kwx|OUT.kwb|OUT.kwz [CHECKER.kwz [TURNING.kwz [DEFAULT.kwz MISSING.kwz "
                 "[BEAM.kwz SCORCH.kwz]]]]\n");
    return 2;
  }
  Core::kwSetProgramFolder("/");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  if (!Core::kwIsObjectSystemActive()) {
    std::fprintf(stderr, "kwcubegen: the Core could not be started\n");
    return 1;
  }
  Core::kwRegisterStorageCatalogue();
  Core::kwRegisterKWBClasses();
  Core::kwRegisterKWXClasses();
  Core::kwRegisterKWZClasses();
  StandardDiffuseMaterial* material = makeCubeMaterial();
  const std::string out = enginePath(argv[1]);
  int result = out.empty() || material == nullptr ? 1 : Sg::kwWriteCubeScene(out.c_str(), material);
  if (result != 0) std::fprintf(stderr, "kwcubegen: '%s' was not written\n", argv[1]);
  if (result == 0 && argc >= 3) {
    const std::string checker = enginePath(argv[2]);
    result = checker.empty() ? 1 : Sg::kwWriteCheckerTexture(checker.c_str());
    if (result != 0) std::fprintf(stderr, "kwcubegen: '%s' was not written\n", argv[2]);
  }
  if (result == 0 && argc >= 4) {
    const std::string turning = enginePath(argv[3]);
    result = turning.empty() ? 1 : Sg::kwWriteTurningCubeScene(turning.c_str(), material);
    if (result != 0) std::fprintf(stderr, "kwcubegen: '%s' was not written\n", argv[3]);
  }
  if (result == 0 && argc >= 6) {
    const std::string fallback = enginePath(argv[4]);
    const std::string missing = enginePath(argv[5]);
    result = fallback.empty() || Sg::kwWriteSolidTexture(fallback.c_str(), Sg::kDefaultTextureColour) != 0 ? 1 : 0;
    if (result == 0) result = missing.empty() || Sg::kwWriteSolidTexture(missing.c_str(), Sg::kMissingTextureColour) != 0;
    if (result != 0) std::fprintf(stderr, "kwcubegen: the fallback images were not written\n");
  }
  if (result == 0 && argc == 8) {
    const std::string beam = enginePath(argv[6]);
    const std::string scorch = enginePath(argv[7]);
    result = beam.empty() || Sg::kwWriteBeamTexture(beam.c_str()) != 0 ? 1 : 0;
    if (result == 0) result = scorch.empty() || Sg::kwWriteScorchTexture(scorch.c_str()) != 0;
    if (result != 0) std::fprintf(stderr, "kwcubegen: the effect textures were not written\n");
  }
  Core::kwObjectRelease(material);
  Core::kwCoreShutdown();
  return result;
}
