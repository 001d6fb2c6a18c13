#include "ui/visual/trellis_2d_visuals.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/image/image2.h"
#include "math/matrix44.h"
#include "math/colour_format.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_threaded_attr.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_visual_system.h"
#include "render/scene/procedural_classes.h"

KW_REGISTER_CLASS(Trellis2DSprite, KW_FIELDS_Trellis2DSprite)
KW_REGISTER_CLASS(Trellis2DFilmStrip, KW_FIELDS_Trellis2DFilmStrip)
KW_REGISTER_CLASS(Trellis2DText, KW_FIELDS_Trellis2DText)
KW_REGISTER_CLASS(TrellisSprite, KW_FIELDS_TrellisSprite)
KW_REGISTER_CLASS(TrellisText, KW_FIELDS_TrellisText)
KW_REGISTER_CLASS(TrellisTextList, KW_NO_FIELDS, Core::kwHolds<TrellisText>{})

namespace {

// ---- The renderer's objects ----
//
// They come from the UI instance's renderer (its _renderer handle, else the
// render context's). The render context's renderer hands them out through
// the context, which starts its managers and updates them every frame;
// another renderer through its own managers. Only an active renderer hands
// out or takes back anything.

struct RendererOf {
  Core::kwSmartPointer<Render::kwRenderer> renderer;
  Render::kwRenderContext* context = nullptr;  // when its renderer is this one
  RendererOf() {
    TrellisInstance* ui = TrellisInstance::findInstance();
    Render::kwRenderer* found = ui != nullptr ? ui->getRenderer() : nullptr;
    renderer = found;
    Core::kwObjectRelease(found);  // the smart pointer holds it
    if (!renderer || !renderer->_active) {
      renderer = nullptr;
      return;
    }
    Render::kwRenderContext* current = Render::kwRenderContext::findInstance();
    if (current != nullptr && current->getRenderer() == renderer.get()) context = current;
  }
  Render::kwSpriteManager* sprites() const {
    if (!renderer) return nullptr;
    if (context != nullptr) return context->getSpriteManager();
    Render::kwSpriteManager* manager = renderer->_spriteManager;
    if (manager != nullptr) manager->initialize(renderer.get(), nullptr);
    return manager;
  }
  Render::kwTextManager* texts() const {
    if (!renderer) return nullptr;
    if (context != nullptr) return context->getTextManager();
    Render::kwTextManager* manager = renderer->_textManager;
    if (manager != nullptr) manager->initialize(renderer.get(), nullptr, nullptr);
    return manager;
  }
};

Render::kwSprite* createSprite() {
  Render::kwSpriteManager* manager = RendererOf().sprites();
  Render::kwSprite* sprite = manager != nullptr ? manager->createSprite() : nullptr;
  if (sprite != nullptr) sprite->_modelClass = Core::kwStringRef(Trellis::kFlatModelClass);
  return sprite;
}

void destroySprite(Render::kwSprite* sprite) {
  if (sprite == nullptr) return;
  // Hidden first: a renderer that takes nothing back keeps it, unseen.
  sprite->_hidden = true;
  sprite->_visibilityDirty = true;
  if (Render::kwSpriteManager* manager = RendererOf().sprites()) manager->destroySprite(sprite);
}

Render::kwText* createText() {
  Render::kwTextManager* manager = RendererOf().texts();
  Render::kwText* text = manager != nullptr ? manager->createText() : nullptr;
  if (text != nullptr) text->_modelClass = Core::kwStringRef(Trellis::kFlatModelClass);
  return text;
}

Sg::kwFont* defaultFont() {
  const Render::kwTextManager* manager = RendererOf().texts();
  return manager != nullptr ? manager->_defaultFont : nullptr;
}

void reap(Core::kwObject* object) {
  if (object == nullptr) return;
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addToReaperList(object);
}

// A material that names itself dirty is rebuilt now.
Sg::kwFxMaterial* readyMaterial(const Core::kwHandle& handle) {
  Sg::kwFxMaterial* material = Trellis::resolve<Sg::kwFxMaterial>(handle);
  if (material != nullptr && material->isDirty()) {
    material->updateInstanceAttrs();
    material->setDirty(false);
  }
  return material;
}

bool materialIsDirty(const Core::kwHandle& handle) {
  const Sg::kwFxMaterial* material = Trellis::resolve<Sg::kwFxMaterial>(handle);
  return material != nullptr && material->isDirty();
}

// The first blend state of an attribute list, or null.
Attrs::kwBlendStateAttr* blendStateIn(const Attrs::kwAttrList* list) {
  if (list == nullptr) return nullptr;
  Core::kwMetaObject* blendClass = Attrs::kwBlendStateAttr::getClassMetaSafe();
  for (int i = 0; i < list->getCount(); ++i) {
    Attrs::kwAttr* attr = list->getAt(i);
    if (attr != nullptr && attr->isOfType(blendClass)) return static_cast<Attrs::kwBlendStateAttr*>(attr);
  }
  return nullptr;
}

uint8_t colorByte(float component) {
  // Not a number reads 0; outside 0 to 1 is clamped, so the truncation
  // below stays inside a byte.
  const float c = std::isnan(component) ? 0.0f : (component < 0.0f ? 0.0f : (component > 1.0f ? 1.0f : component));
  return static_cast<uint8_t>(c * 255.0f);
}

Math::kwVec4uc colorOf(float r, float g, float b, float a) {
  return Math::kwVec4uc(colorByte(r), colorByte(g), colorByte(b), colorByte(a));
}

// Texts lay out downwards from their position (window rows); the UI's
// screen space has y upwards, so its texts are drawn through this matrix,
// which turns the texts' y over, and placed at the mirrored y.
const Math::kwMatrix44f kTextTurnOver(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

}  // namespace

uint32_t Trellis::packColor(float r, float g, float b, float a) {
  return static_cast<uint32_t>(colorByte(r)) | static_cast<uint32_t>(colorByte(g)) << 8 |
         static_cast<uint32_t>(colorByte(b)) << 16 | static_cast<uint32_t>(colorByte(a)) << 24;
}

// ---- Sprites ----

void Trellis2DSprite::destroyRenderSprite() {
  Render::kwSprite* sprite = _renderSprite;
  _renderSprite = nullptr;
  destroySprite(sprite);
}

void Trellis2DSprite::open() {
  _opened = true;
  markDirty();
  TrellisVisual::open();
}

void Trellis2DSprite::close() {
  _opened = false;
  destroyRenderSprite();
  TrellisVisual::close();
}

void Trellis2DSprite::userRelease() {
  Core::kwSmartPointer<Core::kwObject> image = _imageHandle.getObject();
  destroyRenderSprite();
  reap(image.get());
  _imageHandle.release();
  TrellisVisual::userRelease();
}

void Trellis2DSprite::setRenderAttributes(Attrs::kwAttrList* attributes) {
  if (_renderSprite != nullptr) Trellis::replaceRef(_renderSprite->_renderAttrs, attributes);
  TrellisVisual::setRenderAttributes(attributes);
}

void Trellis2DSprite::buildScene(Core::kwObject* parent) {
  if (_renderSprite == nullptr) {
    _renderSprite = createSprite();
    if (_renderSprite != nullptr) markDirty();
  }
  if (_renderSprite != nullptr && (isDirty() || materialIsDirty(_material))) refresh();
  buildChildren(parent);
}

void Trellis2DSprite::refresh() {
  Render::kwSprite* sprite = _renderSprite;
  if (sprite == nullptr) return;
  sprite->_material = _material;
  Sg::kwFxMaterial* material = readyMaterial(_material);
  if (material == nullptr) {
    // A sprite without a material is not drawn.
    sprite->_hidden = true;
    sprite->_visibilityDirty = true;
    return;
  }
  // Bottom-left, bottom-right, top-left, top-right; v = 0 at the top.
  sprite->_uvs[0] = Math::kwVec2f(_uMin, _vMax);
  sprite->_uvs[1] = Math::kwVec2f(_uMax, _vMax);
  sprite->_uvs[2] = Math::kwVec2f(_uMin, _vMin);
  sprite->_uvs[3] = Math::kwVec2f(_uMax, _vMin);
  sprite->setColor(colorOf(_r, _g, _b, _cachedAlpha));
  Attrs::kwBlendStateAttr* blend = blendStateIn(material->_renderState);
  if (blend == nullptr && material->_instanceAttrs != nullptr && material->_instanceAttrs->getCount() > 0) {
    blend = blendStateIn(material->_instanceAttrs->getAt(0));
  }
  if (blend != nullptr) blend->_enabled = _cachedAlpha < 1.0f || material->getBitField("_blendingState") > 0;
  sprite->_hidden = _opened && _cachedAlpha >= Trellis::kVisibleAlpha ? isCachedHidden() : true;
  sprite->_visibilityDirty = true;
  sprite->_depth = _z + (_box != nullptr ? _box->_zOffset : 0.0f);
  if (_box != nullptr) {
    const Math::kwVec3f corners[4] = {Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(_box->_width, 0.0f, 0.0f),
                                      Math::kwVec3f(0.0f, _box->_height, 0.0f),
                                      Math::kwVec3f(_box->_width, _box->_height, 0.0f)};
    Math::kwVec3f placed[4];
    _box->_fullTransform.transformPoints(corners, placed, 4);
    for (int i = 0; i < 4; ++i) sprite->_transformedPositions[i] = Math::kwVec2f(placed[i].x, placed[i].y);
  }
  sprite->_skipTransformation = true;
  sprite->_positionsDirty = true;
}

// ---- Film strips ----

void Trellis2DFilmStrip::open() {
  Trellis2DSprite::open();
  if (_loopMode == Trellis::kTrellisLoopReverse) _reverse = true;
}

void Trellis2DFilmStrip::close() {
  Trellis2DSprite::close();
  _frame = 0.0f;
}

void Trellis2DFilmStrip::update() {
  if (_columns < 2) _columns = 1;
  if (_rows < 2) _rows = 1;
  const int cells = static_cast<int>(_columns) * static_cast<int>(_rows);
  const double n = cells;
  const TrellisInstance* ui = TrellisInstance::findInstance();
  const float delta = ui != nullptr ? ui->_frameDelta : 0.0f;
  double step = static_cast<double>(_fps) * static_cast<double>(delta);
  // A rate that is not finite holds the strip.
  if (!std::isfinite(step)) step = 0.0;
  if (_reverse) step = -step;
  const double p = std::isfinite(_frame) ? _frame : 0.0;
  double t = p + step;
  if (t < 0.0 || t >= n) {
    switch (_loopMode) {
      case Trellis::kTrellisLoopRepeat:
        // The overshoot wraps round, in as many rounds as it takes.
        t = std::fmod(t, n);
        if (t < 0.0) t += n;
        if (t >= n) t = 0.0;
        break;
      case Trellis::kTrellisLoopBounce: {
        // The overshoot is reflected at each end it reaches; each
        // reflection turns the strip round.
        const double turns = t >= n ? std::floor(t / n) : std::floor(-t / n) + 1.0;
        double u = std::fmod(t, 2.0 * n);
        if (u < 0.0) u += 2.0 * n;
        t = u < n ? u : 2.0 * n - u;
        // Reflected exactly onto the far end: just inside the last cell.
        if (t >= n) t = std::nextafter(n, 0.0);
        if (std::fmod(turns, 2.0) != 0.0) _reverse = !_reverse;
        break;
      }
      default:
        t = step > 0.0 ? n : 0.0;
        break;
    }
  }
  _frame = static_cast<float>(t);
  // A strip stopped at its far end shows its last cell.
  int index = static_cast<int>(t);
  if (index >= cells) index = cells - 1;
  if (index < 0) index = 0;
  const int row = index / _columns;
  const int column = index - row * _columns;
  _uMin = static_cast<float>(column) / _columns;
  _uMax = _uMin + 1.0f / _columns;
  _vMax = 1.0f - static_cast<float>(row) / _rows;
  _vMin = _vMax - 1.0f / _rows;
  markDirty();
  Trellis2DSprite::update();
}

// ---- Texts ----

void Trellis2DText::destroyRenderText() {
  Render::kwText* text = _renderText;
  _renderText = nullptr;
  if (text == nullptr) return;
  text->_hidden = true;
  // Its font lives on while a draw thread may still read the last frame.
  reap(text->_font);
  text->setFont(nullptr);
  if (Render::kwTextManager* manager = RendererOf().texts()) manager->destroyText(text);
}

void Trellis2DText::open() {
  _opened = true;
  markDirty();
  TrellisVisual::open();
}

void Trellis2DText::close() {
  _opened = false;
  destroyRenderText();
  TrellisVisual::close();
}

void Trellis2DText::userRelease() {
  destroyRenderText();
  TrellisVisual::userRelease();
}

void Trellis2DText::setRenderAttributes(Attrs::kwAttrList* attributes) {
  if (_renderText != nullptr) Trellis::replaceRef(_renderText->_renderAttrs, attributes);
  TrellisVisual::setRenderAttributes(attributes);
}

void Trellis2DText::buildScene(Core::kwObject* parent) {
  if (_renderText == nullptr) {
    _renderText = createText();
    if (_renderText != nullptr) markDirty();
  }
  if (_renderText != nullptr && isDirty()) refresh();
  buildChildren(parent);
}

void Trellis2DText::refresh() {
  Render::kwText* text = _renderText;
  if (text == nullptr) return;
  // 1. The string and its layout rectangle (the box after auto-scale).
  text->setString(_text.c_str());
  const float boxWidth = _box != nullptr ? _box->_width : 0.0f;
  const float boxHeight = _box != nullptr ? _box->_height : 0.0f;
  text->_width = boxWidth;
  text->_height = boxHeight;
  text->_verticalAlignment = _verticalAlignment;
  text->_horizontalAlignment = _horizontalAlignment;
  text->setWordWrap(_wordWrap);
  // 2. The material when it names one.
  if (readyMaterial(_material) != nullptr) {
    text->_material = _material;
  } else {
    text->_material.release();
  }
  // 3. The scale.
  float sx = 1.0f;
  float sy = 1.0f;
  getDeviceAutoScale(sx, sy);
  text->_scale = Math::kwVec2f(sx * _fontScale, sy * _fontScale);
  // 4. Visibility.
  text->_hidden = !(_opened && _cachedAlpha >= Trellis::kVisibleAlpha) || isCachedHidden();
  // 5. The font.
  Sg::kwFont* font = Trellis::resolve<Sg::kwBitmapFont>(_font);
  text->setFont(font != nullptr ? font : defaultFont());
  // 6. Placed at the box (its top-left corner, where a text laid out
  // downwards starts, in the turned-over y), turned in the screen plane.
  if (_box != nullptr) {
    Math::kwVec3f corner;
    _box->_fullTransform.transformPoint(Math::kwVec3f(0.0f, boxHeight, 0.0f), corner);
    text->_position = Math::kwVec2f(corner.x, -corner.y);
    float ax = 0.0f;
    float ay = 0.0f;
    float az = 0.0f;
    _box->_fullTransform.getRotation(ax, ay, az);
    text->_rotation = -az;
  }
  text->_renderMatrix = const_cast<Math::kwMatrix44f*>(&kTextTurnOver);
  // 7. Depth and colours.
  text->_depth = _z + (_box != nullptr ? _box->_zOffset : 0.0f);
  text->_colorMode = _colorMode;
  text->_color = colorOf(_r, _g, _b, _cachedAlpha);
  text->_colorA = _modifierColorA;
  text->_colorB = _modifierColorB;
  // 8. The shadow, its opacity times the visual's.
  text->_shadow = _shadow;
  text->_shadowOffset = _shadowOffset;
  const float alpha = std::isfinite(_cachedAlpha) ? (_cachedAlpha < 0.0f ? 0.0f : (_cachedAlpha > 1.0f ? 1.0f : _cachedAlpha)) : 0.0f;
  text->_shadowColor = Math::kwVec4uc(_shadowColor.r, _shadowColor.g, _shadowColor.b,
                                      static_cast<uint8_t>(alpha * static_cast<float>(_shadowColor.a)));
}

void Trellis2DText::getTextSize(float& width, float& height) {
  width = 0.0f;
  height = 0.0f;
  if (_renderText == nullptr) {
    _renderText = createText();
    if (_renderText == nullptr) return;
    markDirty();
  }
  if (isDirty()) {
    const TrellisVisual* parent = getParent();
    updateBox(parent != nullptr ? parent->_box : nullptr);
    refresh();
  }
  Math::kwVec2f size;
  _renderText->getExtent(size);
  width = size.x * _fontScale;
  height = size.y * _fontScale;
}

float Trellis2DText::getTextWidth() {
  float width = 0.0f;
  float height = 0.0f;
  getTextSize(width, height);
  return width;
}

float Trellis2DText::getTextHeight() {
  float width = 0.0f;
  float height = 0.0f;
  getTextSize(width, height);
  return height;
}

void TrellisSprite::updateBox(TrellisBox* parentBox) {
  if (_box != nullptr) _box->_depth = _depth;
  TrellisVisual::updateBox(parentBox);
}

void TrellisSprite::userInstantiate(bool fromFile) {
  TrellisVisual::userInstantiate(fromFile);
  if (_transform != nullptr && _materialNode != nullptr) _transform->appendChild(_materialNode);
  if (_materialNode != nullptr && _geometry != nullptr) _materialNode->appendChild(_geometry);
}

namespace {

// The builder's attribute leaves the geometry, then the builder may go.
void dropGeometry(Sg::kwGeometry* geometry, Core::kwSmartPointer<Sg::kwProcGeometryBuilder>& builder) {
  if (geometry != nullptr && geometry->_attributes != nullptr) geometry->_attributes->removeAll();
  builder = nullptr;
}

// The visual system's builder for a material or a vertex format key
// (counted), or null without the engine's visual system.
template <class Key>
Sg::kwProcGeometryBuilder* geometryBuilder(Key&& key) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  TrellisVisualSystem* system = ui != nullptr ? ui->_visualSystem : nullptr;
  if (system == nullptr || !system->isOfType(TrellisKwVisualSystem::getClassMetaSafe())) return nullptr;
  return static_cast<TrellisKwVisualSystem*>(system)->getProcGeometryBuilder(key);
}

}  // namespace

