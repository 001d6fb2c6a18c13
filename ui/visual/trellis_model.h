#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "ui/visual/trellis_visual.h"

// A model file's scene graph shown in the UI, below the group of the
// object it is built into: its drawable carries the colour, the depth
// write and blend states and, with a diffuse image, the texture; under it
// a transform places the model by the visual's box, and a time transform
// holds the model's animation at _modelAnimTime. The visual's box is the
// model's bound, so children anchor against the bound's corner.
//
// Files come through the UI instance's loader. A model file that does not
// load or holds no scene graph is replaced by the object named
// "missing.model" (a scene info) when there is one; a diffuse image that
// does not load by "missing.image". Without those the model draws without
// geometry or without texture.

namespace Core {
class kwObjectDirectory;
}
namespace Attrs {
class kwAlphaStateAttr;
class kwBlendStateAttr;
class kwColorAttr;
class kwDepthWriteStateAttr;
class kwTextureAttr2;
class kwTextureBindAttr2;
}  // namespace Attrs
namespace Sg {
class kwAttrSet;
class kwTimeTransform;
class kwTransform;
}  // namespace Sg

// The change functions of the two file names.
struct TrellisReloadsModel {
  void apply(Core::kwMetaField* field) const;
};
struct TrellisReloadsTexture {
  void apply(Core::kwMetaField* field) const;
};

#define KW_TRELLIS_MODEL_NODE(F, name, type)                                                                  \
  F(name, Core::kwObjectRefMetaField, Core::kwRefersTo<type>(), Core::kwConstruct(), Core::kwReconstruct(),    \
    Core::kwNotPersistent())

#define KW_FIELDS_TrellisModel(F)                                                                               \
  F(_modelName, Core::kwStringMetaField, TrellisReloadsModel{})                                                 \
  F(_diffuse, Core::kwStringMetaField, TrellisReloadsTexture{})                                                 \
  F(_modelAnimTime, Core::kwFloatMetaField)                                                                     \
  F(_animTimeAsPercentage, Core::kwBoolMetaField)                                                               \
  F(_r, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                          \
  F(_g, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                          \
  F(_b, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                          \
  F(_usesAlphaGradient, Core::kwBoolMetaField)                                                                  \
  KW_TRELLIS_MODEL_NODE(F, _drawable, Sg::kwAttrSet)                                                            \
  F(_modelDir, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectory>(), Core::kwNotPersistent(), \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                     \
  F(_dimensions, Math::kwVec3fMetaField, Core::kwNotPersistent())                                               \
  F(_minCornerOffset, Math::kwVec3fMetaField, Core::kwNotPersistent())                                          \
  F(_modelAnimDuration, Core::kwFloatMetaField, Core::kwNotPersistent())                                        \
  KW_TRELLIS_MODEL_NODE(F, _colorAttr, Attrs::kwColorAttr)                                                      \
  KW_TRELLIS_MODEL_NODE(F, _blendState, Attrs::kwBlendStateAttr)                                                \
  KW_TRELLIS_MODEL_NODE(F, _alphaState, Attrs::kwAlphaStateAttr)                                                \
  KW_TRELLIS_MODEL_NODE(F, _transform, Sg::kwTransform)                                                         \
  KW_TRELLIS_MODEL_NODE(F, _timeTransform, Sg::kwTimeTransform)                                                 \
  KW_TRELLIS_MODEL_NODE(F, _depthWriteStateAttr, Attrs::kwDepthWriteStateAttr)                                  \
  F(_diffuseDir, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectory>(), Core::kwNotPersistent(), \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                     \
  KW_TRELLIS_MODEL_NODE(F, _textureBind, Attrs::kwTextureBindAttr2)                                             \
  KW_TRELLIS_MODEL_NODE(F, _textureAttr, Attrs::kwTextureAttr2)

class TrellisModel : public TrellisVisual {
  KW_CLASS(TrellisModel, TrellisVisual, KW_FIELDS_TrellisModel)
  TrellisModel() = default;

  // The base; room in the drawable's child list for the children; the
  // states and the texture set up; then the model and the texture loaded.
  void userInstantiate(bool fromFile) override;
  // The drawable goes to the instance's reaper list (the draw thread may
  // still draw the last frame from it); the files are given back; the base.
  void userRelease() override;
  // Empties the drawable's children and its attribute list.
  void clearScene() override;
  // clearScene; the drawable appended to the parent's group;
  // buildSceneInternal; the children.
  void buildScene(Core::kwObject* parent) override;
  // Hidden or transparent: nothing. Otherwise the animation held at its
  // time, the model placed by the box below the drawable, the colour, and
  // either depth writes or (with an alpha gradient, or an opacity below
  // 0.9961) blending with the alpha test; the texture when it has an image.
  void buildSceneInternal(Core::kwObject* parent) override;
  // The visual's size, the box's depth and its corner become the model's
  // bound; then the base placement.
  void updateBox(TrellisBox* parentBox) override;

  // ---- Virtual operations after those of TrellisVisual ----
  // unloadModel, loadModel, unloadTexture, loadTexture.
  virtual void reload();
  // Nothing while a model is shown. False when neither the file nor the
  // placeholder gives a scene graph.
  virtual bool loadModel();
  virtual void unloadModel();
  // unloadTexture, loadTexture.
  virtual void reloadTexture();
  // Nothing while the texture shows an image or without a _diffuse.
  virtual void loadTexture();
  virtual void unloadTexture();

  // The seconds the model's animation shows.
  float getAnimationTime() const;

  Core::kwStringRef _modelName;
  Core::kwStringRef _diffuse;  // a handle name of an image, or a file
  float _modelAnimTime = 0.0f;  // seconds, or a fraction of the duration
  bool _animTimeAsPercentage = false;
  float _r = 1.0f, _g = 1.0f, _b = 1.0f;
  bool _usesAlphaGradient = false;  // always blended
  Sg::kwAttrSet* _drawable = nullptr;              // made with the visual
  Core::kwObjectDirectory* _modelDir = nullptr;    // the loaded model file
  Math::kwVec3f _dimensions{0.0f, 0.0f, 0.0f};     // size of the bound
  Math::kwVec3f _minCornerOffset{0.0f, 0.0f, 0.0f};  // minimum corner of the bound
  float _modelAnimDuration = 0.0f;                 // seconds
  Attrs::kwColorAttr* _colorAttr = nullptr;        // made with the visual
  Attrs::kwBlendStateAttr* _blendState = nullptr;  // made with the visual
  Attrs::kwAlphaStateAttr* _alphaState = nullptr;  // made with the visual
  Sg::kwTransform* _transform = nullptr;           // made with the visual
  Sg::kwTimeTransform* _timeTransform = nullptr;   // made with the visual
  Attrs::kwDepthWriteStateAttr* _depthWriteStateAttr = nullptr;  // made with the visual
  Core::kwObjectDirectory* _diffuseDir = nullptr;  // the loaded texture file
  Attrs::kwTextureBindAttr2* _textureBind = nullptr;  // made with the visual
  Attrs::kwTextureAttr2* _textureAttr = nullptr;      // made with the visual

 private:
  // The loaded scene's root hangs below the time transform: the bound and
  // the duration are taken from it.
  void measure(int64_t animationBegin, int64_t animationEnd);
};
