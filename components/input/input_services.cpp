#include "components/input/input_services.h"

#include <algorithm>

KW_REGISTER_CLASS(InputManager, KW_FIELDS_InputManager)
KW_REGISTER_CLASS(ComponentUpdateBalancer, KW_FIELDS_ComponentUpdateBalancer)

bool Input::getInputDown(int id, int) { return std::find(_downIds.begin(), _downIds.end(), id) != _downIds.end(); }

bool Input::getInputDown(const char* name, int) {
  if (name == nullptr) return false;
  return std::find(_downNames.begin(), _downNames.end(), name) != _downNames.end();
}

void Input::press(int id) { _downIds.push_back(id); }

void Input::press(const char* name) {
  if (name != nullptr) _downNames.emplace_back(name);
}

void Input::releaseAll() {
  _downIds.clear();
  _downNames.clear();
}
