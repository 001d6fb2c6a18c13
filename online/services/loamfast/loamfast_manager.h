#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

class KeyValuePairList;

// The online manager the application shell and the frame loop call.
//
// First form: the online layer is left off (`_enableLoamfast` false): the
// manager starts nothing, its update only counts, and notification payloads
// go to no handler; the remote-notification token is kept. The online
// services parts complete it.

#define KW_FIELDS_LoamfastSettings(F)                                                \
  F(_enableLoamfast, Core::kwBoolMetaField)                                          \
  F(_validateDownloadedContentOnFirstLoad, Core::kwBoolMetaField)

class LoamfastSettings : public Core::kwObject {
  KW_CLASS(LoamfastSettings, Core::kwObject, KW_FIELDS_LoamfastSettings)
 public:
  explicit LoamfastSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  bool _enableLoamfast = false;
  bool _validateDownloadedContentOnFirstLoad = false;
};

#define KW_FIELDS_LoamfastManager(F)                                                                   \
  F(_settings, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastSettings>(), Core::kwConstruct(),   \
    Core::kwReconstruct())                                                                             \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                      \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())                                       \
  F(_notificationCount, Core::kwIntMetaField, Core::kwNotPersistent())

class LoamfastManager : public Core::kwTSingleton<LoamfastManager> {
  KW_CLASS_VIA(LoamfastManager, Core::kwSingleton, Core::kwTSingleton<LoamfastManager>, KW_FIELDS_LoamfastManager)
 public:
  explicit LoamfastManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  virtual void update(float) { ++_updateCount; }
  virtual void deinitialize() { _initialized = false; }
  // Hands the payload to the notification handler (none in this form).
  virtual void handleNotification(KeyValuePairList* payload);

  LoamfastSettings* _settings = nullptr;  // created
  bool _initialized = false;
  int _updateCount = 0;
  int _notificationCount = 0;
};

// The device token for remote notifications.
void lfSetRemoteNotificationToken(const uint8_t* token, size_t length);
const std::vector<uint8_t>& lfGetRemoteNotificationToken();
