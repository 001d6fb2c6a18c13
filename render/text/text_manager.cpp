/*
 * Each call to update() empties all buckets, sorts the drawable texts into them again and
 * regenerates their vertices. A text carries its vertex count from its last layout; update() adds
 * these counts up per bucket, and buildGeometry() reserves that many vertices before running the
 * layout again with an Emitter that writes them. Both layout runs go through drawText(), because
 * the count and the vertices written have to agree. A bucket's texts form a linked list threaded
 * through the texts themselves. initialize() supplies the renderer and context that new buckets
 * need, so it belongs before the first update().
 */
#include "render/text/text_manager.h"

#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/gfx_enums.h"
#include "math/colour_format.h"
#include "core/object/meta/meta_enum.h"
#include "render/attrs/attr.h"
#include "render/attrs/attr_queue.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/context/render_object_support.h"
#include "render/model/model.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"

using namespace Core;

namespace Render {

KW_REGISTER_CLASS(kwText, KW_FIELDS_kwText)
KW_REGISTER_CLASS(kwTextBucket, KW_FIELDS_kwTextBucket, kwPostRegistration{&kwTextBucket::makeClassAttrs},
                  kwShutdownCallback{&kwTextBucket::dropClassAttrs})
KW_REGISTER_CLASS(kwTextPool, KW_NO_FIELDS, kwHolds<kwText>{})
KW_REGISTER_CLASS(kwTextBucketPool, KW_NO_FIELDS, kwHolds<kwTextBucket>{})
KW_REGISTER_CLASS(kwTextList, KW_NO_FIELDS, kwHolds<kwText>{})
KW_REGISTER_CLASS(kwTextBucketList, KW_NO_FIELDS, kwHolds<kwTextBucket>{})
KW_REGISTER_CLASS(kwTextManager, KW_FIELDS_kwTextManager)

namespace {

// Absolute, not relative: from 8 upwards neighbouring floats lie further apart than this, so there
// the comparisons amount to plain equality.
constexpr float kTextTolerance = 5e-7f;

// Null both for no font and for a font of another type; setUpBucket() then adds no font attributes
// and no texture binding.
Sg::kwBitmapFont* bitmapFont(Sg::kwFont* font) {
  return font != nullptr && font->isOfType(Sg::kwBitmapFont::getClassMetaSafe()) ? static_cast<Sg::kwBitmapFont*>(font)
                                                                                 : nullptr;
}

// Layout box for wrapped text. drawText() and getExtent() both take it from here, so that
// measuring and drawing break lines at the same width.
Sg::kwFont::kwMultilineParams paramsOf(const kwText& t) {
  Sg::kwFont::kwMultilineParams p;
  p.horizontalAlignment = static_cast<Sg::kwFont::HorizontalAlignment>(t._horizontalAlignment);
  p.verticalAlignment = static_cast<Sg::kwFont::VerticalAlignment>(t._verticalAlignment);
  p.width = t._width;
  // With clipping the width is used as it stands, the vertical alignment is forced to top whatever
  // the text asks for, and the height is not passed on.
  if (t._clip) {
    p.verticalAlignment = Sg::kwFont::kVerticalAlignmentTop;
    p.clipMin = t._clipMin;
    p.clipMax = t._clipMax;
    p.clip = true;
  } else {
    // The font lays out in unscaled units and the Emitter multiplies by _scale afterwards, so the
    // box is divided first: width 200 at scale 2 wraps at 100 and covers 200 once drawn. A zero
    // scale leaves the size undivided.
    p.width = t._scale.x != 0.0f ? t._width / t._scale.x : t._width;
    p.height = t._scale.y != 0.0f ? t._height / t._scale.y : t._height;
  }
  return p;
}

uint32_t packed(const Math::kwVec4uc& c) { return c.packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA); }

// Channel-wise product in which 255 is the neutral factor: 128 * 255 / 255 stays 128, and 128 *
// 128 / 255 truncates to 64. The products are computed as int, so they don't wrap at 8 bits before
// the division.
Math::kwVec4uc times(const Math::kwVec4uc& a, const Math::kwVec4uc& b) {
  return Math::kwVec4uc(static_cast<uint8_t>(a.r * b.r / 255), static_cast<uint8_t>(a.g * b.g / 255),
                        static_cast<uint8_t>(a.b * b.b / 255), static_cast<uint8_t>(a.a * b.a / 255));
}

// Takes a text's glyph quads into the builder's record: scaled, moved by
// the centre, turned, placed, at the text's depth.
class Emitter : public Sg::kwFontRasterizer {
 public:
  // The sine and cosine are taken once per text rather than per vertex. Text and helper are held
  // by reference and must outlive the emitter.
  Emitter(const kwText& text, Sg::kwProcGeometryHelper& helper, bool shadow)
      : _text(text), _helper(helper), _shadow(shadow), _cos(std::cos(text._rotation)), _sin(std::sin(text._rotation)) {}
  using Sg::kwFontRasterizer::rasterize;
  // The font calls this with six vertices per glyph quad. The second set of texture coordinates it
  // offers is ignored; the corner of the quad is written in its place.
  void rasterize(const float (*positions)[3], const float (*uvs0)[2], const float (*)[2], uint32_t,
                 int vertexCount) override {
    // Two triangles per quad, in the vertex order the font delivers. Indexing with i % 6 holds
    // only while every call starts at a quad boundary.
    static constexpr float kCorners[6][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    const kwText& t = _text;
    for (int i = 0; i < vertexCount; ++i) {
      // The centre is subtracted after scaling, so it is measured in scaled units: a glyph corner
      // at 10 with scale 2 and centre 5 gives 15.
      const float lx = t._scale.x * positions[i][0] - t._center.x;
      const float ly = t._scale.y * positions[i][1] - t._center.y;
      Sg::kwProcGeometryVertex v;
      // Rotation turns about the centre, which lands on _position: an offset of (15, 0) turned by
      // a quarter circle ends up at _position + (0, 15).
      v._position[0] = t._position.x + lx * _cos - ly * _sin;
      v._position[1] = t._position.y + lx * _sin + ly * _cos;
      v._position[2] = t._depth;
      uint32_t color = packed(t._color);
      if (_shadow) {
        // Added after the rotation, so the shadow falls in the same direction however the text is
        // turned. The offset grows with the scale: (1, 1) at scale 2 moves it by 2 units each way.
        // Shadows take their flat colour even when the text has a gradient.
        v._position[0] += t._scale.x * t._shadowOffset.x;
        v._position[1] += t._scale.y * t._shadowOffset.y;
        color = packed(t._shadowColor);
      } else if (t._colorMode == kwText::kLinearVerticalAToB) {
        const int corner = i % 6;
        // Corners 0, 2 and 3 are those with second coordinate 0 in kCorners and take _colorA;
        // corners 1, 4 and 5 take _colorB. The gradient thus restarts on every glyph quad, and
        // _color tints both ends.
        color = packed(times(t._color, corner == 0 || corner == 2 || corner == 3 ? t._colorA : t._colorB));
      }
      v._color = color;
      v._uv0[0] = uvs0[i][0];
      v._uv0[1] = uvs0[i][1];
      v._uv1[0] = kCorners[i % 6][0];
      v._uv1[1] = kCorners[i % 6][1];
      _helper.addVertex(v);
      _helper.extendBounds(v._position);
    }
  }

 private:
  const kwText& _text;
  Sg::kwProcGeometryHelper& _helper;
  bool _shadow;
  float _cos;
  float _sin;
};

// Runs the font's layout and returns its triangle count. A null rasterizer only counts, as
// updateLayout() does; buildGeometry() passes an Emitter to receive the vertices.
int drawText(const kwText& t, Sg::kwFontRasterizer* rasterizer) {
  Sg::kwFont* font = t._font;
  const char* string = t._string.c_str();
  if (font == nullptr || string == nullptr || string[0] == '\0') return 0;
  const Math::kwVec2f origin(0.0f, 0.0f);
  const Sg::kwUtf8String text(string);
  // A single line is laid out from the origin at the left and top. Its width, height, alignments
  // and clip rectangle have no effect unless _wordWrap is on.
  if (!t._wordWrap) {
    return font->rasterize(rasterizer, origin, text, Sg::kwFont::kHorizontalAlignmentLeft, 0.0f,
                           Sg::kwFont::kVerticalAlignmentTop, 0.0f, Math::kwVec2f(1.0f, 1.0f));
  }
  return font->rasterize(rasterizer, origin, text, paramsOf(t));
}

}  // namespace

// ---- Enums ----

Core::kwMetaEnum* ColorMode_getMetaEnum() {
  // Registered on the first call and then reused. Names and values are paired by index, so the two
  // arrays and the count passed to registerEnum() have to change together.
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kFlatColor", "kLinearVerticalAToB"};
    static const int32_t values[] = {kwText::kFlatColor, kwText::kLinearVerticalAToB};
    metaEnum = Core::kwMetaEnum::registerEnum("ColorMode", names, values, 2, false, nullptr);
  }
  return metaEnum;
}

