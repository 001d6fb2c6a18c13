// libFuzzer target: any bytes as a PNG file, read by the engine's PNG
// loader into an image, converted through the conversion graph to
// "r8g8b8a8", walked pixel by pixel and saved as a PNG again.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt: links kwgfx and
// the engine libraries); seeds in fuzz/corpus/gfx_png_fuzz/.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"

namespace {

constexpr const char* kInput = "ram:/fuzz_in.png";
constexpr const char* kOutput = "ram:/fuzz_out.png";

// The Core runs for the whole fuzzing session.
bool start() {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  Gfx::kwMetaImage::getClassMetaSafe();
  Gfx::kwPngLoader::getClassMetaSafe();
  Gfx::kwPngSaver::getClassMetaSafe();
  return true;
}

unsigned walk(Gfx::kwImage2* image) {
  Gfx::kwImageLevel begin, end;
  if (image->lock(&begin, &end, true) != 0) return 0;
  unsigned sum = 0;
  for (Gfx::kwImageLevel level = begin; level.index < end.index; ++level.index) {
    for (auto it = level.begin(); it != level.end(); ++it) sum += *it.pointer();
  }
  image->unlock();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = start();
  if (!started) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.empty()) bytes.push_back(0);
  Core::kwFileContext* context = Core::kwFileContext::getInstance();
  if (context == nullptr || context->addMemoryFile(kInput, bytes.data(), static_cast<uint32_t>(size), true) != 0) return 0;
  auto* loader = static_cast<Gfx::kwPngLoader*>(
      Core::kwObjectLoader::getLoaderOfClass(Gfx::kwPngLoader::getClassMetaSafe()));
  auto* saver = static_cast<Gfx::kwPngSaver*>(Core::kwObjectSaver::findSaverByExtension("png"));
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  if (loader != nullptr && image != nullptr && loader->readImage(kInput, image) == 1) {
    volatile unsigned sink = walk(image);
    (void)sink;
    if (image->convert(Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"))) == 0) {
      sink = walk(image);
      if (saver != nullptr) saver->writeImage(kOutput, image);
    }
  }
  Core::kwObjectRelease(image);
  context->removeMemoryFile(kInput);
  context->removeMemoryFile(kOutput);
  return 0;
}
