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

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/masked_passes.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

struct Engine {
  Gfx::kwGlRecorder* gl = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  Render::kwRenderContext* context = nullptr;
};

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

Engine& engine() {
  static Engine e = [] {
    Engine made;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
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
    made.gl = new Gfx::kwGlRecorder();
    made.gl->install();
    made.device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    if (made.device == nullptr) return made;
    made.device->_maxTextureUnits = 8;
    made.device->setDefaultState();
    made.device->setViewport(0, 0, 64, 48, 0.0f, 1.0f);
    Gfx::kwBaseVisualContext::sCurrent = made.device;
    auto* window = static_cast<Display::kwQuernWindow*>(Display::kwQuernWindow::getClassMetaSafe()->createInstance(nullptr));
    made.context = Render::kwRenderContext::getInstance();
    if (window == nullptr || made.context == nullptr) return made;
    window->_width = 64;
    window->_height = 48;
    Core::kwObjectReplaceRef(window->_vc, made.device);
    window->_vc = made.device;
    window->_open = true;
    made.context->setWindow(window);
    window->release();
    made.context->setup();
    return made;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.device == nullptr || e.context == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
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
  files->removeMemoryFile(path);
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