void TrellisSprite::userRelease() {
  // (The draw thread replays recorded attributes, never the node lists.)
  dropGeometry(_geometry, _geometryBuilder);
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    ui->addToReaperList(_material.getObject());
    ui->addToReaperList(_transform);
  }
  TrellisVisual::userRelease();
}

namespace {

// One face of a 3D sprite: four corners in strip order (top-left,
// bottom-left, top-right, bottom-right as the face is seen).
using Face = float[4][4];

// The faces of a sprite of w x h, flat (one quad at z 0) or a box of depth d.
int spriteFaces(float w, float h, float d, bool box, Face* faces) {
  const Face front = {{0, h, 0, 0}, {0, 0, 0, 0}, {w, h, 0, 0}, {w, 0, 0, 0}};
  std::memcpy(faces[0], front, sizeof(Face));
  if (!box) return 1;
  const Face back = {{w, h, d, 0}, {w, 0, d, 0}, {0, h, d, 0}, {0, 0, d, 0}};
  const Face left = {{0, h, d, 0}, {0, 0, d, 0}, {0, h, 0, 0}, {0, 0, 0, 0}};
  const Face right = {{w, h, 0, 0}, {w, 0, 0, 0}, {w, h, d, 0}, {w, 0, d, 0}};
  const Face top = {{0, h, d, 0}, {0, h, 0, 0}, {w, h, d, 0}, {w, h, 0, 0}};
  const Face bottom = {{0, 0, 0, 0}, {0, 0, d, 0}, {w, 0, 0, 0}, {w, 0, d, 0}};
  std::memcpy(faces[1], back, sizeof(Face));
  std::memcpy(faces[2], left, sizeof(Face));
  std::memcpy(faces[3], right, sizeof(Face));
  std::memcpy(faces[4], top, sizeof(Face));
  std::memcpy(faces[5], bottom, sizeof(Face));
  return 6;
}

}  // namespace

