#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/aa_box.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4uc.h"

// Screen and world texts laid out with a bitmap font. Texts that can share
// a draw (depth, font, attributes, model class and render matrix) are
// grouped into buckets, and every frame each bucket's glyph quads are
// written into two geometries (the drop shadows first, then the text)
// under one model of the renderer.

namespace Attrs {
class kwAttrList;
class kwDepthWriteStateAttr;
class kwTextureBindAttr2;
}  // namespace Attrs
namespace Sg {
class kwFont;
class kwGeometry;
class kwGroup;
class kwProcGeometryBuilder;
}  // namespace Sg

namespace Render {

class kwModel;
class kwRenderer;
class kwRenderContext;
class kwTextBucket;

#define KW_FIELDS_kwText(F)                                                                      \
  F(_string, kwStringMetaField)                                                                  \
  F(_font, kwObjectRefMetaField, kwRefersTo<::Sg::kwFont>())                                     \
  F(_position, ::Math::kwVec2fMetaField)                                                         \
  F(_center, ::Math::kwVec2fMetaField)                                                           \
  F(_scale, ::Math::kwVec2fMetaField)                                                            \
  F(_rotation, kwFloatMetaField)                                                                 \
  F(_color, ::Math::kwVec4ucMetaField)                                                           \
  F(_colorMode, kwIntMetaField)                                                                  \
  F(_colorA, ::Math::kwVec4ucMetaField)                                                          \
  F(_colorB, ::Math::kwVec4ucMetaField)                                                          \
  F(_width, kwFloatMetaField)                                                                    \
  F(_height, kwFloatMetaField, kwDefault(1.0f))                                                  \
  F(_horizontalAlignment, kwIntMetaField)                                                        \
  F(_verticalAlignment, kwIntMetaField)                                                          \
  F(_wordWrap, kwBoolMetaField)                                                                  \
  F(_clip, kwBoolMetaField)                                                                      \
  F(_clipMin, ::Math::kwVec2fMetaField)                                                          \
  F(_clipMax, ::Math::kwVec2fMetaField)                                                          \
  F(_depth, kwFloatMetaField)                                                                    \
  F(_modelClass, kwStringMetaField)                                                              \
  F(_renderAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>())                       \
  F(_renderMatrix, kwRawRefMetaField, kwNotPersistent())                                         \
  F(_hidden, kwBoolMetaField)                                                                    \
  F(_shadow, kwBoolMetaField)                                                                    \
  F(_shadowOffset, ::Math::kwVec2fMetaField)                                                     \
  F(_shadowColor, ::Math::kwVec4ucMetaField)                                                     \
  F(_previousBucket, kwObjectRefMetaField, kwRefersTo<::Render::kwTextBucket>(), kwNotCounted()) \
  F(_nextInBucket, kwObjectRefMetaField, kwRefersTo<::Render::kwText>(), kwNotCounted())         \
  F(_vertexCount, kwIntMetaField)

class kwText : public Core::kwObject {
  KW_CLASS(kwText, Core::kwObject, KW_FIELDS_kwText)
  kwText() = default;

  enum ColorMode : int { kFlatColor = 0, kLinearVerticalAToB = 1 };

  // The layout setters lay the text out again when the value changes.
  void setString(const char* text);
  void setFont(Sg::kwFont* font);
  void setWordWrap(bool on);
  void setClip(bool on);
  void setClipRect(const Math::kwVec2f& min, const Math::kwVec2f& max);
  // Counts the vertices the text needs (three per triangle of the font's
  // count).
  void updateLayout();
  // (0, 0) without font or string; one line: (string width, font height);
  // wrapped: the extent of the same layout.
  void getExtent(Math::kwVec2f& out) const;

  Core::kwStringRef _string;
  Sg::kwFont* _font = nullptr;  // counted
  Math::kwVec2f _position{0.0f, 0.0f};
  Math::kwVec2f _center{0.0f, 0.0f};
  Math::kwVec2f _scale{1.0f, 1.0f};
  float _rotation = 0.0f;  // radians
  Math::kwVec4uc _color{255, 255, 255, 255};
  int _colorMode = kFlatColor;
  Math::kwVec4uc _colorA{0, 0, 0, 0};
  Math::kwVec4uc _colorB{0, 0, 0, 0};
  float _width = 0.0f;
  float _height = 1.0f;
  int _horizontalAlignment = 0;
  int _verticalAlignment = 0;
  bool _wordWrap = false;
  bool _clip = false;
  Math::kwVec2f _clipMin{-3.4028235e38f, -3.4028235e38f};
  Math::kwVec2f _clipMax{3.4028235e38f, 3.4028235e38f};
  float _depth = 0.0f;
  Core::kwStringRef _modelClass;
  Attrs::kwAttrList* _renderAttrs = nullptr;  // counted
  void* _renderMatrix = nullptr;             // a Math::kwMatrix44f; null: identity
  bool _hidden = false;
  bool _shadow = false;
  Math::kwVec2f _shadowOffset{1.0f, 1.0f};
  Math::kwVec4uc _shadowColor{0, 0, 0, 255};
  kwTextBucket* _previousBucket = nullptr;  // not counted
  kwText* _nextInBucket = nullptr;          // not counted
  int _vertexCount = 0;
};

#define KW_FIELDS_kwTextBucket(F)                                                                               \
  F(_depth, kwFloatMetaField)                                                                                   \
  F(_font, kwObjectRefMetaField, kwRefersTo<::Sg::kwFont>())                                                    \
  F(_model, kwObjectRefMetaField, kwRefersTo<::Render::kwModel>(), kwConstruct(), kwReconstruct())              \
  F(_geometry, kwObjectRefMetaField, kwRefersTo<::Sg::kwGeometry>(), kwConstruct(), kwReconstruct())            \
  F(_shadowGeometry, kwObjectRefMetaField, kwRefersTo<::Sg::kwGeometry>(), kwConstruct(), kwReconstruct())      \
  F(_bounds, kwObjectRefMetaField, kwRefersTo<::Math::kwAABox>(), kwConstruct(), kwReconstruct())               \
  F(_renderAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>())                                      \
  F(_textureBindAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>())                          \
  F(_renderMatrix, kwRawRefMetaField, kwNotPersistent())                                                        \
  F(_root, kwObjectRefMetaField, kwRefersTo<::Sg::kwGroup>())                                                   \
  F(_vertexCount, kwIntMetaField)                                                                               \
  F(_shadowVertexCount, kwIntMetaField)                                                                         \
  F(_firstText, kwObjectRefMetaField, kwRefersTo<::Render::kwText>(), kwNotCounted())                           \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())

