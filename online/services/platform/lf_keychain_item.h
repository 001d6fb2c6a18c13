#pragma once

#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// A keychain item by identifier and access group (empty for none): an
// account text and value data, kept in the platform's secret store.
class lfKeychainItem {
 public:
  lfKeychainItem(const char* identifier, const char* group);

  // False when the item is absent.
  bool getAccount(nhString& out) const;
  bool getValueData(nhString& out) const;
  bool setAccount(const char* account);
  bool setValueData(const char* value);
  bool reset();

 private:
  nhString _identifier;
  nhString _group;
};

}  // namespace loamfast
