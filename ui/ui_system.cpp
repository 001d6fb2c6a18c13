/*
 * Logs each UI request in one shared list and forwards domain requests to the TrellisInstance, if
 * there is one.
 */
#include "ui/ui_system.h"

#include "core/object/containers/smart_pointer.h"
#include "framework/level/level.h"
#include "ui/instance/trellis_instance.h"

KW_REGISTER_CLASS(UISystem, KW_NO_FIELDS)

std::vector<std::string>& UISystem::calls() {
  static std::vector<std::string> made;
  return made;
}

void UISystem::createNotification(const char* text, Core::kwObject*) {
  calls().push_back(std::string("notify:") + (text != nullptr ? text : ""));
}

void UISystem::openDomains(const Core::kwStringRefList* names) {
  if (names == nullptr) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  for (int i = 0; i < names->getCount(); ++i) {
    const char* name = (*names)[i].c_str();
    // Logged before the checks, so a request shows up even when no UI exists; a null name is
    // logged as "open:".
    calls().push_back(std::string("open:") + (name != nullptr ? name : ""));
    if (ui != nullptr && name != nullptr) ui->openDomain(name);
  }
}

void UISystem::closeDomains(const Core::kwStringRefList* names) {
  if (names == nullptr) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  for (int i = 0; i < names->getCount(); ++i) {
    const char* name = (*names)[i].c_str();
    calls().push_back(std::string("close:") + (name != nullptr ? name : ""));
    // Unlike opening, closing also needs an initialised UI.
    if (ui == nullptr || !ui->_initialized || name == nullptr) continue;
    // Holds a reference across the three calls, so the instance survives if closing menus or
    // updating releases it elsewhere.
    Core::kwSmartPointer<TrellisInstance> keep(ui);
    ui->closeDomainMenus(name);
    ui->update(0.0f);
    ui->closeDomain(name);
  }
}
