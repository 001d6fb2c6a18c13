#include "ui/visual/trellis_model.h"

#include <cmath>
#include <cstdint>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "gfx/image/image2.h"
#include "math/aa_box.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/bounds_traversals.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_threaded_attr.h"

namespace {

// The loader's flags of the two kinds of file.
constexpr int kModelFileFlag = 1;
constexpr int kTextureFileFlag = 2;
// Below this opacity a model is drawn blended.
constexpr float kOpaqueAlpha = 0.9961f;

void reloadModelOf(Core::kwObject* object) { static_cast<TrellisModel*>(object)->reload(); }
void reloadTextureOf(Core::kwObject* object) { static_cast<TrellisModel*>(object)->reloadTexture(); }

TrellisLoader* uiLoader() {
  TrellisInstance* ui = TrellisInstance::findInstance();
  return ui != nullptr ? ui->_loader : nullptr;
}

// The object of the "missing" namespace with the name, or null.
Core::kwObject* placeholder(const char* name) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (handles == nullptr) return nullptr;
  return handles->find(Core::kwHandleName(Core::kwName("missing"), Core::kwName(name)));
}

// Gives a load back to the loader and drops the reference it handed out.
void giveBack(Core::kwObjectDirectory*& directory) {
  if (directory == nullptr) return;
  if (TrellisLoader* loader = uiLoader()) loader->unload(directory);
  Core::kwObjectRelease(directory);
  directory = nullptr;
}

