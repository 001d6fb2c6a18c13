/*
 * Turns the live sprites into as few drawn models as their states allow, anew at each `update`. A
 * sprite comes from a pool and stays in `_sprites`; `update` works out its corners, tests them
 * against the window and chains it into a bucket whose state it shares. Each bucket that got
 * sprites then has its geometry rewritten, and each that got none is taken apart and goes back to
 * its pool. Chains and counts hold from one `update` to the next, while buckets and their scenes
 * stay as long as sprites use them. `initialize` must come first, since it configures the geometry
 * builders and sizes the pools.
 */
#include "render/sprite/sprite_manager.h"

#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/image/image2.h"
#include "math/colour_format.h"
#include "math/matrix44.h"
#include "render/attrs/attr.h"
#include "render/attrs/attr_queue.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/context/render_context.h"
#include "render/context/render_object_support.h"
#include "render/model/model.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"

using namespace Core;

namespace Render {

// The bucket class also carries two callbacks: one makes the shared blend attribute once the class
// is registered, the other releases it at shut-down.
KW_REGISTER_CLASS(kwSprite, KW_FIELDS_kwSprite)
KW_REGISTER_CLASS(kwSpriteBucket, KW_FIELDS_kwSpriteBucket, kwPostRegistration{&kwSpriteBucket::makeClassAttrs},
                  kwShutdownCallback{&kwSpriteBucket::dropClassAttrs})
KW_REGISTER_CLASS(kwSpritePool, KW_NO_FIELDS, kwHolds<kwSprite>{})
KW_REGISTER_CLASS(kwSpriteBucketPool, KW_NO_FIELDS, kwHolds<kwSpriteBucket>{})
KW_REGISTER_CLASS(kwSpriteList, KW_NO_FIELDS, kwHolds<kwSprite>{})
KW_REGISTER_CLASS(kwSpriteBucketList, KW_NO_FIELDS, kwHolds<kwSpriteBucket>{})
KW_REGISTER_CLASS(kwSpriteManager, KW_FIELDS_kwSpriteManager)

namespace {

// Largest difference at which two depths count as equal, and at which a rotation counts as 0 or a
// scale as 1.
constexpr float kSpriteTolerance = 5e-7f;

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0, but 12
// & 11 is 8. Zero and negative sizes give false.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

// ---- Sprites ----

void kwSprite::setRect(const Math::kwVec2f& min, const Math::kwVec2f& max) {
  _positions[0] = Math::kwVec2f(min.x, min.y);
  _positions[1] = Math::kwVec2f(max.x, min.y);
  _positions[2] = Math::kwVec2f(min.x, max.y);
  _positions[3] = Math::kwVec2f(max.x, max.y);
  // Both flags are needed: the first makes `transform` recompute the corners, the second makes
  // `update` repeat the window test on them.
  _positionsDirty = true;
  _visibilityDirty = true;
}

// No dirty flag is set here, because `buildGeometry` reads the texture coordinates afresh at each
// update.
void kwSprite::setUVRect(const Math::kwVec2f& min, const Math::kwVec2f& max) {
  _uvs[0] = Math::kwVec2f(min.x, min.y);
  _uvs[1] = Math::kwVec2f(max.x, min.y);
  _uvs[2] = Math::kwVec2f(min.x, max.y);
  _uvs[3] = Math::kwVec2f(max.x, max.y);
}

// Null when the handle gives no object or one of another type; the type is checked before the
// cast, so callers need only test for null.
Gfx::kwImage2* kwSprite::getImage() const {
  Core::kwObject* object = _image.getObject();
  return object != nullptr && object->isOfType(Gfx::kwImage2::getClassMetaSafe()) ? static_cast<Gfx::kwImage2*>(object)
                                                                                  : nullptr;
}

Sg::kwFxMaterial* kwSprite::getMaterial() const {
  Core::kwObject* object = _material.getObject();
  return object != nullptr && object->isOfType(Sg::kwFxMaterial::getClassMetaSafe())
             ? static_cast<Sg::kwFxMaterial*>(object)
             : nullptr;
}

// ---- Buckets ----

void kwSpriteBucket::makeClassAttrs() {
  // A second call keeps the attribute already made, which bucket scenes may be sharing.
  if (_blendOnAttr != nullptr) return;
  _blendOnAttr = kwRenderMakeObject<Attrs::kwBlendStateAttr>();
  if (_blendOnAttr != nullptr) _blendOnAttr->_enabled = true;
}

void kwSpriteBucket::dropClassAttrs() { Core::kwObjectReleaseAndClear(_blendOnAttr); }

// Tells whether a sprite can be drawn with this bucket's state. Attributes, extra coordinates and
// render matrix are compared by pointer, not content: two sprites with equal coordinates in
// separate arrays land in separate buckets. Any new sprite state that `setUpBucket` puts into the
// scene must be compared here too, or sprites would be drawn with another sprite's state.
bool kwSpriteBucket::matches(const kwSprite* sprite) const {
  // A sprite with a material is drawn through it: its image does not count.
  return std::fabs(_depth - sprite->_depth) <= kSpriteTolerance && _material == sprite->_material &&
         _renderAttrs == sprite->_renderAttrs && _extraUvs == sprite->_extraUvs && _model != nullptr &&
         _model->_class == sprite->_modelClass && _blendState == sprite->_blendState &&
         _renderMatrix == sprite->_renderMatrix && (!sprite->_material.isNull() || _image == sprite->_image);
}

// ---- The manager ----

void kwSpriteManager::initialize(kwRenderer* renderer, kwRenderContext* context) {
  // Set before the guard, so a later call can switch to another renderer or context without
  // configuring the builders again.
  _renderer = renderer;
  _context = context;
  if (_initialized) return;
  _initialized = true;
  if (_nonTexturedPgb != nullptr) _nonTexturedPgb->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 0x11, 8);
  if (_texturedPgb != nullptr) _texturedPgb->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 0x31, 8);
  if (_textured2UvPgb != nullptr) _textured2UvPgb->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 0xB1, 8);
  // A capacity chosen before this call is kept; only an unset one gets the default.
  if (_spritePool != nullptr && _spritePool->_capacity == 0) _spritePool->setCapacity(100);
  if (_bucketPool != nullptr && _bucketPool->_capacity == 0) _bucketPool->setCapacity(20);
}