void TrellisSprite::buildScene(Core::kwObject* parent) {
  buildSceneInternal(parent);
  buildChildren(parent);
}

void TrellisSprite::buildSceneInternal(Core::kwObject* parent) {
  dropGeometry(_geometry, _geometryBuilder);
  if (_material.isNull() || isCachedHidden() || !(_cachedAlpha >= Trellis::kVisibleAlpha)) return;
  Sg::kwFxMaterial* material = readyMaterial(_material);
  if (material == nullptr || _transform == nullptr || _materialNode == nullptr || _geometry == nullptr) return;
  if (Sg::kwGroup* group = Trellis::groupOf(parent)) group->appendChild(_transform);
  if (_box != nullptr) _transform->setMatrix(_box->_fullTransform);
  _materialNode->_materialInstance.assignObject(material);
  const uint32_t color =
      Math::kwVec4f(_r, _g, _b, _cachedAlpha).packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA);
  if (_geometry->_attributes == nullptr) return;
  Sg::kwProcGeometryBuilder* builder = geometryBuilder(_material);
  if (builder == nullptr) return;
  Face faces[6];
  const int count = spriteFaces(_width, _height, _depth, std::fabs(_depth) > 0.0005f, faces);
  const float uvs[4][2] = {{_uMin, _vMax}, {_uMin, _vMin}, {_uMax, _vMax}, {_uMax, _vMin}};
  Attrs::kwGeometryAttr* attr = nullptr;
  Sg::kwProcGeometryHelper helper;
  // Six vertices a face as triangles; a strip needs two more for each join.
  if (builder->beginGeometry(count * 6 + (count - 1) * 2, &attr, &helper) == 0) {
    helper.begin();
    bool full = false;
    for (int f = 0; f < count && !full; ++f) {
      if (f > 0 && helper.restartStrip() != 0) full = true;
      if (!full && helper.addQuad(faces[f], uvs, color) != 0) full = true;
      for (int c = 0; c < 4 && !full; ++c) helper.extendBounds(faces[f][c]);
    }
    helper.endPrimitive();
    helper.end();
    const bool ended = builder->endGeometry(attr, &helper) == 0;
    if (ended && !full && attr != nullptr) {
      _geometry->_attributes->append(attr);
      _geometryBuilder = builder;
    }
  }
  Core::kwObjectRelease(builder);
}