bool finite(const Math::kwVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void TrellisReloadsModel::apply(Core::kwMetaField* field) const { field->setInvFunction(&reloadModelOf); }
void TrellisReloadsTexture::apply(Core::kwMetaField* field) const { field->setInvFunction(&reloadTextureOf); }

KW_REGISTER_CLASS(TrellisModel, KW_FIELDS_TrellisModel)

void TrellisModel::userInstantiate(bool fromFile) {
  TrellisVisual::userInstantiate(fromFile);
  Sg::kwNodeList* nodes = _drawable != nullptr ? _drawable->_childList : nullptr;
  if (nodes != nullptr && _children != nullptr && _children->getCount() > nodes->getCapacity()) {
    nodes->setCapacity(_children->getCount(), nodes->getElementSize());
  }
  if (_blendState != nullptr) _blendState->_alphaToCoverageEnabled = false;
  if (_alphaState != nullptr) _alphaState->_enabled = true;
  if (_textureAttr != nullptr) {
    // The engine's texture enums: linear filtering, clamped at the edges.
    _textureAttr->_magFilter = 1;
    _textureAttr->_minFilter = 1;
    _textureAttr->_wrapS = 1;
    _textureAttr->_wrapT = 1;
  }
  if (_textureBind != nullptr && _textureAttr != nullptr && _textureBind->_texture != _textureAttr) {
    Core::kwObjectReplaceRef(_textureBind->_texture, _textureAttr);
    _textureBind->_texture = _textureAttr;
  }
  loadModel();
  loadTexture();
}

void TrellisModel::userRelease() {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addToReaperList(_drawable);
  unloadModel();
  unloadTexture();
  TrellisVisual::userRelease();
}

void TrellisModel::clearScene() {
  if (_drawable == nullptr) return;
  _drawable->removeAllChildren();
  if (_drawable->_attributes != nullptr) _drawable->_attributes->removeAll();
}

void TrellisModel::buildScene(Core::kwObject* parent) {
  clearScene();
  Sg::kwGroup* group = Trellis::groupOf(parent);
  // A visual is never appended below its own node.
  if (group != nullptr && _drawable != nullptr && static_cast<Sg::kwNode*>(group) != _drawable) {
    group->appendChild(_drawable);
  }
  buildSceneInternal(parent);
  buildChildren(parent);
}

float TrellisModel::getAnimationTime() const {
  return _animTimeAsPercentage ? _modelAnimTime * _modelAnimDuration : _modelAnimTime;
}

void TrellisModel::buildSceneInternal(Core::kwObject* /*parent*/) {
  // A NaN opacity fails the comparison and draws nothing too.
  if (isCachedHidden() || !(_cachedAlpha >= Trellis::kVisibleAlpha)) return;
  if (_drawable == nullptr || _transform == nullptr || _timeTransform == nullptr) return;
  // 1. The animation shows exactly its time and does not run on its own.
  _timeTransform->_scale = 0.0f;
  _timeTransform->_bias = getAnimationTime();
  // 2. The model placed by the box.
  _transform->removeAllChildren();
  if (_box != nullptr) _transform->setMatrix(_box->_fullTransform);
  _transform->appendChild(_timeTransform);
  _drawable->appendChild(_transform);
  Attrs::kwAttrList* attributes = _drawable->_attributes;
  if (attributes == nullptr) return;
  // 3. The colour (the draw thread may still apply the last frame's
  // attributes: a changed one is replaced, not written).
  Core::kwMemoryPool* pool = getMemoryPool();
  Trellis::setKeptAttr(_colorAttr, &Attrs::kwColorAttr::_color, Math::kwVec4f(_r, _g, _b, _cachedAlpha), pool);
  if (_colorAttr != nullptr) attributes->append(_colorAttr);
  // 4. Depth writes, or blending with the alpha test.
  const bool blended = _usesAlphaGradient || _cachedAlpha < kOpaqueAlpha;
  Trellis::setKeptAttr(_depthWriteStateAttr, &Attrs::kwDepthWriteStateAttr::_enabled, !blended, pool);
  if (_depthWriteStateAttr != nullptr) attributes->append(_depthWriteStateAttr);
  Trellis::setKeptAttr(_blendState, &Attrs::kwBlendStateAttr::_enabled, blended, pool);
  if (_blendState != nullptr) attributes->append(_blendState);
  if (blended && _alphaState != nullptr) attributes->append(_alphaState);
  // 5. The texture when it shows an image.
  if (_textureBind != nullptr && _textureAttr != nullptr && _textureAttr->_imageHandle.getObject() != nullptr) {
    attributes->append(_textureBind);
  }
}

void TrellisModel::updateBox(TrellisBox* parentBox) {
  _width = _dimensions.x;
  _height = _dimensions.y;
  markDirty();
  if (_box != nullptr) {
    _box->_depth = _dimensions.z;
    _box->_minCornerOffset = _minCornerOffset;
  }
  TrellisVisual::updateBox(parentBox);
}

void TrellisModel::reload() {
  unloadModel();
  loadModel();
  unloadTexture();
  loadTexture();
}

void TrellisModel::reloadTexture() {
  unloadTexture();
  loadTexture();
}

bool TrellisModel::loadModel() {
  if (_timeTransform == nullptr || _timeTransform->getChildCount() > 0) return false;
  TrellisLoader* loader = uiLoader();
  Core::kwObjectDirectory* directory =
      loader != nullptr ? loader->load(_modelName.c_str(), getMemoryPool(), kModelFileFlag) : nullptr;
  Core::kwObject* found = directory != nullptr ? directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0) : nullptr;
  auto* info = static_cast<Sg::kwSceneInfo*>(found);
  if (info == nullptr || info->_sceneGraph == nullptr) {
    Core::kwObject* stand = placeholder("model");
    info = stand != nullptr && stand->isOfType(Sg::kwSceneInfo::getClassMetaSafe()) ? static_cast<Sg::kwSceneInfo*>(stand)
                                                                                    : nullptr;
    if (info == nullptr || info->_sceneGraph == nullptr) {
      giveBack(directory);
      return false;
    }
  }
  _modelDir = directory;  // the loader's reference (null with the placeholder of a file that did not load)
  _timeTransform->appendChild(info->_sceneGraph);
  measure(info->_animationBegin, info->_animationEnd);
  return true;
}

