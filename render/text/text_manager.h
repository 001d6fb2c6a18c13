#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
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
// under one model of the renderer. A text with a material is drawn through
// it, with the shader constant "kw_text_shadow_enabled" true for the
// shadows and false for the text.
//
// While a draw thread may still read the last frame, a bucket's texture
// binding and extra attributes are handed to the attribute queue's deferred
// release every frame, so that they outlive the bucket by that frame.

namespace Attrs {
class kwAttrList;
class kwDepthWriteStateAttr;
class kwShaderConstantBool;
class kwShaderParametersAttr;
class kwTextureBindAttr2;
}  // namespace Attrs
namespace Core {
class kwMetaEnum;
}  // namespace Core
namespace Sg {
class kwFxMaterial;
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

// The reflected enums of the text fields: "ColorMode" (kwText::ColorMode)
// and the font's "HorizontalAlignment" and "VerticalAlignment".
Core::kwMetaEnum* ColorMode_getMetaEnum();
Core::kwMetaEnum* HorizontalAlignment_getMetaEnum();
Core::kwMetaEnum* VerticalAlignment_getMetaEnum();

// A text's clip rectangle without clipping: the whole float range.
inline constexpr Math::kwVec2f kTextNoClipMin{-3.40282347e38f, -3.40282347e38f};
inline constexpr Math::kwVec2f kTextNoClipMax{3.40282347e38f, 3.40282347e38f};

#define KW_FIELDS_kwText(F)                                                                      \
  F(_string, kwStringMetaField)                                                                  \
  F(_font, kwObjectRefMetaField, kwRefersTo<::Sg::kwFont>())                                     \
  F(_material, kwHandleMetaField, kwRefersTo<::Sg::kwFxMaterial>())                              \
  F(_position, ::Math::kwVec2fMetaField)                                                         \
  F(_center, ::Math::kwVec2fMetaField)                                                           \
  F(_scale, ::Math::kwVec2fMetaField)                                                            \
  F(_rotation, kwFloatMetaField)                                                                 \
  F(_color, ::Math::kwVec4ucMetaField)                                                           \
  F(_colorMode, kwEnumMetaField, kwEnumOf{&::Render::ColorMode_getMetaEnum})                     \
  F(_colorA, ::Math::kwVec4ucMetaField)                                                          \
  F(_colorB, ::Math::kwVec4ucMetaField)                                                          \
  F(_width, kwFloatMetaField)                                                                    \
  F(_height, kwFloatMetaField, kwDefault(1.0f))                                                  \
  F(_horizontalAlignment, kwEnumMetaField, kwEnumOf{&::Render::HorizontalAlignment_getMetaEnum}) \
  F(_verticalAlignment, kwEnumMetaField, kwEnumOf{&::Render::VerticalAlignment_getMetaEnum})     \
  F(_wordWrap, kwBoolMetaField)                                                                  \
  F(_clip, kwBoolMetaField)                                                                      \
  F(_clipMin, ::Math::kwVec2fMetaField, kwDefault(::Render::kTextNoClipMin))                     \
  F(_clipMax, ::Math::kwVec2fMetaField, kwDefault(::Render::kTextNoClipMax))                     \
  F(_depth, kwFloatMetaField)                                                                    \
  F(_modelClass, kwStringMetaField)                                                              \
  F(_renderAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>())                       \
  F(_renderMatrix, kwRawRefMetaField, kwNotPersistent())                                         \
  F(_hidden, kwBoolMetaField)                                                                    \
  F(_shadow, kwBoolMetaField)                                                                    \
  F(_shadowOffset, ::Math::kwVec2fMetaField, kwDefault(::Math::kwVec2f(1.0f, 1.0f)))            \
  F(_shadowColor, ::Math::kwVec4ucMetaField, kwDefault(::Math::kwVec4uc(0, 0, 0, 255)))          \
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

  // The material the handle names, or null (none, or not resolved yet).
  Sg::kwFxMaterial* getMaterial() const;

