#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/net/http_rest_storage_device.h"
#include "core/runtime/text/string_ref.h"

// A small key-value store for the scripts: integers and strings per user
// under a key, each value a file of its own below the media "netdb:", so
// that the device mounted there (normally an HTTP REST device) decides
// where the records live.
//
//   record path  "netdb:/" user "/" key "." type     (type "int" or "string";
//                the user "me" is stored as "unknown")
//   int record     the 4 bytes of the value in memory order
//   string record  the characters, no terminator
//
// Users and keys come from scripts, so a name that could leave its folder
// or change the path is refused: empty names, names holding '/', '\\',
// "..", a control character, or more text than the record path holds. A
// record larger than its read buffer (an int over 4 bytes, a string over
// kStringRecordLimit) is refused, never read past the buffer; shorter int
// records read with the missing bytes 0.
//
// Every operation returns 0 on success and 1 on failure, fails at once
// while _active is false, prints nothing and leaves output values alone on
// failure.
//
// What sets _active and mounts _storage under "netdb:" belongs to the
// caller.

namespace Utils {


#define KW_FIELDS_kwNetworkDatabase(F)                                                                   \
  F(_active, Core::kwBoolMetaField)                                                                       \
  F(_storage, Core::kwObjectRefMetaField, Core::kwRefersTo<kwHttpRestStorageDevice>(), Core::kwConstruct(), \
    Core::kwReconstruct())

class kwNetworkDatabase : public Core::kwTSingleton<kwNetworkDatabase> {
  KW_CLASS_VIA(kwNetworkDatabase, Core::kwSingleton, Core::kwTSingleton<kwNetworkDatabase>, KW_FIELDS_kwNetworkDatabase)
 public:
  static constexpr int kStringBufferBytes = 4096;
  static constexpr int kStringRecordLimit = kStringBufferBytes - 1;
  static constexpr int kIntRecordLimit = 4;

  explicit kwNetworkDatabase(Core::kwMemoryPool* pool = nullptr);
  ~kwNetworkDatabase() override;

  int setInt(const char* user, const char* key, int32_t value);
  int setString(const char* user, const char* key, const char* text);
  // value is stored only on success.
  int getInt(const char* user, const char* key, int32_t* value);
  int getString(const char* user, const char* key, Core::kwStringRef* text);
  int removeInt(const char* user, const char* key);
  int removeString(const char* user, const char* key);

  void setActive(bool active) { _active = active; }
  bool isActive() const { return _active; }
  kwHttpRestStorageDevice* getStorage() const { return _storage; }

  // The record path of a user's key of a type into out; 1 when a name is
  // refused (see above) or the path does not fit.
  static int buildRecordPath(const char* user, const char* key, const char* type, char* out, size_t capacity);

  // Registered fields, in order.
  bool _active = false;
  kwHttpRestStorageDevice* _storage = nullptr;  // the device meant for "netdb:" (counted)

 protected:
  void userRelease() override;

 private:
  int write(const char* path, const void* data, uint32_t size);
  // Reads the whole record into buffer; 1 when it is larger than capacity.
  int read(const char* path, void* buffer, uint32_t capacity);
  int remove(const char* path);
};

}  // namespace Utils
