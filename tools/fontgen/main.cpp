// kwfontgen: writes the built-in font (kwfontgen OUT.cpp): one bitmap font
// of the characters 32 to 126, 16 units high, over a 256 x 128 glyph atlas
// of 32-bit pixels drawn from the glyph table (glyphs.h), saved as the text
// of a KWX object file and written as a C++ source that holds that text
// (Render::kwBuiltInFontText). The build runs it for the render library.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/storage_catalogue.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/font_classes.h"
#include "tools/fontgen/glyphs.h"

namespace {

// The atlas has 16 cells across and 8 down. The 95 glyphs end in the sixth row of cells, so the
// lowest 32 pixel rows stay clear.
constexpr int kAtlasWidth = 256;
constexpr int kAtlasHeight = 128;
constexpr int kCell = 16;  // each glyph's cell in the atlas
// A glyph of 5 by 7 dots covers 10 by 14 pixels and, with kTop, takes 15 of its cell's 16 rows. A
// value of 3 would need 22 rows and run into the cell below.
constexpr int kDot = 2;    // pixels per dot of the glyph table
constexpr int kTop = 1;    // pixels above the first row of dots

// Creates the object through its class meta, so the Core must be running. The caller owns one
// reference and has to release it.
template <class T>
T* make() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

// Width in dots up to the rightmost one drawn, which makes the font proportional: a glyph whose
// last lit column is x = 2 is 3 wide. Blank columns on the left are kept, and a glyph without dots
// would still count as 1.
int glyphWidth(int index) {
  if (index == 0) return 3;  // the space
  int width = 1;
  for (const char* row : FontGen::kGlyphs[index]) {
    for (int x = 0; x < 5; ++x) {
      if (row[x] == '#' && x + 1 > width) width = x + 1;
    }
  }
  return width;
}

// The atlas: white everywhere, opaque on the dots. Rows are stored bottom
// first; texture coordinate t = 0 is the bottom row.
Gfx::kwImage2* drawAtlas() {
  auto* image = make<Gfx::kwImage2>();
  Gfx::kwMetaImage* format = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  const int size = image != nullptr && format != nullptr ? image->allocate(kAtlasWidth, kAtlasHeight, 1, 1, 1, format) : 0;
  // A size of 0 covers a missing image, a missing format and a refused allocation; testing it
  // first keeps a null image from being used.
  if (size == 0 || image->allocateData(size) != 0) {
    std::fprintf(stderr, "kwfontgen: no atlas image (%s)\n", format == nullptr ? "no r8g8b8a8 format" : "no memory");
    Core::kwObjectRelease(image);
    return nullptr;
  }
  Gfx::kwImageLevel level;
  Gfx::kwImageLevel end;
  if (image->lock(&level, &end, true) != 0 || level.data == nullptr) {
    std::fprintf(stderr, "kwfontgen: the atlas cannot be locked\n");
    image->release();
    return nullptr;
  }
  uint8_t* pixels = level.data;
  for (int i = 0; i < kAtlasWidth * kAtlasHeight; ++i) {
    // Colour is white even where alpha is 0: the font's linear filter mixes neighbouring pixels,
    // and a dark colour there would show as a fringe around the letters.
    pixels[4 * i + 0] = pixels[4 * i + 1] = pixels[4 * i + 2] = 255;
    pixels[4 * i + 3] = 0;
  }
  for (int g = 0; g < 95; ++g) {
    // g is the character code less 32. 'A' (65) gives g = 33, hence column 1 and row 2: cellX =
    // 16, cellTop = 32.
    const int cellX = (g % 16) * kCell;
    const int cellTop = (g / 16) * kCell;  // from the atlas top
    for (int row = 0; row < 7; ++row) {
      for (int dot = 0; dot < 5; ++dot) {
        if (FontGen::kGlyphs[g][row][dot] != '#') continue;
        for (int dy = 0; dy < kDot; ++dy) {
          for (int dx = 0; dx < kDot; ++dx) {
            const int x = cellX + dot * kDot + dx;
            const int yFromTop = cellTop + kTop + row * kDot + dy;
            // Flips the row, since the glyph table runs from the top down: the first dots of 'A'
            // lie at yFromTop = 33 and are stored in row 94. The write below counts on rows of
            // 1024 bytes without padding.
            const int stored = kAtlasHeight - 1 - yFromTop;
            pixels[4 * (stored * kAtlasWidth + x) + 3] = 255;
          }
        }
      }
    }
  }
  image->unlock();
  return image;
}

// Returns the font with one reference for the caller, or null. Parts are attached to their holder
// first and released after, so they live on by the holder's reference.
Sg::kwBitmapFont* buildFont() {
  auto* font = make<Sg::kwBitmapFont>();
  Gfx::kwImage2* atlas = drawAtlas();
  if (font == nullptr || atlas == nullptr) {
    Core::kwObjectRelease(font);
    Core::kwObjectRelease(atlas);
    return nullptr;
  }
  font->setName("kwBuiltInFont");
  font->_height = 16.0f;
  font->_blankLineSize = 1.0f;
  for (int g = 0; g < 95; ++g) {
    auto* glyph = make<Sg::kwCharMetrics>();
    const int width = glyphWidth(g) * kDot;
    const int cellX = (g % 16) * kCell;
    const int cellTop = (g / 16) * kCell;
    glyph->_charNumber = static_cast<uint16_t>(32 + g);
    // One empty dot separates the letters: the space is 3 dots = 6 pixels wide and steps 8.
    glyph->_step = static_cast<float>(width + kDot);
    glyph->_offset = Math::kwVec2f(0.0f, 0.0f);
    glyph->_size = Math::kwVec2f(static_cast<float>(width), static_cast<float>(kCell));
    // Min is the top left corner and Max the bottom right, so t falls from Min to Max. For 'A', s
    // starts at 16/256 = 0.0625 and t goes from 96/128 = 0.75 to 80/128 = 0.625.
    glyph->_texCoordMin = Math::kwVec2f(static_cast<float>(cellX) / kAtlasWidth,
                                        static_cast<float>(kAtlasHeight - cellTop) / kAtlasHeight);
    glyph->_texCoordMax = Math::kwVec2f(static_cast<float>(cellX + width) / kAtlasWidth,
                                        static_cast<float>(kAtlasHeight - cellTop - kCell) / kAtlasHeight);
    font->_charMetricsList->append(glyph);
    glyph->release();
  }
  auto* texture = make<Attrs::kwTextureAttr2>();
  texture->_magFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
  texture->_minFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
  texture->_wrapS = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  texture->_wrapT = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  texture->setImage(atlas);
  atlas->release();
  // The references are exchanged while the field still names the old texture; only then is the
  // pointer overwritten.
  Core::kwObjectReplaceRef(font->_textureBind->_texture, texture);
  font->_textureBind->_texture = texture;
  texture->release();
  auto* blend = make<Attrs::kwBlendStateAttr>();
  // The glyph shapes exist only in the alpha channel, so without blending each letter would draw
  // as a solid white box.
  blend->_enabled = true;
  font->_attrList->append(font->_textureBind);
  font->_attrList->append(blend);
  blend->release();
  return font;
}

// Takes an engine path. A short read returns false, though out has already been resized by then.
bool readBack(const char* path, std::vector<char>& out) {
  Core::kwFile file;
  if (file.open(path, Core::kwFile::kModeRead) != 0) return false;
  out.resize(static_cast<size_t>(file.getSize()));
  const bool whole = file.read(out.data(), out.size()) == out.size();
  file.close();
  return whole;
}

bool writeSource(const char* hostPath, const std::vector<char>& text) {
  FILE* out = std::fopen(hostPath, "w");
  if (out == nullptr) return false;
  // The extern declarations come first because a const at namespace scope would otherwise be local
  // to the generated source and could not be linked against.
  std::fprintf(out,
               "// Written by kwfontgen: the built-in font as the text of a KWX object file.\n"
               "#include <cstddef>\n\nnamespace Render {\n\n"
               "extern const char kwBuiltInFontText[];\nextern const size_t kwBuiltInFontTextSize;\n\n"
               "const char kwBuiltInFontText[] = {\n");
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes are written as signed values, so 0xE9 becomes -23. Where char is signed, 233 in the
    // braces would be a narrowing error.
    std::fprintf(out, "%d,%s", static_cast<int>(static_cast<signed char>(text[i])), (i % 32 == 31) ? "\n" : "");
  }
  // The closing 0 terminates the text but is not counted in the size: n bytes of text give an
  // array of n + 1.
  std::fprintf(out, "0};\nconst size_t kwBuiltInFontTextSize = %zu;\n\n}  // namespace Render\n", text.size());
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwfontgen OUT.cpp\n");
    return 2;
  }
  Core::kwSetProgramFolder("/");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  if (!Core::kwIsObjectSystemActive()) {
    std::fprintf(stderr, "kwfontgen: the Core could not be started\n");
    return 1;
  }
  Core::kwRegisterStorageCatalogue();
  Core::kwRegisterKWXClasses();
  Gfx::kwRegisterStartupGraphicsClasses();
  // Called for their effect alone, before buildFont looks up the pixel format and creates the
  // image.
  Gfx::kwMetaImage::getClassMetaSafe();
  Gfx::kwImage2::getClassMetaSafe();
  // Failure is the default; only the complete chain of save, read back and write source sets 0.
  int result = 1;
  Sg::kwBitmapFont* font = buildFont();
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwx");
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  std::vector<char> text;
  const char* path = "ram:/kwfontgen.kwx";
  if (font == nullptr) std::fprintf(stderr, "kwfontgen: the font could not be built\n");
  if (font != nullptr && saver != nullptr && directory != nullptr) {
    directory->addObject(font, nullptr, "font");
    if (saver->write(directory, path, nullptr) == 0 && readBack(path, text) && writeSource(argv[1], text)) result = 0;
  }
  // The objects go before the Core that made them is shut down.
  Core::kwObjectRelease(directory);
  Core::kwObjectRelease(font);
  if (result != 0) std::fprintf(stderr, "kwfontgen: '%s' was not written\n", argv[1]);
  Core::kwCoreShutdown();
  return result;
}