  // A text made through the text manager starts with scale (1, 1) and
  // opaque white; the registered defaults (an object read from a file
  // without them) are 0 for both.
  Core::kwStringRef _string;
  Sg::kwFont* _font = nullptr;  // counted
  Core::kwHandle _material;     // none: drawn with the font's own attributes
  Math::kwVec2f _position{0.0f, 0.0f};
  Math::kwVec2f _center{0.0f, 0.0f};
  Math::kwVec2f _scale{0.0f, 0.0f};
  float _rotation = 0.0f;  // radians
  Math::kwVec4uc _color{0, 0, 0, 0};
  int _colorMode = kFlatColor;
  Math::kwVec4uc _colorA{0, 0, 0, 0};
  Math::kwVec4uc _colorB{0, 0, 0, 0};
  float _width = 0.0f;
  float _height = 1.0f;
  int _horizontalAlignment = 0;
  int _verticalAlignment = 0;
  bool _wordWrap = false;
  bool _clip = false;
  Math::kwVec2f _clipMin = kTextNoClipMin;
  Math::kwVec2f _clipMax = kTextNoClipMax;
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

#define KW_TEXT_BUCKET_STATIC(member, attrClass)                                                                  \
  kwFieldStep<kwStaticMetaField> {                                                                               \
    &::Core::kwStaticStorage<&::Render::kwTextBucket::member, &::Render::kwTextBucket::_classMeta,               \
                             kwObjectRefMetaField, kwRefersTo<attrClass>, kwNotCounted>                          \
  }
#define KW_FIELDS_kwTextBucket(F)                                                                               \
  F(_depthWriteOffAttr, kwStaticMetaField, KW_TEXT_BUCKET_STATIC(_depthWriteOffAttr, ::Attrs::kwDepthWriteStateAttr)) \
  F(_shadowOffAttr, kwStaticMetaField, KW_TEXT_BUCKET_STATIC(_shadowOffAttr, ::Attrs::kwShaderParametersAttr))  \
  F(_shadowOnAttr, kwStaticMetaField, KW_TEXT_BUCKET_STATIC(_shadowOnAttr, ::Attrs::kwShaderParametersAttr))    \
  F(_shadowOffConstant, kwStaticMetaField, KW_TEXT_BUCKET_STATIC(_shadowOffConstant, ::Attrs::kwShaderConstantBool)) \
  F(_shadowOnConstant, kwStaticMetaField, KW_TEXT_BUCKET_STATIC(_shadowOnConstant, ::Attrs::kwShaderConstantBool)) \
  F(_depth, kwFloatMetaField)                                                                                   \
  F(_font, kwObjectRefMetaField, kwRefersTo<::Sg::kwFont>())                                                    \
  F(_material, kwHandleMetaField, kwRefersTo<::Sg::kwFxMaterial>())                                             \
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
  // The class-wide attributes: made when the class is registered, dropped
  // at shut-down.
  static void makeClassAttrs();
  static void dropClassAttrs();

  // Texts draw over what is there without writing depth.
  inline static Attrs::kwDepthWriteStateAttr* _depthWriteOffAttr = nullptr;
  // "kw_text_shadow_enabled" false and true for a material's text and
  // shadow draws; both attributes take one unit, so either replaces the
  // other in the state.
  inline static Attrs::kwShaderParametersAttr* _shadowOffAttr = nullptr;
  inline static Attrs::kwShaderParametersAttr* _shadowOnAttr = nullptr;
  inline static Attrs::kwShaderConstantBool* _shadowOffConstant = nullptr;
  inline static Attrs::kwShaderConstantBool* _shadowOnConstant = nullptr;

  float _depth = 0.0f;
  Sg::kwFont* _font = nullptr;  // counted
  Core::kwHandle _material;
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
  F(_textPool, kwObjectRefMetaField, kwRefersTo<::Render::kwTextPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())           \
  F(_texts, kwObjectRefMetaField, kwRefersTo<::Render::kwTextList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())              \
  F(_bucketPool, kwObjectRefMetaField, kwRefersTo<::Render::kwTextBucketPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())   \
  F(_buckets, kwObjectRefMetaField, kwRefersTo<::Render::kwTextBucketList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())      \
  F(_pgb, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct())         \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())

// The pools and the lists of pooled texts and buckets are the manager's
// running state: pool storage holds live objects, so they are never written
// to files (a manager read from a file starts with empty ones).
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
