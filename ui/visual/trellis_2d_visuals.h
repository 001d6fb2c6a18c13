#pragma once

#include <cstdint>

#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4uc.h"
#include "render/scene/procedural_classes.h"
#include "render/text/text_manager.h"
#include "ui/visual/trellis_visual.h"

// The flat UI: visuals that build no scene-graph nodes but hand screen-space
// quads and texts to the renderer's sprite and text managers. Each keeps one
// renderer object between open and close, made at its first build after
// opening, and copies its placement (its box), colours, opacity and
// visibility into it only when the visual (or its material) is dirty; the
// renderer draws those objects itself, under the UI's camera (their model
// class is the UI model's, "trellis").
//
// A visual that gets no renderer object (the renderer is not active, or its
// pool is empty) draws nothing and asks again at its next build. While the
// UI renders on a draw thread, the images and fonts a visual lets go pass
// through the UI instance's reaper lists.
//
// Colours are packed as the renderer's bytes: R, G, B, A, each the float
// component (0 to 1) times 255 truncated; a component outside 0 to 1 (a
// file's) is clamped first.

namespace Render {
class kwSprite;
class kwText;
}  // namespace Render
namespace Attrs {
class kwCullFaceAttr;
}  // namespace Attrs
namespace Sg {
class kwAttrSet;
class kwFxMaterial;
class kwBitmapFont;
class kwFxMaterialNode;
class kwGeometry;
class kwTransform;
}  // namespace Sg
namespace Gfx {
class kwImage2;
}  // namespace Gfx

namespace Trellis {
// The model class of the renderer objects of the 2D visuals: the class of
// the UI's model, drawn by the pass of the UI's camera.
inline constexpr const char* kFlatModelClass = "trellis";
// The renderer's packed colour of (r, g, b, a).
uint32_t packColor(float r, float g, float b, float a);
}  // namespace Trellis

