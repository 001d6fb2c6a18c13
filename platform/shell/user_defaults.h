#pragma once

#include <map>
#include <optional>
#include <string>

// The application's standard user defaults stand-in: texts by key for the
// life of the process (the deployment or a test sets them). Main thread
// only.

namespace PlatformShell {

class UserDefaults {
 public:
  static UserDefaults& standard();
  std::optional<std::string> getString(const std::string& key) const;
  void setString(const std::string& key, const std::string& value);
  void remove(const std::string& key);

 private:
  std::map<std::string, std::string> _values;
};

}  // namespace PlatformShell
