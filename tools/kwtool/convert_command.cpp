#include "tools/kwtool/convert_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/storage_catalogue.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/systems_level/light_mapped_model.h"
#include "render/scene/cube_scene.h"
#include "render/transform/transform_nodes.h"
#include "tools/kwtool/object_system_start.h"
#include "tools/kwtool/script_libraries.h"

namespace {

using namespace Core;

// The file's objects let go of what their object fields hold, so that
// objects holding each other in a ring (UI scenes that are templates of one
// another, a template holding its own instance) are freed with the
// directory. The running game cuts such rings when it builds the scenes;
// the tool builds nothing and is done with the objects once they are
// written.
void dropObjectReferences(kwObjectDirectory* directory) {
  if (directory == nullptr) return;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    kwObject* object = directory->getObject(i);
    if (object == nullptr) continue;
    const kwMetaObject* meta = object->getMeta();
    for (int f = 0; meta != nullptr && f < meta->getMetaFieldCount(); ++f) {
      kwMetaField* field = meta->getMetaField(f);
      if (field != nullptr && !field->getStatic() && dynamic_cast<kwObjectRefMetaField*>(field) != nullptr) {
        field->destructField(object);
      }
    }
  }
}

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
  std::fprintf(stderr, "usage: kwtool convert [--scripts DIR] [--light-map SCENE.kwz] IN OUT\n  formats by extension:");
  for (const ConvertFormat& format : kFormats) std::fprintf(stderr, " .%s", format.extension);
  std::fprintf(stderr, "\n");
  return 2;
}