kwSprite* kwSpriteManager::createSprite() {
  if (_spritePool == nullptr || _sprites == nullptr) return nullptr;
  kwSprite* sprite = _spritePool->allocate();
  if (sprite == nullptr) return nullptr;
  // The bucket links of the slot's last sprite are not its own: rebuilding
  // the fields would follow them (round a chain of sprites that now link
  // back to this one).
  sprite->_nextInBucket = nullptr;
  sprite->_previousBucket = nullptr;
  // Pool slots are reused, so the fields are rebuilt first and the starting values set afterwards;
  // the other way round, the rebuild could undo them.
  sprite->reconstructFields();
  sprite->_scale = Math::kwVec2f(1.0f, 1.0f);
  sprite->_depth = 0.0f;
  sprite->_modelClass = _defaultModelClass;
  // `update` leaves the sprite out of the buckets until the caller clears this flag.
  sprite->_hidden = true;
  sprite->_positionsDirty = true;
  sprite->_visibilityDirty = true;
  _sprites->append(sprite);
  return sprite;
}

// Does nothing for null or for a sprite that is not in the list, so a slot is not given back to
// the pool for a pointer the manager does not hold.
void kwSpriteManager::destroySprite(kwSprite* sprite) {
  if (sprite == nullptr || _sprites == nullptr) return;
  for (int i = 0; i < _sprites->getCount(); ++i) {
    if (_sprites->getAt(i) != sprite) continue;
    // Its bucket forgets it at the next update (chains are rebuilt then).
    for (int b = 0; _buckets != nullptr && b < _buckets->getCount(); ++b) {
      kwSpriteBucket* bucket = _buckets->getAt(b);
      // Walks the links rather than the sprites, so that the head and a middle link are unhooked
      // by the same assignment.
      for (kwSprite** link = &bucket->_firstSprite; *link != nullptr; link = &(*link)->_nextInBucket) {
        if (*link == sprite) {
          *link = sprite->_nextInBucket;
          break;
        }
      }
    }
    // The slot stays in the pool after this, so what the sprite holds is let go here and not left
    // to the slot's next use.
    sprite->_image.release();
    sprite->_material.release();
    Core::kwObjectReleaseAndClear(sprite->_renderAttrs);
    sprite->_nextInBucket = nullptr;
    sprite->_previousBucket = nullptr;
    _sprites->remove(i);
    if (_spritePool != nullptr) _spritePool->deallocate(sprite);
    // The removal changed the list under the loop's index, so the search must end here.
    return;
  }
}

