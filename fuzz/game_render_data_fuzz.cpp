// libFuzzer target: any bytes as the game's look data, read as the game
// reads it: as a level (its RendererSettingsComponent loads the images and
// the overlay file it names) loaded into the game and run for a few frames
// in run state, and as an object file of the game's materials, overlays
// and passes: every material rebuilt, every overlay prepared and updated,
// every pass activated and traversed for two frames on a render context
// over the recording fake of OpenGL ES (a "main" camera, a 64 x 48 back
// buffer). The device counts as high-end, so that every file is loaded.
//
// Input: the file's bytes (KWX text when they start with '<', else KWB).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "fuzz/framework_files_fuzz.h"
#include "fuzz/render_fuzz_engine.h"
#include "game/module/wyl3_module.h"
#include "game/render/game_materials.h"
#include "game/render/game_render_passes.h"
#include "game/render/overlay_effect.h"
#include "game/render/renderer_settings_component.h"
#include "render/camera/render_camera.h"
#include "render/passes/render_pass.h"
#include "script/values/register_all_types.h"

namespace {

constexpr const char kLevelPath[] = "levels:/fuzz/fuzz.kwz";

bool highEnd() { return true; }

kwfuzz::RenderEngine& engine() {
  static kwfuzz::RenderEngine e = [] {
    kwfuzz::startFramework();
    DotNet::registerAllTypes();
    registerGameModule();
    Render::kwRegisterGraphicsClasses();
    Render::kwRenderContext::getClassMetaSafe();
    RendererSettingsComponent::_highEndQuery = &highEnd;
    kwfuzz::RenderEngine made = kwfuzz::makeRenderEngine(64, 48);
    if (made.context != nullptr) made.context->setup();
    if (Game* game = Game::getInstance()) game->initialize();
    return made;
  }();
  return e;
}

void addCamera(Render::kwRenderContext* context) {
  auto* camera = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  if (camera == nullptr) return;
  camera->_pos = Math::kwVec3f(0, -20, 10);
  camera->_viewMatrix.makeLookAt(camera->_pos, Math::kwVec3f(0, 0, 0), Math::kwVec3f(0, 0, 1));
  camera->_projectionMatrix.makePerspectiveProjection(1.0f, 1.0f, 1.0f, 1.0f, 500.0f);
  camera->_viewportWidth = 64;
  camera->_viewportHeight = 48;
  context->addCamera(camera, "main");
  camera->release();
}

void runLevel() {
  Game* game = Game::getInstance();
  if (game == nullptr) return;
  if (Level* level = game->loadLevel(kLevelPath, true)) {
    for (int frame = 0; frame < 3; ++frame) level->onUpdate(0.1f, LES_Run);
    game->unloadLevel(level);
  }
}

void runObjects(kwfuzz::RenderEngine& e, const char* path) {
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory == nullptr) return;
  if (directory->load(path, Core::kBlocking, nullptr) == 0) {
    std::vector<Render::kwRenderPass*> passes;
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr) continue;
      if (object->isOfType(Sg::kwFxMaterial::getClassMetaSafe())) {
        static_cast<Sg::kwFxMaterial*>(object)->updateInstanceAttrs();
      } else if (object->isOfType(OverlayEffect::getClassMetaSafe())) {
        auto* overlay = static_cast<OverlayEffect*>(object);
        overlay->prepare();
        overlay->update(0.1f, e.context->getCamera("main"));
        overlay->update(0.1f, nullptr);
      } else if (object->isOfType(Render::kwRenderPass::getClassMetaSafe())) {
        passes.push_back(static_cast<Render::kwRenderPass*>(object));
      }
    }
    for (Render::kwRenderPass* pass : passes) {
      pass->activate();
      pass->onSizeChange();
      for (int frame = 0; frame < 2; ++frame) {
        pass->beginTraverse(e.context);
        pass->endTraverse(e.context);
      }
      pass->deactivate();
    }
    for (Render::kwRenderPass* pass : passes) pass->finalize();
  }
  Core::kwObjectRelease(directory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwfuzz::RenderEngine& e = engine();
  if (e.device == nullptr || e.context == nullptr || size > (1u << 20)) return 0;
  addCamera(e.context);
  if (kwfuzz::writeDataFile(kLevelPath, data, size)) runLevel();
  const bool binary = size == 0 || data[0] != '<';
  const kwfuzz::MemoryFile input(binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx", data, size);
  if (input.ok()) runObjects(e, input.path());
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
