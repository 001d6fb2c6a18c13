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

// Screen sprites: textured or plain quads with a position, texture
// coordinate and colour per corner. Sprites that can share a draw (depth,
// image or material, attributes, second texture coordinates, model class,
// blending and render matrix) are grouped into buckets, and every frame
// each bucket's triangles are written into one geometry under a model of
// the renderer. Sprites outside the window are skipped. A sprite with a
// material is drawn through the material (its image is then not used);
// one without is drawn with its image, or untextured.
//
// While a draw thread may still read the last frame, a bucket's texture
// binding and extra attributes are handed to the attribute queue's deferred
// release every frame, so that they outlive the bucket by that frame.

namespace Attrs {
class kwAttrList;
class kwBlendStateAttr;
class kwTextureBindAttr2;
}  // namespace Attrs
namespace Sg {
class kwFxMaterial;
class kwGeometry;
class kwGroup;
class kwProcGeometryBuilder;
}  // namespace Sg
namespace Gfx {
class kwImage2;
}  // namespace Gfx

namespace Render {

class kwModel;
class kwRenderer;
class kwRenderContext;
class kwSpriteBucket;

#define KW_FIELDS_kwSprite(F)                                                                    \
  F(_positions, ::Math::kwVec2fArrayMetaField, kwNum(4))                                              \
  F(_transformedPositions, ::Math::kwVec2fArrayMetaField, kwNum(4))                                   \
  F(_uvs, ::Math::kwVec2fArrayMetaField, kwNum(4))                                                    \
  F(_colors, ::Math::kwVec4ucArrayMetaField, kwNum(4))                                                \
  F(_scale, ::Math::kwVec2fMetaField, kwDefault(::Math::kwVec2f(1.0f, 1.0f)))                   \
  F(_rotation, kwFloatMetaField)                                                                 \
  F(_depth, kwFloatMetaField)                                                                    \
  F(_modelClass, kwStringMetaField)                                                              \
  F(_image, kwHandleMetaField, kwRefersTo<::Gfx::kwImage2>())                                    \
  F(_blendState, kwBoolMetaField)                                                                \
  F(_hidden, kwBoolMetaField)                                                                    \
  F(_visible, kwBoolMetaField)                                                                   \
  F(_renderAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>())                       \
  F(_renderMatrix, kwRawRefMetaField, kwNotPersistent())                                         \
  F(_userData, kwRawRefMetaField, kwNotPersistent())                                             \
  F(_positionsDirty, kwBoolMetaField, kwDefault(true))                                           \
  F(_visibilityDirty, kwBoolMetaField, kwDefault(true))                                          \
  F(_skipTransformation, kwBoolMetaField)                                                        \
  F(_extraUvs, kwRawRefMetaField, kwNotPersistent())                                             \
  F(_previousBucket, kwObjectRefMetaField, kwRefersTo<::Render::kwSpriteBucket>(), kwNotCounted()) \
  F(_nextInBucket, kwObjectRefMetaField, kwRefersTo<::Render::kwSprite>(), kwNotCounted())     \
  F(_material, kwHandleMetaField, kwRefersTo<::Sg::kwFxMaterial>())

class kwSprite : public Core::kwObject {
  KW_CLASS(kwSprite, Core::kwObject, KW_FIELDS_kwSprite)
  kwSprite() = default;

  // Corners 0 to 3: (min.x, min.y), (max.x, min.y), (min.x, max.y),
  // (max.x, max.y).
  void setRect(const Math::kwVec2f& min, const Math::kwVec2f& max);
  void setUVRect(const Math::kwVec2f& min, const Math::kwVec2f& max);
  void setColor(const Math::kwVec4uc& color) {
    for (Math::kwVec4uc& c : _colors) c = color;
  }
  Gfx::kwImage2* getImage() const;
  // The material the handle names, or null (none, or not resolved yet).
  Sg::kwFxMaterial* getMaterial() const;

