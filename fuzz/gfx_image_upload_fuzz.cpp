// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding images. The file is loaded, and every image
// that came out is used: locked, walked level by level and pixel by pixel,
// and uploaded as a texture through the device on the recording fake of
// OpenGL ES.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt: links kwgfx and
// the engine libraries); seeds in fuzz/corpus/gfx_image_upload_fuzz/.

#include <cstddef>
#include <cstdint>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"

namespace {

using namespace Gfx;

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

kwGlRecorder* recorder() {
  static kwGlRecorder* gl = [] {
    auto* r = new kwGlRecorder();
    r->install();
    return r;
  }();
  return gl;
}

kwVisualContext* device() {
  static kwVisualContext* context = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    kwRegisterStartupGraphicsClasses();
    recorder();
    return static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  }();
  return context;
}

void useImage(kwVisualContext* vc, kwImage2* image) {
  kwImageLevel begin;
  kwImageLevel end;
  if (image->lock(&begin, &end, true) == 0) {
    unsigned sum = 0;
    for (kwImageLevel level = begin; level.index < end.index; ++level.index) {
      const kwImageLevel::iterator last = level.end();
      for (kwImageLevel::iterator at = level.begin(); at != last; ++at) sum += *at.pointer();
    }
    (void)sum;
    image->unlock();
  }
  const int handle = vc->createTexture(image->_width, image->_height, image->_depth, image->getFormat(),
                                       KW_GFX_TEXTURE_SOURCE_IMAGE, KW_GFX_MULTISAMPLE_NONE, image->_levelCount,
                                       image->_imageCount);
  if (handle >= 0) {
    image->_oglDiscardOriginalImage = false;
    vc->setTextureSource(handle, image, false);
    vc->deleteTexture(handle);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwVisualContext* vc = device();
  if (vc == nullptr || size > (1u << 20)) return 0;
  recorder()->clear();
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_input.kwb" : "ram:/fuzz_input.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr || files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      if (auto* image = dynamic_cast<kwImage2*>(directory->getObject(i))) useImage(vc, image);
    }
  }
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  return 0;
}
