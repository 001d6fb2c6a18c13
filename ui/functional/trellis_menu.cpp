/*
 * Runs menus, dialogs and notifications through their functional events. onEvent acts as an event
 * arrives, and eventComplete does the follow-up: it hands out focus on activation, empties the
 * active objects on deactivation, and on close shuts the scene and scripted objects before the
 * menu leaves the instance's queue. A dialog wires its options list into the tree once, at
 * instantiation, but fills its scene and key events from _dialogInfo at each activation. A
 * notification counts time in update, first raising LoseFocus on its scene and later setting
 * _shouldPop.
 */
#include "ui/functional/trellis_menu.h"

#include <cstring>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_event.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_list.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisMenu, KW_FIELDS_TrellisMenu)
KW_REGISTER_CLASS(TrellisMenuList, KW_NO_FIELDS, Core::kwHolds<TrellisMenu>{})
KW_REGISTER_CLASS(TrellisDialogEventOption, KW_FIELDS_TrellisDialogEventOption)
KW_REGISTER_CLASS(TrellisDialogEventOptionList, KW_NO_FIELDS, Core::kwHolds<TrellisDialogEventOption>{})
KW_REGISTER_CLASS(TrellisDialogInfo, KW_FIELDS_TrellisDialogInfo)
KW_REGISTER_CLASS(TrellisDialog, KW_FIELDS_TrellisDialog)
KW_REGISTER_CLASS(TrellisDialogList, KW_NO_FIELDS, Core::kwHolds<TrellisDialog>{})
KW_REGISTER_CLASS(TrellisNotificationInfo, KW_FIELDS_TrellisNotificationInfo)
KW_REGISTER_CLASS(TrellisNotification, KW_FIELDS_TrellisNotification)
KW_REGISTER_CLASS(TrellisNotificationList, KW_NO_FIELDS, Core::kwHolds<TrellisNotification>{})

namespace {

// Can be null, so callers check it before use.
TrellisInstance* ui() { return TrellisInstance::findInstance(); }

// Compares for identity: an event type derived from the kind does not match.
bool is(const Core::kwMetaObject* type, Core::kwMetaObject* kind) { return type == kind; }

}  // namespace

// ---- Menus ----

void TrellisMenu::userInstantiate(bool fromFile) {
  TrellisFunctional::userInstantiate(fromFile);
  // The type of the first menu up the parents.
  Trellis::ChainRecord seen;
  // The menu records itself first, so a parent chain that leads back to it ends at the check in
  // the loop.
  seen.seen(this);
  Core::kwMetaObject* menuClass = TrellisMenu::getClassMetaSafe();
  for (const TrellisFunctional* f = getParent(); f != nullptr; f = f->getParent()) {
    if (seen.seen(f)) break;
    if (f->isOfType(menuClass)) {
      // The nearest menu decides. With no menu above, _menuType stays as it was.
      _menuType = static_cast<const TrellisMenu*>(f)->_menuType;
      break;
    }
  }
}

void TrellisMenu::userRelease() {
  // Gives back the counted reference, which would otherwise outlast the menu.
  setFocusOverride(nullptr);
  TrellisFunctional::userRelease();
}

void TrellisMenu::setFocusOverride(TrellisFunctional* focusOverride) {
  // _heldFocusOverride is the counted twin of the plain _focusOverride. Comparing with the twin
  // means that a pointer written straight into _focusOverride is never released without having
  // been counted. The new object is counted before the old one is released.
  if (focusOverride != _heldFocusOverride) {
    Core::kwObjectAddRef(focusOverride);
    Core::kwObjectRelease(_heldFocusOverride);
    _heldFocusOverride = focusOverride;
  }
  _focusOverride = focusOverride;
}