#define KW_FIELDS_Trellis2DSprite(F)                                                                             \
  F(_material, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwFxMaterial>(), TrellisMarksDirty{})              \
  F(_uMin, Core::kwFloatMetaField, TrellisMarksDirty{})                                                         \
  F(_uMax, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                  \
  F(_vMin, Core::kwFloatMetaField, TrellisMarksDirty{})                                                         \
  F(_vMax, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                  \
  F(_r, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_g, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_b, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_renderSprite, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwSprite>(), Core::kwNotCounted(),       \
    Core::kwNotPersistent())                                                                                    \
  F(_imageHandle, Core::kwHandleMetaField, Core::kwRefersTo<Gfx::kwImage2>(), Core::kwNotPersistent())          \
  F(_opened, Core::kwBoolMetaField, Core::kwNotPersistent())

// One textured, tinted quad over the visual's box.
class Trellis2DSprite : public TrellisVisual {
  KW_CLASS(Trellis2DSprite, TrellisVisual, KW_FIELDS_Trellis2DSprite)
  Trellis2DSprite() = default;

  // The image _imageHandle names goes to the reaper list, the renderer
  // sprite is destroyed, then the base.
  void userRelease() override;
  void open() override;
  // The renderer sprite is destroyed.
  void close() override;
  void setRenderAttributes(Attrs::kwAttrList* attributes) override;
  // Makes the renderer sprite when there is none (and marks the visual
  // dirty), refreshes it when the visual or its material is dirty, then
  // builds the children.
  void buildScene(Core::kwObject* parent) override;

  // ---- Virtual operation after those of TrellisVisual ----
  // Copies the visual's state into the renderer sprite: the material (none:
  // hidden), the texture rectangle (v = 0 at the top), the tint and
  // opacity, the blending, the visibility, the depth and the box's corners
  // in screen space.
  virtual void refresh();

  Core::kwHandle _material;
  float _uMin = 0.0f, _uMax = 1.0f, _vMin = 0.0f, _vMax = 1.0f;
  float _r = 1.0f, _g = 1.0f, _b = 1.0f;
  Render::kwSprite* _renderSprite = nullptr;  // not counted: the sprite manager's
  Core::kwHandle _imageHandle;                // an image the sprite keeps alive (nothing here sets it)
  bool _opened = false;

 protected:
  void destroyRenderSprite();
};

#define KW_FIELDS_Trellis2DFilmStrip(F)                                                                       \
  F(_frame, Core::kwFloatMetaField, Core::kwNotPersistent())                                                  \
  F(_reverse, Core::kwBoolMetaField, Core::kwNotPersistent())                                                 \
  F(_fps, Core::kwFloatMetaField, Core::kwDefault(30.0f))                                                     \
  F(_rows, Core::kwUnsignedCharMetaField, Core::kwDefault<unsigned char>(1))                                  \
  F(_columns, Core::kwUnsignedCharMetaField, Core::kwDefault<unsigned char>(1))                               \
  F(_loopMode, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellis2DFilmStripLoopModeMetaEnum},        \
    Core::kwDefault<int>(Trellis::kTrellisLoopRepeat))

// A sprite that steps through the cells of a texture grid (cells numbered
// row by row from the top left) at _fps cells a second.
class Trellis2DFilmStrip : public Trellis2DSprite {
  KW_CLASS(Trellis2DFilmStrip, Trellis2DSprite, KW_FIELDS_Trellis2DFilmStrip)
  Trellis2DFilmStrip() = default;

  // A reverse strip starts reversed.
  void open() override;
  // The position goes back to cell 0.
  void close() override;
  // Steps the position by the frame, then the visual's update. Past an
  // end: a repeating strip wraps around, a bouncing one turns back (the
  // overshoot reflected, _reverse toggled), the others stop there; a strip
  // stopped at its far end shows its last cell. Grid sizes below 1 read as
  // 1, a rate that is not finite holds the strip, and any overshoot is
  // taken in whole rounds at once.
  void update() override;

  float _frame = 0.0f;  // playback position in cells
  bool _reverse = false;
  float _fps = 30.0f;
  uint8_t _rows = 1;
  uint8_t _columns = 1;
  int _loopMode = Trellis::kTrellisLoopRepeat;
};

#define KW_FIELDS_Trellis2DText(F)                                                                              \
  F(_text, Core::kwStringMetaField, TrellisMarksDirty{})                                                        \
  F(_font, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwBitmapFont>(), TrellisMarksDirty{})                 \
  F(_material, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwFxMaterial>())                                   \
  F(_r, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_g, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_b, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_colorMode, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::ColorMode_getMetaEnum}, TrellisMarksDirty{})   \
  F(_modifierColorA, Math::kwVec4ucMetaField, Core::kwDefault(Math::kwVec4uc(255, 255, 255, 255)),              \
    TrellisMarksDirty{})                                                                                        \
  F(_modifierColorB, Math::kwVec4ucMetaField, Core::kwDefault(Math::kwVec4uc(255, 255, 255, 255)),              \
    TrellisMarksDirty{})                                                                                        \
  F(_horizontalAlignment, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::HorizontalAlignment_getMetaEnum},    \
    TrellisMarksDirty{})                                                                                        \
  F(_verticalAlignment, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::VerticalAlignment_getMetaEnum},        \
    TrellisMarksDirty{})                                                                                        \
  F(_wordWrap, Core::kwBoolMetaField, TrellisMarksDirty{})                                                      \
  F(_fontScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                             \
  F(_renderText, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwText>(), Core::kwNotCounted(),           \
    Core::kwNotPersistent())                                                                                    \
  F(_shadow, Core::kwBoolMetaField, TrellisMarksDirty{})                                                        \
  F(_shadowOffset, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(1.0f, 1.0f)), TrellisMarksDirty{})     \
  F(_shadowColor, Math::kwVec4ucMetaField, Core::kwDefault(Math::kwVec4uc(0, 0, 0, 255)), TrellisMarksDirty{})  \
  F(_opened, Core::kwBoolMetaField, Core::kwNotPersistent())

// A string laid out by the renderer's text in the visual's box: the
// layout rectangle is the box in screen pixels, the scale the auto-scale
// times _fontScale.
class Trellis2DText : public TrellisVisual {
  KW_CLASS(Trellis2DText, TrellisVisual, KW_FIELDS_Trellis2DText)
  Trellis2DText() = default;

