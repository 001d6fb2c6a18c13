#include "ui/scripted/trellis_scripted_common.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/script_meta_object.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_visual.h"

KW_REGISTER_CLASS(TrellisScriptedCommon, KW_FIELDS_TrellisScriptedCommon, Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  Core::kwOwnMetaField{})
KW_REGISTER_CLASS(TrellisScriptedCommonList, KW_NO_FIELDS, Core::kwHolds<TrellisScriptedCommon>{})
KW_REGISTER_CLASS(TrellisNonRefCountedScriptedCommonList, KW_NO_FIELDS, Core::kwHolds<TrellisScriptedCommon>{})

void TrellisScriptedCommon::userRelease() {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    ui->removeScriptedObject(this);
    if (ui->_clickableObjects != nullptr) {
      for (int i = ui->_clickableObjects->find(this); i >= 0; i = ui->_clickableObjects->find(this)) {
        ui->_clickableObjects->remove(i);
      }
    }
  }
  DotNet::Object::userRelease();
}

float TrellisScriptedCommon::getAbsolutePositionZ() const {
  const TrellisVisual* visual = getVisual();
  return visual != nullptr && visual->_box != nullptr ? visual->_box->_fullTransform.m[3][2] : 0.0f;
}

bool TrellisScriptedCommon::getClicksCanPierce() const {
  if (_clicksCanPierce) return true;
  const TrellisVisual* visual = getVisual();
  if (visual == nullptr) return false;
  // A visual that hangs in no tree stops nothing.
  return visual->_parent.isNull() || visual->_parent.getObject() == nullptr;
}
