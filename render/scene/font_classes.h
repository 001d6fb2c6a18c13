#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_bit_fields.h"

// Fonts: a font draws text with its attribute list; a bitmap font takes
// each glyph's quad and texture coordinates from its character metrics.
// Fonts measure, wrap, align, clip and rasterize three kinds of text:
// 8-bit (bytes read as signed: 128 and above have no glyph), 16-bit code
// units and UTF-8 (a cut or malformed sequence is one character without a
// glyph; decoding never steps past the terminator). Coordinates are font
// units, y growing downward, glyph quads in the plane z = 0.

namespace Sg {

class kwCharMetricsList;
class kwCharMetrics;
struct kwProcGeometryHelper;

// A UTF-8 text (zero-terminated).
struct kwUtf8String {
  const char* _text = nullptr;
  kwUtf8String() = default;
  explicit kwUtf8String(const char* text) : _text(text) {}
};

// Turns glyph quads (six vertices each) into vertices.
class kwFontRasterizer {
 public:
  virtual ~kwFontRasterizer() = default;
  // One set of texture coordinates, given as both sets.
  virtual void rasterize(const float (*positions)[3], const float (*uvs)[2], uint32_t color, int vertexCount) {
    rasterize(positions, uvs, uvs, color, vertexCount);
  }
  virtual void rasterize(const float (*positions)[3], const float (*uvs0)[2], const float (*uvs1)[2], uint32_t color,
                         int vertexCount) = 0;
};

// Writes each vertex into a procedural geometry helper (addVertex:
// position, both texture coordinates and the colour).
class kwProcGeometryHelperRasterizer : public kwFontRasterizer {
 public:
  explicit kwProcGeometryHelperRasterizer(kwProcGeometryHelper* helper) : _helper(helper) {}
  using kwFontRasterizer::rasterize;
  void rasterize(const float (*positions)[3], const float (*uvs0)[2], const float (*uvs1)[2], uint32_t color,
                 int vertexCount) override;
  kwProcGeometryHelper* _helper;
};

#define KW_FIELDS_kwFont(F)                                                                            \
  F(_height, kwFloatMetaField)                                                                         \
  F(_blankLineSize, kwFloatMetaField, kwDefault(1.0f))                                                 \
  F(_baseLine, kwFloatMetaField)                                                                       \
  F(_attrList, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_color, ::Math::kwVec4fMetaField, kwNotPersistent())                                               \
  F(_charPadding, kwFloatMetaField)

class kwFont : public Core::kwNamedObject {
  KW_CLASS(kwFont, Core::kwNamedObject, KW_FIELDS_kwFont)
  kwFont() = default;

  enum HorizontalAlignment : int {
    kHorizontalAlignmentLeft = 0,
    kHorizontalAlignmentRight = 1,
    kHorizontalAlignmentCenter = 2,
  };
  enum VerticalAlignment : int {
    kVerticalAlignmentTop = 0,
    kVerticalAlignmentCenter = 1,
    kVerticalAlignmentBottom = 2,
  };
  // Multi-line layout: alignments, the wrap and alignment width (0: no
  // wrapping), the alignment height, and the clip rectangle relative to the
  // text's position (clip: cut glyphs crossing it instead of dropping them).
  struct kwMultilineParams {
    HorizontalAlignment horizontalAlignment = kHorizontalAlignmentLeft;
    VerticalAlignment verticalAlignment = kVerticalAlignmentTop;
    float width = 0.0f;
    float height = 0.0f;
    Math::kwVec2f clipMin{-3.4028235e38f, -3.4028235e38f};
    Math::kwVec2f clipMax{3.4028235e38f, 3.4028235e38f};
    bool clip = false;
  };
  // Lines a multi-line layout draws at most.
  static constexpr int kMaxLines = 256;

