/*
 * Keeps the UI's list of active scenes in step with a preview's top scene. A change of the
 * _topScene field runs topSceneChanged through the registered change function: it deactivates the
 * scene remembered in _previousTopScene, adds the new one and remembers that for the next change.
 * Releasing the preview deactivates the current top scene.
 */
#include "ui/instance/trellis_preview.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

namespace {

void topSceneChangedOf(Core::kwObject* preview) { static_cast<TrellisPreview*>(preview)->topSceneChanged(); }

// The scene is active: deactivate it and raise its Deactivate event.
void deactivateIfActive(TrellisScene* scene) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (scene == nullptr || ui == nullptr || ui->_activeSceneList == nullptr) return;
  if (ui->_activeSceneList->find(scene) < 0) return;
  // Holds the scene across both calls, so that it still exists for the event if deactivating it
  // drops another reference.
  Core::kwSmartPointer<TrellisScene> keep(scene);
  scene->deactivate();
  scene->raiseEvent(TrellisVisualEventDeactivate::getClassMetaSafe());
}

}  // namespace

void TrellisPreviewTopSceneChange::apply(Core::kwMetaField* field) const { field->setInvFunction(&topSceneChangedOf); }

KW_REGISTER_CLASS(TrellisPreview, KW_FIELDS_TrellisPreview)

void TrellisPreview::topSceneChanged() {
  if (_topScene == _previousTopScene) return;
  deactivateIfActive(_previousTopScene);
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addActiveScene(_topScene);
  Core::kwObjectReplaceRef(_previousTopScene, _topScene);
  _previousTopScene = _topScene;
}

void TrellisPreview::userRelease() {
  deactivateIfActive(_topScene);
  kwObject::userRelease();
}
