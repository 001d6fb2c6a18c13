// libFuzzer target: any bytes as a compressed animation stream. The stream
// is loaded through the validating loader and, when accepted, decoded
// forwards frame by frame to past its end, backwards frame by frame, and at
// times drawn from the input; every key that comes out is read.
//
// Input: the stream's bytes (header first).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/runtime/text/report.h"
#include "render/anim/anim_stream.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

float sum = 0.0f;

void readKeys(const Anim::PgAnimationContext& c, int tracks) {
  for (int t = 0; t < tracks; ++t) {
    const Anim::PgAnimationKey& a = c.GetCurrentKey(t);
    const Anim::PgAnimationKey& b = c.GetPreviousKey(t);
    for (int k = 0; k < 4; ++k) sum += a.rotation[k] - b.rotation[k];
    for (int k = 0; k < 3; ++k) sum += a.translation[k] - b.translation[k];
    sum += a.time + b.time;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Core::kwSetReportCallback(&quietReports);
    return true;
  }();
  (void)ready;
  Anim::PgAnimationStream stream;
  if (stream.load(data, size, "fuzz", 64) != 0) return 0;
  const int tracks = stream.GetTrackCount();
  // Long streams of many frames decode correctly but slowly: bound the work.
  const double frames = static_cast<double>(stream.GetDuration()) * stream.getRate();
  if (frames * (tracks + 1) > 20000.0) return 0;
  const int last = frames > 0.0 ? static_cast<int>(frames) + 2 : 2;
  const size_t bytes = (Anim::PgAnimationContext::ComputeSize(tracks) + 15) & ~size_t{15};
  void* memory = std::aligned_alloc(16, bytes);
  Anim::PgAnimationContext* c = Anim::PgAnimationContext::Construct(memory, tracks);
  if (c->SetStream(&stream) == 0) {
    const float fd = c->getFrameDuration();
    for (int f = 0; f <= last; ++f) {
      c->DecodeToTime(static_cast<float>(f) * fd);
      readKeys(*c, tracks);
    }
    for (int f = last; f >= 1; --f) {
      c->DecodeToTime((static_cast<float>(f) - 0.5f) * fd);
      readKeys(*c, tracks);
    }
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    for (int i = 0; i < 32; ++i) {
      h = h * 1664525u + 1013904223u;
      const float t = (static_cast<float>(h >> 8) / 16777216.0f) * (stream.GetDuration() + 1.0f) - 0.5f;
      c->DecodeToTime(t);
      readKeys(*c, tracks);
    }
  }
  std::free(memory);
  return 0;
}
