#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "render/scene/font_classes.h"
#include "tests/gfx/gfx_fixture.h"

// Bitmap fonts: measuring, wrapping, alignment, kerning, clipping and the
// line limit, over a font of a few glyphs and a rasterizer that records
// what it is given.

namespace Sg {
namespace {

struct Vertex {
  float x, y;
  float u0, v0, u1, v1;
  uint32_t color;
};

class Recorder : public kwFontRasterizer {
 public:
  using kwFontRasterizer::rasterize;
  void rasterize(const float (*positions)[3], const float (*uvs0)[2], const float (*uvs1)[2], uint32_t color,
                 int vertexCount) override {
    ++calls;
    for (int i = 0; i < vertexCount; ++i) {
      vertices.push_back({positions[i][0], positions[i][1], uvs0[i][0], uvs0[i][1], uvs1[i][0], uvs1[i][1], color});
    }
  }
  // The x of the first vertex of each glyph quad.
  std::vector<float> starts() const {
    std::vector<float> out;
    for (size_t i = 0; i < vertices.size(); i += 6) out.push_back(vertices[i].x);
    return out;
  }
  int calls = 0;
  std::vector<Vertex> vertices;
};

class Fonts : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    font = static_cast<kwBitmapFont*>(kwBitmapFont::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(font, nullptr);
    font->_height = 16.0f;
    font->_color = Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    Core::kwObjectRelease(font);
    GfxTest::TearDown();
  }
  // The new glyph is handed to the list and its creating reference dropped, so the returned
  // pointer is borrowed. Size and step are equal, which puts the quads side by side without gaps.
  kwCharMetrics* glyph(uint16_t c, float step, kwCharMetricsList* list = nullptr) {
    auto* g = static_cast<kwCharMetrics*>(kwCharMetrics::getClassMetaSafe()->createInstance(nullptr));
    g->_charNumber = c;
    g->_step = step;
    g->_size = Math::kwVec2f(step, 16.0f);
    g->_offset = Math::kwVec2f(0.0f, 0.0f);
    g->_texCoordMin = Math::kwVec2f(0.0f, 0.0f);
    g->_texCoordMax = Math::kwVec2f(1.0f, 1.0f);
    (list != nullptr ? list : font->_charMetricsList)->append(g);
    g->release();
    return g;
  }
  // Glyphs for a text's letters (step 10) and a space (step 5), in order.
  void letters(const char* text) {
    glyph(' ', 5.0f);
    std::string seen;
    for (const char* p = text; *p != 0; ++p) {
      if (*p != ' ' && seen.find(*p) == std::string::npos) seen += *p;
    }
    // Sorting gives the order a loaded font has. For ABabcd the list starts with the space at 0,
    // then A at 1 and B at 2, the indexes used for kerning.
    std::sort(seen.begin(), seen.end());
    for (char c : seen) glyph(static_cast<uint16_t>(c), 10.0f);
  }
  kwBitmapFont* font = nullptr;
  Recorder recorder;
  const Math::kwVec2f origin{0.0f, 0.0f};
  const Math::kwVec2f one{1.0f, 1.0f};
};

TEST_F(Fonts, SingleLinesMeasureKernAlignAndCount) {
  letters("ABabcd");
  // A, underscore, B: the underscore is drawn and measured as a space.
  EXPECT_EQ(font->getStringWidth("A_B"), 25.0f);
  EXPECT_EQ(font->rasterize(&recorder, origin, "A_B", kwFont::kHorizontalAlignmentLeft, 0, kwFont::kVerticalAlignmentTop,
                            0, one),
            6);
  EXPECT_EQ(recorder.starts(), (std::vector<float>{0, 10, 15}));
  EXPECT_EQ(recorder.calls, 3) << "six vertices per call";
  EXPECT_EQ(recorder.vertices[0].color, 0xFF0000FFu) << "red in the lowest byte";
  EXPECT_EQ(recorder.vertices[1].u0, 1.0f) << "first set: the glyph's";
  EXPECT_EQ(recorder.vertices[1].u1, 0.0f) << "second set: zero";
  // No rasterizer: two triangles a character with a glyph, a line feed as
  // a space.
  EXPECT_EQ(font->rasterize(nullptr, origin, "ab\ncd", kwFont::kHorizontalAlignmentLeft, 0,
                            kwFont::kVerticalAlignmentTop, 0, one),
            10);
  // Centring: a text of width 30 in a box of 101 starts at 36; the box is
  // in scaled units.
  recorder.vertices.clear();
  font->rasterize(&recorder, origin, "abc", kwFont::kHorizontalAlignmentCenter, 101, kwFont::kVerticalAlignmentCenter,
                  48, one);
  // (101 - 30) / 2 is 35.5 and comes out as the whole number 36; down the box it is (48 - 16) / 2
  // = 16.
  EXPECT_EQ(recorder.vertices[0].x, 36.0f);
  EXPECT_EQ(recorder.vertices[0].y, 16.0f);
  recorder.vertices.clear();
  font->rasterize(&recorder, origin, "abc", kwFont::kHorizontalAlignmentRight, 100, kwFont::kVerticalAlignmentBottom,
                  48, Math::kwVec2f(2.0f, 0.0f));
  EXPECT_EQ(recorder.vertices[0].x, 20.0f) << "box 100 / 2 less the text";
  EXPECT_EQ(recorder.vertices[0].y, 32.0f) << "a zero scale leaves the box as it is";

  // Kerning: 0.5 * min(2 + 3, 2 + 1) = 1.5.
  font->_kernAmount = 0.5f;
  // Each corner has four bits: from the lowest, TL, TR, BL, BR. So 0x1030 holds TR 3 and BR 1. The
  // pair sums the facing corners, 3 + 2 above and 1 + 2 below, and the smaller, 3, times 0.5 pulls
  // B left from 10 to 8.5.
  font->_charMetricsList->getAt(1)->_properties = 0x1030;  // A: TR 3, BR 1
  font->_charMetricsList->getAt(2)->_properties = 0x0202;  // B: TL 2, BL 2
  EXPECT_EQ(font->getStringWidth("AB"), 18.5f);
  recorder.vertices.clear();
  font->rasterize(&recorder, origin, "AB", kwFont::kHorizontalAlignmentLeft, 0, kwFont::kVerticalAlignmentTop, 0, one);
  EXPECT_EQ(recorder.starts(), (std::vector<float>{0, 8.5f}));
  // The literal is in two parts because \x01B would read as one escape. The unknown character has
  // no width, and with no kerning across it the sum stays 10 + 10.
  EXPECT_EQ(font->getStringWidth("A\x01" "B"), 20.0f) << "a character without a glyph ends the kerning chain";
}

TEST_F(Fonts, TextKindsDecodeWithoutSteppingPastTheTerminator) {
  letters("ab");
  glyph(160, 7.0f);
  glyph(0xE9, 9.0f);
  // 8-bit bytes are signed: 0xE9 has no glyph there, in UTF-8 it is é.
  EXPECT_EQ(font->getStringWidth("a\xE9"), 10.0f);
  EXPECT_EQ(font->getStringWidth(kwUtf8String("a\xC3\xA9")), 19.0f);
  const uint16_t wide[] = {'a', 0xE9, 'b', 0};
  EXPECT_EQ(font->getStringWidth(wide), 29.0f);
  EXPECT_EQ(font->getStringWidth(wide, 2), 19.0f);
  // U+00A0 is looked up as a space.
  EXPECT_EQ(font->getStringWidth(kwUtf8String("\xC2\xA0")), 5.0f);
  // A sequence cut by the terminator or by a plain byte: one character
  // without a glyph.
  struct Case {
    const char* text;
    float width;
    int triangles;
  };
  // A broken or unknown sequence adds no width and no triangles, but must not swallow the letter
  // after it: \xC3 followed by ab still gives 20 and four triangles. Continuation bytes with no
  // lead byte count for nothing.
  const Case cases[] = {{"a\xC3", 10.0f, 2}, {"a\xE2\x82", 10.0f, 2}, {"\xC3" "ab", 20.0f, 4},
                        {"\xF0\x9F\x98\x80" "a", 10.0f, 2}, {"\x80\xBF", 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string owned(c.text);  // exact length: ASan sees any read past it
    std::vector<char> exact(owned.begin(), owned.end());
    exact.push_back(0);
    EXPECT_EQ(font->getStringWidth(kwUtf8String(exact.data())), c.width);
    EXPECT_EQ(font->getStringTriangleCount(kwUtf8String(exact.data())), c.triangles);
    Recorder r;
    kwFont::kwMultilineParams params;
    EXPECT_EQ(font->rasterize(&r, origin, kwUtf8String(exact.data()), params), c.triangles);
    EXPECT_EQ(static_cast<int>(r.vertices.size()), c.triangles * 3);
  }
  EXPECT_EQ(font->getCharStep('a'), 10.0f);
  EXPECT_EQ(font->getCharStep('z'), 0.0f);
  EXPECT_EQ(font->getCharTriangleCount('\n'), 2);
}

TEST_F(Fonts, MultiLineTextWrapsAndBreaks) {
  letters("abcdefghijklmnopqrstuvwxyz");
  font->_blankLineSize = 0.5f;
  struct Case {
    const char* text;
    float width;
    std::vector<float> widths;  // per line
    const char* wrapped;
    int lines;
  };
  // A space at a wrap stays at the end of its line but is left out of the width: 20 + 5 + 20 = 45
  // fits exactly. A word wider than the limit is not broken, so bbbbbb keeps its 60 on a line of
  // its own.
  const Case cases[] = {
      // Wrapped at the width of the first two words and the space between.
      {"aa bb cc", 45.0f, {45, 20}, "aa bb \ncc", 2},
      {"aa bb cc", 0.0f, {70}, "aa bb cc", 1},
      {"aa bbbbbb c", 30.0f, {20, 60, 10}, "aa \nbbbbbb \nc", 3},
      {"a\n\nb", 0.0f, {10, 0, 10}, "a\nb", 3},
      {"a\r\nb", 0.0f, {10, 10}, "a\nb", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[64];
    EXPECT_EQ(font->wordWrap(out, sizeof out, c.text, c.width), c.lines);
    EXPECT_STREQ(out, c.wrapped);
    Math::kwVec2f extent;
    font->getMultiLineStringExtents(extent, c.text, c.width);
    float widest = 0.0f;
    float height = 0.0f;
    for (float w : c.widths) {
      widest = std::max(widest, w);
      // A width of 0 marks a blank line, which counts half of 16. The row with widths 10, 0, 10
      // gives 16 + 8 + 16 = 40.
      height += w == 0.0f ? 8.0f : 16.0f;
    }
    EXPECT_EQ(extent.x, widest);
    EXPECT_EQ(extent.y, height);
  }
  // The blank line of a, line feed, line feed, b is half a line high when
  // drawn; the line feeds are drawn as spaces.
  Recorder r;
  kwFont::kwMultilineParams params;
  EXPECT_EQ(font->rasterize(&r, Math::kwVec2f(100.0f, 200.0f), "a\n\nb", params), 8);
  // Four characters take six vertices each: a at 0, the first line feed at 6, the second at 12 and
  // b at 18. The lines start at 200, then 200 + 16, then 8 more.
  ASSERT_EQ(r.vertices.size(), 24u);
  EXPECT_EQ(r.vertices[0].y, 200.0f);
  EXPECT_EQ(r.vertices[12].y, 216.0f) << "second line: the lone line feed";
  EXPECT_EQ(r.vertices[18].y, 224.0f) << "after the blank line";
  EXPECT_EQ(r.vertices[18].x, 100.0f);
  // Centred lines of a wrapped text, in a box.
  r.vertices.clear();
  params.width = 45.0f;
  params.horizontalAlignment = kwFont::kHorizontalAlignmentCenter;
  font->rasterize(&r, origin, "aa bb cc", params);
  // The first line fills the box and starts at 0, with its last space drawn at 45. The second is
  // 20 wide, and (45 - 20) / 2 = 12.5 comes out as 13.
  EXPECT_EQ(r.starts(), (std::vector<float>{0, 10, 20, 25, 35, 45, 13, 23}));
}

TEST_F(Fonts, WordWrapStopsTerminatedWhenItsBufferIsFull) {
  letters("abc");
  char out[6];
  // The filler shows up in the text if the terminator is not written.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(font->wordWrap(out, sizeof out, "aaa bbb ccc", 35.0f), 3);
  EXPECT_STREQ(out, "aaa \n") << "five characters and the terminator";
  EXPECT_EQ(font->wordWrap(out, 1, "aaa", 0.0f), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(font->wordWrap(out, 0, "aaa", 0.0f), 0);
}

TEST_F(Fonts, ClippingCutsOrDropsGlyphsAndLinesStopAt256) {
  letters("ab");
  kwFont::kwMultilineParams params;
  params.clipMin = Math::kwVec2f(0.0f, 0.0f);
  params.clipMax = Math::kwVec2f(15.0f, 100.0f);
  {
    SCOPED_TRACE("off: the glyph crossing the edge is a degenerate quad at the origin");
    Recorder r;
    EXPECT_EQ(font->rasterize(&r, Math::kwVec2f(50.0f, 50.0f), "ab", params), 4);
    ASSERT_EQ(r.vertices.size(), 12u);
    EXPECT_EQ(r.vertices[0].x, 50.0f);
    // The clip box is relative to the text's origin: a spans 0 to 10 and fits, b spans 10 to 20
    // and crosses 15. Its vertices are still sent and counted.
    for (int i = 6; i < 12; ++i) {
      EXPECT_EQ(r.vertices[i].x, 0.0f);
      EXPECT_EQ(r.vertices[i].color, 0u);
    }
  }
  {
    SCOPED_TRACE("on: cut at the edge, texture coordinates scaled");
    params.clip = true;
    Recorder r;
    EXPECT_EQ(font->rasterize(&r, Math::kwVec2f(50.0f, 50.0f), "ab", params), 4);
    ASSERT_EQ(r.vertices.size(), 12u);
    EXPECT_EQ(r.vertices[6].x, 60.0f);
    // 50 + 15 = 65 leaves the left half of the glyph, so u ends at 0.5; the height is not cut and
    // v stays 1.
    EXPECT_EQ(r.vertices[7].x, 65.0f) << "right edge at the clip";
    EXPECT_EQ(r.vertices[7].u0, 0.5f);
    EXPECT_EQ(r.vertices[7].v0, 1.0f);
  }
  {
    SCOPED_TRACE("a glyph of zero size is not cut (no division by its size)");
    font->_charMetricsList->getAt(2)->_size = Math::kwVec2f(0.0f, 0.0f);
    // The offset moves the glyph to 10 - 20 = -10, left of the clip box, with clip still on from
    // the block above. Dividing by its size of 0 could give NaN, which is what the check looks
    // for.
    font->_charMetricsList->getAt(2)->_offset = Math::kwVec2f(-20.0f, 0.0f);
    Recorder r;
    EXPECT_EQ(font->rasterize(&r, origin, "ab", params), 4);
    for (const Vertex& v : r.vertices) EXPECT_FALSE(std::isnan(v.u0));
  }
  std::string many;
  for (int i = 0; i < 300; ++i) many += "a\n";
  Recorder r;
  // New parameters switch the clipping off again. Each line then has the letter and its line feed,
  // two triangles each, hence 4 for a line.
  params = kwFont::kwMultilineParams();
  EXPECT_EQ(font->rasterize(&r, origin, many.c_str(), params), 256 * 4);
  EXPECT_EQ(font->rasterize(nullptr, origin, many.c_str(), params), 300 * 4) << "the count counts every line";
}

TEST_F(Fonts, GlyphListsAreSortedAtLoadAndLoadFontCopiesTheFirstFont) {
  glyph('c', 3.0f);
  glyph('a', 1.0f);
  glyph('b', 2.0f);
  glyph('z', 26.0f, font->_altCharMetricsList);
  font->_height = 12.0f;
  // Saved out of order, read back sorted.
  auto* out =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  out->addObject(font, nullptr, "font");
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwx");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(out, "ram:/fonts_test.kwx", nullptr), 0);
  Core::kwObjectRelease(out);
  std::vector<char> text;
  {
    // The bytes are read whole, as loadFont takes the file's content from memory, not a path.
    Core::kwFile file;
    ASSERT_EQ(file.open("ram:/fonts_test.kwx", Core::kwFile::kModeRead), 0);
    text.resize(static_cast<size_t>(file.getSize()));
    ASSERT_EQ(file.read(text.data(), text.size()), text.size());
    file.close();
  }
  auto* copy = static_cast<kwBitmapFont*>(kwBitmapFont::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(copy->loadFont(text.data(), text.size()), 0);
  EXPECT_EQ(copy->_height, 12.0f);
  ASSERT_EQ(copy->_charMetricsList->getCount(), 3);
  EXPECT_EQ(copy->_charMetricsList->getAt(0)->_charNumber, 'a');
  EXPECT_EQ(copy->_charMetricsList->getAt(2)->_charNumber, 'c');
  EXPECT_EQ(copy->getStringWidth("abcz"), 32.0f) << "z from the alternate list";
  Recorder r;
  copy->rasterize(&r, origin, "z", kwFont::kHorizontalAlignmentLeft, 0, kwFont::kVerticalAlignmentTop, 0, one);
  ASSERT_EQ(r.vertices.size(), 6u);
  EXPECT_EQ(r.vertices[1].u0, 0.0f) << "an alternate glyph's coordinates go into the second set";
  EXPECT_EQ(r.vertices[1].u1, 1.0f);
  // A text without a font leaves the font as it was.
  const char nothing[] = "<?xml version=\"1.0\"?>\n";
  // The size leaves out the literal's terminator. The text is refused with 1, and the height read
  // before has to survive.
  EXPECT_EQ(copy->loadFont(nothing, sizeof nothing - 1), 1);
  EXPECT_EQ(copy->_height, 12.0f);
  copy->release();
}

}  // namespace
}  // namespace Sg
