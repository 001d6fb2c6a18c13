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
#include "render/scene/scene_bit_fields.h"

// Fonts: a font draws text with its attribute list; a bitmap font takes
// each glyph's quad and texture coordinates from its character metrics.
//
// First form: the classes and their reflected fields; measuring, laying
// out, wrapping and rasterizing text, the built-in font and the glyph
// texture bindings' own attribute class join with the text drawing.

namespace Sg {

class kwCharMetricsList;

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
  F(_textureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttr>())                                               \
  F(_altTextureBind, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttr>())

// First form: the two texture bindings are plain attribute references
// until the texture-binding attribute class exists (made with the font
// then).
class kwBitmapFont : public kwFont {
  KW_CLASS(kwBitmapFont, kwFont, KW_FIELDS_kwBitmapFont)
  kwBitmapFont() = default;

  kwCharMetricsList* _charMetricsList = nullptr;     // made with the font; ascending _charNumber
  kwCharMetricsList* _altCharMetricsList = nullptr;  // made with the font; for characters the first lacks
  float _kernAmount = 0.0f;                          // kerning is off at 0 or below
  Attrs::kwAttr* _textureBind = nullptr;             // counted
  Attrs::kwAttr* _altTextureBind = nullptr;          // counted
};

}  // namespace Sg