Core::kwMetaEnum* HorizontalAlignment_getMetaEnum() {
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kHorizontalAlignmentLeft", "kHorizontalAlignmentRight",
                                        "kHorizontalAlignmentCenter"};
    // Taken from the font's own constants, since paramsOf() casts the stored int straight back to
    // the font's enum.
    static const int32_t values[] = {Sg::kwFont::kHorizontalAlignmentLeft, Sg::kwFont::kHorizontalAlignmentRight,
                                     Sg::kwFont::kHorizontalAlignmentCenter};
    metaEnum = Core::kwMetaEnum::registerEnum("HorizontalAlignment", names, values, 3, false, nullptr);
  }
  return metaEnum;
}

Core::kwMetaEnum* VerticalAlignment_getMetaEnum() {
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kVerticalAlignmentTop", "kVerticalAlignmentCenter",
                                        "kVerticalAlignmentBottom"};
    static const int32_t values[] = {Sg::kwFont::kVerticalAlignmentTop, Sg::kwFont::kVerticalAlignmentCenter,
                                     Sg::kwFont::kVerticalAlignmentBottom};
    metaEnum = Core::kwMetaEnum::registerEnum("VerticalAlignment", names, values, 3, false, nullptr);
  }
  return metaEnum;
}

// ---- Texts ----

