// Measuring, wrapping, laying out and rasterizing text with bitmap fonts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "math/colour_format.h"
#include "render/scene/font_classes.h"
#include "render/scene/procedural_classes.h"

namespace Sg {

namespace {

constexpr uint32_t kNoChar = 0xFFFFFFFFu;  // a character without a glyph (malformed, or a negative byte)
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kNoBreakSpace = 160;

// The three text kinds: each decodes the character at a unit index and
// gives the index after it, never stepping past the terminator.
struct Narrow {
  using Unit = char;
  // Byte 160 is negative as a signed char and decodes to kNoChar, so a no-break space cannot occur
  // in this kind.
  static constexpr bool kHasNoBreakSpace = false;
  static uint32_t decode(const char* text, size_t at, size_t& next) {
    next = at + 1;
    // Plain char may be signed or unsigned depending on the platform; the cast makes bytes from
    // 0x80 up negative on both.
    const auto byte = static_cast<signed char>(text[at]);
    return byte < 0 ? kNoChar : static_cast<uint32_t>(byte);
  }
};

struct Wide {
  using Unit = uint16_t;
  static constexpr bool kHasNoBreakSpace = true;
  // One unit is one character: surrogate pairs are not joined, so each half is looked up by
  // itself.
  static uint32_t decode(const uint16_t* text, size_t at, size_t& next) {
    next = at + 1;
    return text[at];
  }
};

struct Utf8 {
  using Unit = char;
  static constexpr bool kHasNoBreakSpace = true;
  // Example: the bytes E2 82 AC start with code 2, become 0x82 after the second byte and 0x20AC
  // after the third, with `next` three units on.
  static uint32_t decode(const char* text, size_t at, size_t& next) {
    const auto lead = static_cast<unsigned char>(text[at]);
    next = at + 1;
    if (lead < 0x80) return lead;
    int length = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return kNoChar;  // a continuation byte or no lead at all
    }
    for (int i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
      // `next` stays behind the last byte accepted, so the byte that broke the sequence is decoded
      // again as a character of its own. A terminator fails this test too, which keeps the walk
      // inside the text.
      if ((byte & 0xC0) != 0x80) return kNoChar;  // cut (the terminator too): one character, no glyph
      code = code << 6 | (byte & 0x3Fu);
      next = at + static_cast<size_t>(i) + 1;
    }
    return code;
  }
};

bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }
bool isSeparator(uint32_t c) { return c == '\t' || c == kLineFeed || c == kCarriageReturn || c == ' '; }

// Characters that stand for a blank still move the pen by the character padding when the font has
// no glyph for them; other characters without a glyph take no room.
template <class Kind>
bool movesByPadding(uint32_t c) {
  return c == ' ' || c == '_' || (Kind::kHasNoBreakSpace && c == kNoBreakSpace);
}

// Returns how far `current` moves back towards `previous`; callers subtract it. The smaller of the
// top and bottom sums counts, so the tighter side sets the limit: sums of 5 and 2 with an amount
// of 0.5 give 1. `current` must not be null, while a null `previous` means there is no pair to
// kern.
float kernBetween(const kwBitmapFont& font, const kwCharMetrics* previous, const kwCharMetrics* current) {
  if (font._kernAmount <= 0.0f || previous == nullptr) return 0.0f;
  const float top = static_cast<float>(current->getKernTL() + previous->getKernTR());
  const float bottom = static_cast<float>(current->getKernBL() + previous->getKernBR());
  return font._kernAmount * std::min(top, bottom);
}

uint32_t packedColor(const kwFont& font) { return font._color.packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA); }

