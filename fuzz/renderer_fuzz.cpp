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

#include "core/io/objects/object_directory.h"
#include "core/runtime/platform/device_kind.h"
#include "fuzz/render_fuzz_engine.h"
#include "gfx/device/gfx_enums.h"
#include "render/attrs/state_attrs.h"
#include "render/camera/render_camera.h"
#include "render/passes/render_pass.h"

namespace {


kwfuzz::RenderEngine& engine() {
  static kwfuzz::RenderEngine e = [] {
    kwfuzz::startEngine();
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
    return kwfuzz::makeRenderEngine(320, 240);
  }();
  return e;
}

void renderWith(kwfuzz::RenderEngine& e, Render::kwRendererInfo* info) {
  e.context->setRendererInfo(info);
  e.context->renderFrame();
  e.context->setRendererInfo(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwfuzz::RenderEngine& e = engine();
  if (e.context == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const kwfuzz::MemoryFile input(binary ? "ram:/fuzz_renderer.kwb" : "ram:/fuzz_renderer.kwx", data, size);
  if (!input.ok()) return 0;
  const char* path = input.path();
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
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
