// Pixel conversion: a 2048 x 2048 "r8g8b8a8" image into "r5g6b5" and
// back, beside the peer: a straightforward hand loop of the same rule
// (integer nearest rounding, alpha added opaque) over the same buffers.
//
// Rows:
// - Ours/ConvertFunction/...: the function the conversion graph holds for
//   the pair, called once on the level descriptors of two images set up
//   beforehand (exactly the hand loop's work: read one buffer, write the
//   other).
// - Ours/ImageConvert/RoundTrip: kwImage2::convert there and back, the
//   whole operation: routing, the in-place shrink with its temporary copy
//   of the 16 MiB block, and a new zero-filled block for the way back.
// - Peer/HandLoop/...: the hand loops on the same buffers as the
//   ConvertFunction rows; RoundTrip is the two of them one after the other.
// - Peer/Pixman/...: pixman_image_composite32 with PIXMAN_OP_SRC between
//   the same buffers (our "r8g8b8a8" is pixman's a8b8g8r8, our "r5g6b5"
//   its b5g6r5), where the package is there. Pixman truncates on the way
//   down and replicates bits on the way up where ours rounds to the
//   nearest value: the same traffic, slightly less arithmetic.
// - Floor/Memcpy/...: a memcpy of the bytes one direction writes (8 MiB
//   or 16 MiB), the cost of touching the output alone.
// - Turns/ConvertFunction_vs_Pixman/r8g8b8a8_to_r5g6b5: the work of the
//   Ours/ConvertFunction and Peer/Pixman rows of that direction by turns
//   in one process (the best of nine runs of each side), both times and
//   their ratio printed as counters: the figure to compare on a shared
//   machine, where rows run a minute apart see different loads.
//
// Goals: ConvertFunction within 1.5x the hand loop, and at pixman's time
// or better.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"

#ifdef KW_HAVE_PIXMAN
#include <pixman.h>
#endif

#include "best_of_turns.h"

namespace {

using namespace Gfx;

constexpr int kSide = 2048;
constexpr size_t kPixels = static_cast<size_t>(kSide) * kSide;

kwMetaImage* format(const char* name) { return kwMetaImageInfo::getMetaImage(Core::kwStringRef(name)); }

kwImage2* newImage(const char* name) {
  auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  const int size = image->allocate(kSide, kSide, 1, 1, 1, format(name));
  image->allocateData(size);
  return image;
}

// Deterministic pixels with every byte value in every channel.
void fillRgba(uint8_t* p) {
  uint32_t s = 12345;
  for (size_t i = 0; i < kPixels * 4; ++i) {
    s = s * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(s >> 24);
  }
}

struct Fixture {
  kwImage2* rgba = nullptr;
  kwImage2* rgb565 = nullptr;
  kwImageLevel rgbaLevel, rgb565Level;
  kwImage2ConvertFunction to565, from565;

