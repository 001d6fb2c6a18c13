#include "core/runtime/settings/registry.h"

#include <atomic>

#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

std::atomic<kwRegistry*> gCurrentRegistry{nullptr};

const char* skipSlashes(const char* path) {
  while (path != nullptr && *path == '/') ++path;
  return path;
}

}  // namespace

kwRegistry* kwRegistry::getCurrent() { return gCurrentRegistry.load(std::memory_order_acquire); }

void kwRegistry::setCurrent(kwRegistry* registry) { gCurrentRegistry.store(registry, std::memory_order_release); }

const kwRegistry::Setting* kwRegistry::find(const char* path) const {
  path = skipSlashes(path);
  if (kwIsEmptyString(path)) return nullptr;
  for (int i = 0; i < _count; ++i) {
    if (kwStrcmp(_settings[i].path.c_str(), path) == 0) return &_settings[i];
  }
  return nullptr;
}

int kwRegistry::setString(const char* path, const char* value) {
  path = skipSlashes(path);
  if (kwIsEmptyString(path)) return 1;
  kwStackStringBuf<kMaxTextLength + 1> text;
  text.set(value != nullptr ? value : "");
  if (const Setting* found = find(path)) {
    const_cast<Setting*>(found)->value.assignBuffer(text);
    return 0;
  }
  if (_count == kMaxSettings) {
    KW_REPORT_BREAK(kwReportError("Registry: no room for the setting \"%s\" (%d settings).", path, kMaxSettings));
    return 1;
  }
  _settings[_count].path.assign(path);
  _settings[_count].value.assignBuffer(text);
  ++_count;
  return 0;
}

int kwRegistry::setInt(const char* path, int value) {
  kwStackStringBuf<16> text;
  text.appendInt(value);
  return setString(path, text.c_str());
}

int kwRegistry::setBool(const char* path, bool value) { return setString(path, value ? "true" : "false"); }

int kwRegistry::remove(const char* path) {
  const Setting* found = find(path);
  if (found == nullptr) return 1;
  const int index = static_cast<int>(found - _settings);
  for (int i = index; i + 1 < _count; ++i) _settings[i] = _settings[i + 1];
  --_count;
  _settings[_count].path.clear();
  _settings[_count].value.clear();
  return 0;
}

void kwRegistry::clear() {
  for (int i = 0; i < _count; ++i) {
    _settings[i].path.clear();
    _settings[i].value.clear();
  }
  _count = 0;
}

int kwRegistry::getValue(const char* path, kwStringBuf& out, int writeBack) {
  const Setting* found = find(path);
  if (found == nullptr) {
    if (writeBack == 1) setString(path, out.c_str());
    return 1;
  }
  out.set(found->value.c_str());
  return 0;
}

int kwRegistry::getString(const char* path, kwStringRef& out, int writeBack) {
  const Setting* found = find(path);
  if (found == nullptr) {
    if (writeBack == 1) setString(path, out.c_str());
    return 1;
  }
  out = found->value;
  return 0;
}

int kwRegistry::getInt(const char* path, int& out, int writeBack) {
  const Setting* found = find(path);
  if (found == nullptr) {
    if (writeBack == 1) setInt(path, out);
    return 1;
  }
  bool ok = false;
  const int value = static_cast<int>(kwScanValue("%d", found->value.c_str(), 0, &ok));
  if (ok) out = value;
  return 0;
}

int kwRegistry::getBool(const char* path, bool& out, int writeBack) {
  const Setting* found = find(path);
  if (found == nullptr) {
    if (writeBack == 1) setBool(path, out);
    return 1;
  }
  bool ok = false;
  const bool value = kwStringToBool(found->value.c_str(), 0, &ok);
  if (ok) out = value;
  return 0;
}

int kwRegistry::getString(const char* section, const char* key, kwStringRef& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", section != nullptr ? section : "", key != nullptr ? key : "");
  return getString(path.c_str(), out, writeBack);
}

int kwRegistry::getInt(const char* section, const char* key, int& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", section != nullptr ? section : "", key != nullptr ? key : "");
  return getInt(path.c_str(), out, writeBack);
}

int kwRegistry::getBool(const char* section, const char* key, bool& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", section != nullptr ? section : "", key != nullptr ? key : "");
  return getBool(path.c_str(), out, writeBack);
}

}  // namespace Core