  // Operations in slot order. Widths of the first `length` characters (or
  // units); a text ends at its terminator whatever the length.
  virtual float getStringWidth(const char* text, unsigned length) = 0;
  virtual float getStringWidth(const uint16_t* text, unsigned length) = 0;
  virtual float getStringWidth(const kwUtf8String& text, unsigned characters) = 0;
  // Single line in an alignment box (box sizes are divided by the scale);
  // the triangle count. Without a rasterizer only counts.
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                        HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                        const Math::kwVec2f& scale) = 0;
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                        HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                        const Math::kwVec2f& scale) = 0;
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                        HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                        const Math::kwVec2f& scale) = 0;
  // Multi-line: wrapped, aligned and clipped; up to kMaxLines lines drawn.
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                        const kwMultilineParams& params) = 0;
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                        const kwMultilineParams& params) = 0;
  virtual int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                        const kwMultilineParams& params) = 0;
  virtual int getCharTriangleCount(uint32_t character) = 0;
  virtual float getCharStep(uint32_t character) = 0;
  virtual float getStringWidth(const char* text);
  virtual float getStringWidth(const uint16_t* text);
  virtual float getStringWidth(const kwUtf8String& text);

  int getStringTriangleCount(const kwUtf8String& text);
  // The widest line and the summed line heights of a wrapped text.
  void getMultiLineStringExtents(Math::kwVec2f& out, const char* text, float wrapWidth);
  // The wrapped text into `out` (a line feed before every line but the
  // first, except where a line starts with a line break; the text's own
  // breaks are not copied), terminated; writing stops, terminated, when
  // `outSize` bytes are used. The text's line count (0 when `outSize` is 0).
  int wordWrap(char* out, size_t outSize, const char* text, float wrapWidth);

  float _height = 0.0f;            // line height
  float _blankLineSize = 1.0f;     // times _height for a line without characters
  float _baseLine = 0.0f;          // taken from the line advance of multi-line text
  Attrs::kwAttrList* _attrList = nullptr;  // made with the font
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 0.0f};
  float _charPadding = 0.0f;       // added to every glyph's advance
};

// The four kerning weights (0 to 15) of a glyph's corners, over
// `_properties`.
#define KW_FIELDS_kwCharMetrics(F)                  \
  F(_charNumber, kwUnsignedShortMetaField)          \
  F(_properties, kwUnsignedShortMetaField)          \
  F(_step, kwFloatMetaField)                        \
  F(_offset, ::Math::kwVec2fMetaField)              \
  F(_size, ::Math::kwVec2fMetaField)                \
  F(_texCoordMin, ::Math::kwVec2fMetaField)         \
  F(_texCoordMax, ::Math::kwVec2fMetaField)         \
  F(_kernTL, kwBitFieldMetaField)                   \
  F(_kernTR, kwBitFieldMetaField)                   \
  F(_kernBL, kwBitFieldMetaField)                   \
  F(_kernBR, kwBitFieldMetaField)

class kwCharMetrics : public Core::kwObject {
  KW_CLASS(kwCharMetrics, Core::kwObject, KW_FIELDS_kwCharMetrics)
  kwCharMetrics() = default;

  unsigned getKernTL() const { return _properties & 0xfu; }
  unsigned getKernTR() const { return (_properties >> 4) & 0xfu; }
  unsigned getKernBL() const { return (_properties >> 8) & 0xfu; }
  unsigned getKernBR() const { return (_properties >> 12) & 0xfu; }

  uint16_t _charNumber = 0;  // code unit, or code point below 65536
  uint16_t _properties = 0;  // the kerning bit fields
  float _step = 0.0f;        // pen advance
  Math::kwVec2f _offset;     // quad relative to the pen
  Math::kwVec2f _size;
  Math::kwVec2f _texCoordMin;  // top-left
  Math::kwVec2f _texCoordMax;  // bottom-right
  KW_SG_BIT_SLOT(_kernTL)
  KW_SG_BIT_SLOT(_kernTR)
  KW_SG_BIT_SLOT(_kernBL)
  KW_SG_BIT_SLOT(_kernBR)
};

