/*
 * Hangs engine visuals into the scene graph and turns a UI camera toward its target. A build
 * empties the visual's own node, appends it to the group found for the parent, and only then has
 * the inherited steps fill it. The camera works in the box pass instead: the base places its box
 * first, and the look-at then overwrites that transform.
 */
#include "ui/visual/trellis_kw_visual.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/attrs/attr.h"
#include "render/scene/scene_nodes.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_model.h"

namespace {

// Asking the reflection for a plain visual makes an engine visual.
void makeKwVisualTheDefault(Core::kwMetaObject*) {
  TrellisVisual::getClassMetaSafe()->setInstantiateFunction(&TrellisKwVisual::getClassMetaSafe);
}

}  // namespace

KW_REGISTER_CLASS(TrellisKwVisual, KW_FIELDS_TrellisKwVisual, Core::kwClassStep{&makeKwVisualTheDefault})
KW_REGISTER_CLASS(TrellisCamera, KW_FIELDS_TrellisCamera,
                  Core::kwOverride<Core::kwStringMetaField>("_name", Core::kwDefault("TrellisCamera")))

namespace Trellis {

// Each cast is guarded by its own type test. With a null result buildScene still fills the
// visual's node but attaches it nowhere.
Sg::kwGroup* groupOf(Core::kwObject* parent) {
  if (parent == nullptr) return nullptr;
  if (parent->isOfType(TrellisModel::getClassMetaSafe())) return static_cast<TrellisModel*>(parent)->_drawable;
  if (parent->isOfType(TrellisText::getClassMetaSafe())) return static_cast<TrellisText*>(parent)->_drawable;
  if (parent->isOfType(TrellisKwVisual::getClassMetaSafe())) {
    return static_cast<TrellisKwVisual*>(parent)->_drawable;
  }
  return nullptr;
}

}  // namespace Trellis

void TrellisKwVisual::userInstantiate(bool fromFile) {
  TrellisVisual::userInstantiate(fromFile);
  Sg::kwNodeList* nodes = _drawable != nullptr ? _drawable->_childList : nullptr;
  // Grows only: 12 children with room for 8 raise the capacity to 12, while 5 children leave it at
  // 8.
  if (nodes != nullptr && _children != nullptr && _children->getCount() > nodes->getCapacity()) {
    nodes->setCapacity(_children->getCount(), nodes->getElementSize());
  }
}

void TrellisKwVisual::clearScene() {
  if (_drawable == nullptr) return;
  _drawable->removeAllChildren();
  if (_drawable->_attributes != nullptr) _drawable->_attributes->removeAll();
}

void TrellisKwVisual::buildScene(Core::kwObject* parent) {
  clearScene();
  Sg::kwGroup* group = Trellis::groupOf(parent);
  // A visual is never appended below its own node.
  if (group != nullptr && _drawable != nullptr && static_cast<Sg::kwNode*>(group) != _drawable) group->appendChild(_drawable);
  buildSceneInternal(parent);
  buildChildren(parent);
  // Cleared last, so a dirty bit set on this visual while its children were built goes too.
  setBit(Trellis::kDirtyBit, false);
}

void TrellisCamera::updateBox(TrellisBox* parentBox) {
  TrellisVisual::updateBox(parentBox);
  Core::kwObject* target = _target.getObject();
  // Without a usable target the placement from the base stands.
  if (_box == nullptr || target == nullptr || !target->isOfType(TrellisVisual::getClassMetaSafe())) return;
  const TrellisBox* targetBox = static_cast<TrellisVisual*>(target)->_box;
  if (targetBox == nullptr) return;
  const TrellisInstance* ui = TrellisInstance::findInstance();
  const Math::kwVec3f up = ui != nullptr ? ui->_up : Math::kwVec3f(0.0f, 0.0f, 1.0f);
  // The look-at maps the world into the camera's view; its inverse places the camera in the world,
  // which is what a box transform holds.
  Math::kwMatrix44f lookAt;
  lookAt.makeLookAt(_box->_fullTransform.getTranslationVector(), targetBox->_fullTransform.getTranslationVector(), up);
  _box->_fullTransform.invert(lookAt);  // a singular look-at leaves the placement
}
