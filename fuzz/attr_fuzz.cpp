// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding render-state attributes, display lists and
// the vertex and index buffers of geometry attributes. The file is loaded,
// every attribute that came out is set up and applied to a visual context
// on the recording fake of OpenGL ES, then recorded twice into the
// attribute queue, whose frame is submitted, drawn and flushed.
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
#include "render/attrs/attr_queue.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

struct Engine {
  Gfx::kwGlRecorder* gl = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  Attrs::kwAttrQueue* queue = nullptr;
};

Engine& engine() {
  static Engine e = [] {
    Engine made;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Gfx::kwRegisterStartupGraphicsClasses();
    for (Core::kwMetaObject* meta :
         {Attrs::kwDisplayListAttr::getClassMetaSafe(), Attrs::kwGeometryAttr::getClassMetaSafe(),
          Attrs::kwModelViewMatrixAttr::getClassMetaSafe(), Attrs::kwProjectionMatrixAttr::getClassMetaSafe(),
          Attrs::kwViewMatrixAttr::getClassMetaSafe(), Attrs::kwPreviousModelViewMatrixAttr::getClassMetaSafe(),
          Attrs::kwTextureMatrixAttr::getClassMetaSafe(), Attrs::kwTextureMatrixStateAttr::getClassMetaSafe(),
          Attrs::kwBlendMatricesAttr::getClassMetaSafe(), Attrs::kwMorphTargetWeightAttr::getClassMetaSafe(),
          Attrs::kwPreviousMorphTargetWeightAttr::getClassMetaSafe(), Attrs::kwDebugTokenAttr::getClassMetaSafe(),
          Attrs::kwNamedEventAttr::getClassMetaSafe(), Attrs::kwViewportAttr::getClassMetaSafe(),
          Attrs::kwClearAttr::getClassMetaSafe()}) {
      (void)meta;
    }
    made.gl = new Gfx::kwGlRecorder();
    made.gl->install();
    made.device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    if (made.device != nullptr) made.device->_maxTextureUnits = 8;
    made.queue = Attrs::kwAttrQueue::getInstance();
    if (made.queue != nullptr) {
      made.queue->setVisualContext(made.device);
      made.queue->init();
    }
    return made;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.device == nullptr || e.queue == nullptr || size > (1u << 20)) return 0;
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
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr || !object->getMeta()->isOfType(attrMeta)) continue;
      auto* attr = static_cast<Attrs::kwAttr*>(object);
      attr->setup(e.device);
      attr->apply(e.device);
      attr->synchronizeDefault(e.device);
      e.queue->appendToList(e.queue->_attrList, attr);
      e.queue->appendToList(e.queue->_postDrawAttrList, attr);
      if (auto* geometry = dynamic_cast<Attrs::kwGeometryAttr*>(attr)) {
        Math::kwMatrix44f scale;
        scale.makeScale(Math::kwVec3f(2.0f, 1.0f, 0.5f));
        geometry->transformVertices(scale);
        geometry->expandIndices();
      }
    }
    e.queue->submit();
    e.queue->drawFrame();
    e.queue->flush();
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object != nullptr && object->getMeta()->isOfType(Attrs::kwAttr::getClassMetaSafe())) {
        static_cast<Attrs::kwAttr*>(object)->reset();
      }
    }
  }
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  e.gl->clear();
  return 0;
}
