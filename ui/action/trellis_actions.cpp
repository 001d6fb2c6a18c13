/*
 * Carries out the concrete actions that sequences and events run on menus, lists, scenes, cameras
 * and input. An act() typically resolves its handles at the moment it runs, returns quietly when a
 * needed target or the UI instance is absent, and passes the work on to the target or the
 * instance. Several hold a counted reference to the target during that call, since the call can
 * raise events or change what owns the object. The validate() methods written here look at the
 * real targets, so they can be stricter than those in the header that just test whether a handle
 * is set.
 */
#include "ui/action/trellis_actions.h"

#include "audio/sound/sound_data.h"
#include "audio/sound/sound_runtime.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_debug_menu.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisActionActivateScene, KW_FIELDS_TrellisActionActivateScene)
KW_REGISTER_CLASS(TrellisActionClearActivator, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisActionCloseMenu, KW_FIELDS_TrellisActionCloseMenu)
KW_REGISTER_CLASS(TrellisActionCycleNext, KW_FIELDS_TrellisActionCycleNext)
KW_REGISTER_CLASS(TrellisActionCyclePrev, KW_FIELDS_TrellisActionCyclePrev)
KW_REGISTER_CLASS(TrellisActionDeactivateScene, KW_FIELDS_TrellisActionDeactivateScene)
KW_REGISTER_CLASS(TrellisActionEnableInput, KW_FIELDS_TrellisActionEnableInput)
KW_REGISTER_CLASS(TrellisActionGiveFocus, KW_FIELDS_TrellisActionGiveFocus)
KW_REGISTER_CLASS(TrellisActionOpenMenu, KW_FIELDS_TrellisActionOpenMenu)
KW_REGISTER_CLASS(TrellisActionRemoveActiveScene, KW_FIELDS_TrellisActionRemoveActiveScene)
KW_REGISTER_CLASS(TrellisActionSetPrimary, KW_FIELDS_TrellisActionSetPrimary)
KW_REGISTER_CLASS(TrellisActionSetSelectedIndex, KW_FIELDS_TrellisActionSetSelectedIndex)
KW_REGISTER_CLASS(TrellisActionDebugAccept, KW_FIELDS_TrellisActionDebugAccept)
KW_REGISTER_CLASS(TrellisActionDebugChangeValue, KW_FIELDS_TrellisActionDebugChangeValue)
KW_REGISTER_CLASS(TrellisActionPlayAnimation, KW_FIELDS_TrellisActionPlayAnimation)
KW_REGISTER_CLASS(TrellisActionSetActiveCamera, KW_FIELDS_TrellisActionSetActiveCamera)
KW_REGISTER_CLASS(TrellisActionSetHidden, KW_FIELDS_TrellisActionSetHidden)
KW_REGISTER_CLASS(TrellisActionComment, KW_FIELDS_TrellisActionComment)
KW_REGISTER_CLASS(TrellisActionPlaySound, KW_FIELDS_TrellisActionPlaySound)
KW_REGISTER_CLASS(TrellisOpenProjectAction, KW_FIELDS_TrellisOpenProjectAction)
KW_REGISTER_CLASS(TrellisPopProjectAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisRemoveProjectAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisSetFocusAction, KW_FIELDS_TrellisSetFocusAction)

namespace {

// Looked up afresh on each call and possibly null, so callers test the result before using it.
TrellisInstance* currentUi() { return TrellisInstance::findInstance(); }

// Shared by both cycle actions. The flag is inverted on the way, because the second argument of
// cycle() says whether to focus. The list is held since moving the focus can run other actions.
void cycleList(const Core::kwHandle& handle, int direction, bool doNotFocus) {
  if (TrellisList* list = Trellis::resolve<TrellisList>(handle)) {
    Core::kwSmartPointer<TrellisList> keep(list);
    list->cycle(direction, !doNotFocus);
  }
}

bool canCycle(const Core::kwHandle& handle, int direction) {
  const TrellisList* list = Trellis::resolve<TrellisList>(handle);
  // A negative index means there is nothing selectable in that direction, so the action does not
  // validate and the event can take its failure path.
  return list != nullptr && list->getNextSelectableIndex(direction) >= 0;
}

}  // namespace