void TrellisMenu::onEvent(const Core::kwMetaObject* eventType) {
  if (is(eventType, TrellisFunctionalEventActivate::getClassMetaSafe()) && _focusOverride != nullptr) {
    // Only the override's scene (or its nearest ancestor's) is told.
    if (TrellisScene* scene = _focusOverride->getAssociatedScene(true)) {
      Core::kwSmartPointer<TrellisScene> keep(scene);
      scene->raiseEvent(TrellisVisualEventActivate::getClassMetaSafe());
    }
    // Returns even when the override has no scene, so the base does not handle the activation
    // while an override is set.
    return;
  }
  TrellisFunctional::onEvent(eventType);
  if (is(eventType, TrellisFunctionalEventOpen::getClassMetaSafe())) activateScriptedObjects();
}

void TrellisMenu::activateScriptedObjects() {
  if (_scriptedObjects == nullptr) return;
  // Held because a widget's activate may run code that replaces the menu's list; the count is read
  // again at each step for the same reason.
  Core::kwSmartPointer<TrellisScriptedCommonList> widgets = _scriptedObjects;
  for (int i = 0; i < widgets->getCount(); ++i) {
    Core::kwSmartPointer<TrellisScriptedCommon> widget = widgets->getAt(i);
    // Widgets already active are passed over, so opening the menu again does not add them to the
    // instance twice.
    if (!widget || widget->_activated) continue;
    if (TrellisInstance* instance = ui()) instance->addScriptedObject(widget.get());
    // The parent menu and the translated scene are set before activate, so that the widget finds
    // them in place when it starts.
    widget->_parentMenu = this;
    if (_instanced != nullptr) widget->translateVisualToScene(_associatedScene);
    widget->activate();
  }
}

void TrellisMenu::copyScriptedObjects(const TrellisScriptedCommonList* templateObjects) {
  if (_scriptedObjects == nullptr || _scriptedObjects == templateObjects) {
    // A list shared with the template (a shallow copy) is not emptied: this
    // menu gets one of its own.
    TrellisScriptedCommonList* own = TrellisScriptedCommonList::instantiateFromPool(getMemoryPool());
    if (own == nullptr) return;
    // replaceRef takes its own reference, so the one from creation is released next.
    Trellis::replaceRef(_scriptedObjects, own);
    own->release();
  }
  // From here the list is the menu's own, and emptying it cannot touch the template's. A null
  // template therefore leaves an empty list.
  _scriptedObjects->removeAll();
  if (templateObjects == nullptr) return;
  for (int i = 0; i < templateObjects->getCount(); ++i) {
    TrellisScriptedCommon* source = templateObjects->getAt(i);
    if (source == nullptr) continue;
    // Made from the source's runtime type and pool, so a copy of a derived widget keeps its class.
    Core::kwObject* made = source->getMeta()->createInstance(source->getMemoryPool());
    if (made == nullptr) continue;
    if (made->isOfType(TrellisScriptedCommon::getClassMetaSafe())) {
      made->copyAllFrom(source);
      _scriptedObjects->append(static_cast<TrellisScriptedCommon*>(made));
    }
    Core::kwObjectRelease(made);  // the list holds it
  }
}