  Fixture() {
    // The Default pool (where images and libpng's blocks come from) is a
    // fixed range: large enough for the images measured here.
    Core::kwGetMemoryStartupValues().defaultPoolSize = size_t{256} << 20;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    kwMetaImage::getClassMetaSafe();
    kwImagePlugin::registerPendingPlugins();
    rgba = newImage("r8g8b8a8");
    rgb565 = newImage("r5g6b5");
    rgba->lock(&rgbaLevel, nullptr, true);
    rgb565->lock(&rgb565Level, nullptr, true);
    fillRgba(rgbaLevel.firstByte());
    format("r8g8b8a8")->getConvertFunction(format("r5g6b5"), &to565);
    format("r5g6b5")->getConvertFunction(format("r8g8b8a8"), &from565);
    if (to565.function == nullptr || from565.function == nullptr) std::abort();
    to565.function(&rgb565Level, &rgbaLevel);
  }
  const uint8_t* rgbaBytes() const { return rgbaLevel.firstByte(); }
  uint8_t* rgbaOut() { return rgbaLevel.firstByte(); }
  uint8_t* rgb565Bytes() { return rgb565Level.firstByte(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// A second RGBA buffer for the way back, so the source stays intact.
std::vector<uint8_t>& rgbaBack() {
  static std::vector<uint8_t> back(kPixels * 4);
  return back;
}

// ---- The hand loops ----

void handTo565(uint16_t* out, const uint8_t* in) {
  for (size_t i = 0; i < kPixels; ++i, in += 4) {
    const uint32_t r = (in[0] * 31u + 127u) / 255u;
    const uint32_t g = (in[1] * 63u + 127u) / 255u;
    const uint32_t b = (in[2] * 31u + 127u) / 255u;
    out[i] = static_cast<uint16_t>(r | (g << 5) | (b << 11));
  }
}

void handFrom565(uint8_t* out, const uint16_t* in) {
  for (size_t i = 0; i < kPixels; ++i) {
    const uint32_t v = in[i];
    const uint32_t r = ((v & 31u) * 255u + 15u) / 31u;
    const uint32_t g = (((v >> 5) & 63u) * 255u + 31u) / 63u;
    const uint32_t b = ((v >> 11) * 255u + 15u) / 31u;
    const uint32_t pixel = r | (g << 8) | (b << 16) | 0xFF000000u;
    std::memcpy(out + 4 * i, &pixel, 4);
  }
}

// ---- Rows ----

void OursTo565(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.to565.function(&f.rgb565Level, &f.rgbaLevel);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void OursFrom565(benchmark::State& state) {
  Fixture& f = fixture();
  kwImageLevel back = f.rgbaLevel;
  // The same descriptor over the second buffer (no palette: the level
  // starts at the buffer).
  back.data = rgbaBack().data();
  for (auto _ : state) {
    f.from565.function(&back, &f.rgb565Level);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void HandTo565(benchmark::State& state) {
  Fixture& f = fixture();
  auto* out = reinterpret_cast<uint16_t*>(f.rgb565Bytes());
  for (auto _ : state) {
    handTo565(out, f.rgbaBytes());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void HandFrom565(benchmark::State& state) {
  Fixture& f = fixture();
  const auto* in = reinterpret_cast<const uint16_t*>(f.rgb565Bytes());
  for (auto _ : state) {
    handFrom565(rgbaBack().data(), in);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

#ifdef KW_HAVE_PIXMAN
// One SRC composite of the whole image from one buffer into the other.
void pixmanCopy(benchmark::State& state, pixman_format_code_t from, void* in, int inPitch, pixman_format_code_t to,
                void* out, int outPitch) {
  pixman_image_t* source = pixman_image_create_bits(from, kSide, kSide, static_cast<uint32_t*>(in), inPitch);
  pixman_image_t* target = pixman_image_create_bits(to, kSide, kSide, static_cast<uint32_t*>(out), outPitch);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void PixmanTo565(benchmark::State& state) {
  Fixture& f = fixture();
  pixmanCopy(state, PIXMAN_a8b8g8r8, f.rgbaOut(), kSide * 4, PIXMAN_b5g6r5, f.rgb565Bytes(), kSide * 2);
}

void PixmanFrom565(benchmark::State& state) {
  Fixture& f = fixture();
  pixmanCopy(state, PIXMAN_b5g6r5, f.rgb565Bytes(), kSide * 2, PIXMAN_a8b8g8r8, rgbaBack().data(), kSide * 4);
}

// Ours and pixman by turns: each repetition is one best of nine.
void TurnsTo565(benchmark::State& state) {
  Fixture& f = fixture();
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, reinterpret_cast<uint32_t*>(f.rgbaOut()), kSide * 4);
  pixman_image_t* target =
      pixman_image_create_bits(PIXMAN_b5g6r5, kSide, kSide, reinterpret_cast<uint32_t*>(f.rgb565Bytes()), kSide * 2);
  double ours = 0.0;
  double peer = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTurns(
        [&] {
          f.to565.function(&f.rgb565Level, &f.rgbaLevel);
          benchmark::ClobberMemory();
        },
        [&] {
          pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
          benchmark::ClobberMemory();
        },
        ours, peer);
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
  // The row's last run was pixman's: ours again, so the 565 image holds
  // our values for the rows that follow.
  f.to565.function(&f.rgb565Level, &f.rgbaLevel);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["peer_ms"] = peer * 1e3;
  state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
#endif

void OursImageRoundTrip(benchmark::State& state) {
  Fixture& f = fixture();
  auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  image->allocate(kSide, kSide, 1, 1, 1, format("r8g8b8a8"));
  image->allocateData(image->getDataSize());
  kwImageLevel level;
  image->lock(&level, nullptr, true);
  std::memcpy(level.firstByte(), f.rgbaBytes(), kPixels * 4);
  image->unlock();
  for (auto _ : state) {
    if (image->convert(format("r5g6b5")) != 0 || image->convert(format("r8g8b8a8")) != 0) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  Core::kwObjectRelease(image);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void HandRoundTrip(benchmark::State& state) {
  Fixture& f = fixture();
  auto* mid = reinterpret_cast<uint16_t*>(f.rgb565Bytes());
  for (auto _ : state) {
    handTo565(mid, f.rgbaBytes());
    handFrom565(rgbaBack().data(), mid);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void Memcpy(benchmark::State& state) {
  Fixture& f = fixture();
  const size_t bytes = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::memcpy(rgbaBack().data(), f.rgbaBytes(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The least of the repetitions: the figure to compare on a shared machine.
double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(OursTo565)->Name("Ours/ConvertFunction/r8g8b8a8_to_r5g6b5")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(HandTo565)->Name("Peer/HandLoop/r8g8b8a8_to_r5g6b5")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
#ifdef KW_HAVE_PIXMAN
BENCHMARK(PixmanTo565)->Name("Peer/Pixman/r8g8b8a8_to_r5g6b5")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
#endif
BENCHMARK(OursFrom565)->Name("Ours/ConvertFunction/r5g6b5_to_r8g8b8a8")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(HandFrom565)->Name("Peer/HandLoop/r5g6b5_to_r8g8b8a8")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
#ifdef KW_HAVE_PIXMAN
BENCHMARK(PixmanFrom565)->Name("Peer/Pixman/r5g6b5_to_r8g8b8a8")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
#endif
BENCHMARK(OursImageRoundTrip)->Name("Ours/ImageConvert/RoundTrip")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(HandRoundTrip)->Name("Peer/HandLoop/RoundTrip")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Memcpy)->Name("Floor/Memcpy/8MiB")->Arg(static_cast<int64_t>(kPixels * 2))->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(Memcpy)->Name("Floor/Memcpy/16MiB")->Arg(static_cast<int64_t>(kPixels * 4))->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
#ifdef KW_HAVE_PIXMAN
BENCHMARK(TurnsTo565)->Name("Turns/ConvertFunction_vs_Pixman/r8g8b8a8_to_r5g6b5")->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
