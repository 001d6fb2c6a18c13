#include "ui/ui_system.h"

#include "framework/level/level.h"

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
  for (int i = 0; i < names->getCount(); ++i) calls().push_back(std::string("open:") + (*names)[i].c_str());
}

void UISystem::closeDomains(const Core::kwStringRefList* names) {
  if (names == nullptr) return;
  for (int i = 0; i < names->getCount(); ++i) calls().push_back(std::string("close:") + (*names)[i].c_str());
}
