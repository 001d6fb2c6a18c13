#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/systems_level/camera_system.h"
#include "script/vm/method_call.h"

class KeyValuePairList;

// Script-overridable receivers of notification payloads and the base of
// script messages.
//
// NotificationProcessor is the native receiver of a notification's user
// information (one key-value pair per entry). DotNetNotificationProcessor is
// the script class scripts derive from: its processUserInfo calls the
// script's "processUserInfo" override (framework/callbacks/script_override.h)
// with the list, or does nothing. DotNetMessage is the base of messages
// written in script: each instance carries its script class in `_meta`, so
// an entity finds the "on" + class-name handlers of its script components.
// Both classes are abstract for native code (setupDynamic marks them so
// again).

class NotificationProcessor : public Core::kwObject {
  KW_CLASS(NotificationProcessor, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit NotificationProcessor(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // Base behaviour: nothing.
  virtual void processUserInfo(KeyValuePairList* /*userInfo*/) {}
};

#define KW_FIELDS_ScriptOwnMeta(F)                                                                        \
  F(_meta, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted(),     \
    Core::kwNotPersistent())

class DotNetNotificationProcessor : public NotificationProcessor {
  KW_CLASS_MEMBERS(DotNetNotificationProcessor, NotificationProcessor, NotificationProcessor, KW_FIELDS_ScriptOwnMeta)
 public:
  explicit DotNetNotificationProcessor(Core::kwMemoryPool* pool = nullptr) : NotificationProcessor(pool) {}
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }

  void processUserInfo(KeyValuePairList* userInfo) override;

  static int processUserInfo_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's class
};

class DotNetMessage : public Message {
  KW_CLASS_MEMBERS(DotNetMessage, Message, Message, KW_FIELDS_ScriptOwnMeta)
 public:
  explicit DotNetMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's class
};
