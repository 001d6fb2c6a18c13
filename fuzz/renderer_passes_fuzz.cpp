// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding the derived render passes (full-screen,
// blur, ambient occlusion, cascade shadow, parallax, forward-lit, deferred
// shading and ambient, masked), their data objects, render targets and
// lights. The file is loaded; every light of the file is handed to every
// pass, and every pass is activated, sized and traversed for two frames on
// a render context over the recording fake of OpenGL ES (a "main" and a
// "scene" camera, a 64 x 48 back buffer), then deactivated.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "fuzz/render_fuzz_engine.h"
#include "render/camera/render_camera.h"
#include "render/lights/render_lights.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/masked_passes.h"

namespace {


void addCamera(Render::kwRenderContext* context, const char* name, const Math::kwVec3f& pos) {
  auto* camera = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
  if (camera == nullptr) return;
  camera->_pos = pos;
  camera->_near = 1.0f;
  camera->_far = 500.0f;
  camera->_viewMatrix.makeLookAt(pos, Math::kwVec3f(0, 0, 0), Math::kwVec3f(0, 0, 1));
  camera->_projectionMatrix.makePerspectiveProjection(1.0f, 1.0f, 1.0f, 1.0f, 500.0f);
  camera->_viewportWidth = 64;
  camera->_viewportHeight = 48;
  context->addCamera(camera, name);
  camera->release();
}

kwfuzz::RenderEngine& engine() {
  static kwfuzz::RenderEngine e = [] {
    kwfuzz::startEngine();
    Render::kwRegisterGraphicsClasses();
    // The classes a file may name register before it is read.
    Render::kwRenderContext::getClassMetaSafe();
    Render::kwRegisterDerivedPassClasses();
    for (Core::kwMetaObject* meta :
         {Render::kwRenderPointLight::getClassMetaSafe(), Render::kwRenderSpotLight::getClassMetaSafe(),
          Render::kwRenderDirectionalLight::getClassMetaSafe(), Render::kwRenderCamera::getClassMetaSafe(),
          PostEffectHelpers::getClassMetaSafe()}) {
      (void)meta;
    }
    kwfuzz::RenderEngine made = kwfuzz::makeRenderEngine(64, 48);
    if (made.context != nullptr) made.context->setup();
    return made;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwfuzz::RenderEngine& e = engine();
  if (e.device == nullptr || e.context == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const kwfuzz::MemoryFile input(binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx", data, size);
  if (!input.ok()) return 0;
  const char* path = input.path();
  // Fresh cameras for every input (a pass may have replaced one).
  addCamera(e.context, "main", Math::kwVec3f(0, -20, 10));
  addCamera(e.context, "scene", Math::kwVec3f(15, -20, 5));
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    std::vector<Render::kwRenderPass*> passes;
    std::vector<Render::kwRenderLight*> lights;
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr) continue;
      if (object->isOfType(Render::kwRenderPass::getClassMetaSafe())) {
        passes.push_back(static_cast<Render::kwRenderPass*>(object));
      } else if (object->isOfType(Render::kwRenderLight::getClassMetaSafe())) {
        lights.push_back(static_cast<Render::kwRenderLight*>(object));
      }
    }
    for (Render::kwRenderPass* pass : passes) {
      for (Render::kwRenderLight* light : lights) pass->addLight(light);
      pass->activate();
      pass->onSizeChange();
      for (int frame = 0; frame < 2; ++frame) {
        pass->beginTraverse(e.context);
        pass->endTraverse(e.context);
      }
      for (Render::kwRenderLight* light : lights) pass->removeLight(light);
      pass->deactivate();
      // Full-screen passes name a camera after themselves.
      if (pass->isOfType(Render::kwFullScreenRenderPass::getClassMetaSafe())) {
        const std::string name = pass->getName().c_str();
        e.context->addCamera(nullptr, name.c_str());
      }
    }
    for (Render::kwRenderPass* pass : passes) pass->finalize();
  }
  Core::kwObjectRelease(directory);
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