Sg::kwFxMaterial* kwText::getMaterial() const {
  // The type is checked before the cast, so a handle to an object of another class also yields
  // null.
  Core::kwObject* object = _material.getObject();
  return object != nullptr && object->isOfType(Sg::kwFxMaterial::getClassMetaSafe())
             ? static_cast<Sg::kwFxMaterial*>(object)
             : nullptr;
}

// Three vertices per triangle: two glyph quads are 4 triangles, hence 12 vertices. Code that
// writes layout fields such as _width, _scale or the alignments directly must call this
// afterwards, because update() sizes its buffers from _vertexCount.
void kwText::updateLayout() { _vertexCount = 3 * drawText(*this, nullptr); }

// Null counts as the empty string on both sides of the comparison, so setting null on an empty
// text does no layout.
void kwText::setString(const char* text) {
  const char* now = _string.c_str();
  if (std::strcmp(now != nullptr ? now : "", text != nullptr ? text : "") == 0) return;
  _string = Core::kwStringRef(text != nullptr ? text : "");
  updateLayout();
}

void kwText::setFont(Sg::kwFont* font) {
  if (font == _font) return;
  // Takes the old pointer from the member to move the reference from one font to the other, so the
  // assignment has to follow it.
  Core::kwObjectReplaceRef(_font, font);
  _font = font;
  updateLayout();
}

void kwText::setWordWrap(bool on) {
  if (on == _wordWrap) return;
  _wordWrap = on;
  updateLayout();
}