class kwTextBucket : public Core::kwObject {
  KW_CLASS(kwTextBucket, Core::kwObject, KW_FIELDS_kwTextBucket)
  kwTextBucket() = default;

  bool matches(const kwText* text) const;

  float _depth = 0.0f;
  Sg::kwFont* _font = nullptr;  // counted
  kwModel* _model = nullptr;
  Sg::kwGeometry* _geometry = nullptr;
  Sg::kwGeometry* _shadowGeometry = nullptr;
  Math::kwAABox* _bounds = nullptr;  // both geometries'
  Attrs::kwAttrList* _renderAttrs = nullptr;
  Attrs::kwTextureBindAttr2* _textureBindAttr = nullptr;
  void* _renderMatrix = nullptr;
  Sg::kwGroup* _root = nullptr;
  int _vertexCount = 0;
  int _shadowVertexCount = 0;
  kwText* _firstText = nullptr;     // not counted
  kwRenderer* _renderer = nullptr;  // not counted
};

class kwTextPool : public Core::kwTPool<kwText> {
  KW_CLASS_VIA(kwTextPool, ::Core::kwPool, ::Core::kwTPool<kwText>, KW_NO_FIELDS)
  explicit kwTextPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwText>(pool) {}
};
class kwTextBucketPool : public Core::kwTPool<kwTextBucket> {
  KW_CLASS_VIA(kwTextBucketPool, ::Core::kwPool, ::Core::kwTPool<kwTextBucket>, KW_NO_FIELDS)
  explicit kwTextBucketPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwTextBucket>(pool) {}
};
class kwTextList : public Core::kwTObjectList<kwText> {
  KW_CLASS_VIA(kwTextList, ::Core::kwObjectList, ::Core::kwTObjectList<kwText>, KW_NO_FIELDS)
  explicit kwTextList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwText>(pool) {}
};
class kwTextBucketList : public Core::kwTObjectList<kwTextBucket> {
  KW_CLASS_VIA(kwTextBucketList, ::Core::kwObjectList, ::Core::kwTObjectList<kwTextBucket>, KW_NO_FIELDS)
  explicit kwTextBucketList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwTextBucket>(pool) {}
};

#define KW_FIELDS_kwTextManager(F)                                                                                \
  F(_defaultModelClass, kwStringMetaField, kwDefault("hud"))                                                      \
  F(_defaultFont, kwObjectRefMetaField, kwRefersTo<::Sg::kwFont>())                                               \
  F(_textPool, kwObjectRefMetaField, kwRefersTo<::Render::kwTextPool>(), kwConstruct(), kwReconstruct())           \
  F(_texts, kwObjectRefMetaField, kwRefersTo<::Render::kwTextList>(), kwConstruct(), kwReconstruct())              \
  F(_bucketPool, kwObjectRefMetaField, kwRefersTo<::Render::kwTextBucketPool>(), kwConstruct(), kwReconstruct())   \
  F(_buckets, kwObjectRefMetaField, kwRefersTo<::Render::kwTextBucketList>(), kwConstruct(), kwReconstruct())      \
  F(_pgb, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct())         \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())

class kwTextManager : public Core::kwObject {
  KW_CLASS(kwTextManager, Core::kwObject, KW_FIELDS_kwTextManager)
  kwTextManager() = default;

  // Configures the builder (textured vertices with two texture-coordinate
  // sets) and the pools; the texts' default font.
  void initialize(kwRenderer* renderer, kwRenderContext* context, Sg::kwFont* defaultFont);
  kwText* createText();
  void destroyText(kwText* text);
  void update();
  void flushFrame();
  void userRelease() override;

  Core::kwStringRef _defaultModelClass;
  Sg::kwFont* _defaultFont = nullptr;  // counted
  kwTextPool* _textPool = nullptr;
  kwTextList* _texts = nullptr;
  kwTextBucketPool* _bucketPool = nullptr;
  kwTextBucketList* _buckets = nullptr;
  Sg::kwProcGeometryBuilder* _pgb = nullptr;
  kwRenderer* _renderer = nullptr;  // not counted

 private:
  kwTextBucket* takeBucket(kwText* text);
  void setUpBucket(kwTextBucket* bucket, kwText* text);
  void tearDown(kwTextBucket* bucket);
  void buildGeometry(kwTextBucket* bucket, bool shadow);
  kwRenderContext* _context = nullptr;
  bool _initialized = false;
};

}  // namespace Render