  // The renderer text is detached from its font and destroyed, then the
  // base.
  void userRelease() override;
  void open() override;
  void close() override;
  void setRenderAttributes(Attrs::kwAttrList* attributes) override;
  // As the sprite's: make, refresh when dirty, build the children.
  void buildScene(Core::kwObject* parent) override;

  // ---- Virtual operation after those of TrellisVisual ----
  virtual void refresh();

  // The renderer's laid-out size of the string times _fontScale (0 without
  // a renderer text); the renderer text is made, and placed and refreshed
  // first when the visual is dirty (which it stays).
  void getTextSize(float& width, float& height);
  float getTextWidth();
  float getTextHeight();

  Core::kwStringRef _text;
  Core::kwHandle _font;      // none: the text manager's default font
  Core::kwHandle _material;  // none: drawn without a material
  float _r = 1.0f, _g = 1.0f, _b = 1.0f;
  int _colorMode = 0;
  Math::kwVec4uc _modifierColorA{255, 255, 255, 255};
  Math::kwVec4uc _modifierColorB{255, 255, 255, 255};
  int _horizontalAlignment = 0;
  int _verticalAlignment = 0;
  bool _wordWrap = false;
  float _fontScale = 1.0f;
  Render::kwText* _renderText = nullptr;  // not counted: the text manager's
  bool _shadow = false;
  Math::kwVec2f _shadowOffset{1.0f, 1.0f};
  Math::kwVec4uc _shadowColor{0, 0, 0, 255};
  bool _opened = false;

 private:
  void destroyRenderText();
};