void TrellisMenu::eventComplete(const Core::kwMetaObject* eventType) {
  // The steps below may drop the last outside reference to the menu, for example when it leaves
  // the queue.
  Core::kwSmartPointer<TrellisMenu> self(this);
  TrellisInstance* instance = ui();
  if (is(eventType, TrellisFunctionalEventActivate::getClassMetaSafe())) {
    // The override (held until now) or the menu takes its player's focus.
    Core::kwSmartPointer<TrellisFunctional> target = _focusOverride != nullptr ? _focusOverride : this;
    // The override serves one activation. Unless it is set again, the next one gives the focus to
    // the menu itself.
    setFocusOverride(nullptr);
    if (instance != nullptr) instance->giveFocus(target.get(), this, _playerInputType);
  } else if (is(eventType, TrellisFunctionalEventDeactivate::getClassMetaSafe())) {
    // Only a menu driven by the activator resets it; other menus leave the current activator
    // alone.
    if (_playerInputType == Trellis::kActivator) {
      if (TrellisInput* in = Trellis::input()) in->_activator = Trellis::kNone;
    }
    if (_activeMenuObjectList != nullptr) _activeMenuObjectList->removeAll();
  } else if (is(eventType, TrellisFunctionalEventClose::getClassMetaSafe())) {
    setFocusOverride(nullptr);
    if (_associatedScene != nullptr) {
      Core::kwSmartPointer<TrellisScene> scene = _associatedScene;
      scene->close();
    }
    if (_scriptedObjects != nullptr) {
      Core::kwSmartPointer<TrellisScriptedCommonList> widgets = _scriptedObjects;
      for (int i = 0; i < widgets->getCount(); ++i) {
        Core::kwSmartPointer<TrellisScriptedCommon> widget = widgets->getAt(i);
        // Undoes activateScriptedObjects: widgets that were never activated were not added to the
        // instance and need no removal.
        if (!widget || !widget->_activated) continue;
        widget->deactivate();
        if (instance != nullptr) instance->removeScriptedObject(widget.get());
      }
    }
    if (instance != nullptr) instance->removeMenuFromQueue(this);
  } else if (is(eventType, TrellisFunctionalEventGainFocus::getClassMetaSafe())) {
    // Entry n (from 1) takes the focus of player n.
    if (_initialActiveObjectList != nullptr && instance != nullptr) {
      Core::kwSmartPointer<TrellisFunctionalHandleList> initial = _initialActiveObjectList;
      for (int i = 0; i < initial->getCount(); ++i) {
        // An entry that resolves to null is skipped without moving the others: if entry 0 is
        // empty, entry 1 still goes to player 2.
        if (TrellisFunctional* object = Trellis::resolve<TrellisFunctional>((*initial)[i])) {
          instance->giveFocus(object, this, i + 1);
        }
      }
    }
    if (instance != nullptr) {
      // A menu not tied to a player input type enables input as a whole, the others only that of
      // their own player.
      if (_playerInputType == Trellis::kNone) {
        instance->setInputEnabled(true);
      } else {
        instance->setPlayerInputEnabled(getPlayer(), true);
      }
    }
  }
  TrellisFunctional::eventComplete(eventType);
}

void TrellisMenu::setActiveObject(TrellisFunctional* object, int player) {
  if (object == nullptr || _activeMenuObjectList == nullptr) return;
  // A player outside kP1 to kP4 means the object's own player; if that is out of range too,
  // nothing changes.
  if (player < Trellis::kP1 || player > Trellis::kP4) player = object->getPlayer();
  if (player < Trellis::kP1 || player > Trellis::kP4) return;
  const int slot = player - 1;
  Core::kwSmartPointer<TrellisFunctional> keep(object);
  if (slot < _activeMenuObjectList->getCount()) {
    // Held because setAt below may drop the list's reference while the old holder is still in use.
    Core::kwSmartPointer<TrellisFunctional> holder = _activeMenuObjectList->getAt(slot);
    // The object already has the slot, so no focus events are fired.
    if (holder.get() == object) return;
    if (holder) holder->fireEvent(TrellisFunctionalEventLoseFocus::getClassMetaSafe());
    // The holder's LoseFocus may have changed the list.
    if (slot < _activeMenuObjectList->getCount()) {
      _activeMenuObjectList->setAt(slot, object);
    } else {
      _activeMenuObjectList->append(object);
    }
  } else {
    _activeMenuObjectList->append(object);
  }
  object->log();
  // Comes after the list is updated and the old holder has had its LoseFocus, so the object finds
  // itself in the list.
  object->fireEvent(TrellisFunctionalEventGainFocus::getClassMetaSafe());
}

