// PNG loading: 1024 x 1024 files written here by libpng (RGBA, gray, a
// 256-colour palette and a 16-colour palette; smooth gradients with a
// little noise, libpng's default filters and compression), each read by
// our PNG loader beside the peer: libpng's simplified API
// (png_image_begin_read_from_memory, png_image_finish_read) on the same
// bytes in memory.
//
// Both sides read the same file bytes from memory and produce the same
// pixels in a new zero-filled buffer of their own each time:
// - Ours/PngLoader/...: kwPngLoader::readImage on a "ram:" memory file:
//   opening the file, libpng's decode through the engine's file object,
//   a new image with zero-filled pixel memory from the "Image" pool (RGBA,
//   gray, 8-bit palette indices after the palette; two 4-bit indices a
//   byte for the 16-colour file), and releasing the image.
// - Peer/PngSimplified/...: the simplified API from the same bytes into a
//   new zero-filled std::vector, in the matching format (PNG_FORMAT_RGBA,
//   PNG_FORMAT_GRAY, PNG_FORMAT_RGBA_COLORMAP: 8-bit indices and the
//   colour map); the 16-colour row also gets 8-bit indices, as the
//   simplified API has no packed output.
//
// Goal: ours at most 1.1x the peer.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"

namespace {

using namespace Gfx;

constexpr int kSide = 1024;

enum Kind { kRgba, kGray, kPalette256, kPalette16, kKinds };

struct Spec {
  const char* path;
  int colorType;
  int bitDepth;
  int colours;  // palette entries
  png_uint_32 peerFormat;
};
const Spec kSpecs[kKinds] = {
    {"ram:/bench_rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, PNG_FORMAT_RGBA},
    {"ram:/bench_gray.png", PNG_COLOR_TYPE_GRAY, 8, 0, PNG_FORMAT_GRAY},
    {"ram:/bench_palette256.png", PNG_COLOR_TYPE_PALETTE, 8, 256, PNG_FORMAT_RGBA_COLORMAP},
    {"ram:/bench_palette16.png", PNG_COLOR_TYPE_PALETTE, 4, 16, PNG_FORMAT_RGBA_COLORMAP},
};

void appendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A smooth picture with a little noise: what textures look like to the
// compressor (pure noise would measure stored blocks only).
uint8_t sample(int x, int y, int channel, uint32_t& noise) {
  noise = noise * 1664525u + 1013904223u;
  const double v = 127.5 + 60.0 * std::sin(x * (0.011 + 0.004 * channel)) + 60.0 * std::cos(y * 0.017 + channel);
  return static_cast<uint8_t>(static_cast<int>(v) + static_cast<int>((noise >> 29) & 3u) - 1);
}

std::vector<uint8_t> writeFile(const Spec& spec) {
  const int channels = spec.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
  const size_t rowBytes = (static_cast<size_t>(kSide) * channels * spec.bitDepth + 7) / 8;
  std::vector<uint8_t> rows(rowBytes * kSide);
  uint32_t noise = 7;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        const int index = sample(x, y, 0, noise) * spec.colours / 256;
        uint8_t& b = rows[y * rowBytes + x * spec.bitDepth / 8];
        if (spec.bitDepth == 8) b = static_cast<uint8_t>(index);
        else b = static_cast<uint8_t>(b | (x % 2 == 0 ? index << 4 : index));
      } else {
        for (int c = 0; c < channels; ++c) rows[y * rowBytes + x * channels + c] = sample(x, y, c, noise);
      }
    }
  }
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) std::abort();
  png_set_write_fn(png, &out, &appendBytes, nullptr);
  png_set_IHDR(png, info, kSide, kSide, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(spec.colours);
  for (int i = 0; i < spec.colours; ++i) {
    palette[i] = png_color{static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
  }
  if (spec.colours > 0) png_set_PLTE(png, info, palette.data(), spec.colours);
  png_write_info(png, info);
  std::vector<png_bytep> pointers(kSide);
  for (int y = 0; y < kSide; ++y) pointers[y] = rows.data() + y * rowBytes;
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Fixture {
  std::vector<uint8_t> files[kKinds];

  Fixture() {
    // The Default pool (where images and libpng's blocks come from) is a
    // fixed range: large enough for the images measured here.
    Core::kwGetMemoryStartupValues().defaultPoolSize = size_t{256} << 20;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    kwMetaImage::getClassMetaSafe();
    kwImage2::getClassMetaSafe();
    kwPngLoader::getClassMetaSafe();
    for (int k = 0; k < kKinds; ++k) {
      files[k] = writeFile(kSpecs[k]);
      if (Core::kwFileContext::getInstance()->addMemoryFile(kSpecs[k].path, files[k].data(),
                                                            static_cast<uint32_t>(files[k].size()), true) != 0) {
        std::abort();
      }
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

kwPngLoader* loader() {
  return static_cast<kwPngLoader*>(Core::kwObjectLoader::getLoaderOfClass(kwPngLoader::getClassMetaSafe()));
}

void Ours(benchmark::State& state) {
  const Spec& spec = kSpecs[state.range(0)];
  Fixture& f = fixture();
  kwPngLoader* png = loader();
  for (auto _ : state) {
    auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    if (png->readImage(spec.path, image) != 1) {
      state.SkipWithError("the loader refused the file");
      Core::kwObjectRelease(image);
      break;
    }
    benchmark::DoNotOptimize(image->_data.getRecord());
    Core::kwObjectRelease(image);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.files[state.range(0)].size()));
  state.counters["file_bytes"] = static_cast<double>(f.files[state.range(0)].size());
}

void Peer(benchmark::State& state) {
  const Spec& spec = kSpecs[state.range(0)];
  const std::vector<uint8_t>& file = fixture().files[state.range(0)];
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
      state.SkipWithError(image.message);
      break;
    }
    image.format = spec.peerFormat;
    const bool colormap = (spec.peerFormat & PNG_FORMAT_FLAG_COLORMAP) != 0;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colours(colormap ? PNG_IMAGE_COLORMAP_SIZE(image) : 0);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap ? colours.data() : nullptr) == 0) {
      state.SkipWithError(image.message);
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    png_image_free(&image);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// The least of the repetitions: the figure to compare on a shared machine.
double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(Ours)->Name("Ours/PngLoader/rgba")->Arg(kRgba)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Peer)->Name("Peer/PngSimplified/rgba")->Arg(kRgba)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Ours)->Name("Ours/PngLoader/gray")->Arg(kGray)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Peer)->Name("Peer/PngSimplified/gray")->Arg(kGray)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Ours)->Name("Ours/PngLoader/palette256")->Arg(kPalette256)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Peer)->Name("Peer/PngSimplified/palette256")->Arg(kPalette256)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Ours)->Name("Ours/PngLoader/palette16")->Arg(kPalette16)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Peer)->Name("Peer/PngSimplified/palette16")->Arg(kPalette16)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