// The sprite and the text placed in 3D.
//
// A 3D sprite's box takes its depth. A 3D text builds below the group of
// the object it is built into: its drawable (with its cull state), under
// it a transform that scales the font's layout space by the font scale,
// flips y so the first line sits at the top edge of the box, and places it
// by the box; the transform's child is the glyph geometry, laid out by the
// font.
//
// The geometry attribute of either comes from a procedural-geometry
// builder whose pools own it for this frame and the next: the visual drops
// it at every build and when it is released, and keeps the builder until
// then (the builder may otherwise end first, at the visual system's
// shut-down).
#define KW_FIELDS_TrellisSprite(F)                                                                              \
  F(_material, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwFxMaterial>(), TrellisMarksDirty{})             \
  F(_r, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_g, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_b, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_uMin, Core::kwFloatMetaField, TrellisMarksDirty{})                                                         \
  F(_uMax, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                  \
  F(_vMin, Core::kwFloatMetaField, TrellisMarksDirty{})                                                         \
  F(_vMax, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                  \
  F(_depth, Core::kwFloatMetaField, TrellisMarksDirty{})                                                        \
  F(_transform, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwTransform>(), Core::kwConstruct(),           \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_materialNode, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwFxMaterialNode>(), Core::kwConstruct(),   \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_geometry, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwGeometry>(), Core::kwConstruct(),             \
    Core::kwReconstruct(), Core::kwNotPersistent())

class TrellisSprite : public TrellisVisual {
  KW_CLASS(TrellisSprite, TrellisVisual, KW_FIELDS_TrellisSprite)
  TrellisSprite() = default;

  // The base, then the chain _transform -> _materialNode -> _geometry.
  void userInstantiate(bool fromFile) override;
  // The resolved material and _transform go to the instance's reaper list
  // (the draw thread may still draw the last frame from them), then the
  // base.
  void userRelease() override;
  void updateBox(TrellisBox* parentBox) override;
  // buildSceneInternal, then the children.
  void buildScene(Core::kwObject* parent) override;
  // Without a material, hidden or transparent: nothing. Otherwise the
  // transform (placed by the box) joins the parent's group, the material
  // node draws the material (rebuilt first when dirty) and the geometry is
  // made anew: a quad of the visual's own _width x _height (not
  // auto-scaled), or, with a depth above 0.0005 in magnitude, the six faces
  // of the box _width x _height x _depth; a failed build leaves it empty.
  void buildSceneInternal(Core::kwObject* parent) override;

  Core::kwHandle _material;  // none: nothing is drawn
  float _r = 1.0f, _g = 1.0f, _b = 1.0f;
  float _uMin = 0.0f, _uMax = 1.0f, _vMin = 0.0f, _vMax = 1.0f;
  float _depth = 0.0f;  // above 0.0005 in magnitude the sprite is a box
  Sg::kwTransform* _transform = nullptr;        // made with the visual
  Sg::kwFxMaterialNode* _materialNode = nullptr;  // made with the visual
  Sg::kwGeometry* _geometry = nullptr;          // made with the visual

 private:
  Core::kwSmartPointer<Sg::kwProcGeometryBuilder> _geometryBuilder;  // the builder of _geometry's attribute
};

#define KW_FIELDS_TrellisText(F)                                                                                \
  F(_text, Core::kwStringMetaField, TrellisMarksDirty{})                                                        \
  F(_font, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwBitmapFont>(), TrellisMarksDirty{})                 \
  F(_r, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_g, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_b, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                                     \
  F(_horizontalAlignment, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::HorizontalAlignment_getMetaEnum},    \
    TrellisMarksDirty{})                                                                                        \
  F(_verticalAlignment, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::VerticalAlignment_getMetaEnum},        \
    TrellisMarksDirty{})                                                                                        \
  F(_wordWrap, Core::kwBoolMetaField, TrellisMarksDirty{})                                                      \
  F(_backfaceCull, Core::kwBoolMetaField, TrellisMarksDirty{})                                                  \
  F(_fontScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                             \
  F(_drawable, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwAttrSet>(), Core::kwConstruct(),              \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_cullState, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwCullFaceAttr>(), Core::kwConstruct(),     \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_geometry, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwGeometry>(), Core::kwConstruct(),             \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_transform, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwTransform>(), Core::kwConstruct(),           \
    Core::kwReconstruct(), Core::kwNotPersistent())

class TrellisText : public TrellisVisual {
  KW_CLASS(TrellisText, TrellisVisual, KW_FIELDS_TrellisText)
  TrellisText() = default;

  // The base, then room in the drawable's child list for the children.
  void userInstantiate(bool fromFile) override;
  // The drawable goes to the instance's reaper list (the draw thread may
  // still draw the last frame from it), then the base.
  void userRelease() override;
  // Empties the drawable's children and its attribute list.
  void clearScene() override;
  // clearScene; the drawable appended to the parent's group and the cull
  // state to the drawable; buildSceneInternal; the children.
  void buildScene(Core::kwObject* parent) override;
  // Hidden or transparent, without a font (_font, else the visual system's
  // default font) or without a glyph of the text: nothing. Otherwise the
  // font, in the visual's colour, lays the text out (wrapped or on one
  // line, with the alignments) in the box divided by the font scale into
  // the default builder's geometry; the transform of the font's layout
  // space, with the geometry below it, joins the drawable, the cull state
  // follows _backfaceCull (while the draw thread runs a change makes a
  // fresh state and reaps the old one) and the font's attributes join the
  // drawable's. A failed build leaves the geometry empty.
  void buildSceneInternal(Core::kwObject* parent) override;

  Core::kwStringRef _text;
  Core::kwHandle _font;  // none: the visual system's default font
  float _r = 1.0f, _g = 1.0f, _b = 1.0f;
  int _horizontalAlignment = 0;  // left
  int _verticalAlignment = 0;    // top
  bool _wordWrap = false;
  bool _backfaceCull = false;
  float _fontScale = 1.0f;
  Sg::kwAttrSet* _drawable = nullptr;       // made with the visual
  Attrs::kwCullFaceAttr* _cullState = nullptr;  // made with the visual
  Sg::kwGeometry* _geometry = nullptr;      // made with the visual
  Sg::kwTransform* _transform = nullptr;    // made with the visual

 private:
  Core::kwSmartPointer<Sg::kwProcGeometryBuilder> _geometryBuilder;  // the builder of _geometry's attribute
};

class TrellisTextList : public Core::kwTObjectList<TrellisText> {
  KW_CLASS_VIA(TrellisTextList, Core::kwObjectList, Core::kwTObjectList<TrellisText>, KW_NO_FIELDS)
  explicit TrellisTextList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisText>(pool) {}
};