void TrellisModel::measure(int64_t animationBegin, int64_t animationEnd) {
  // 64-bit nanoseconds to seconds; a span past the range saturates.
  const double span = static_cast<double>(animationEnd) - static_cast<double>(animationBegin);
  _modelAnimDuration = static_cast<float>(span / 1e9);
  _dimensions = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  _minCornerOffset = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  auto* walk = static_cast<Sg::kwTraversalCalculateBounds*>(
      Sg::kwTraversalCalculateBounds::getClassMetaSafe()->createInstance(getMemoryPool()));
  auto* bound = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (walk != nullptr && bound != nullptr) {
    Core::kwObjectReplaceRef(walk->_resultBound, bound);
    walk->_resultBound = bound;
    walk->traverse(_timeTransform);
    // A walk that stopped, an empty bound or one that is not finite (a
    // damaged file's) leaves the model without a size.
    if (walk->getLastResult() != Sg::kTraversalAbort && !bound->isEmpty() && finite(bound->_min) && finite(bound->_max)) {
      _dimensions = bound->_max - bound->_min;
      _minCornerOffset = bound->_min;
    }
  }
  Core::kwObjectRelease(bound);
  Core::kwObjectRelease(walk);
  markDirty();
}

void TrellisModel::unloadModel() {
  // The placeholder comes without a file of its own: what the time
  // transform shows goes too, so that the next load takes the new name.
  if (_modelDir == nullptr && (_timeTransform == nullptr || _timeTransform->getChildCount() == 0)) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  // The draw thread may still draw the last frame from the model's nodes.
  for (int i = 0; ui != nullptr && _timeTransform != nullptr && i < _timeTransform->getChildCount(); ++i) {
    ui->addToReaperList(_timeTransform->getChild(i));
  }
  if (_drawable != nullptr) _drawable->removeAllChildren();
  if (_transform != nullptr) _transform->removeAllChildren();
  if (_timeTransform != nullptr) _timeTransform->removeAllChildren();
  giveBack(_modelDir);
}

void TrellisModel::loadTexture() {
  if (_textureAttr == nullptr || _textureAttr->_imageHandle.getObject() != nullptr) return;
  const char* name = _diffuse.c_str();
  if (name == nullptr || name[0] == '\0') return;
  // A handle name of an image that exists.
  if (Core::kwHandleName::isQualified(name)) {
    Core::kwHandleName handleName;
    Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
    if (handles != nullptr && handleName.setFromText(_diffuse) == 0) {
      Core::kwObject* image = handles->find(handleName);
      if (image != nullptr && image->isOfType(Gfx::kwImage2::getClassMetaSafe())) {
        _textureAttr->_imageHandle.assignObject(image);
        return;
      }
    }
  }
  // Else a file: its first image, or the placeholder image.
  TrellisLoader* loader = uiLoader();
  Core::kwObjectDirectory* directory = loader != nullptr ? loader->load(name, getMemoryPool(), kTextureFileFlag) : nullptr;
  if (directory == nullptr) return;
  Core::kwObject* image = directory->getObjectByType(Gfx::kwImage2::getClassMetaSafe(), 0);
  if (image == nullptr) {
    Core::kwObject* stand = placeholder("image");
    if (stand != nullptr && stand->isOfType(Gfx::kwImage2::getClassMetaSafe())) image = stand;
  }
  if (image != nullptr) _textureAttr->_imageHandle.assignObject(image);
  _diffuseDir = directory;  // the loader's reference
}

void TrellisModel::unloadTexture() {
  if (_textureAttr != nullptr && !_textureAttr->_imageHandle.isNull()) {
    // The draw thread may still bind the last frame's image.
    if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addToReaperList(_textureAttr->_imageHandle.getObject());
    _textureAttr->_imageHandle = Core::kwHandle();
  }
  giveBack(_diffuseDir);
}