// Besides cutting at the rectangle, clipping changes how paramsOf() reads width and vertical
// alignment, so switching it can move line breaks.
void kwText::setClip(bool on) {
  if (on == _clip) return;
  _clip = on;
  updateLayout();
}

void kwText::setClipRect(const Math::kwVec2f& min, const Math::kwVec2f& max) {
  // Compared with the stored rectangle, not the last one passed in, so a series of tiny changes is
  // taken over once their sum exceeds the tolerance.
  if (std::fabs(min.x - _clipMin.x) <= kTextTolerance && std::fabs(min.y - _clipMin.y) <= kTextTolerance &&
      std::fabs(max.x - _clipMax.x) <= kTextTolerance && std::fabs(max.y - _clipMax.y) <= kTextTolerance) {
    return;
  }
  _clipMin = min;
  _clipMax = max;
  updateLayout();
}

// Measured in the font's units, before _scale is applied to the result; a caller wanting the drawn
// size has to multiply by it.
void kwText::getExtent(Math::kwVec2f& out) const {
  out = Math::kwVec2f(0.0f, 0.0f);
  const char* string = _string.c_str();
  if (_font == nullptr || string == nullptr || string[0] == '\0') return;
  if (!_wordWrap) {
    out = Math::kwVec2f(_font->getStringWidth(Sg::kwUtf8String(string)), _font->_height);
    return;
  }
  _font->getMultiLineStringExtents(out, string, paramsOf(*this).width);
}

// ---- Buckets ----

void kwTextBucket::makeClassAttrs() {
  // The depth attribute and the shadow pair are guarded separately, so a repeated call makes only
  // what is still missing.
  if (_depthWriteOffAttr == nullptr) {
    _depthWriteOffAttr = kwRenderMakeObject<Attrs::kwDepthWriteStateAttr>();
    if (_depthWriteOffAttr != nullptr) _depthWriteOffAttr->_enabled = false;
  }
  if (_shadowOffAttr != nullptr) return;
  // One unit for both, so that either replaces the other.
  const int16_t unit = Attrs::kwShaderParametersAttr::_lastRequestedUnitID++;
  // Index 0 is off and 1 is on, so the loop variable doubles as the value stored in the constant.
  Attrs::kwShaderConstantBool** constants[2] = {&_shadowOffConstant, &_shadowOnConstant};
  Attrs::kwShaderParametersAttr** attrs[2] = {&_shadowOffAttr, &_shadowOnAttr};
  for (int on = 0; on < 2; ++on) {
    auto* constant = kwRenderMakeObject<Attrs::kwShaderConstantBool>();
    auto* attr = kwRenderMakeObject<Attrs::kwShaderParametersAttr>();
    if (constant != nullptr) {
      constant->setName("kw_text_shadow_enabled");
      constant->_data = on;
    }
    if (attr != nullptr) {
      attr->_unitID = unit;
      attr->_cachedUnitID = unit;
      if (constant != nullptr && attr->_dataList != nullptr) attr->_dataList->append(constant);
    }
    *constants[on] = constant;
    *attrs[on] = attr;
  }
}

// The static fields are registered as not counted, so the references from makeClassAttrs() are
// given up here. Clearing the pointers lets that function build them again.
void kwTextBucket::dropClassAttrs() {
  Core::kwObjectReleaseAndClear(_depthWriteOffAttr);
  Core::kwObjectReleaseAndClear(_shadowOffAttr);
  Core::kwObjectReleaseAndClear(_shadowOnAttr);
  Core::kwObjectReleaseAndClear(_shadowOffConstant);
  Core::kwObjectReleaseAndClear(_shadowOnConstant);
}

// Material, attributes, font and matrix are compared by identity: two equal matrices at different
// addresses give two buckets. A bucket without a model matches nothing.
bool kwTextBucket::matches(const kwText* text) const {
  return std::fabs(_depth - text->_depth) <= kTextTolerance && _material == text->_material &&
         _renderAttrs == text->_renderAttrs && _font == text->_font &&
         _model != nullptr && _model->_class == text->_modelClass && _renderMatrix == text->_renderMatrix;
}

