// libFuzzer target: any bytes as an effect file, played. Bit 0 of the first
// byte chooses the form (clear: KWX text, set: KWB binary), the rest is the
// file. It is loaded from a memory file, every effect in it (at most four)
// is spawned on a fresh manager with small fixed pools (every registered
// primitive kind and the tests' own primitive, which writes vertices into a
// recording geometry builder), the manager runs 30 frames with its batches
// inline, then every effect is killed and one more frame lets them go:
// nothing may then be left in any pool.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/objects/object_load_parameters.h"
#include "effects/vfx/vfx_registration.h"
#include "fuzz/fuzz_engine.h"
#include "tests/effects/vfx/vfx_test_kinds_impl.h"

namespace {

constexpr int kMostEffects = 4;
constexpr int kFrames = 30;

void fail(const char* what) {
  std::fprintf(stderr, "vfx_effect_fuzz: %s\n", what);
  std::abort();
}

void play(Core::kwObjectDirectory* directory) {
  Vfx::kwVfxBudget* budget = VfxTest::smallBudget();
  Vfx::kwVfxManager* manager = VfxTest::makeManager(budget, /*fixed=*/true, /*useJobQueue=*/false);
  Core::kwObjectRelease(budget);
  if (manager == nullptr) fail("no manager");
  Math::kwMatrix44f view;
  view.makeLookAt(Math::kwVec3f(0.0f, -10.0f, 2.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwMatrix44f projection;
  projection.makePerspectiveProjection(1.2f, -1.0f, 1.333f, 0.1f, 1000.0f);
  manager->setCamera(view, projection);
  manager->_debugVisualizationLevel = Vfx::DebugVisualizationLevel::kAll;
  VfxTest::RecordingDrawer drawer;
  manager->_debugDrawer = &drawer;

  Core::kwHandle handles[kMostEffects];
  int spawned = 0;
  for (int i = 0; i < directory->getObjectCount() && spawned < kMostEffects; ++i) {
    Core::kwObject* object = directory->getObject(i);
    if (object == nullptr || !object->isOfType(Vfx::kwVfxEffect::getClassMetaSafe())) continue;
    Math::kwMatrix44f at;
    at.makeIdentity();
    at.m[3][0] = static_cast<float>(spawned);
    manager->spawnEffectAt(handles[spawned++], static_cast<Vfx::kwVfxEffect*>(object), at, 0xFFFF);
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    manager->update(1.0f / 30.0f);
    manager->finishUpdate();
    if (auto* recorder = static_cast<VfxTest::RecordingBuilder*>(manager->_pgb)) recorder->clear();
  }
  for (Core::kwHandle& handle : handles) manager->killSpawnedEffect(handle, 1);
  manager->update(1.0f / 30.0f);
  manager->finishUpdate();
  if (const char* left = VfxTest::leftInPools(manager)) fail(left);
  for (Core::kwHandle& handle : handles) {
    if (handle.getObject() != nullptr) fail("a handle outlived its effect");
  }
  manager->release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  Vfx::kwRegisterVfxClasses();
  VfxTest::registerTestKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const char* extension = (data[0] & 1) != 0 ? "kwb" : "kwx";
  const std::string path = std::string("ram:/vfx_effect_fuzz.") + extension;
  kwfuzz::MemoryFile file(path.c_str(), data + 1, size - 1);
  if (!file.ok()) return 0;
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension(extension);
  Core::kwObjectDirectory* directory = kwfuzz::newDirectory();
  if (loader != nullptr && directory != nullptr) {
    Core::kwObjectLoadParameters parameters;
    loader->read(directory, file.path(), Core::kBlocking, &parameters);
    play(directory);
  }
  Core::kwObjectRelease(directory);
  return 0;
}