void TrellisActionActivateScene::act() {
  TrellisScene* scene = Trellis::resolve<TrellisScene>(_scene);
  if (scene != nullptr && currentUi() != nullptr) currentUi()->addActiveScene(scene);
}

// Tests the scene alone; act() needs a UI instance as well.
bool TrellisActionActivateScene::validate() { return Trellis::resolve<TrellisScene>(_scene) != nullptr; }

void TrellisActionClearActivator::act() {
  if (TrellisInput* input = Trellis::input()) input->_activator = Trellis::kNone;
}

void TrellisActionCloseMenu::act() {
  TrellisMenu* menu = Trellis::resolve<TrellisMenu>(_menu);
  if (menu == nullptr || currentUi() == nullptr) return;
  Core::kwSmartPointer<TrellisMenu> keep(menu);
  // The menu's own type picks which group of open menus to look in, and the menu itself is passed
  // so that a different one in front is not closed.
  currentUi()->closeMenu(menu->_menuType, menu);
}

void TrellisActionCycleNext::act() { cycleList(_list, Trellis::kCycleNext, _doNotFocus); }
bool TrellisActionCycleNext::validate() { return canCycle(_list, Trellis::kCycleNext); }
void TrellisActionCyclePrev::act() { cycleList(_list, Trellis::kCyclePrev, _doNotFocus); }
bool TrellisActionCyclePrev::validate() { return canCycle(_list, Trellis::kCyclePrev); }

void TrellisActionDeactivateScene::act() {
  TrellisScene* scene = Trellis::resolve<TrellisScene>(_scene);
  TrellisInstance* instance = currentUi();
  if (scene == nullptr || instance == nullptr || instance->_activeSceneList == nullptr) return;
  if (instance->_activeSceneList->find(scene) < 0) return;  // a scene not active is left alone
  Core::kwSmartPointer<TrellisScene> keep(scene);
  // The scene is deactivated before the event goes out, so whatever reacts to the event finds it
  // already deactivated. The reference above keeps it valid between the two calls.
  scene->deactivate();
  scene->raiseEvent(TrellisVisualEventDeactivate::getClassMetaSafe());
}

void TrellisActionEnableInput::act() {
  TrellisInput* input = Trellis::input();
  if (input == nullptr) return;
  // kNone addresses the switch for the whole input and leaves the per-player settings untouched;
  // _sender is not consulted in that case.
  if (_playerType == Trellis::kNone) {
    input->_enabled = _enabled;
    return;
  }
  const TrellisFunctional* sender = Trellis::resolve<TrellisFunctional>(_sender);
  // A sender that resolves takes precedence over _playerType: with kP1 set but a sender that
  // belongs to another player, that other player's input is switched. The value then goes through
  // resolvePrimary(), so it may also stand for the primary player.
  const int player = sender != nullptr ? sender->getPlayer() : _playerType;
  input->setPlayerEnabled(input->resolvePrimary(player), _enabled);
}

void TrellisActionGiveFocus::act() {
  // The handle is resolved until it first yields an object. A failed lookup leaves the cache null,
  // and the next act() tries again.
  if (_focusObjectRef == nullptr) {
    TrellisFunctional* found = Trellis::resolve<TrellisFunctional>(_focusObject);
    Core::kwObjectReplaceRef(_focusObjectRef, found);
    _focusObjectRef = found;
  }
  if (_focusObjectRef == nullptr || currentUi() == nullptr) return;
  Core::kwSmartPointer<TrellisFunctional> target = _focusObjectRef;
  // The focus menu is resolved on each run, unlike the focus object, and is passed on as null when
  // it does not resolve.
  currentUi()->giveFocus(target.get(), Trellis::resolve<TrellisMenu>(_focusMenu), _playerInputType);
}

void TrellisActionOpenMenu::act() {
  if (_menu.isNull() || currentUi() == nullptr) return;
  TrellisMenu* menu = Trellis::resolve<TrellisMenu>(_menu);
  if (menu == nullptr) return;
  Core::kwSmartPointer<TrellisMenu> keep(menu);
  Core::kwHandle focusItem;
  // An unresolved focus item does not stop the menu from opening; the instance gets a handle
  // assigned from null.
  focusItem.assignObject(Trellis::resolve<TrellisFunctional>(_focusItem));
  currentUi()->openMenu(menu, focusItem, nullptr);
}