// ---- The manager ----

void kwTextManager::initialize(kwRenderer* renderer, kwRenderContext* context, Sg::kwFont* defaultFont) {
  _renderer = renderer;
  _context = context;
  // The first font given stays the default; renderer and context, by contrast, are replaced on
  // every call.
  if (defaultFont != nullptr && _defaultFont == nullptr) {
    Core::kwObjectReplaceRef(_defaultFont, defaultFont);
    _defaultFont = defaultFont;
  }
  if (_initialized) return;
  _initialized = true;
  if (_pgb != nullptr) _pgb->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 0xB1, 8);
  // A capacity other than 0 means the pool has been sized already, and it is kept.
  if (_textPool != nullptr && _textPool->_capacity == 0) _textPool->setCapacity(100);
  if (_bucketPool != nullptr && _bucketPool->_capacity == 0) _bucketPool->setCapacity(20);
}

kwText* kwTextManager::createText() {
  if (_textPool == nullptr || _texts == nullptr) return nullptr;
  kwText* text = _textPool->allocate();
  if (text == nullptr) return nullptr;
  // The bucket links of the slot's last text are not its own: rebuilding
  // the fields would follow them (round a chain of texts that now link
  // back to this one).
  text->_nextInBucket = nullptr;
  text->_previousBucket = nullptr;
  text->reconstructFields();
  // Must come after reconstructFields(), which restores the registered defaults: a scale of 0
  // would collapse every glyph to a point and a colour of 0 would be fully transparent.
  text->_scale = Math::kwVec2f(1.0f, 1.0f);
  text->_color = Math::kwVec4uc(255, 255, 255, 255);
  text->_height = 1.0f;
  text->_clipMin = Math::kwVec2f(-3.4028235e38f, -3.4028235e38f);
  text->_clipMax = Math::kwVec2f(3.4028235e38f, 3.4028235e38f);
  text->_shadowOffset = Math::kwVec2f(1.0f, 1.0f);
  text->_shadowColor = Math::kwVec4uc(0, 0, 0, 255);
  text->_modelClass = _defaultModelClass;
  Core::kwObjectReplaceRef(text->_font, _defaultFont);
  text->_font = _defaultFont;
  // Fits the still empty string; setString() produces the first real count.
  text->_vertexCount = 0;
  _texts->append(text);
  return text;
}

// A pointer not found in _texts is ignored.
void kwTextManager::destroyText(kwText* text) {
  if (text == nullptr || _texts == nullptr) return;
  for (int i = 0; i < _texts->getCount(); ++i) {
    if (_texts->getAt(i) != text) continue;
    for (int b = 0; _buckets != nullptr && b < _buckets->getCount(); ++b) {
      // Walks the links rather than the texts, so removing the first text of a chain needs no
      // special case. No bucket may keep a pointer to a slot that goes back to the pool.
      for (kwText** link = &_buckets->getAt(b)->_firstText; *link != nullptr; link = &(*link)->_nextInBucket) {
        if (*link == text) {
          *link = text->_nextInBucket;
          break;
        }
      }
    }
    Core::kwObjectReleaseAndClear(text->_font);
    Core::kwObjectReleaseAndClear(text->_renderAttrs);
    text->_material.release();
    text->_nextInBucket = nullptr;
    text->_previousBucket = nullptr;
    _texts->remove(i);
    if (_textPool != nullptr) _textPool->deallocate(text);
    return;
  }
}

// Tries last frame's bucket first, which spares the search for a text whose grouping is unchanged,
// then any matching bucket, then a new one. Returns null when the pool gives none; update() then
// leaves the text out for this frame.
kwTextBucket* kwTextManager::takeBucket(kwText* text) {
  kwTextBucket* previous = text->_previousBucket;
  if (previous != nullptr && previous->_root != nullptr && previous->matches(text)) return previous;
  for (int b = 0; b < _buckets->getCount(); ++b) {
    if (_buckets->getAt(b)->matches(text)) return _buckets->getAt(b);
  }
  kwTextBucket* bucket = _bucketPool != nullptr ? _bucketPool->allocate() : nullptr;
  if (bucket == nullptr) return nullptr;
  setUpBucket(bucket, text);
  _buckets->append(bucket);
  return bucket;
}