// Works only on dirty positions. Code that writes `_rotation`, `_scale` or `_positions` directly
// must set `_positionsDirty` itself, and `_visibilityDirty` if the sprite may have moved into or
// out of the window.
void kwSpriteManager::transform(kwSprite* s) {
  if (!s->_positionsDirty) return;
  s->_positionsDirty = false;
  // The caller supplies `_transformedPositions` for such a sprite; they are left as they are.
  if (s->_skipTransformation) return;
  if (std::fabs(s->_rotation) <= kSpriteTolerance && std::fabs(s->_scale.x - 1.0f) <= kSpriteTolerance &&
      std::fabs(s->_scale.y - 1.0f) <= kSpriteTolerance) {
    for (int i = 0; i < 4; ++i) s->_transformedPositions[i] = s->_positions[i];
    return;
  }
  // The centre is the mean of the four corners, so it also serves quads that are not rectangles.
  float cx = 0.0f;
  float cy = 0.0f;
  for (const Math::kwVec2f& p : s->_positions) {
    cx += p.x * 0.25f;
    cy += p.y * 0.25f;
  }
  // Degrees to radians.
  const float angle = s->_rotation * 0.017453292f;
  const float c = std::cos(angle);
  const float n = std::sin(angle);
  // Scale is applied before rotation, both about the centre. With corners (0, 0) to (10, 20),
  // scale (2, 2) and 90 degrees, the centre is (5, 10); corner 0 becomes (-10, -20) after scaling
  // and ends at (25, 0).
  for (int i = 0; i < 4; ++i) {
    const float x = (s->_positions[i].x - cx) * s->_scale.x;
    const float y = (s->_positions[i].y - cy) * s->_scale.y;
    s->_transformedPositions[i] = Math::kwVec2f(x * c - y * n + cx, x * n + y * c + cy);
  }
}

// Finds a bucket in order of cost: last frame's, then any that matches, then a new one from the
// pool. Null when the pool gives none; the sprite is then not drawn in this update.
kwSpriteBucket* kwSpriteManager::takeBucket(kwSprite* sprite) {
  kwSpriteBucket* previous = sprite->_previousBucket;
  // A bucket that was torn down has no root, so it is not taken up again through an old link.
  if (previous != nullptr && previous->_root != nullptr && previous->matches(sprite)) return previous;
  for (int b = 0; b < _buckets->getCount(); ++b) {
    if (_buckets->getAt(b)->matches(sprite)) return _buckets->getAt(b);
  }
  kwSpriteBucket* bucket = _bucketPool != nullptr ? _bucketPool->allocate() : nullptr;
  if (bucket == nullptr) return nullptr;
  setUpBucket(bucket, sprite);
  _buckets->append(bucket);
  return bucket;
}

