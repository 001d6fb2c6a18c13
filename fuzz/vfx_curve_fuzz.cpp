// libFuzzer target: any bytes as an effect curve, in both of its stored
// forms: as the text of a text object file (the bytes up to the first zero),
// and, when there are at least 164 bytes, as the binary image in each byte
// order. Each curve read is evaluated through every noise type at ordinary
// and extreme times (NaN, infinities, 1e30), with and without its random
// sign, then written as text and read back, and written as an image in
// both orders and read back (which must give the same curve).
//
// Input: the bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_registration.h"
#include "fuzz/fuzz_engine.h"

namespace {

using Vfx::kwVfxRangedCurve;

void fail(const char* what) {
  std::fprintf(stderr, "vfx_curve_fuzz: %s\n", what);
  std::abort();
}

void evaluateAll(const kwVfxRangedCurve& curve) {
  const float inf = std::numeric_limits<float>::infinity();
  const float times[] = {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  Utils::kwRandomState random;
  random._seed = 48271;
  for (int type = -1; type <= 9; ++type) {
    kwVfxRangedCurve c = curve;
    if (type >= 0) {
      c._noiseType = type;
      c._isRanged = true;
    }
    for (float t : times) {
      (void)c.evaluate(t, random, false);
      (void)c.evaluate(t, random, true);
      (void)c.interpolateKeys(t);
    }
  }
  Utils::kwRandomState batch = Vfx::kwVfxBatchNoise::seedFor(1, 2);
  Vfx::kwVfxBatchNoise scope(batch);
  (void)Vfx::kwVfxEvaluateColor(curve, curve, curve, curve, 0.5f, random);
}

void throughText(const kwVfxRangedCurve& curve) {
  const Core::kwStringRef text = curve.writeText();
  const char* written = text.c_str() != nullptr ? text.c_str() : "";
  kwVfxRangedCurve back;
  if (back.readText(written) != static_cast<int>(std::strlen(written))) fail("a written text is not read whole");
  // Non-finite numbers have no vector text form: such keys do not read back.
  const bool finite = std::strstr(written, "nan") == nullptr && std::strstr(written, "inf") == nullptr;
  if (finite && back._keyCount != curve.usedKeyCount()) fail("a written text reads another key count");
  if (back._noiseType != curve._noiseType || back._randomSign != curve._randomSign) fail("a written text loses flags");
  evaluateAll(back);
}

void throughImages(const kwVfxRangedCurve& curve) {
  for (const bool bigEndian : {false, true}) {
    uint8_t image[kwVfxRangedCurve::kImageSize];
    curve.writeImage(image, bigEndian);
    kwVfxRangedCurve back;
    if (!back.readImage(image, bigEndian)) fail("a written image was clamped");
    if (!back.sameAs(curve)) fail("a written image reads another curve");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  Vfx::kwRegisterVfxClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kwVfxRangedCurve curve;
  const int used = curve.readText(text.c_str());
  if (used < 0 || static_cast<size_t>(used) > std::strlen(text.c_str())) fail("a text read past its end");
  if (curve._keyCount != curve.usedKeyCount() || curve._noisePeriod != curve.usedNoisePeriod()) {
    fail("a text gave a key count or a period out of range");
  }
  evaluateAll(curve);
  throughText(curve);
  throughImages(curve);
  if (size >= static_cast<size_t>(kwVfxRangedCurve::kImageSize)) {
    for (const bool bigEndian : {false, true}) {
      kwVfxRangedCurve image;
      (void)image.readImage(data, bigEndian);
      if (image._keyCount != image.usedKeyCount() || image._noisePeriod != image.usedNoisePeriod()) {
        fail("an image gave a key count or a period out of range");
      }
      evaluateAll(image);
      throughText(image);
      throughImages(image);
      kwVfxRangedCurve swapped = image;
      swapped.swapBytes();
      swapped.swapBytes();
      if (!swapped.sameAs(image)) fail("two byte swaps change a curve");
    }
  }
  return 0;
}