// The six vertices of a glyph box (x0, y0)-(x1, y1) with its texture
// corners, in the order (x0, y0), (x1, y1), (x1, y0), (x0, y0), (x0, y1),
// (x1, y1).
void emitQuad(kwFontRasterizer* rasterizer, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
              float v1, bool alternate, uint32_t color) {
  const float positions[6][3] = {{x0, y0, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
  const float uvs[6][2] = {{u0, v0}, {u1, v1}, {u1, v0}, {u0, v0}, {u0, v1}, {u1, v1}};
  // The glyph's list decides which texture coordinate set carries the corners: the first for the
  // main list, the second for the alternate one. The other set is zero.
  const float zero[6][2] = {};
  if (alternate) {
    rasterizer->rasterize(positions, zero, uvs, color, 6);
  } else {
    rasterizer->rasterize(positions, uvs, zero, color, 6);
  }
}

// (x, y) is the pen, not the box corner: the glyph's offset is added here, and the caller advances
// the pen by the step, not by the box size.
void emitGlyph(kwFontRasterizer* rasterizer, const kwCharMetrics* g, float x, float y, bool alternate,
               uint32_t color) {
  const float x0 = x + g->_offset.x;
  const float y0 = y + g->_offset.y;
  emitQuad(rasterizer, x0, y0, x0 + g->_size.x, y0 + g->_size.y, g->_texCoordMin.x, g->_texCoordMin.y,
           g->_texCoordMax.x, g->_texCoordMax.y, alternate, color);
}

// Six vertices in one point, without area. They stand in for a glyph that is not visible, so the
// vertices sent still match the triangles counted.
void emitDegenerate(kwFontRasterizer* rasterizer) {
  const float positions[6][3] = {};
  const float uvs[6][2] = {};
  rasterizer->rasterize(positions, uvs, uvs, 0u, 6);
}

// One line of a multi-line walk: [start, end) in units, its width.
struct Line {
  // Leaves out the blanks at the line's end, although [start, end) includes them.
  float width;
  size_t start;
  size_t end;
};

// The operations over one text kind.
template <class Kind>
struct Text {
  using Unit = typename Kind::Unit;
  // Both members are borrowed and must outlive the object. The text must not be null and must end
  // in a zero unit, which is what stops every loop below.
  const kwBitmapFont& font;
  const Unit* text;

  uint32_t at(size_t i, size_t& next) const { return Kind::decode(text, i, next); }
  bool ended(size_t i) const { return text[i] == 0; }

  // Width of [from, to) in units (stops at the terminator).
  float width(size_t from, size_t to) const {
    float sum = 0.0f;
    // Each call starts without a predecessor, so kerning across `from` is not counted.
    const kwCharMetrics* previous = nullptr;
    size_t i = from;
    while (i < to && !ended(i)) {
      size_t next = 0;
      const uint32_t c = at(i, next);
      i = next;
      const kwCharMetrics* g = font.findGlyph(c);
      if (g == nullptr) {
        // A character without a glyph adds no width and also parts its neighbours: the next glyph
        // is not kerned against the one before the gap.
        previous = nullptr;
        continue;
      }
      sum += g->_step + font._charPadding - kernBetween(font, previous, g);
      previous = g;
    }
    return sum;
  }
  // Width of the first n characters.
  float widthOfCharacters(unsigned n) const {
    // Characters are first turned into a unit index, since in UTF-8 the two differ: for an "é" of
    // two bytes followed by "a", n = 1 ends at unit 2. A count beyond the text stops at the
    // terminator.
    size_t end = 0;
    for (unsigned k = 0; k < n && !ended(end); ++k) {
      size_t next = 0;
      at(end, next);
      end = next;
    }
    return width(0, end);
  }
  size_t length() const {
    size_t n = 0;
    while (!ended(n)) ++n;
    return n;
  }

  // The line-breaking walk; `visit` gets each line.
  template <class Visit>
  void walk(float wrapWidth, Visit visit) const {
    // Greedy wrapping: a line takes words, each with the blanks behind it, while they fit. With
    // words 30 wide, blanks 5 wide and a wrap width of 60, "aa bb cc" breaks after the first
    // blank, because 35 + 30 is more than 60. The first line is then units 0 to 3 with width 30,
    // and the next one starts at "bb". Blanks at a wrap thus belong to the line before it.
    size_t position = 0;
    while (!ended(position)) {
      const size_t start = position;
      float sum = 0.0f;
      float trailing = 0.0f;
      int words = 0;
      size_t p = position;
      for (;;) {
        size_t next = 0;
        const uint32_t c = ended(p) ? 0 : at(p, next);
        if (ended(p) || c == kLineFeed || c == kCarriageReturn) break;
        size_t q = p;
        // The word is empty when the line starts with blanks. Those blanks are then taken as its
        // trailing ones and count towards the width once a word follows.
        while (!ended(q)) {
          const uint32_t w = at(q, next);
          if (isSeparator(w)) break;
          q = next;
        }
        const float wordWidth = width(p, q);
        // A word is taken if wrapping is off (a wrap width of about 0), if it fits, or if it is
        // the line's first. The last case gives a word wider than the line a line of its own, and
        // without it the walk could not move on.
        if (!(std::fabs(wrapWidth) <= 5e-7f || sum + wordWidth <= wrapWidth || words == 0)) break;
        size_t r = q;
        while (!ended(r) && isBlank(at(r, next))) r = next;
        // The blanks count in `sum` for the words that follow, but come off again when the line
        // ends here.
        trailing = width(q, r);
        sum += wordWidth + trailing;
        ++words;
        if (r == p) break;  // (no progress cannot happen; kept as a guard)
        p = r;
      }
      visit(Line{sum - trailing, start, p});
      size_t next = 0;
      // "\r\n", a lone "\r" and a lone "\n" each end one line. A break at the very end of the text
      // starts no further line, because the outer loop then meets the terminator.
      if (!ended(p) && at(p, next) == kCarriageReturn) p = next;
      if (!ended(p) && at(p, next) == kLineFeed) p = next;
      if (p == position) break;  // guard: a walk always moves on
      position = p;
    }
  }

  int countTriangles() const {
    int count = 0;
    size_t i = 0;
    while (!ended(i)) {
      size_t next = 0;
      const uint32_t c = at(i, next);
      i = next;
      // The cast is needed because getCharTriangleCount is not a const method. Layout plays no
      // part in this count, so it also includes characters on lines beyond the kMaxLines that
      // multi draws.
      count += const_cast<kwBitmapFont&>(font).getCharTriangleCount(c);
    }
    return count;
  }

  int single(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, kwFont::HorizontalAlignment horizontal,
             float boxWidth, kwFont::VerticalAlignment vertical, float boxHeight, const Math::kwVec2f& scale) const {
    // Alignment works in unscaled font units, so the box is divided by the scale: a box of 200 at
    // scale 2 is 100 units wide. A zero scale leaves the box as it is, which avoids a division by
    // zero.
    const float w = scale.x != 0.0f ? boxWidth / scale.x : boxWidth;
    const float h = scale.y != 0.0f ? boxHeight / scale.y : boxHeight;
    float x = position.x;
    if (horizontal == kwFont::kHorizontalAlignmentRight) {
      // The largest size_t as end means up to the terminator.
      x += w - width(0, static_cast<size_t>(-1));
    } else if (horizontal == kwFont::kHorizontalAlignmentCenter) {
      // Adding 0.5 before floor rounds to the nearest whole unit: a text 61 wide in 100 units
      // gives 19.5 and starts at 20. Glyphs so keep whole-unit offsets from the position.
      x += std::floor((w - width(0, static_cast<size_t>(-1))) * 0.5f + 0.5f);
    }
    float y = position.y;
    if (vertical == kwFont::kVerticalAlignmentBottom) {
      y += h - font._height;
    } else if (vertical == kwFont::kVerticalAlignmentCenter) {
      y += std::floor((h - font._height) * 0.5f + 0.5f);
    }
    const uint32_t color = packedColor(font);
    int triangles = 0;
    const kwCharMetrics* previous = nullptr;
    size_t i = 0;
    while (!ended(i)) {
      size_t next = 0;
      uint32_t c = at(i, next);
      i = next;
      // A single line has no breaks, so a line feed is drawn as a space.
      if (c == kLineFeed) c = ' ';
      bool alternate = false;
      const kwCharMetrics* g = font.findGlyph(c, &alternate);
      if (g == nullptr) {
        if (movesByPadding<Kind>(c)) x += font._charPadding;
        previous = nullptr;
        continue;
      }
      const float kern = kernBetween(font, previous, g);
      // The kerning moves this glyph and, through the pen, all that follow it.
      emitGlyph(rasterizer, g, x - kern, y, alternate, color);
      triangles += 2;
      x = x - kern + g->_step + font._charPadding;
      previous = g;
    }
    return triangles;
  }

  int multi(kwBitmapFont& self, kwFontRasterizer* rasterizer, const Math::kwVec2f& position,
            const kwFont::kwMultilineParams& params) const {
    Line lines[kwFont::kMaxLines];
    int lineCount = 0;
    int walked = 0;
    walk(params.width, [&](const Line& line) {
      ++walked;
      // The array has a fixed size: lines past kMaxLines are dropped, and the block height used
      // for vertical alignment counts only the lines kept.
      if (lineCount < kwFont::kMaxLines) lines[lineCount++] = line;
    });
    // `top` and `x` are relative to `position`, as are the clip corners in `params`; `position` is
    // added only when a glyph is emitted.
    float top = 0.0f;
    const float block = font._height * static_cast<float>(lineCount);
    if (params.verticalAlignment == kwFont::kVerticalAlignmentBottom) {
      top += params.height - block;
    } else if (params.verticalAlignment == kwFont::kVerticalAlignmentCenter) {
      top += std::floor((params.height - block) * 0.5f + 0.5f);
    }
    const uint32_t color = packedColor(font);
    int triangles = 0;
    for (int l = 0; l < lineCount; ++l) {
      const Line& line = lines[l];
      // The line's breaks are drawn with it (a line feed as a space).
      size_t end = line.end;
      // Steps over the break in the same order as walk does, carriage return first, so that `end`
      // meets the start of the next line.
      size_t next = 0;
      if (!ended(end) && at(end, next) == kCarriageReturn) end = next;
      if (!ended(end) && at(end, next) == kLineFeed) end = next;
      float x = 0.0f;
      if (params.horizontalAlignment == kwFont::kHorizontalAlignmentRight) {
        x = params.width - line.width;
      } else if (params.horizontalAlignment == kwFont::kHorizontalAlignmentCenter) {
        // The line's width includes blanks at its start. Taking them off the gap once more centres
        // the visible part: in a width of 100, a line of 40 with 10 of leading blanks starts at
        // 25, so its text runs from 35 to 65.
        size_t blanks = line.start;
        while (blanks < end && !ended(blanks) && isBlank(at(blanks, next))) blanks = next;
        x = std::floor((params.width - line.width - width(line.start, blanks)) * 0.5f + 0.5f);
      }
      // Stays true for a line that holds nothing but its break; such a line is given the
      // blank-line height below.
      bool breaksOnly = true;
      const kwCharMetrics* previous = nullptr;
      size_t i = line.start;
      while (i < end && !ended(i)) {
        uint32_t c = at(i, next);
        i = next;
        if (c != kLineFeed && c != kCarriageReturn) breaksOnly = false;
        if (c == kLineFeed) c = ' ';
        bool alternate = false;
        const kwCharMetrics* g = font.findGlyph(c, &alternate);
        if (g == nullptr) {
          if (movesByPadding<Kind>(c)) x += font._charPadding;
          previous = nullptr;
          continue;
        }
        x -= kernBetween(font, previous, g);
        previous = g;
        const Math::kwVec2f& lo = params.clipMin;
        const Math::kwVec2f& hi = params.clipMax;
        const float right = x + g->_size.x;
        const float bottom = top + g->_size.y;
        // A glyph wholly inside the clip rectangle is drawn as it is. One that is partly inside is
        // cut if `clip` is set; without `clip` it is left out, not drawn over the edge.
        if (lo.x <= x && lo.y <= top && right < hi.x && bottom < hi.y) {
          emitGlyph(rasterizer, g, position.x + x, position.y + top, alternate, color);
        } else if (params.clip && ((x >= lo.x && x < hi.x) || (right >= lo.x && right < hi.x)) &&
                   ((top >= lo.y && top < hi.y) || (bottom >= lo.y && bottom < hi.y))) {
          // The clipping method works in output coordinates, so origin and corners are all moved
          // by `position`.
          self.rasterizeClippedChar(rasterizer, Math::kwVec2f(position.x + x, position.y + top),
                                    Math::kwVec2f(lo.x + position.x, lo.y + position.y),
                                    Math::kwVec2f(hi.x + position.x, hi.y + position.y), g, alternate);
        } else {
          // Glyphs left out still send their six vertices, so the returned count holds whatever is
          // clipped.
          emitDegenerate(rasterizer);
        }
        triangles += 2;
        x += g->_step + font._charPadding;
      }
      top += breaksOnly ? font._height * font._blankLineSize - font._baseLine : font._height - font._baseLine;
    }
    (void)walked;
    return triangles;
  }
};

template <class Kind>
Text<Kind> over(const kwBitmapFont& font, const typename Kind::Unit* text) {
  return Text<Kind>{font, text};
}

// Binary search, so the list must be in ascending order of `_charNumber`, which sortGlyphs sees
// to. An empty list gives high = -1 and skips the loop. Characters above 0xFFFF, kNoChar among
// them, are refused at once.
const kwCharMetrics* search(const kwCharMetricsList* list, uint32_t character) {
  if (list == nullptr || character > 0xFFFFu) return nullptr;
  int low = 0;
  int high = list->getCount() - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const kwCharMetrics* g = list->getAt(mid);
    if (g == nullptr) return nullptr;  // (lists are cleaned at load)
    if (g->_charNumber == character) return g;
    if (g->_charNumber < character) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return nullptr;
}

// The underscore and the no-break space share the glyph of the space, so an underscore shows as a
// blank.
uint32_t lookedUp(uint32_t character) { return character == '_' || character == kNoBreakSpace ? ' ' : character; }

const char kEmpty[1] = {0};
const uint16_t kEmptyWide[1] = {0};

}  // namespace

// ---- kwFont ----

float kwFont::getStringWidth(const char* text) {
  return text != nullptr ? getStringWidth(text, static_cast<unsigned>(std::strlen(text))) : 0.0f;
}

float kwFont::getStringWidth(const uint16_t* text) {
  if (text == nullptr) return 0.0f;
  unsigned n = 0;
  while (text[n] != 0) ++n;
  return getStringWidth(text, n);
}

float kwFont::getStringWidth(const kwUtf8String& text) {
  // The byte count is passed as the number of characters. It can't be smaller than the real
  // number, and measuring stops at the terminator, so the whole text is measured.
  return text._text != nullptr ? getStringWidth(text, static_cast<unsigned>(std::strlen(text._text))) : 0.0f;
}

int kwFont::getStringTriangleCount(const kwUtf8String& text) {
  if (text._text == nullptr) return 0;
  int count = 0;
  size_t i = 0;
  while (text._text[i] != 0) {
    size_t next = 0;
    count += getCharTriangleCount(Utf8::decode(text._text, i, next));
    i = next;
  }
  return count;
}

void kwFont::getMultiLineStringExtents(Math::kwVec2f& out, const char* text, float wrapWidth) {
  out = Math::kwVec2f(0.0f, 0.0f);
  // The walk needs a bitmap font's glyphs, so the type is checked before the cast; other fonts
  // report an extent of zero.
  if (text == nullptr || !getMeta()->isOfType(kwBitmapFont::getClassMetaSafe())) return;
  auto* self = static_cast<kwBitmapFont*>(this);
  over<Narrow>(*self, text).walk(wrapWidth, [&](const Line& line) {
    out.x = std::max(out.x, line.width);
    // The width is that of the widest line and the heights add up. With a height of 20 and a
    // blank-line size of 0.5, "a\n\nb" gives 20 + 10 + 20 = 50.
    out.y += line.start == line.end ? _height * _blankLineSize : _height;
  });
}

int kwFont::wordWrap(char* out, size_t outSize, const char* text, float wrapWidth) {
  if (out == nullptr || outSize == 0) return 0;
  out[0] = 0;
  if (text == nullptr || !getMeta()->isOfType(kwBitmapFont::getClassMetaSafe())) return 0;
  auto* self = static_cast<kwBitmapFont*>(this);
  size_t used = 0;
  bool full = false;
  int lines = 0;
  auto put = [&](char c) {
    if (full) return;
    // One byte is held back for the terminator. Once the buffer is full nothing more is written,
    // but the walk goes on, so the result counts all lines and not just those that fitted.
    if (used + 1 >= outSize) {
      full = true;
      return;
    }
    out[used++] = c;
  };
  over<Narrow>(*self, text).walk(wrapWidth, [&](const Line& line) {
    if (lines > 0 && text[line.start] != '\n' && text[line.start] != '\r') put('\n');
    for (size_t i = line.start; i < line.end; ++i) put(text[i]);
    ++lines;
  });
  out[used] = 0;
  return lines;
}

// ---- kwBitmapFont ----

kwCharMetricsList* kwBitmapFont::findCharMetricsList(uint32_t character) const {
  const uint32_t c = lookedUp(character);
  if (search(_charMetricsList, c) != nullptr) return _charMetricsList;
  if (search(_altCharMetricsList, c) != nullptr) return _altCharMetricsList;
  return nullptr;
}

const kwCharMetrics* kwBitmapFont::findGlyph(uint32_t character, bool* alternate) const {
  // `*alternate` is not written on this path, so callers set it to false beforehand.
  if (character == kNoChar) return nullptr;
  const uint32_t c = lookedUp(character);
  const kwCharMetrics* g = search(_charMetricsList, c);
  bool fromAlternate = false;
  if (g == nullptr) {
    // The alternate list is a fallback: a character found in both lists is drawn from the main
    // one.
    g = search(_altCharMetricsList, c);
    fromAlternate = g != nullptr;
  }
  if (alternate != nullptr) *alternate = fromAlternate;
  return g;
}

int kwBitmapFont::getCharTriangleCount(uint32_t character) {
  return hasChar(character == kLineFeed ? ' ' : character) && character != kNoChar ? 2 : 0;
}

float kwBitmapFont::getCharStep(uint32_t character) {
  const kwCharMetrics* g = findGlyph(character);
  // The bare step, without the padding and kerning that the string widths include.
  return g != nullptr ? g->_step : 0.0f;
}

float kwBitmapFont::getStringWidth(const char* text, unsigned length) {
  return text != nullptr ? over<Narrow>(*this, text).widthOfCharacters(length) : 0.0f;
}

float kwBitmapFont::getStringWidth(const uint16_t* text, unsigned length) {
  return text != nullptr ? over<Wide>(*this, text).widthOfCharacters(length) : 0.0f;
}

float kwBitmapFont::getStringWidth(const kwUtf8String& text, unsigned characters) {
  return text._text != nullptr ? over<Utf8>(*this, text._text).widthOfCharacters(characters) : 0.0f;
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                            HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical,
                            float boxHeight, const Math::kwVec2f& scale) {
  if (text == nullptr) text = kEmpty;
  if (rasterizer == nullptr) return over<Utf8>(*this, text).countTriangles();
  return over<Narrow>(*this, text).single(rasterizer, position, horizontal, boxWidth, vertical, boxHeight, scale);
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                            HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical,
                            float boxHeight, const Math::kwVec2f& scale) {
  if (text == nullptr) text = kEmptyWide;
  // Without a rasterizer the call only counts triangles and ignores position, box and scale.
  if (rasterizer == nullptr) return over<Wide>(*this, text).countTriangles();
  return over<Wide>(*this, text).single(rasterizer, position, horizontal, boxWidth, vertical, boxHeight, scale);
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                            HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical,
                            float boxHeight, const Math::kwVec2f& scale) {
  const char* t = text._text != nullptr ? text._text : kEmpty;
  if (rasterizer == nullptr) return over<Utf8>(*this, t).countTriangles();
  return over<Utf8>(*this, t).single(rasterizer, position, horizontal, boxWidth, vertical, boxHeight, scale);
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                            const kwMultilineParams& params) {
  if (text == nullptr) text = kEmpty;
  if (rasterizer == nullptr) return over<Utf8>(*this, text).countTriangles();
  // The font is passed a second time as non-const because `multi` calls rasterizeClippedChar,
  // which is not a const method.
  return over<Narrow>(*this, text).multi(*this, rasterizer, position, params);
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                            const kwMultilineParams& params) {
  if (text == nullptr) text = kEmptyWide;
  if (rasterizer == nullptr) return over<Wide>(*this, text).countTriangles();
  return over<Wide>(*this, text).multi(*this, rasterizer, position, params);
}

int kwBitmapFont::rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                            const kwMultilineParams& params) {
  const char* t = text._text != nullptr ? text._text : kEmpty;
  if (rasterizer == nullptr) return over<Utf8>(*this, t).countTriangles();
  return over<Utf8>(*this, t).multi(*this, rasterizer, position, params);
}

