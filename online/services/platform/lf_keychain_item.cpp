#include "online/services/platform/lf_keychain_item.h"

#include <string>

#include "platform/keychain/secret_store.h"

namespace loamfast {

lfKeychainItem::lfKeychainItem(const char* identifier, const char* group)
    : _identifier(identifier ? identifier : ""), _group(group ? group : "") {}

bool lfKeychainItem::getAccount(nhString& out) const {
  std::string account;
  if (!PlatformKeychain::SecretStore::read(_identifier.getBuffer(), _group.getBuffer(), &account, nullptr)) return false;
  out = account.c_str();
  return true;
}

bool lfKeychainItem::getValueData(nhString& out) const {
  std::string value;
  if (!PlatformKeychain::SecretStore::read(_identifier.getBuffer(), _group.getBuffer(), nullptr, &value)) return false;
  out = value.c_str();
  return true;
}

bool lfKeychainItem::setAccount(const char* account) {
  std::string value;
  PlatformKeychain::SecretStore::read(_identifier.getBuffer(), _group.getBuffer(), nullptr, &value);
  return PlatformKeychain::SecretStore::write(_identifier.getBuffer(), _group.getBuffer(), account ? account : "", value);
}

bool lfKeychainItem::setValueData(const char* value) {
  std::string account;
  PlatformKeychain::SecretStore::read(_identifier.getBuffer(), _group.getBuffer(), &account, nullptr);
  return PlatformKeychain::SecretStore::write(_identifier.getBuffer(), _group.getBuffer(), account, value ? value : "");
}

bool lfKeychainItem::reset() { return PlatformKeychain::SecretStore::remove(_identifier.getBuffer(), _group.getBuffer()); }

}  // namespace loamfast
