// libFuzzer target: any bytes as a renderer file (KWX text when they start
// with '<', else KWB): the render passes, attributes and renderer infos a
// project's renderer files hold. The file is loaded; the renderer infos of
// the file with a pass for this platform and device are offered to the
// framework renderer's choice for a PC and for a phone (the project
// default named by the first info), and each chosen info is activated on
// the render context and one frame is rendered on the recording fake of
// OpenGL ES; then every offered info is activated and rendered the same
// way, and the context is left without a renderer before the file goes.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "render/attrs/state_attrs.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/passes/render_pass.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

struct Engine {
  Gfx::kwGlRecorder* gl = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  Render::kwRenderContext* context = nullptr;
};

Engine& engine() {
  static Engine e = [] {
    Engine made;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Gfx::kwRegisterStartupGraphicsClasses();
    // The classes a renderer file names register before it is read.
    for (Core::kwMetaObject* meta :
         {Render::kwRendererInfo::getClassMetaSafe(), Render::kwRenderPass::getClassMetaSafe(),
          Render::kwSceneRenderPass::getClassMetaSafe(), Render::kwFrameMarker::getClassMetaSafe(),
          Attrs::kwClearAttr::getClassMetaSafe(), Attrs::kwViewportAttr::getClassMetaSafe(),
          Attrs::kwDepthStateAttr::getClassMetaSafe(), Attrs::kwBlendStateAttr::getClassMetaSafe(),
          Attrs::kwCullFaceAttr::getClassMetaSafe(), Attrs::kwColorMaskAttr::getClassMetaSafe()}) {
      (void)meta;
    }
    made.gl = new Gfx::kwGlRecorder();
    made.gl->install();
    made.device =
        static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    if (made.device == nullptr) return made;
    made.device->_maxTextureUnits = 8;
    made.device->setDefaultState();
    Gfx::kwBaseVisualContext::sCurrent = made.device;
    auto* window =
        static_cast<Display::kwQuernWindow*>(Display::kwQuernWindow::getClassMetaSafe()->createInstance(nullptr));
    if (window == nullptr) return made;
    window->_width = 320;
    window->_height = 240;
    Core::kwObjectReplaceRef(window->_vc, made.device);
    window->_open = true;
    made.device->setViewport(0, 0, 320, 240, 0.0f, 1.0f);
    made.context = Render::kwRenderContext::getInstance();
    if (made.context != nullptr) made.context->setWindow(window);
    window->release();  // the context holds it
    return made;
  }();
  return e;
}

void renderWith(Engine& e, Render::kwRendererInfo* info) {
  e.context->setRendererInfo(info);
  e.context->renderFrame();
  e.context->setRendererInfo(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.context == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_renderer.kwb" : "ram:/fuzz_renderer.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    std::vector<Render::kwRendererInfo*> offered;
    Core::kwMetaObject* infoClass = Render::kwRendererInfo::getClassMetaSafe();
    for (int i = 0; Core::kwObject* object = directory->getObjectByType(infoClass, i); ++i) {
      auto* info = static_cast<Render::kwRendererInfo*>(object);
      if (info->getRenderPass(Gfx::kwGetGfxPlatform(), Core::kwDetectDevice()) != nullptr) offered.push_back(info);
    }
    const char* projectDefault = offered.empty() ? "" : offered[0]->getName().c_str();
    for (int device : {static_cast<int>(Core::KW_CORE_DEVICE_DESKTOP), static_cast<int>(Core::KW_CORE_DEVICE_IPHONE4)}) {
      for (const char* name : {"", projectDefault}) {
        Render::kwRendererInfo* choice =
            Renderer::chooseRendererInfo(offered.data(), static_cast<int>(offered.size()), device, name);
        if (choice != nullptr) renderWith(e, choice);
      }
    }
    for (Render::kwRendererInfo* info : offered) renderWith(e, info);
  }
  e.context->setRendererInfo(nullptr);
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