void TrellisText::userInstantiate(bool fromFile) {
  TrellisVisual::userInstantiate(fromFile);
  Sg::kwNodeList* nodes = _drawable != nullptr ? _drawable->_childList : nullptr;
  if (nodes != nullptr && _children != nullptr && _children->getCount() > nodes->getCapacity()) {
    nodes->setCapacity(_children->getCount(), nodes->getElementSize());
  }
}

void TrellisText::userRelease() {
  dropGeometry(_geometry, _geometryBuilder);
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addToReaperList(_drawable);
  TrellisVisual::userRelease();
}

void TrellisText::clearScene() {
  if (_drawable == nullptr) return;
  _drawable->removeAllChildren();
  if (_drawable->_attributes != nullptr) _drawable->_attributes->removeAll();
}

void TrellisText::buildScene(Core::kwObject* parent) {
  clearScene();
  Sg::kwGroup* group = Trellis::groupOf(parent);
  if (_drawable != nullptr) {
    // A visual is never appended below its own node.
    if (group != nullptr && static_cast<Sg::kwNode*>(group) != _drawable) group->appendChild(_drawable);
    if (_drawable->_attributes != nullptr && _cullState != nullptr) _drawable->_attributes->append(_cullState);
  }
  buildSceneInternal(parent);
  buildChildren(parent);
}

