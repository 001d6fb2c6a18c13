// libFuzzer target: any bytes as a level file and as the game's smoke-test
// file, read as the program reads them. The level is loaded into the game,
// runs a few frames in edit and run state and is unloaded; every smoke test
// of the smoke file runs for a bounded number of frames on the smoke-test
// manager.

#include "devtools/smoke/smoke_tests.h"
#include "devtools/debug/debug_tools.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "fuzz/framework_files_fuzz.h"

namespace {

constexpr const char kLevelPath[] = "levels:/fuzz/fuzz.kwz";
constexpr const char kSmokePath[] = "smoke:/smoke.kwz";
constexpr int kSmokeFrames = 64;

void runLevel() {
  Game* game = Game::getInstance();
  if (game == nullptr) return;
  if (Level* level = game->loadLevel(kLevelPath, true)) {
    level->onUpdate(0.1f, LES_Edit);
    level->onUpdate(0.1f, LES_Run);
    level->onUpdate(0.1f, LES_Run);
    game->unloadLevel(level);
  }
}

void runSmokeTests() {
  Core::kwObjectDirectory* directory = loadObjectDirectory(kSmokePath, nullptr, true);
  if (directory == nullptr) return;
  auto* manager = static_cast<SmokeTestManager*>(SmokeTestManager::getClassMetaSafe()->createInstance(nullptr));
  if (manager != nullptr) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object != nullptr && object->isOfType(SmokeTest::getClassMetaSafe())) {
        manager->addTest(static_cast<SmokeTest*>(object));
      }
    }
    for (int frame = 0; frame < kSmokeFrames && manager->isRunning(); ++frame) {
      manager->render();
      manager->update();
    }
    manager->reportUnfinished();
    (void)manager->getExitCode();
    Core::kwObjectRelease(manager);
  }
  LiveEditStateManager::getInstance()->setState(LES_Edit);
  unloadObjectDirectory(kSmokePath);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  if (Game* game = Game::getInstance()) game->initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (kwfuzz::writeDataFile(kLevelPath, data, size)) runLevel();
  if (kwfuzz::writeDataFile(kSmokePath, data, size)) runSmokeTests();
  return 0;
}
