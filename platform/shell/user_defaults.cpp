#include "platform/shell/user_defaults.h"

namespace PlatformShell {

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults;
  return defaults;
}

std::optional<std::string> UserDefaults::getString(const std::string& key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

void UserDefaults::setString(const std::string& key, const std::string& value) { _values[key] = value; }

void UserDefaults::remove(const std::string& key) { _values.erase(key); }

}  // namespace PlatformShell