void kwBitmapFont::rasterizeClippedChar(kwFontRasterizer* rasterizer, const Math::kwVec2f& origin,
                                        const Math::kwVec2f& clipMin, const Math::kwVec2f& clipMax,
                                        const kwCharMetrics* g, bool alternate) {
  if (rasterizer == nullptr || g == nullptr) return;
  const float x0 = origin.x + g->_offset.x;
  const float y0 = origin.y + g->_offset.y;
  const float x1 = x0 + g->_size.x;
  const float y1 = y0 + g->_size.y;
  // A glyph without area has nothing to cut (and its texture coordinates
  // cannot be interpolated): the six vertices stay, degenerate.
  if (!(x1 - x0 != 0.0f) || !(y1 - y0 != 0.0f)) {
    emitDegenerate(rasterizer);
    return;
  }
  // The visible part is the overlap of the glyph's box and the clip rectangle.
  const float l = std::max(clipMin.x, x0);
  const float t = std::max(clipMin.y, y0);
  const float r = std::min(x1, clipMax.x);
  const float b = std::min(y1, clipMax.y);
  const float du = g->_texCoordMax.x - g->_texCoordMin.x;
  const float dv = g->_texCoordMax.y - g->_texCoordMin.y;
  // Texture coordinates are cut in the same proportion as the box: if it runs from 10 to 20 and
  // the clip starts at 15, half is gone, so u from 0.2 to 0.4 starts at 0.3.
  const float uL = g->_texCoordMin.x + (l - x0) / (x1 - x0) * du;
  const float uR = g->_texCoordMin.x + (r - x0) / (x1 - x0) * du;
  const float vT = g->_texCoordMin.y + (t - y0) / (y1 - y0) * dv;
  const float vB = g->_texCoordMin.y + (b - y0) / (y1 - y0) * dv;
  emitQuad(rasterizer, l, t, r, b, uL, vT, uR, vB, alternate, packedColor(*this));
}

