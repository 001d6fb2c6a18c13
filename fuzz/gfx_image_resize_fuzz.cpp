// libFuzzer target: the downscale of images read from files (the resize
// that "Gfx/@maxImageSize" asks for), on any format, size and pixels.
//
// Input: byte 0 picks the pixel format (mod the registered formats, in
// registration order); bytes 1 and 2 the source width and height (1 to 64),
// byte 3 its level count (1 to 7, fewer when the sizes do not allow them)
// and whether it is a cube map (bit 7); bytes 4 and 5 the target width and
// height (1 to 64); the rest fills the pixel memory from its start (zeros
// after). The image is resized in place and into a second image; every
// byte of each result is read.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt: links kwgfx and
// the engine libraries); seeds in fuzz/corpus/gfx_image_resize_fuzz/.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"

namespace {

using namespace Gfx;

int quietReports(int, const char*) { return 0; }

bool started() {
  static const bool ok = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    kwMetaImage::getClassMetaSafe();
    kwImage2::getClassMetaSafe();
    kwImagePlugin::registerPendingPlugins();
    return kwMetaImageInfo::getMetaImages() != nullptr;
  }();
  return ok;
}

kwImage2* newImage() { return static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr)); }

int largestLevelCount(int width, int height) {
  int levels = 1;
  for (int side = width > height ? width : height; side > 1; side >>= 1) ++levels;
  return levels;
}

unsigned readAll(kwImage2* image) {
  unsigned sum = 0;
  kwImageLevel begin;
  if (image->isValid() && image->lock(&begin, nullptr, true) == 0) {
    const int size = image->getDataSize();
    if (static_cast<int>(image->_data.getSize()) < size) __builtin_trap();
    for (int i = 0; i < size; ++i) sum += begin.data[i];
    image->unlock();
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started() || size < 6) return 0;
  kwMetaImageList* formats = kwMetaImageInfo::getMetaImages();
  const int count = formats->getCount();
  if (count <= 0) return 0;
  kwMetaImage* format = formats->getAt(data[0] % count);
  const int width = data[1] % 64 + 1;
  const int height = data[2] % 64 + 1;
  const bool cube = (data[3] & 0x80) != 0;
  int levels = (data[3] & 0x7F) % 7 + 1;
  const int targetWidth = data[4] % 64 + 1;
  const int targetHeight = data[5] % 64 + 1;
  const bool powers = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
  if (!powers) levels = 1;
  if (levels > largestLevelCount(width, height)) levels = largestLevelCount(width, height);
  kwImage2* image = newImage();
  const int bytes = image->allocate(width, height, 1, levels, cube ? 6 : 1, format);
  if (bytes == 0 || image->allocateData(bytes) != 0) {
    Core::kwObjectRelease(image);
    return 0;
  }
  kwImageLevel begin;
  if (image->lock(&begin, nullptr, true) == 0) {
    const size_t taken = size - 6 < static_cast<size_t>(bytes) ? size - 6 : static_cast<size_t>(bytes);
    std::memcpy(begin.data, data + 6, taken);
    image->unlock();
  }
  kwImage2* other = newImage();
  other->resize(image, targetWidth, targetHeight, 1);
  unsigned sum = readAll(other);
  image->resize(image, targetWidth, targetHeight, 1);
  sum += readAll(image);
  Core::kwObjectRelease(other);
  Core::kwObjectRelease(image);
  volatile unsigned used = sum;
  (void)used;
  return 0;
}