// Copies the sprite's state into the bucket and builds the scene its model draws. The first sprite
// decides that state; later ones join only through `matches`. The geometry node is placed in the
// scene still empty, and `buildGeometry` fills it.
void kwSpriteManager::setUpBucket(kwSpriteBucket* bucket, kwSprite* sprite) {
  bucket->_renderer = _renderer;
  bucket->_depth = sprite->_depth;
  bucket->_image = sprite->_image;
  bucket->_material = sprite->_material;
  Core::kwObjectReplaceRef(bucket->_renderAttrs, sprite->_renderAttrs);
  bucket->_renderAttrs = sprite->_renderAttrs;
  bucket->_renderMatrix = sprite->_renderMatrix;
  bucket->_extraUvs = sprite->_extraUvs;
  bucket->_blendState = sprite->_blendState;
  bucket->_spriteCount = 0;
  bucket->_firstSprite = nullptr;
  if (bucket->_model == nullptr || bucket->_geometry == nullptr) return;
  bucket->_model->_class = sprite->_modelClass;
  // Null when the sprite has no render matrix.
  bucket->_model->setTransformMatrix(static_cast<const Math::kwMatrix44f*>(bucket->_renderMatrix));
  // The geometry is bounded by the bucket's box (filled when it is built).
  Core::kwObjectReplaceRef(bucket->_geometry->_bound, bucket->_bounds);
  bucket->_geometry->_bound = bucket->_bounds;
  Sg::kwGroup* root = nullptr;
  if (sprite->getMaterial() != nullptr) {
    // Through the material: material node, then the extra attributes (when
    // there are any), then the geometry.
    auto* node = kwRenderMakeObject<Sg::kwFxMaterialNode>();
    if (node == nullptr) return;
    node->_materialInstance = sprite->_material;
    Sg::kwGroup* below = node;
    if (sprite->_renderAttrs != nullptr && sprite->_renderAttrs->getCount() > 0) {
      auto* set = kwRenderMakeObject<Sg::kwAttrSet>();
      if (set != nullptr) {
        for (int i = 0; i < sprite->_renderAttrs->getCount(); ++i) set->_attributes->append(sprite->_renderAttrs->getAt(i));
        node->appendChild(set);
        below = set;
        set->release();  // the material node holds it
      }
    }
    below->appendChild(bucket->_geometry);
    root = node;
  } else {
    // Without a material, one attribute set holds the texture binding, the blend state and the
    // sprite's extra attributes, in that order, with the geometry below it.
    auto* set = kwRenderMakeObject<Sg::kwAttrSet>();
    if (set == nullptr) return;
    if (Gfx::kwImage2* image = sprite->getImage()) {
      auto* texture = kwRenderMakeObject<Attrs::kwTextureAttr2>();
      auto* bind = kwRenderMakeObject<Attrs::kwTextureBindAttr2>();
      if (texture != nullptr && bind != nullptr) {
        texture->_magFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
        // The mipmap filter is used only when the image has more than one level.
        texture->_minFilter =
            image->_levelCount > 1 ? Gfx::KW_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR : Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
        // Both sides must be powers of two to repeat: 256 by 128 repeats, 300 by 128 is clamped.
        const bool repeat = isPowerOfTwo(image->_width) && isPowerOfTwo(image->_height);
        texture->_wrapS = texture->_wrapT = repeat ? Gfx::KW_GFX_TEXTURE_WRAP_REPEAT : Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
        texture->setImage(image);
        Core::kwObjectReplaceRef(bind->_texture, texture);
        bind->_texture = texture;
        set->_attributes->append(bind);
        Core::kwObjectReplaceRef(bucket->_textureBindAttr, bind);
        bucket->_textureBindAttr = bind;
      }
      // Outside the test above, so that if only one of the two could be made, it is still
      // released.
      Core::kwObjectRelease(texture);
      Core::kwObjectRelease(bind);
    }
    if (sprite->_blendState && kwSpriteBucket::_blendOnAttr != nullptr) {
      set->_attributes->append(kwSpriteBucket::_blendOnAttr);
    }
    for (int i = 0; sprite->_renderAttrs != nullptr && i < sprite->_renderAttrs->getCount(); ++i) {
      set->_attributes->append(sprite->_renderAttrs->getAt(i));
    }
    set->appendChild(bucket->_geometry);
    root = set;
  }
  Core::kwObjectReplaceRef(bucket->_root, root);
  bucket->_root = root;
  root->release();  // the bucket holds it
  bucket->_model->setNode(bucket->_root);
  // The model joins the context only while the renderer is active at the time the bucket is set
  // up.
  if (_context != nullptr && _renderer != nullptr && _renderer->_active) _context->addModel(bucket->_model);
}