void kwBitmapFont::sortGlyphs() {
  for (kwCharMetricsList* list : {_charMetricsList, _altCharMetricsList}) {
    if (list == nullptr) continue;
    // Empty entries go; the rest in ascending order (a stable sort, so the
    // first of equal characters is the one found).
    for (int i = list->getCount() - 1; i >= 0; --i) {
      // Runs from the back so that a removal does not shift entries still to be visited.
      if (list->getAt(i) == nullptr) list->remove(i);
    }
    const int n = list->getCount();
    bool sorted = true;
    for (int i = 1; i < n && sorted; ++i) sorted = list->getAt(i - 1)->_charNumber <= list->getAt(i)->_charNumber;
    if (sorted) continue;
    std::vector<kwCharMetrics*> glyphs;
    for (int i = 0; i < n; ++i) {
      kwCharMetrics* g = list->getAt(i);
      // removeAll drops the list's references, so each glyph is held by one of our own until it
      // has been appended again.
      Core::kwObjectAddRefNonNull(g);
      glyphs.push_back(g);
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const kwCharMetrics* a, const kwCharMetrics* b) { return a->_charNumber < b->_charNumber; });
    list->removeAll();
    for (kwCharMetrics* g : glyphs) {
      list->append(g);
      Core::kwObjectReleaseNonNull(g);
    }
  }
}

