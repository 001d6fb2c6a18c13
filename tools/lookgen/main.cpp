// kwlookgen: writes the images of the sample level's look (kwlookgen
// IDENTITY WARM VIGNETTE CLOUDS), each an object file holding one image
// named "image", the kind chosen by the extension (.kwx, .kwb or .kwz):
// - IDENTITY and WARM: colour look-up tables of 16 x 16 x 16 entries laid
//   out as 16 slices of 16 x 16 side by side (256 x 16 texels; red runs
//   along x inside a slice, green along y, blue picks the slice). The
//   identity table gives every colour back; the warm one lifts red by a
//   sixth and takes a fifth off blue.
// - VIGNETTE: 64 x 64 grey texels, white inside 0.5 of the half diagonal
//   from the centre, falling smoothly to black at the corners.
// - CLOUDS: 64 x 64 white texels whose alpha is a soft pattern that wraps
//   at the edges (the overlay scrolls it with the wind).
// The build runs it to put the images into the sample's data root.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/storage_catalogue.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"

namespace {

constexpr int kLutSize = 16;
constexpr int kMaskTexels = 64;

// The engine path of a host path: the host media rooted at "/".
std::string enginePath(const char* hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (realpath(".", here) == nullptr) return std::string();
    path = std::string(here) + "/" + path;
  }
  return "host:" + path;
}

uint8_t toByte(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

// A new r8g8b8a8 image of that size whose texel (x, y) is colour(x, y).
template <class Colour>
Gfx::kwImage2* makeImage(int width, int height, Colour colour) {
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  if (image == nullptr) return nullptr;
  image->setName("image");
  const int bytes =
      image->allocate(width, height, 1, 1, 1, Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  Gfx::kwImageLevel begin;
  Gfx::kwImageLevel end;
  if (bytes <= 0 || image->allocateData(bytes) != 0 || image->lock(&begin, &end, true) != 0) {
    image->release();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t texel[4];
      colour(x, y, texel);
      std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, texel, 4);
    }
  }
  image->unlock();
  return image;
}

// Writes the image alone under the name "image"; 0 when written. Releases
// the image.
int writeImage(Gfx::kwImage2* image, const char* hostPath) {
  if (image == nullptr) return 1;
  const std::string path = enginePath(hostPath);
  const char* dot = std::strrchr(hostPath, '.');
  Core::kwObjectSaver* saver = dot != nullptr ? Core::kwObjectSaver::findSaverByExtension(dot + 1) : nullptr;
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  int result = 1;
  if (saver != nullptr && directory != nullptr && !path.empty()) {
    directory->addObject(image, nullptr, "image");
    result = saver->write(directory, path.c_str(), nullptr) == 0 ? 0 : 1;
  }
  if (result != 0) std::fprintf(stderr, "kwlookgen: '%s' was not written\n", hostPath);
  Core::kwObjectRelease(directory);
  image->release();
  return result;
}

// The look-up table whose entry (r, g, b) (each 0..15) holds grade(r, g, b).
template <class Grade>
Gfx::kwImage2* makeLut(Grade grade) {
  return makeImage(kLutSize * kLutSize, kLutSize, [&](int x, int y, uint8_t* texel) {
    const float scale = 1.0f / static_cast<float>(kLutSize - 1);
    const float r = static_cast<float>(x % kLutSize) * scale;
    const float g = static_cast<float>(y) * scale;
    const float b = static_cast<float>(x / kLutSize) * scale;
    float out[3];
    grade(r, g, b, out);
    texel[0] = toByte(out[0]);
    texel[1] = toByte(out[1]);
    texel[2] = toByte(out[2]);
    texel[3] = 255;
  });
}

// The distance of a mask texel's centre from the image centre, 1 at a
// corner.
float cornerDistance(int x, int y) {
  const float half = 0.5f * static_cast<float>(kMaskTexels);
  const float dx = (static_cast<float>(x) + 0.5f - half) / half;
  const float dy = (static_cast<float>(y) + 0.5f - half) / half;
  return std::sqrt(0.5f * (dx * dx + dy * dy));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kwlookgen IDENTITY.kwz WARM.kwz VIGNETTE.kwz CLOUDS.kwz\n");
    return 2;
  }
  Core::kwSetProgramFolder("/");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  if (!Core::kwIsObjectSystemActive()) {
    std::fprintf(stderr, "kwlookgen: the Core could not be started\n");
    return 1;
  }
  Core::kwRegisterStorageCatalogue();
  Core::kwRegisterKWBClasses();
  Core::kwRegisterKWXClasses();
  Core::kwRegisterKWZClasses();
  int result = writeImage(makeLut([](float r, float g, float b, float* out) {
                            out[0] = r;
                            out[1] = g;
                            out[2] = b;
                          }),
                          argv[1]);
  if (result == 0) {
    result = writeImage(makeLut([](float r, float g, float b, float* out) {
                          out[0] = r * (7.0f / 6.0f);
                          out[1] = g;
                          out[2] = b * 0.8f;
                        }),
                        argv[2]);
  }
  if (result == 0) {
    result = writeImage(makeImage(kMaskTexels, kMaskTexels,
                                  [](int x, int y, uint8_t* texel) {
                                    const float t = (cornerDistance(x, y) - 0.5f) / 0.5f;
                                    const float c = t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : t);
                                    texel[0] = texel[1] = texel[2] = toByte(1.0f - c * c * (3.0f - 2.0f * c));
                                    texel[3] = 255;
                                  }),
                        argv[3]);
  }
  if (result == 0) {
    result = writeImage(makeImage(kMaskTexels, kMaskTexels,
                                  [](int x, int y, uint8_t* texel) {
                                    const float k = 6.2831855f / static_cast<float>(kMaskTexels);
                                    const float a = 0.5f + 0.25f * std::sin(k * static_cast<float>(x)) +
                                                    0.25f * std::sin(2.0f * k * static_cast<float>(y));
                                    texel[0] = texel[1] = texel[2] = 255;
                                    texel[3] = toByte(a);
                                  }),
                        argv[4]);
  }
  Core::kwCoreShutdown();
  return result;
}