  Math::kwVec2f _positions[4] = {};
  Math::kwVec2f _transformedPositions[4] = {};
  Math::kwVec2f _uvs[4] = {};
  Math::kwVec4uc _colors[4] = {};  // red, green, blue, alpha bytes per corner
  Math::kwVec2f _scale{1.0f, 1.0f};
  float _rotation = 0.0f;  // degrees
  float _depth = 0.0f;
  Core::kwStringRef _modelClass;
  Core::kwHandle _image;  // none: untextured
  bool _blendState = false;
  bool _hidden = true;
  bool _visible = false;
  Attrs::kwAttrList* _renderAttrs = nullptr;  // counted; shared per bucket
  void* _renderMatrix = nullptr;             // a Math::kwMatrix44f, the bucket's transform
  void* _userData = nullptr;
  bool _positionsDirty = true;
  bool _visibilityDirty = true;
  bool _skipTransformation = false;
  void* _extraUvs = nullptr;  // four Math::kwVec2f: second texture coordinates
  kwSpriteBucket* _previousBucket = nullptr;  // not counted
  kwSprite* _nextInBucket = nullptr;          // not counted
  Core::kwHandle _material;  // when it resolves it decides the look instead of `_image`
};

#define KW_FIELDS_kwSpriteBucket(F)                                                                          \
  F(_blendOnAttr, kwStaticMetaField,                                                                         \
    kwFieldStep<kwStaticMetaField>{&::Core::kwStaticStorage<&::Render::kwSpriteBucket::_blendOnAttr,          \
                                                            &::Render::kwSpriteBucket::_classMeta,            \
                                                            kwObjectRefMetaField,                             \
                                                            kwRefersTo<::Attrs::kwBlendStateAttr>, kwNotCounted>}) \
  F(_depth, kwFloatMetaField)                                                                                \
  F(_image, kwHandleMetaField, kwRefersTo<::Gfx::kwImage2>())                                                \
  F(_model, kwObjectRefMetaField, kwRefersTo<::Render::kwModel>(), kwConstruct(), kwReconstruct())           \
  F(_geometry, kwObjectRefMetaField, kwRefersTo<::Sg::kwGeometry>(), kwConstruct(), kwReconstruct())         \
  F(_bounds, kwObjectRefMetaField, kwRefersTo<::Math::kwAABox>(), kwConstruct(), kwReconstruct())            \
  F(_blendState, kwBoolMetaField)                                                                            \
  F(_renderAttrs, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>())                                   \
  F(_textureBindAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureBindAttr2>())                       \
  F(_renderMatrix, kwRawRefMetaField, kwNotPersistent())                                                     \
  F(_root, kwObjectRefMetaField, kwRefersTo<::Sg::kwGroup>())                                                \
  F(_extraUvs, kwRawRefMetaField, kwNotPersistent())                                                         \
  F(_material, kwHandleMetaField, kwRefersTo<::Sg::kwFxMaterial>())                                          \
  F(_spriteCount, kwIntMetaField)                                                                            \
  F(_firstSprite, kwObjectRefMetaField, kwRefersTo<::Render::kwSprite>(), kwNotCounted())                    \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())

class kwSpriteBucket : public Core::kwObject {
  KW_CLASS(kwSpriteBucket, Core::kwObject, KW_FIELDS_kwSpriteBucket)
  kwSpriteBucket() = default;

  bool matches(const kwSprite* sprite) const;
  // Made when the class is registered, dropped at shut-down.
  static void makeClassAttrs();
  static void dropClassAttrs();

  // Blending on: shared by every blending bucket (the class holds it).
  inline static Attrs::kwBlendStateAttr* _blendOnAttr = nullptr;

  float _depth = 0.0f;
  Core::kwHandle _image;
  kwModel* _model = nullptr;         // made with the bucket
  Sg::kwGeometry* _geometry = nullptr;  // made with the bucket
  Math::kwAABox* _bounds = nullptr;  // made with the bucket
  bool _blendState = false;
  Attrs::kwAttrList* _renderAttrs = nullptr;
  Attrs::kwTextureBindAttr2* _textureBindAttr = nullptr;
  void* _renderMatrix = nullptr;
  Sg::kwGroup* _root = nullptr;  // the model's scene
  void* _extraUvs = nullptr;
  Core::kwHandle _material;
  int _spriteCount = 0;
  kwSprite* _firstSprite = nullptr;  // not counted: head of the chain
  kwRenderer* _renderer = nullptr;   // not counted
  // (the model class of the bucket is its model's)
};

