// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding materials and render-state attributes
// (fixed state, textures, programs, constants, samplers). The file is
// loaded; every material rebuilds its render state and its technique
// lists, whose attributes are
// set up, applied and read back on a visual context on the recording fake
// of OpenGL ES; every attribute of the file is set up, applied, read back
// and reset the same way.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/material_classes.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

struct Engine {
  Gfx::kwGlRecorder* gl = nullptr;
  Gfx::kwVisualContext* device = nullptr;
};

Engine& engine() {
  static Engine e = [] {
    Engine made;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Gfx::kwRegisterStartupGraphicsClasses();
    // The classes a file may name register before it is read.
    for (Core::kwMetaObject* meta :
         {Sg::kwFxMaterial::getClassMetaSafe(), Attrs::kwAlphaStateAttr::getClassMetaSafe(),
          Attrs::kwAlphaFunctionAttr::getClassMetaSafe(), Attrs::kwBlendStateAttr::getClassMetaSafe(),
          Attrs::kwBlendFunctionAttr::getClassMetaSafe(), Attrs::kwDepthStateAttr::getClassMetaSafe(),
          Attrs::kwDepthFunctionAttr::getClassMetaSafe(), Attrs::kwDepthWriteStateAttr::getClassMetaSafe(),
          Attrs::kwStencilStateAttr::getClassMetaSafe(), Attrs::kwStencilFunctionAttr::getClassMetaSafe(),
          Attrs::kwColorMaskAttr::getClassMetaSafe(), Attrs::kwColorAttr::getClassMetaSafe(),
          Attrs::kwDecalAttr::getClassMetaSafe(), Attrs::kwClearAttr::getClassMetaSafe(),
          Attrs::kwCullFaceAttr::getClassMetaSafe(), Attrs::kwScissorAttr::getClassMetaSafe(),
          Attrs::kwScissorTypeAttr::getClassMetaSafe(), Attrs::kwViewportAttr::getClassMetaSafe(),
          Attrs::kwMaterialAttr::getClassMetaSafe(), Attrs::kwMaterialModeAttr::getClassMetaSafe(),
          Attrs::kwTextureAttr2::getClassMetaSafe(), Attrs::kwTextureBindAttr2::getClassMetaSafe(),
          Attrs::kwTextureFunctionAttr::getClassMetaSafe(), Attrs::kwTextureCoordSourceAttr::getClassMetaSafe(),
          Attrs::kwVertexShaderAttr::getClassMetaSafe(), Attrs::kwPixelShaderAttr::getClassMetaSafe(),
          Attrs::kwPlatformPixelShaderAttr::getClassMetaSafe(), Attrs::kwPlatformVertexShaderAttr::getClassMetaSafe(),
          Attrs::kwVertexShaderBindAttr::getClassMetaSafe(), Attrs::kwPixelShaderBindAttr::getClassMetaSafe(),
          Attrs::kwVertexShaderVariantAttr::getClassMetaSafe(), Attrs::kwPixelShaderVariantAttr::getClassMetaSafe(),
          Attrs::kwVertexPipelineModeAttr::getClassMetaSafe(), Attrs::kwPixelPipelineModeAttr::getClassMetaSafe(),
          Attrs::kwShaderParametersAttr::getClassMetaSafe(), Attrs::kwShaderConstantFloat::getClassMetaSafe(),
          Attrs::kwShaderConstantBool::getClassMetaSafe(), Attrs::kwShaderConstantVector::getClassMetaSafe(),
          Attrs::kwShaderConstantMatrix::getClassMetaSafe(), Attrs::kwShaderConstantVectorList::getClassMetaSafe(),
          Attrs::kwOglShaderSamplerListAttr::getClassMetaSafe()}) {
      (void)meta;
    }
    made.gl = new Gfx::kwGlRecorder();
    made.gl->install();
    made.device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    if (made.device != nullptr) {
      made.device->_maxTextureUnits = 8;
      made.device->setDefaultState();
      // Objects that free device resources find the device here.
      Gfx::kwBaseVisualContext::sCurrent = made.device;
    }
    return made;
  }();
  return e;
}

void exercise(Attrs::kwAttr* attr, Gfx::kwVisualContext* device) {
  attr->setup(device);
  attr->apply(device);
  attr->synchronizeDefault(device);
  attr->apply(device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.device == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    Core::kwMetaObject* attrMeta = Attrs::kwAttr::getClassMetaSafe();
    Core::kwMetaObject* materialMeta = Sg::kwFxMaterial::getClassMetaSafe();
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr) continue;
      if (object->getMeta()->isOfType(materialMeta)) {
        auto* material = static_cast<Sg::kwFxMaterial*>(object);
        material->updateInstanceAttrs();
        material->updateInstanceAttrs();  // a rebuild reuses the attributes
        material->createInstanceAttrs();
        // The animations' sources evaluated as a draw would.
        for (int j = 0; material->_transforms != nullptr && j < material->_transforms->getCount(); ++j) {
          Sg::kwCustomMaterialAnimation* animation = material->_transforms->getAt(j);
          Math::kwMatrix44f m;
          if (animation != nullptr && animation->_transform != nullptr) animation->_transform->getMatrix(m, 0.5f);
        }
        Attrs::kwAttrList* state = material->_renderState;
        for (int j = 0; state != nullptr && j < state->getCount(); ++j) {
          if (Attrs::kwAttr* attr = state->getAt(j)) exercise(attr, e.device);
        }
        for (int t = 0; Attrs::kwAttrList* list = material->getInstanceAttrList(t); ++t) {
          for (int j = 0; j < list->getCount(); ++j) {
            if (Attrs::kwAttr* attr = list->getAt(j)) exercise(attr, e.device);
          }
        }
      } else if (object->getMeta()->isOfType(attrMeta)) {
        exercise(static_cast<Attrs::kwAttr*>(object), e.device);
      }
    }
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object != nullptr && object->getMeta()->isOfType(attrMeta)) static_cast<Attrs::kwAttr*>(object)->reset();
    }
  }
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  // Back to the default state, so that every input starts from it.
  e.device->setDefaultState();
  e.gl->clear();
  return 0;
}