// Copies from the text the values that matches() compares, then builds the scene graph under the
// model. This runs once per bucket, so the choice between drawing through a material and drawing
// directly holds until the bucket is torn down.
void kwTextManager::setUpBucket(kwTextBucket* bucket, kwText* text) {
  bucket->_renderer = _renderer;
  bucket->_depth = text->_depth;
  Core::kwObjectReplaceRef(bucket->_font, text->_font);
  bucket->_font = text->_font;
  bucket->_material = text->_material;
  Core::kwObjectReplaceRef(bucket->_renderAttrs, text->_renderAttrs);
  bucket->_renderAttrs = text->_renderAttrs;
  bucket->_renderMatrix = text->_renderMatrix;
  bucket->_vertexCount = 0;
  bucket->_shadowVertexCount = 0;
  bucket->_firstText = nullptr;
  if (bucket->_model == nullptr || bucket->_geometry == nullptr || bucket->_shadowGeometry == nullptr) return;
  bucket->_model->_class = text->_modelClass;
  bucket->_model->setTransformMatrix(static_cast<const Math::kwMatrix44f*>(bucket->_renderMatrix));
  // Both geometries are bounded by the bucket's box.
  for (Sg::kwGeometry* geometry : {bucket->_geometry, bucket->_shadowGeometry}) {
    Core::kwObjectReplaceRef(geometry->_bound, bucket->_bounds);
    geometry->_bound = bucket->_bounds;
  }
  auto* set = kwRenderMakeObject<Sg::kwAttrSet>();
  if (set == nullptr) return;
  if (kwTextBucket::_depthWriteOffAttr != nullptr) set->_attributes->append(kwTextBucket::_depthWriteOffAttr);
  if (Sg::kwBitmapFont* font = bitmapFont(text->_font)) {
    for (int i = 0; font->_attrList != nullptr && i < font->_attrList->getCount(); ++i) {
      set->_attributes->append(font->_attrList->getAt(i));
    }
    // Kept apart from the attribute list so that update() can pass the binding to the deferred
    // release.
    Core::kwObjectReplaceRef(bucket->_textureBindAttr, font->_textureBind);
    bucket->_textureBindAttr = font->_textureBind;
  }
  for (int i = 0; text->_renderAttrs != nullptr && i < text->_renderAttrs->getCount(); ++i) {
    set->_attributes->append(text->_renderAttrs->getAt(i));
  }
  // Shadows first, so that the text draws over them.
  if (text->getMaterial() != nullptr) {
    // Through the material, the shader told which of the two it draws.
    Attrs::kwShaderParametersAttr* states[2] = {kwTextBucket::_shadowOnAttr, kwTextBucket::_shadowOffAttr};
    // Same order as states: index 0 is the shadow pass, index 1 the text.
    Sg::kwGeometry* geometries[2] = {bucket->_shadowGeometry, bucket->_geometry};
    for (int i = 0; i < 2; ++i) {
      auto* state = kwRenderMakeObject<Sg::kwAttrSet>();
      auto* node = kwRenderMakeObject<Sg::kwFxMaterialNode>();
      if (state != nullptr && node != nullptr) {
        if (states[i] != nullptr) state->_attributes->append(states[i]);
        node->_materialInstance = text->_material;
        node->appendChild(geometries[i]);
        state->appendChild(node);
        set->appendChild(state);
      }
      // Gives up the references from creation; the nodes stay alive through the parents they were
      // appended to.
      Core::kwObjectRelease(node);
      Core::kwObjectRelease(state);
    }
  } else {
    set->appendChild(bucket->_shadowGeometry);
    set->appendChild(bucket->_geometry);
  }
  // The bucket takes its own reference before the one from creation is released; the other way
  // round the group could die in between.
  Core::kwObjectReplaceRef(bucket->_root, set);
  bucket->_root = set;
  set->release();
  bucket->_model->setNode(bucket->_root);
  if (_context != nullptr && _renderer != nullptr && _renderer->_active) _context->addModel(bucket->_model);
}