bool TrellisMenu::compareMenuPriority(const TrellisMenu* a, const TrellisMenu* b) {
  // Suits an ordering with the highest priority first: 5 against 3 is true, 3 against 5 and 5
  // against 5 are false, and so is a null on either side.
  return a != nullptr && b != nullptr && a->_priority > b->_priority;
}

// ---- Dialogs ----

void TrellisDialog::userInstantiate(bool fromFile) {
  // Done ahead of the base call because step 1 already needs the lists.
  if (fromFile) Trellis::makeMissingObjects(this);
  // 1. The options list takes player 1's focus (after any entries the file
  // put first).
  if (_initialActiveObjectList != nullptr && _optionsList != nullptr) {
    Core::kwHandle handle;
    handle.assignObject(_optionsList);
    // Entry i goes to player i + 1 when the menu gains focus. In an empty list the options list is
    // entry 0 and goes to player 1; after one entry from the file it is entry 1 and goes to player
    // 2.
    _initialActiveObjectList->append(handle);
  }
  // 2.
  TrellisMenu::userInstantiate(fromFile);
  if (_optionsList == nullptr) return;
  Core::kwMemoryPool* pool = getMemoryPool();
  // 3. Among the children.
  if (_children == nullptr) _children = TrellisFunctionalList::instantiateFromPool(pool);
  if (_children != nullptr) {
    _children->append(_optionsList);
    setParentOf(_optionsList);
  }
  // 4. Up and down cycle the selection and nothing else: key events the
  // file gave the list go.
  if (TrellisFunctionalEventList* events = TrellisFunctionalEventList::instantiateFromPool(pool)) {
    // A new list instead of an emptied one, so another holder of the old list keeps its events.
    Trellis::replaceRef(_optionsList->_events, events);
    events->release();
    const struct {
      int key;
      Core::kwMetaObject* action;
    } steps[] = {{Trellis::kKeyUp, TrellisActionCycleNext::getClassMetaSafe()},
                 {Trellis::kKeyDown, TrellisActionCyclePrev::getClassMetaSafe()}};
    for (const auto& step : steps) {
      Core::kwObject* made = step.action->createInstance(pool);
      if (made == nullptr) continue;
      // Both cycle actions keep the list in their first field, _list.
      if (made->isOfType(TrellisActionCycleNext::getClassMetaSafe())) {
        static_cast<TrellisActionCycleNext*>(made)->_list.assignObject(_optionsList);
      } else if (made->isOfType(TrellisActionCyclePrev::getClassMetaSafe())) {
        static_cast<TrellisActionCyclePrev*>(made)->_list.assignObject(_optionsList);
      }
      addKeyAction(events, step.key, static_cast<TrellisFunctionalAction*>(made));
      // The action list holds the action now; if addKeyAction could not store it, this release
      // lets it go.
      made->release();
    }
  }
  // 5. No children of its own.
  if (TrellisFunctionalList* children = TrellisFunctionalList::instantiateFromPool(pool)) {
    Trellis::replaceRef(_optionsList->_children, children);
    children->release();
  }
}

void TrellisDialog::addKeyAction(TrellisFunctionalEventList* events, int button, TrellisFunctionalAction* action) {
  if (events == nullptr || action == nullptr) return;
  TrellisKeyEvent* found = nullptr;
  Core::kwMetaObject* keyClass = TrellisKeyEvent::getClassMetaSafe();
  for (int i = 0; i < events->getCount() && found == nullptr; ++i) {
    TrellisFunctionalEvent* event = events->getAt(i);
    // An event for the same key is reused, so one key can carry several success actions.
    if (event != nullptr && event->isOfType(keyClass) && static_cast<TrellisKeyEvent*>(event)->Key == button) {
      found = static_cast<TrellisKeyEvent*>(event);
    }
  }
  if (found == nullptr) {
    found = TrellisKeyEvent::instantiateFromPool(getMemoryPool());
    if (found == nullptr) return;
    found->Key = button;
    events->append(found);
    found->release();  // the list holds it
  }
  if (found->_successActions == nullptr) {
    found->_successActions = TrellisFunctionalActionList::instantiateFromPool(getMemoryPool());
    if (found->_successActions == nullptr) return;
  }
  // prepareDialog runs at each activation with the same option actions; without this check they
  // would pile up and run several times for one key press.
  if (found->_successActions->find(action) < 0) found->_successActions->append(action);
}