void kwBitmapFont::onFileLoaded() {
  // Sorting comes after the base class's loading step and before any lookup, since the search
  // relies on the order.
  kwFont::onFileLoaded();
  sortGlyphs();
}

int kwBitmapFont::loadFont(const char* text, size_t length) {
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  // The memory file takes a 32-bit length, so a longer text is refused here and not cut short by
  // the cast below.
  if (text == nullptr || files == nullptr || length > 0xFFFFFFFFu) return 1;
  const char* path = "ram:/kwBitmapFont-loadFont";
  // From here on the memory file is registered, so the paths below all run on to its removal
  // instead of returning early.
  if (files->addMemoryFile(path, const_cast<char*>(text), static_cast<uint32_t>(length), true) != 0) return 1;
  auto* directory = static_cast<Core::kwObjectDirectory*>(
      Core::kwObjectDirectory::getClassMetaSafe()->createInstance(getMemoryPool()));
  int result = 1;
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr || object == this || !object->getMeta()->isOfType(kwBitmapFont::getClassMetaSafe())) {
        continue;
      }
      // This font takes over the fields of the first other bitmap font in the text. The copied
      // lists are then sorted, as search needs them in order.
      copyFieldsFrom(object);
      sortGlyphs();
      result = 0;
      break;
    }
  }
  files->removeMemoryFile(path);
  Core::kwObjectRelease(directory);
  if (result != 0) Core::kwReportError("kwBitmapFont::loadFont: the text holds no bitmap font");
  return result;
}

// ---- The procedural-geometry rasterizer ----

void kwProcGeometryHelperRasterizer::rasterize(const float (*positions)[3], const float (*uvs0)[2],
                                               const float (*uvs1)[2], uint32_t color, int vertexCount) {
  // Without a helper the vertices are dropped, while the font's rasterize still returns its full
  // count.
  if (_helper == nullptr) return;
  for (int i = 0; i < vertexCount; ++i) {
    kwProcGeometryVertex v;
    // The three arrays hold one entry per vertex, so each must have at least `vertexCount`
    // entries; the colour is shared by all of them.
    std::memcpy(v._position, positions[i], 3 * sizeof(float));
    v._color = color;
    std::memcpy(v._uv0, uvs0[i], sizeof v._uv0);
    std::memcpy(v._uv1, uvs1[i], sizeof v._uv1);
    _helper->addVertex(v);
  }
}

}  // namespace Sg