// Undoes setUpBucket() but keeps the model, geometries and bounds for the bucket's next use. It
// does not touch the texts' _previousBucket; both callers clear those links themselves.
void kwTextManager::tearDown(kwTextBucket* bucket) {
  if (bucket->_model != nullptr) {
    if (_context != nullptr) _context->removeModel(bucket->_model);
    bucket->_model->setNode(nullptr);
  }
  if (bucket->_geometry != nullptr) bucket->_geometry->_attributes->removeAll();
  if (bucket->_shadowGeometry != nullptr) bucket->_shadowGeometry->_attributes->removeAll();
  // Detaches the geometries even if something else still holds the group, since they will be hung
  // under a new one.
  if (bucket->_root != nullptr) bucket->_root->removeAllChildren();
  Core::kwObjectReleaseAndClear(bucket->_root);
  Core::kwObjectReleaseAndClear(bucket->_textureBindAttr);
  Core::kwObjectReleaseAndClear(bucket->_renderAttrs);
  Core::kwObjectReleaseAndClear(bucket->_font);
  bucket->_material.release();
  bucket->_vertexCount = 0;
  bucket->_shadowVertexCount = 0;
  bucket->_firstText = nullptr;
  bucket->_renderMatrix = nullptr;
}

// Writes one pass, shadow or text, for the whole bucket. With no vertices, or when beginGeometry()
// reports a failure, the geometry stays empty and the pass draws nothing.
void kwTextManager::buildGeometry(kwTextBucket* bucket, bool shadow) {
  const int count = shadow ? bucket->_shadowVertexCount : bucket->_vertexCount;
  Attrs::kwGeometryAttr* attr = nullptr;
  Sg::kwProcGeometryHelper helper;
  if (_pgb == nullptr || count <= 0 || _pgb->beginGeometry(count, &attr, &helper) != 0) return;
  helper.begin();
  for (kwText* t = bucket->_firstText; t != nullptr; t = t->_nextInBucket) {
    // Has to be the same condition under which update() adds to _shadowVertexCount, or the
    // reserved count would not fit.
    if (shadow && !t->_shadow) continue;
    Emitter emitter(*t, helper, shadow);
    drawText(*t, &emitter);
  }
  helper.endPrimitive();
  helper.end();
  _pgb->endGeometry(attr, &helper);
  // Both passes widen the same box, so it encloses the shadows as well as the text. It is flat,
  // with both z values at the bucket's depth.
  if (bucket->_bounds != nullptr && helper._count > 0) {
    Math::kwAABox& b = *bucket->_bounds;
    b._min = Math::kwVec3f(std::fmin(b._min.x, helper._boundsMin[0]), std::fmin(b._min.y, helper._boundsMin[1]),
                           bucket->_depth);
    b._max = Math::kwVec3f(std::fmax(b._max.x, helper._boundsMax[0]), std::fmax(b._max.y, helper._boundsMax[1]),
                           bucket->_depth);
  }
  Sg::kwGeometry* geometry = shadow ? bucket->_shadowGeometry : bucket->_geometry;
  if (geometry != nullptr) geometry->_attributes->append(attr);
}

