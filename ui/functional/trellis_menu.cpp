#include "ui/functional/trellis_menu.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list.h"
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

void TrellisMenu::setActiveObject(TrellisFunctional* object, int player) {
  if (object == nullptr || _activeMenuObjectList == nullptr) return;
  if (player < Trellis::kP1 || player > Trellis::kP4) player = object->getPlayer();
  if (player < Trellis::kP1 || player > Trellis::kP4) return;
  const int slot = player - 1;
  Core::kwSmartPointer<TrellisFunctional> keep(object);
  if (slot < _activeMenuObjectList->getCount()) {
    Core::kwSmartPointer<TrellisFunctional> holder = _activeMenuObjectList->getAt(slot);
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
  object->fireEvent(TrellisFunctionalEventGainFocus::getClassMetaSafe());
}

bool TrellisMenu::compareMenuPriority(const TrellisMenu* a, const TrellisMenu* b) {
  return a != nullptr && b != nullptr && a->_priority > b->_priority;
}

void TrellisNotification::attachNotificationScene() {
  Core::kwObjectReplaceRef(_associatedScene, _notificationScene);
  _associatedScene = _notificationScene;
}
