// libFuzzer target: a bitmap font file and a text. The last byte of the
// input is the text's length n; the n bytes before it are the text and the
// rest is the font's object file (KWX text when it starts with '<', else
// KWB). The first bitmap font of the file measures the text in its three
// kinds (8-bit, 16-bit code units, UTF-8), wraps it into a small buffer and
// rasterizes it, single-line and multi-line with clipping on and off, into
// a rasterizer that counts what it is given.
//
// Input: the font file's bytes, the text, the text's length (one byte).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/visual_context.h"
#include "render/scene/font_classes.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

// Counts vertices; every call carries whole glyph quads.
class Counter : public Sg::kwFontRasterizer {
 public:
  using Sg::kwFontRasterizer::rasterize;
  void rasterize(const float (*positions)[3], const float (*)[2], const float (*)[2], uint32_t,
                 int vertexCount) override {
    if (vertexCount != 6) std::abort();
    for (int i = 0; i < vertexCount; ++i) sum += positions[i][0] + positions[i][1];
    vertices += vertexCount;
  }
  long vertices = 0;
  float sum = 0.0f;  // reads every position written
};

bool ready() {
  static const bool made = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwBitmapFont::getClassMetaSafe();
    return true;
  }();
  return made;
}

void exercise(Sg::kwBitmapFont* font, const char* text, const uint16_t* wide) {
  const Math::kwVec2f origin(3.0f, 5.0f);
  const Math::kwVec2f scale(2.0f, 0.0f);
  float width = font->getStringWidth(text) + font->getStringWidth(wide) +
                font->getStringWidth(Sg::kwUtf8String(text)) + font->getStringWidth(text, 3);
  (void)width;
  // Wrapped into a small buffer: terminated inside it.
  char wrapped[17];
  std::memset(wrapped, 'x', sizeof wrapped);
  font->wordWrap(wrapped, sizeof wrapped - 1, text, 20.0f);
  if (std::memchr(wrapped, 0, sizeof wrapped - 1) == nullptr || wrapped[sizeof wrapped - 1] != 'x') std::abort();
  Math::kwVec2f extent;
  font->getMultiLineStringExtents(extent, text, 0.0f);
  font->getMultiLineStringExtents(extent, text, 30.0f);
  for (int kind = 0; kind < 3; ++kind) {
    Counter counter;
    int triangles = 0;
    int predicted = 0;
    switch (kind) {
      case 0:
        predicted = font->rasterize(nullptr, origin, wide, Sg::kwFont::kHorizontalAlignmentCenter, 50.0f,
                                    Sg::kwFont::kVerticalAlignmentBottom, 20.0f, scale);
        triangles = font->rasterize(&counter, origin, wide, Sg::kwFont::kHorizontalAlignmentCenter, 50.0f,
                                    Sg::kwFont::kVerticalAlignmentBottom, 20.0f, scale);
        break;
      case 1:
        predicted = font->rasterize(nullptr, origin, Sg::kwUtf8String(text), Sg::kwFont::kHorizontalAlignmentRight,
                                    50.0f, Sg::kwFont::kVerticalAlignmentCenter, 20.0f, scale);
        triangles = font->rasterize(&counter, origin, Sg::kwUtf8String(text), Sg::kwFont::kHorizontalAlignmentRight,
                                    50.0f, Sg::kwFont::kVerticalAlignmentCenter, 20.0f, scale);
        break;
      default:
        triangles = font->rasterize(&counter, origin, text, Sg::kwFont::kHorizontalAlignmentLeft, 0.0f,
                                    Sg::kwFont::kVerticalAlignmentTop, 0.0f, scale);
        predicted = triangles;
        break;
    }
    if (counter.vertices != 3L * triangles) std::abort();
    if (kind != 2 && triangles != predicted) std::abort();
  }
  for (bool clip : {false, true}) {
    Sg::kwFont::kwMultilineParams params;
    params.width = 40.0f;
    params.height = 30.0f;
    params.horizontalAlignment = Sg::kwFont::kHorizontalAlignmentCenter;
    params.verticalAlignment = Sg::kwFont::kVerticalAlignmentCenter;
    params.clipMin = Math::kwVec2f(0.0f, 0.0f);
    params.clipMax = Math::kwVec2f(25.0f, 40.0f);
    params.clip = clip;
    Counter counter;
    const int triangles = font->rasterize(&counter, origin, Sg::kwUtf8String(text), params);
    if (counter.vertices != 3L * triangles) std::abort();
    Counter wideCounter;
    const int wideTriangles = font->rasterize(&wideCounter, origin, wide, params);
    if (wideCounter.vertices != 3L * wideTriangles) std::abort();
    if (wideTriangles > font->rasterize(nullptr, origin, wide, params)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready() || size < 1 || size > (1u << 20)) return 0;
  const size_t textLength = data[size - 1];
  if (textLength + 1 > size) return 0;
  const size_t fileSize = size - 1 - textLength;
  std::vector<char> text(reinterpret_cast<const char*>(data) + fileSize,
                         reinterpret_cast<const char*>(data) + fileSize + textLength);
  text.push_back(0);
  std::vector<uint16_t> wide;
  for (size_t i = 0; i + 1 < textLength; i += 2) wide.push_back(static_cast<uint16_t>(text[i] | text[i + 1] << 8));
  wide.push_back(0);

  const bool binary = fileSize == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_font.kwb" : "ram:/fuzz_font.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr ||
      files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(fileSize), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr || !object->getMeta()->isOfType(Sg::kwBitmapFont::getClassMetaSafe())) continue;
      exercise(static_cast<Sg::kwBitmapFont*>(object), text.data(), wide.data());
      break;
    }
  }
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  return 0;
}