void kwTextManager::update() {
  if (_texts == nullptr || _buckets == nullptr) return;
  for (int b = 0; b < _buckets->getCount(); ++b) {
    kwTextBucket* bucket = _buckets->getAt(b);
    // Last frame's vertices are dropped here; without this buildGeometry() would append this
    // frame's next to them.
    if (bucket->_geometry != nullptr) bucket->_geometry->_attributes->removeAll();
    if (bucket->_shadowGeometry != nullptr) bucket->_shadowGeometry->_attributes->removeAll();
    if (bucket->_bounds != nullptr) {
      // An inverted box, so that the first fmin and fmax in buildGeometry() take over the real
      // bounds.
      bucket->_bounds->_min = Math::kwVec3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
      bucket->_bounds->_max = Math::kwVec3f(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    }
    bucket->_vertexCount = 0;
    bucket->_shadowVertexCount = 0;
    bucket->_firstText = nullptr;
  }
  for (int i = 0; i < _texts->getCount(); ++i) {
    kwText* t = _texts->getAt(i);
    const char* string = t->_string.c_str();
    // A text that is not drawn forgets its bucket and joins no chain. If nothing else uses that
    // bucket, it is recycled below.
    if (t->_hidden || t->_font == nullptr || string == nullptr || string[0] == '\0') {
      t->_previousBucket = nullptr;
      continue;
    }
    kwTextBucket* bucket = takeBucket(t);
    t->_previousBucket = bucket;
    if (bucket == nullptr) continue;
    // Inserted at the front, so texts sharing a bucket are emitted in reverse list order: A, B, C
    // in _texts are written as C, B, A, and A is drawn on top.
    t->_nextInBucket = bucket->_firstText;
    bucket->_firstText = t;
    // With texts of 12 and 6 vertices, only the second having a shadow, the counts become 18 and
    // 6.
    bucket->_vertexCount += t->_vertexCount;
    if (t->_shadow) bucket->_shadowVertexCount += t->_vertexCount;
  }
  Attrs::kwAttrQueue* queue = _context != nullptr ? _context->getAttrQueue() : nullptr;
  const bool threaded = queue != nullptr && queue->isThreaded();
  // Backwards, so that removing a bucket does not disturb the indices still to be visited.
  for (int b = _buckets->getCount() - 1; b >= 0; --b) {
    kwTextBucket* bucket = _buckets->getAt(b);
    if (bucket->_vertexCount > 0) {
      if (threaded) {
        if (bucket->_textureBindAttr != nullptr) queue->deferRelease(bucket->_textureBindAttr);
        if (bucket->_renderAttrs != nullptr) queue->deferRelease(bucket->_renderAttrs);
      }
      // The order of these calls does not decide what is drawn first; the child order made in
      // setUpBucket() does.
      if (bucket->_shadowVertexCount > 0) buildGeometry(bucket, true);
      buildGeometry(bucket, false);
      continue;
    }
    // Texts may still point here, for instance when their layout gave no vertices. The links are
    // cleared before the slot is reused, or takeBucket() would follow them to a recycled bucket.
    for (int i = 0; i < _texts->getCount(); ++i) {
      if (_texts->getAt(i)->_previousBucket == bucket) _texts->getAt(i)->_previousBucket = nullptr;
    }
    tearDown(bucket);
    _buckets->remove(b);
    if (_bucketPool != nullptr) _bucketPool->deallocate(bucket);
  }
}

// Gives back all buckets but keeps the texts; the next update() sets up new buckets for them.
void kwTextManager::flushFrame() {
  if (_buckets == nullptr) return;
  while (_buckets->getCount() > 0) {
    const int last = _buckets->getCount() - 1;
    kwTextBucket* bucket = _buckets->getAt(last);
    tearDown(bucket);
    _buckets->remove(last);
    if (_bucketPool != nullptr) _bucketPool->deallocate(bucket);
  }
  for (int i = 0; _texts != nullptr && i < _texts->getCount(); ++i) _texts->getAt(i)->_previousBucket = nullptr;
}

void kwTextManager::userRelease() {
  // Buckets go first, as their chains refer to the texts. The loop after it ends because
  // destroyText() removes each text it is given from the list.
  flushFrame();
  while (_texts != nullptr && _texts->getCount() > 0) destroyText(_texts->getAt(_texts->getCount() - 1));
  Core::kwObjectReleaseAndClear(_defaultFont);
  Core::kwObject::userRelease();
}

}  // namespace Render