// Undoes `setUpBucket`. The model leaves the context before its scene is taken apart. Model,
// geometry and bounds stay with the bucket, ready for the next sprite that takes the pool slot.
void kwSpriteManager::tearDown(kwSpriteBucket* bucket) {
  if (bucket->_model != nullptr) {
    if (_context != nullptr) _context->removeModel(bucket->_model);
    bucket->_model->setNode(nullptr);
  }
  if (bucket->_geometry != nullptr) {
    bucket->_geometry->_attributes->removeAll();
    // (the geometry is the set's child; the set goes with the root)
  }
  // Detaches what hangs below the root, because the geometry outlives the scene and gets a new
  // parent at the next set-up.
  if (bucket->_root != nullptr) bucket->_root->removeAllChildren();
  Core::kwObjectReleaseAndClear(bucket->_root);
  Core::kwObjectReleaseAndClear(bucket->_textureBindAttr);
  Core::kwObjectReleaseAndClear(bucket->_renderAttrs);
  bucket->_image.release();
  bucket->_material.release();
  bucket->_spriteCount = 0;
  bucket->_firstSprite = nullptr;
  bucket->_renderMatrix = nullptr;
  bucket->_extraUvs = nullptr;
}

// Writes the bucket's chain as one triangle list. `_spriteCount` must equal the chain's length,
// since it sets the number of vertices asked for: three sprites need 18.
void kwSpriteManager::buildGeometry(kwSpriteBucket* bucket) {
  const bool textured = !bucket->_image.isNull() || !bucket->_material.isNull();
  Sg::kwProcGeometryBuilder* builder =
      textured ? (bucket->_extraUvs != nullptr ? _textured2UvPgb : _texturedPgb) : _nonTexturedPgb;
  Attrs::kwGeometryAttr* attr = nullptr;
  Sg::kwProcGeometryHelper helper;
  // On failure the bucket draws nothing in this update, as `update` has already emptied the
  // geometry's attributes.
  if (builder == nullptr || builder->beginGeometry(bucket->_spriteCount * 6, &attr, &helper) != 0) return;
  helper.begin();
  for (kwSprite* s = bucket->_firstSprite; s != nullptr; s = s->_nextInBucket) {
    const auto* extra = static_cast<const Math::kwVec2f*>(s->_extraUvs);
    // Two triangles, (0, 3, 1) and (0, 2, 3), share the diagonal from corner 0 to corner 3 and
    // wind the same way.
    for (int corner : {0, 3, 1, 0, 2, 3}) {
      Sg::kwProcGeometryVertex v;
      v._position[0] = s->_transformedPositions[corner].x;
      v._position[1] = s->_transformedPositions[corner].y;
      v._position[2] = s->_depth;
      v._position[3] = 0.0f;
      v._color = s->_colors[corner].packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA);
      v._uv0[0] = s->_uvs[corner].x;
      v._uv0[1] = s->_uvs[corner].y;
      if (extra != nullptr) {
        v._uv1[0] = extra[corner].x;
        v._uv1[1] = extra[corner].y;
      }
      helper.addVertex(v);
      helper.extendBounds(v._position);
    }
  }
  helper.endPrimitive();
  helper.end();
  builder->endGeometry(attr, &helper);
  if (bucket->_bounds != nullptr) {
    // The geometry's bound is this same box, so writing it here updates the bound. Both ends use
    // the bucket's depth, which makes the box flat.
    bucket->_bounds->_min = Math::kwVec3f(helper._boundsMin[0], helper._boundsMin[1], bucket->_depth);
    bucket->_bounds->_max = Math::kwVec3f(helper._boundsMax[0], helper._boundsMax[1], bucket->_depth);
  }
  if (bucket->_geometry != nullptr) bucket->_geometry->_attributes->append(attr);
}