class kwSpritePool : public Core::kwTPool<kwSprite> {
  KW_CLASS_VIA(kwSpritePool, ::Core::kwPool, ::Core::kwTPool<kwSprite>, KW_NO_FIELDS)
  explicit kwSpritePool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwSprite>(pool) {}
};
class kwSpriteBucketPool : public Core::kwTPool<kwSpriteBucket> {
  KW_CLASS_VIA(kwSpriteBucketPool, ::Core::kwPool, ::Core::kwTPool<kwSpriteBucket>, KW_NO_FIELDS)
  explicit kwSpriteBucketPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwSpriteBucket>(pool) {}
};
class kwSpriteList : public Core::kwTObjectList<kwSprite> {
  KW_CLASS_VIA(kwSpriteList, ::Core::kwObjectList, ::Core::kwTObjectList<kwSprite>, KW_NO_FIELDS)
  explicit kwSpriteList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSprite>(pool) {}
};
class kwSpriteBucketList : public Core::kwTObjectList<kwSpriteBucket> {
  KW_CLASS_VIA(kwSpriteBucketList, ::Core::kwObjectList, ::Core::kwTObjectList<kwSpriteBucket>, KW_NO_FIELDS)
  explicit kwSpriteBucketList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSpriteBucket>(pool) {}
};

#define KW_FIELDS_kwSpriteManager(F)                                                                                 \
  F(_defaultModelClass, kwStringMetaField, kwDefault("hud"))                                                         \
  F(_spritePool, kwObjectRefMetaField, kwRefersTo<::Render::kwSpritePool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())          \
  F(_sprites, kwObjectRefMetaField, kwRefersTo<::Render::kwSpriteList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())             \
  F(_bucketPool, kwObjectRefMetaField, kwRefersTo<::Render::kwSpriteBucketPool>(), kwConstruct(), kwReconstruct(), kwNotPersistent())    \
  F(_buckets, kwObjectRefMetaField, kwRefersTo<::Render::kwSpriteBucketList>(), kwConstruct(), kwReconstruct(), kwNotPersistent())       \
  F(_nonTexturedPgb, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct()) \
  F(_texturedPgb, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct())    \
  F(_textured2UvPgb, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct()) \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())                             \
  F(_windowMin, ::Math::kwVec2fMetaField)                                                                             \
  F(_windowMax, ::Math::kwVec2fMetaField)                                                                             \
  F(_saffrelIsRunning, kwBoolMetaField)

// The pools and the lists of pooled sprites and buckets are the manager's
// running state: pool storage holds live objects, so they are never written
// to files (a manager read from a file starts with empty ones).
class kwSpriteManager : public Core::kwObject {
  KW_CLASS(kwSpriteManager, Core::kwObject, KW_FIELDS_kwSpriteManager)
  kwSpriteManager() = default;

  // Configures the three builders (once, with a visual context or not).
  void initialize(kwRenderer* renderer, kwRenderContext* context);
  // A new sprite (hidden, scale (1, 1), the default model class), or null
  // when the pool has none.
  kwSprite* createSprite();
  void destroySprite(kwSprite* sprite);
  // The frame's sprites: transforms, window tests, buckets, geometry.
  // (windowWidth, windowHeight): the window's size in pixels.
  void update(int windowWidth, int windowHeight);
  // Every bucket torn down.
  void flushFrame();
  void userRelease() override;

  // The transformed corners of a sprite (rotation about the centroid in
  // degrees, then scale).
  static void transform(kwSprite* sprite);

  Core::kwStringRef _defaultModelClass;
  kwSpritePool* _spritePool = nullptr;
  kwSpriteList* _sprites = nullptr;  // in creation order
  kwSpriteBucketPool* _bucketPool = nullptr;
  kwSpriteBucketList* _buckets = nullptr;
  Sg::kwProcGeometryBuilder* _nonTexturedPgb = nullptr;
  Sg::kwProcGeometryBuilder* _texturedPgb = nullptr;
  Sg::kwProcGeometryBuilder* _textured2UvPgb = nullptr;
  kwRenderer* _renderer = nullptr;  // not counted
  Math::kwVec2f _windowMin{0.0f, 0.0f};
  Math::kwVec2f _windowMax{0.0f, 0.0f};
  bool _saffrelIsRunning = false;

 private:
  kwSpriteBucket* takeBucket(kwSprite* sprite);
  void setUpBucket(kwSpriteBucket* bucket, kwSprite* sprite);
  void tearDown(kwSpriteBucket* bucket);
  void buildGeometry(kwSpriteBucket* bucket);
  kwRenderContext* _context = nullptr;  // where the bucket models go
  bool _initialized = false;
};

}  // namespace Render