class kwCharMetricsList : public Core::kwTObjectList<kwCharMetrics> {
  KW_CLASS_VIA(kwCharMetricsList, ::Core::kwObjectList, ::Core::kwTObjectList<kwCharMetrics>, KW_NO_FIELDS)
  explicit kwCharMetricsList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwCharMetrics>(pool) {}
};

#define KW_FIELDS_kwBitmapFont(F)                                                                                    \
  F(_charMetricsList, kwObjectRefMetaField, kwRefersTo<::Sg::kwCharMetricsList>(), kwConstruct(), kwReconstruct())    \
  F(_altCharMetricsList, kwObjectRefMetaField, kwRefersTo<::Sg::kwCharMetricsList>(), kwConstruct(), kwReconstruct()) \
  F(_kernAmount, kwFloatMetaField)                                                                                   \
  F(_textureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>(), kwConstruct(), kwReconstruct())       \
  F(_altTextureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>(), kwConstruct(), kwReconstruct())

class kwBitmapFont : public kwFont {
  KW_CLASS(kwBitmapFont, kwFont, KW_FIELDS_kwBitmapFont)
  kwBitmapFont() = default;

  float getStringWidth(const char* text, unsigned length) override;
  float getStringWidth(const uint16_t* text, unsigned length) override;
  float getStringWidth(const kwUtf8String& text, unsigned characters) override;
  using kwFont::getStringWidth;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                const Math::kwVec2f& scale) override;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                const Math::kwVec2f& scale) override;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                HorizontalAlignment horizontal, float boxWidth, VerticalAlignment vertical, float boxHeight,
                const Math::kwVec2f& scale) override;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const char* text,
                const kwMultilineParams& params) override;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const uint16_t* text,
                const kwMultilineParams& params) override;
  int rasterize(kwFontRasterizer* rasterizer, const Math::kwVec2f& position, const kwUtf8String& text,
                const kwMultilineParams& params) override;
  int getCharTriangleCount(uint32_t character) override;
  float getCharStep(uint32_t character) override;

  // Copies the first bitmap font of an object file's text (KWX or KWB
  // bytes) into this font; 0, or 1 (the font unchanged) when it holds none.
  int loadFont(const char* text, size_t length);
  // The list holding the character ('_' and U+00A0 looked up as a space):
  // the primary list, else the alternate one, else null.
  kwCharMetricsList* findCharMetricsList(uint32_t character) const;
  bool hasChar(uint32_t character) const { return findCharMetricsList(character) != nullptr; }
  // The glyph of a character (null when none); `alternate` tells from which
  // list.
  const kwCharMetrics* findGlyph(uint32_t character, bool* alternate = nullptr) const;
  // A glyph cut to the clip rectangle, its texture coordinates scaled to
  // the visible part.
  void rasterizeClippedChar(kwFontRasterizer* rasterizer, const Math::kwVec2f& origin, const Math::kwVec2f& clipMin,
                            const Math::kwVec2f& clipMax, const kwCharMetrics* glyph, bool alternate);
  Attrs::kwTextureAttr2* getTexture() const { return _textureBind != nullptr ? _textureBind->_texture : nullptr; }
  // Glyph lists sorted by character (empty entries dropped): a file's
  // lists may come in any order.
  void onFileLoaded() override;
  void sortGlyphs();

  kwCharMetricsList* _charMetricsList = nullptr;     // made with the font; ascending _charNumber
  kwCharMetricsList* _altCharMetricsList = nullptr;  // made with the font; for characters the first lacks
  float _kernAmount = 0.0f;                          // kerning is off at 0 or below
  Attrs::kwTextureBindAttr2* _textureBind = nullptr;     // made with the font: the primary glyphs' texture
  Attrs::kwTextureBindAttr2* _altTextureBind = nullptr;  // made with the font: the alternate glyphs'
};

}  // namespace Sg