void TrellisActionRemoveActiveScene::act() {
  // Only a null test is possible on this uncounted pointer, so the scene has to be alive whenever
  // the action runs.
  if (_scene != nullptr && currentUi() != nullptr) currentUi()->removeActiveScene(_scene);
}

void TrellisActionSetPrimary::takeSendersPlayer() {
  // Overwrites the stored _player, so the change outlasts the call. Without a sender that
  // resolves, the configured player stays.
  if (const TrellisFunctional* sender = Trellis::resolve<TrellisFunctional>(_sender)) _player = sender->getPlayer();
}

void TrellisActionSetPrimary::act() {
  takeSendersPlayer();
  if (TrellisInput* input = Trellis::input()) input->_primary = _player;
}

bool TrellisActionSetPrimary::validate() {
  takeSendersPlayer();
  // Rejects the enumerators from kPrimary to kInherit, both included. The test depends on the
  // order of the enum, so a value inserted between them would be rejected too.
  return _player < Trellis::kPrimary || _player > Trellis::kInherit;
}

void TrellisActionSetSelectedIndex::act() {
  // Writes the field directly, without the selection and focus handling of cycle().
  if (TrellisList* list = Trellis::resolve<TrellisList>(_list)) list->_selectedIndex = static_cast<int>(_index);
}

bool TrellisActionSetSelectedIndex::validate() {
  const TrellisList* list = Trellis::resolve<TrellisList>(_list);
  // With three items, index 2 passes and index 3 fails; an empty list rejects any index. The count
  // is cast so that both sides compare as unsigned.
  return list != nullptr && _index < static_cast<unsigned>(list->getItemCount());
}

void TrellisActionDebugAccept::act() {
  if (_menuItem != nullptr) _menuItem->accept();
}

void TrellisActionDebugAccept::userRelease() {
  // Gives up the counted reference and clears the field before the base class does its own release
  // work, which then finds no stale pointer.
  Core::kwObjectRelease(_menuItem);
  _menuItem = nullptr;
  TrellisFunctionalAction::userRelease();
}

void TrellisActionDebugChangeValue::act() {
  if (_menuItem != nullptr) _menuItem->changeValue(_direction);
}

// Follows the same order as the accept action: release, clear, then the base class.
void TrellisActionDebugChangeValue::userRelease() {
  Core::kwObjectRelease(_menuItem);
  _menuItem = nullptr;
  TrellisFunctionalAction::userRelease();
}

// Also called by TrellisActionSequence::computeDuration(), which counts just the entry's own time
// when this returns null.
TrellisAnimation* TrellisActionPlayAnimation::resolveAnimation() const { return Trellis::resolve<TrellisAnimation>(_anim); }

void TrellisActionPlayAnimation::act() {
  TrellisScene* scene = Trellis::resolve<TrellisScene>(_scene);
  TrellisAnimation* animation = resolveAnimation();
  if (scene == nullptr || animation == nullptr) return;
  Core::kwSmartPointer<TrellisScene> keep(scene);
  scene->playAnimation(animation, _startTimeFloat, _endTimeFloat, _timeScale);
}

void TrellisActionSetActiveCamera::act() {
  TrellisCamera* camera = Trellis::resolve<TrellisCamera>(_camera);
  TrellisInstance* instance = currentUi();
  if (camera == nullptr || instance == nullptr || camera == instance->_activeCamera) return;
  // The previous camera is held because replacing the reference below may drop the last one. It is
  // told first, while _activeCamera still names it; the new camera is told once it is in place.
  Core::kwSmartPointer<TrellisCamera> previous = instance->_activeCamera;
  if (previous) previous->raiseEvent(TrellisEventDeactivateCamera::getClassMetaSafe());
  Core::kwObjectReplaceRef(instance->_activeCamera, camera);
  instance->_activeCamera = camera;
  camera->raiseEvent(TrellisEventActivateCamera::getClassMetaSafe());
}

void TrellisActionSetHidden::act() {
  if (TrellisVisual* visual = Trellis::resolve<TrellisVisual>(_object)) {
    visual->_hidden = _hidden;
    // Marked dirty even when the value did not change.
    visual->markDirty();
  }
}

bool TrellisActionSetHidden::validate() { return Trellis::resolve<TrellisVisual>(_object) != nullptr; }