void TrellisText::buildSceneInternal(Core::kwObject* /*parent*/) {
  dropGeometry(_geometry, _geometryBuilder);
  // A NaN opacity fails the comparison and draws nothing too.
  if (isCachedHidden() || !(_cachedAlpha >= Trellis::kVisibleAlpha)) return;
  if (_drawable == nullptr || _transform == nullptr || _geometry == nullptr || _box == nullptr) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  TrellisVisualSystem* system = ui != nullptr ? ui->_visualSystem : nullptr;
  if (system == nullptr || !system->isOfType(TrellisKwVisualSystem::getClassMetaSafe())) return;
  Sg::kwFont* font = Trellis::resolve<Sg::kwBitmapFont>(_font);
  if (font == nullptr) font = static_cast<TrellisKwVisualSystem*>(system)->_defaultFont;
  if (font == nullptr) return;
  // The font counts two triangles for every glyph of the text: three
  // vertices each.
  const Sg::kwUtf8String text(_text.c_str());
  const int triangles = font->getStringTriangleCount(text);
  if (triangles <= 0) return;
  font->_color = Math::kwVec4f(_r, _g, _b, _cachedAlpha);
  // The layout rectangle is the box in the font's units (a zero scale
  // leaves it the box).
  const float width = _fontScale != 0.0f ? _box->_width / _fontScale : _box->_width;
  const float height = _fontScale != 0.0f ? _box->_height / _fontScale : _box->_height;
  const auto horizontal = static_cast<Sg::kwFont::HorizontalAlignment>(_horizontalAlignment);
  const auto vertical = static_cast<Sg::kwFont::VerticalAlignment>(_verticalAlignment);
  if (Sg::kwProcGeometryBuilder* builder = geometryBuilder(TrellisKwVisualSystem::kDefaultFormat)) {
    Attrs::kwGeometryAttr* attr = nullptr;
    Sg::kwProcGeometryHelper helper;
    if (builder->beginGeometry(3 * triangles, &attr, &helper) == 0) {
      helper.begin();
      Sg::kwProcGeometryHelperRasterizer rasterizer(&helper);
      const Math::kwVec2f origin(0.0f, 0.0f);
      if (_wordWrap) {
        // No clipping: the clip rectangle is every float.
        Sg::kwFont::kwMultilineParams params;
        params.horizontalAlignment = horizontal;
        params.verticalAlignment = vertical;
        params.width = width;
        params.height = height;
        font->rasterize(&rasterizer, origin, text, params);
      } else {
        font->rasterize(&rasterizer, origin, text, horizontal, width, vertical, height, Math::kwVec2f(1.0f, 1.0f));
      }
      helper.endPrimitive();
      helper.end();
      if (builder->endGeometry(attr, &helper) == 0 && attr != nullptr) {
        _geometry->_attributes->append(attr);
        _geometryBuilder = builder;
      }
    }
    Core::kwObjectRelease(builder);
  }
  // The font's layout space grows y downwards from the top of the box: the
  // negative y scale and the lift by the box height put the first line at
  // the box's top edge; scaled first, then placed by the box.
  Math::kwMatrix44f layout(_fontScale, 0.0f, 0.0f, 0.0f, 0.0f, -_fontScale, 0.0f, 0.0f, 0.0f, 0.0f, _fontScale, 0.0f,
                           0.0f, _box->_height, 0.0f, 1.0f);
  Math::kwMatrix44f placed;
  placed.multiply(layout, _box->_fullTransform);
  _transform->removeAllChildren();
  _transform->setMatrix(placed);
  _transform->appendChild(_geometry);
  _drawable->appendChild(_transform);
  Trellis::setKeptAttr(_cullState, &Attrs::kwCullFaceAttr::_enabled, static_cast<bool>(_backfaceCull), getMemoryPool(),
                       _drawable != nullptr ? _drawable->_attributes : nullptr);
  Attrs::kwAttrList* own = font->_attrList;
  for (int i = 0; own != nullptr && _drawable->_attributes != nullptr && i < own->getCount(); ++i) {
    _drawable->_attributes->append(own->getAt(i));
  }
}