// Runs in three passes: empty every bucket, sort the sprites into buckets, then build or drop each
// bucket. Emptying must come first, because the chains and counts are rebuilt from nothing.
void kwSpriteManager::update(int windowWidth, int windowHeight) {
  if (_sprites == nullptr || _buckets == nullptr) return;
  bool saffrel = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getBool("Saffrel/@isRunning", saffrel);
  _saffrelIsRunning = saffrel;
  // The last pixel, not the size: a window of 1920 by 1080 gives (1919, 1079).
  const Math::kwVec2f windowMax(static_cast<float>(windowWidth - 1), static_cast<float>(windowHeight - 1));
  bool forced = false;
  if (_windowMin.x != 0.0f || _windowMin.y != 0.0f || _windowMax.x != windowMax.x || _windowMax.y != windowMax.y) {
    _windowMin = Math::kwVec2f(0.0f, 0.0f);
    _windowMax = windowMax;
    // A changed window can alter the result for sprites that did not move, so all of them are
    // tested again.
    forced = true;
  }
  for (int b = 0; b < _buckets->getCount(); ++b) {
    kwSpriteBucket* bucket = _buckets->getAt(b);
    if (bucket->_geometry != nullptr) bucket->_geometry->_attributes->removeAll();
    bucket->_spriteCount = 0;
    bucket->_firstSprite = nullptr;
  }
  for (int i = 0; i < _sprites->getCount(); ++i) {
    kwSprite* s = _sprites->getAt(i);
    // Must come before the window test, which reads the transformed corners.
    if (!s->_hidden) transform(s);
    if (s->_visibilityDirty || forced) {
      s->_visibilityDirty = false;
      if (_saffrelIsRunning) {
        s->_visible = true;
      } else {
        float minX = s->_transformedPositions[0].x;
        float maxX = minX;
        float minY = s->_transformedPositions[0].y;
        float maxY = minY;
        for (const Math::kwVec2f& p : s->_transformedPositions) {
          minX = std::fmin(minX, p.x);
          maxX = std::fmax(maxX, p.x);
          minY = std::fmin(minY, p.y);
          maxY = std::fmax(maxY, p.y);
        }
        // Compares bounding boxes with edges included: a sprite ending at x = 0 is still visible,
        // one starting at 1920 in a window 1920 wide is not.
        s->_visible = maxX >= _windowMin.x && minX <= _windowMax.x && maxY >= _windowMin.y && minY <= _windowMax.y;
      }
    }
    if (s->_hidden || !s->_visible) {
      s->_previousBucket = nullptr;
      continue;
    }
    kwSpriteBucket* bucket = takeBucket(s);
    s->_previousBucket = bucket;
    if (bucket == nullptr) continue;
    // Added at the head, so the chain runs against list order: sprites A, B, C are written as C,
    // B, A.
    s->_nextInBucket = bucket->_firstSprite;
    bucket->_firstSprite = s;
    ++bucket->_spriteCount;
  }
  Attrs::kwAttrQueue* queue = _context != nullptr ? _context->getAttrQueue() : nullptr;
  const bool threaded = queue != nullptr && queue->isThreaded();
  // Runs backwards, so removing a bucket does not make the loop skip one.
  for (int b = _buckets->getCount() - 1; b >= 0; --b) {
    kwSpriteBucket* bucket = _buckets->getAt(b);
    if (bucket->_spriteCount > 0) {
      if (threaded) {
        if (bucket->_textureBindAttr != nullptr) queue->deferRelease(bucket->_textureBindAttr);
        if (bucket->_renderAttrs != nullptr) queue->deferRelease(bucket->_renderAttrs);
      }
      buildGeometry(bucket);
      continue;
    }
    // No sprite may keep a link to a bucket that returns to the pool, as `takeBucket` follows that
    // link first.
    for (int i = 0; i < _sprites->getCount(); ++i) {
      if (_sprites->getAt(i)->_previousBucket == bucket) _sprites->getAt(i)->_previousBucket = nullptr;
    }
    tearDown(bucket);
    _buckets->remove(b);
    if (_bucketPool != nullptr) _bucketPool->deallocate(bucket);
  }
}

// Drops the buckets but keeps the sprites; the next `update` makes new buckets for those still
// shown.
void kwSpriteManager::flushFrame() {
  if (_buckets == nullptr) return;
  while (_buckets->getCount() > 0) {
    const int last = _buckets->getCount() - 1;
    kwSpriteBucket* bucket = _buckets->getAt(last);
    tearDown(bucket);
    _buckets->remove(last);
    if (_bucketPool != nullptr) _bucketPool->deallocate(bucket);
  }
  for (int i = 0; _sprites != nullptr && i < _sprites->getCount(); ++i) _sprites->getAt(i)->_previousBucket = nullptr;
}

void kwSpriteManager::userRelease() {
  // Buckets go first, so no chain still refers to a sprite when it is destroyed. The base class
  // comes last, because the steps before it still need the lists and pools.
  flushFrame();
  while (_sprites != nullptr && _sprites->getCount() > 0) destroySprite(_sprites->getAt(_sprites->getCount() - 1));
  Core::kwObject::userRelease();
}

}  // namespace Render
