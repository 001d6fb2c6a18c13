#pragma once

#include "core/object/meta/object.h"
#include "core/runtime/text/string_ref.h"

// The settings registry: settings are read by path ("Core/@errorReportLevel":
// section, "/@", key) with a default the caller supplies. Getters return 0
// when the setting exists and 1 when it does not, leaving the output alone;
// with write-back 1 a missing setting takes the caller's current value.
//
// First form: a flat table of up to kMaxSettings path -> text values, set by
// code. Paths are compared as given after skipping leading "/". The XML tree,
// loading, profiles and the meta-field text forms of the values join it with
// the settings services; until then ints parse as decimal and bools as the
// bool text rule of kwStringToBool.

namespace Core {

class kwStringBuf;

class kwRegistry : public kwObject {
 public:
  static constexpr int kMaxSettings = 128;
  static constexpr int kMaxTextLength = 1023;

  kwRegistry() = default;

  // The Core's registry, or null while it has none.
  static kwRegistry* getCurrent();
  static void setCurrent(kwRegistry* registry);

  // Stores (adds or replaces) a value; 1 when the table is full or the path
  // is empty.
  int setString(const char* path, const char* value);
  int setInt(const char* path, int value);
  int setBool(const char* path, bool value);
  // Removes a setting; 1 when there was none.
  int remove(const char* path);
  void clear();

  int getValue(const char* path, kwStringBuf& out, int writeBack = 0);
  int getString(const char* path, kwStringRef& out, int writeBack = 0);
  int getInt(const char* path, int& out, int writeBack = 0);
  int getBool(const char* path, bool& out, int writeBack = 0);
  // Section-plus-key forms: the path "%s/@%s".
  int getString(const char* section, const char* key, kwStringRef& out, int writeBack = 0);
  int getInt(const char* section, const char* key, int& out, int writeBack = 0);
  int getBool(const char* section, const char* key, bool& out, int writeBack = 0);

 private:
  struct Setting {
    kwStringRef path;
    kwStringRef value;
  };
  const Setting* find(const char* path) const;

  Setting _settings[kMaxSettings];
  int _count = 0;
};

}  // namespace Core