void TrellisDialog::activate() {
  // Before the menu's activation, so that scenes and key events are in place when it starts.
  // Without an info the dialog is activated as it stands.
  if (_dialogInfo != nullptr) prepareDialog();
  TrellisMenu::activate();
}

namespace {

// The first visual below the root (depth first, in child order) whose
// handle name ends with the piece.
TrellisVisual* findVisualEndingWith(TrellisVisual* root, const char* piece, size_t length, int depth) {
  // The depth limit ends the search in a tree that is very deep or leads back into itself.
  if (root == nullptr || root->_children == nullptr || depth > 64) return nullptr;
  for (int i = 0; i < root->_children->getCount(); ++i) {
    TrellisVisual* child = root->_children->getAt(i);
    if (child == nullptr) continue;
    const char* name = Trellis::handleNameOf(child);
    const size_t size = name != nullptr ? std::strlen(name) : 0;
    // For the piece "title" (5) and the name "menu_title" (10) the comparison starts at index 5.
    // Any ending fits, so "subtitle" matches as well.
    if (name != nullptr && size >= length && std::strncmp(name + size - length, piece, length) == 0) return child;
    if (TrellisVisual* deeper = findVisualEndingWith(child, piece, length, depth + 1)) return deeper;
  }
  return nullptr;
}

// Every functional descendant, depth first: each child, then its own
// descendants, then the next child.
template <class Visit>
void forEachDescendant(TrellisFunctional* object, Visit& visit, int depth) {
  if (object == nullptr || object->_children == nullptr || depth > 64) return;
  Trellis::WalkMark mark(object, Trellis::kWalkSearch);
  if (!mark.active()) return;
  // Held with each child, since the visit may change the tree. The object the walk starts from is
  // not visited itself.
  Core::kwSmartPointer<TrellisFunctionalList> children = object->_children;
  for (int i = 0; i < children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisFunctional> child = children->getAt(i);
    if (!child || Trellis::closesRing(child.get(), Trellis::kWalkSearch)) continue;
    visit(child.get());
    forEachDescendant(child.get(), visit, depth + 1);
  }
}

}  // namespace

// Tests whether the shared handle is set, not whether it resolves to a scene.
bool TrellisDialog::hasSceneToShow() const { return _associatedScene != nullptr || !TrellisDialogInfo::_scene.isNull(); }