// The input is read with the tool's own file calls and handed to the
// engine as a memory file; the output is written by the engine into a
// memory file and then copied out. So the host paths of the arguments never
// pass through the engine's media.
bool readHostFile(const char* path, std::vector<char>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool copyOut(const char* enginePath, const char* hostPath) {
  kwFile file;
  if (file.open(enginePath, kwFile::kModeRead) != 0) return false;
  std::vector<char> bytes(static_cast<size_t>(file.getSize()));
  const bool read = file.read(bytes.data(), bytes.size()) == bytes.size();
  file.close();
  if (!read) return false;
  FILE* out = std::fopen(hostPath, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// The name a directory loaded from hostPath gets: its file name without the
// extension, split as engine paths split it.
std::string loadedName(const char* hostPath) {
  const char* slash = std::strrchr(hostPath, '/');
  const std::string enginePath = std::string("ram:/") + (slash != nullptr ? slash + 1 : hostPath);
  kwFilePath* path = kwFilePath::instantiate();
  std::string name;
  if (path != nullptr && path->set(enginePath.c_str()) == 0) name = path->getFile();
  kwObjectRelease(path);
  return name;
}

// Allocation failures during the conversion. The first is kept for the
// summary; once one has happened, the reports that follow from it (one per
// object that could not be made) are counted, not printed.
struct AllocationWatch {
  int failures = 0;
  int quietReports = 0;
  std::string firstPool;
  size_t firstSize = 0;
  kwReportCallback previousReports = nullptr;
  kwAllocationFailureCallbackType previousFailure = nullptr;
};
AllocationWatch* gWatch = nullptr;

int onAllocationFailure(const kwAllocationEvent* event) {
  if (gWatch != nullptr && event != nullptr && event->kind == kwAllocationEventFailed) {
    if (gWatch->failures++ == 0) {
      gWatch->firstPool = event->pool != nullptr && !event->pool->_name.isEmpty() ? event->pool->_name.c_str() : "?";
      gWatch->firstSize = event->size;
    }
  }
  return 1;
}

int onReport(int severity, const char* text) {
  if (gWatch != nullptr && gWatch->failures > 0) {
    ++gWatch->quietReports;
    return 0;
  }
  if (gWatch != nullptr && gWatch->previousReports != nullptr) return gWatch->previousReports(severity, text);
  return 0;
}

class WatchAllocations {
 public:
  explicit WatchAllocations(AllocationWatch& watch) : _watch(watch) {
    watch.previousReports = kwGetReportCallback();
    watch.previousFailure = kwAllocationFailureCallback;
    gWatch = &watch;
    kwSetReportCallback(&onReport);
    kwAllocationFailureCallback = &onAllocationFailure;
  }
  ~WatchAllocations() {
    kwAllocationFailureCallback = _watch.previousFailure;
    kwSetReportCallback(_watch.previousReports);
    gWatch = nullptr;
  }
  WatchAllocations(const WatchAllocations&) = delete;
  WatchAllocations& operator=(const WatchAllocations&) = delete;

 private:
  AllocationWatch& _watch;
};

// The object a level's light-mapped model system looks for.
constexpr const char kLightMappedModelName[] = "LightMappedModel";

// The light-mapped scenery of a level: the scene (a cube of edge 2 standing
// on the ground at (-8, 6), under the cube material, named after the file)
// written to hostPath, and the hash of the level's static entities, as the
// level computes it, stored in the level's "LightMappedModel". False (said
// on stderr) when the level has none or the scene cannot be written.
bool stampLightMap(kwObjectDirectory* directory, const char* hostPath) {
  kwObject* found = directory->getObjectByName(kLightMappedModelName);
  if (found == nullptr || !found->isOfType(LightMappedModel::getClassMetaSafe())) {
    std::fprintf(stderr, "kwtool: the level holds no LightMappedModel named \"%s\"\n", kLightMappedModelName);
    return false;
  }
  auto* model = static_cast<LightMappedModel*>(found);
  auto* entities = static_cast<EntityList*>(EntityList::getClassMetaSafe()->createInstance(nullptr));
  if (entities == nullptr) return false;
  for (int i = 0;; ++i) {
    kwObject* entity = directory->getObjectByType(Entity::getClassMetaSafe(), i);
    if (entity == nullptr) break;
    entities->append(entity);
  }
  model->_cachedLightMapHash = computeLightMapHash(entities);
  std::printf("light map hash %08x over %d entities\n", model->_cachedLightMapHash, entities->getCount());
  kwObjectRelease(entities);
  std::string name = hostPath;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  Sg::kwSceneInfo* scene = Sg::kwMakeCubeScene(nullptr, name.c_str());
  auto* top = scene != nullptr ? static_cast<Sg::kwGroup*>(scene->_sceneGraph) : nullptr;
  auto* place = top != nullptr && top->getChildCount() > 0 ? static_cast<Sg::kwTransform*>(top->getChild(0)) : nullptr;
  if (place == nullptr) {
    kwObjectRelease(scene);
    std::fprintf(stderr, "kwtool: the light-mapped scene could not be made\n");
    return false;
  }
  place->_m = Math::kwMatrix44f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -8, 6, 1, 1);
  const std::string target = "ram:/kwtool_light_map.kwz";
  if (Sg::kwWriteCubeSceneInfo(scene, target.c_str()) != 0 || !copyOut(target.c_str(), hostPath)) {
    std::fprintf(stderr, "kwtool: '%s' could not be written\n", hostPath);
    return false;
  }
  return true;
}

}  // namespace

int kwtoolConvertCommand(int argc, char** argv) {
  std::string scripts;
  if (argc >= 2 && std::strcmp(argv[0], "--scripts") == 0) {
    scripts = argv[1];
    argc -= 2;
    argv += 2;
  }
  std::string lightMap;
  if (argc >= 2 && std::strcmp(argv[0], "--light-map") == 0) {
    lightMap = argv[1];
    argc -= 2;
    argv += 2;
  }
  if (argc != 2) return usage();
  const ConvertFormat* in = findFormat(argv[0]);
  const ConvertFormat* out = findFormat(argv[1]);
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "kwtool: no object-file format for '%s'\n", in == nullptr ? argv[0] : argv[1]);
    return usage();
  }
  std::vector<char> input;
  if (!readHostFile(argv[0], input)) {
    std::fprintf(stderr, "kwtool: '%s' cannot be read\n", argv[0]);
    return 1;
  }
  if (kwtool::startObjectSystem(input.size()) != 0) return 1;
  if (kwtool::registerFrameworkClasses() != 0) {
    kwtool::stopObjectSystem();
    return 1;
  }
  kwRegisterStorageCatalogue();
  // The files a file depends on live in the game's data root, not here: a
  // dependency that cannot be opened is kept by its name and path, so the
  // converted file still names it.
  if (kwRegistry* registry = kwGetCoreRegistry()) registry->setBool("Core/@blindDependencies", true);
  in->registerClasses();
  out->registerClasses();
  kwtool::ScriptLibraries libraries;
  if (!scripts.empty() && !kwtool::loadScriptLibraries(scripts, &libraries)) {
    kwtool::stopWithScriptLibraries(&libraries);
    return 1;
  }

  int result = 1;
  kwObjectLoader* loader = kwObjectLoader::findLoaderByExtension(in->extension);
  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(out->extension);
  kwObjectDirectory* directory =
      static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  // The directory takes the name the game's stream manager gives the
  // converted file when it loads it (its file name without the extension),
  // so that handles to the file's own objects ("this.x") are read under the
  // namespace the loaded objects are bound in.
  if (directory != nullptr) directory->setName(loadedName(argv[1]).c_str());
  const std::string source = std::string("ram:/kwtool_in.") + in->extension;
  const std::string target = std::string("ram:/kwtool_out.") + out->extension;
  kwFileContext* context = kwFileContext::getInstance();
  AllocationWatch watch;
  {
    WatchAllocations watching(watch);
    if (context == nullptr ||
        context->addMemoryFile(source.c_str(), input.data(), static_cast<uint32_t>(input.size()), true) != 0) {
      std::fprintf(stderr, "kwtool: the file context did not start\n");
    } else if (loader == nullptr || saver == nullptr || directory == nullptr) {
      std::fprintf(stderr, "kwtool: the object-file classes are not registered\n");
    } else if (loader->read(directory, source.c_str(), kBlocking, nullptr) != 0) {
      if (watch.failures == 0) std::fprintf(stderr, "kwtool: '%s' could not be read\n", argv[0]);
    } else if (watch.failures > 0) {
      // Reported below: a load that ran out of memory is not whole.
    } else if (directory->getLostObjectCount() > 0) {
      // A conversion that drops objects is no conversion: nothing is written.
      std::fprintf(stderr, "kwtool: %d objects of '%s' could not be read (named above); '%s' is not written\n",
                   directory->getLostObjectCount(), argv[0], argv[1]);
    } else if (!lightMap.empty() && !stampLightMap(directory, lightMap.c_str())) {
      // Said by the stamp.
    } else if (saver->write(directory, target.c_str(), nullptr) != 0 || watch.failures > 0) {
      if (watch.failures == 0) std::fprintf(stderr, "kwtool: '%s' could not be written\n", argv[1]);
    } else if (!copyOut(target.c_str(), argv[1])) {
      std::fprintf(stderr, "kwtool: '%s' could not be written\n", argv[1]);
    } else {
      std::printf("%s: %d objects\n", argv[1], directory->getObjectCount());
      result = 0;
    }
  }
  if (watch.failures > 0) {
    std::fprintf(stderr,
                 "kwtool: %d allocations failed while converting '%s' (the first: %zu bytes from the pool %s; %d "
                 "reports that followed are not shown); '%s' is not written\n",
                 watch.failures, argv[0], watch.firstSize, watch.firstPool.c_str(), watch.quietReports, argv[1]);
    result = 1;
  }
  // Channel groups that list each other (the program refuses such loops
  // when it loads them) would hold each other past the release.
  CSoundSystem::refuseChannelGroupLoops(directory);
  dropObjectReferences(directory);
  kwObjectRelease(directory);
  // The script classes go after the objects made of them.
  kwtool::stopWithScriptLibraries(&libraries);
  return result;
}