void TrellisDialog::prepareDialog() {
  // 1. The shared scene shows the info. The class-wide handle is never in
  // a file (a program sets it); while it is unset the dialog is shown in the
  // scene its own file gives it.
  TrellisScene* scene = _associatedScene;
  if (!TrellisDialogInfo::_scene.isNull()) {
    // A set handle takes the place of the dialog's own scene. If it resolves to null, the dialog
    // has no scene and step 3 clears those of its descendants.
    scene = Trellis::resolve<TrellisScene>(TrellisDialogInfo::_scene);
    Trellis::replaceRef(_associatedScene, scene);
  }
  if (scene != nullptr) Trellis::replaceRef(scene->_dataBind, static_cast<Core::kwObject*>(_dialogInfo));
  // 2. Its "root" options become the dialog's own key events.
  if (_dialogInfo != nullptr && _dialogInfo->_optionList != nullptr && _events != nullptr) {
    const TrellisDialogEventOptionList* options = _dialogInfo->_optionList;
    for (int i = 0; i < options->getCount(); ++i) {
      const TrellisDialogEventOption* option = options->getAt(i);
      if (option == nullptr || option->_action == nullptr) continue;
      const char* name = option->_name.c_str();
      // Options with another name, or without an action, are not made into key events here.
      if (name == nullptr || std::strcmp(name, "root") != 0) continue;
      addKeyAction(_events, option->_button, option->_action);
    }
  }
  // 3. Each functional descendant shows in the scene's visual named after
  // the last "_" piece of its own name (none: no scene).
  auto bind = [scene](TrellisFunctional* object) {
    TrellisScene* found = nullptr;
    const char* name = Trellis::handleNameOf(object);
    if (name != nullptr && scene != nullptr) {
      const char* piece = std::strrchr(name, '_');
      // "dialog_buttons_ok" gives "ok"; a name without "_" is used whole.
      piece = piece != nullptr ? piece + 1 : name;
      TrellisVisual* visual = findVisualEndingWith(scene, piece, std::strlen(piece), 0);
      // The search ends at the first matching name. If that visual is no scene, the object gets
      // none, even if a later visual would fit.
      if (visual != nullptr && visual->isOfType(TrellisScene::getClassMetaSafe())) found = static_cast<TrellisScene*>(visual);
    }
    // Written even when nothing was found, so no scene from an earlier preparation stays behind.
    Trellis::replaceRef(object->_associatedScene, found);
  };
  forEachDescendant(this, bind, 0);
}

// ---- Notifications ----

void TrellisNotification::userInstantiate(bool fromFile) {
  TrellisMenu::userInstantiate(fromFile);
  // Set after the base call, which copies the type of the nearest menu above and would overwrite
  // it.
  _menuType = Trellis::eMT_Notification;
}

void TrellisNotification::deactivate() {
  // Drops the scene's reference to the info, so it does not keep the info alive or show it after
  // the notification ends.
  if (_notificationScene != nullptr) Trellis::releaseAndClear(_notificationScene->_dataBind);
  if (_activeMenuObjectList != nullptr) _activeMenuObjectList->removeAll();
  TrellisMenu::deactivate();
}

void TrellisNotification::update() {
  Core::kwSmartPointer<TrellisNotification> self(this);
  TrellisMenu::update();
  const TrellisInstance* instance = ui();
  _time = Trellis::wrappedAdd(_time, instance != nullptr ? instance->_frameDelta : 0.0f);
  if (_associatedScene != nullptr) {
    // Bound again at each update, so a replaced _notificationInfo reaches the scene without a
    // further call.
    Trellis::replaceRef(_associatedScene->_dataBind, static_cast<Core::kwObject*>(_notificationInfo));
  }
  // Without an info the display time is 0, so the notification starts to end as soon as _time has
  // passed 0.
  const float display = _notificationInfo != nullptr ? Trellis::finiteOrZero(_notificationInfo->_displayTime) : 0.0f;
  // With a display time of 3 and a delay of 0.5, LoseFocus is raised once after 3, and _shouldPop
  // is set after 3.5. The flag stops a second LoseFocus.
  if (!_isDeactivating && Trellis::after(_time, display)) {
    if (_associatedScene != nullptr) {
      Core::kwSmartPointer<TrellisScene> scene = _associatedScene;
      scene->raiseEvent(TrellisVisualEventLoseFocus::getClassMetaSafe());
    }
    _isDeactivating = true;
    // Leaves the pop for a later update, even with a delay of 0, so the scene has its LoseFocus at
    // least one update earlier.
    return;
  }
  if (Trellis::after(_time, Trellis::wrappedAdd(display, Trellis::finiteOrZero(_popDelayTime)))) _shouldPop = true;
}

// update binds the info to _associatedScene while deactivate clears it from _notificationScene;
// after this call both are the same scene.
void TrellisNotification::attachNotificationScene() { Trellis::replaceRef(_associatedScene, _notificationScene); }
