#pragma once

#include <string>
#include <vector>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "script/debugger/link/mirabel_message.h"

// The live-edit message handler: applies what the tool sends to reflected
// objects named by their handles (create, destroy, rename, field and item
// changes, focus, calls of exposed functions, type descriptions), lets
// callbacks observe or veto each change, and answers through its
// communicator.
//
// Everything here is outside input: a payload is copied into a block one
// byte longer than its length and ended there, so a text without its NUL
// ends at the payload's end; handle parts longer than 256 characters name
// no object; a bad message is answered (unknown object, type, function) or
// dropped.
//
// Exposed functions are meta functions whose record's first word is a
// kwLiveEditFunction: the object (null for a static provider), the argument
// count (at most 4) and the arguments.

namespace DotNet {

class kwDotNetCommunicatorBase;

using kwLiveEditFunction = void (*)(Core::kwObject* object, int count, const Core::kwStringRef* arguments);
// The binary-data hook ("mirabelBinaryDataChanged"): object, block, length.
using kwBinaryDataFunction = void (*)(Core::kwObject* object, const void* data, int length);

constexpr int kHandlePartMaxLength = 256;
// The most messages and payload bytes one message group may hold back.
constexpr int32_t kDefaultGroupMessageLimit = 4096;
constexpr int32_t kDefaultGroupByteLimit = 4 * 1024 * 1024;

#define KW_FIELDS_kwDotNetMessageHandler(F)                                                                      \
  F(_focusedObjectsList, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStringRefList>(),             \
    ::Core::kwConstruct())                                                                                       \
  F(_aliasTable, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwHandleObjectHashTable>(),             \
    ::Core::kwConstruct())                                                                                       \
  F(_callbacks, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Mirabel::kwMirabelBaseCallbackList>(),         \
    ::Core::kwConstruct())                                                                                       \
  F(_numCallbacks, ::Core::kwIntMetaField)                                                                       \
  F(_numShallowCopyAliases, ::Core::kwIntMetaField)                                                              \
  F(_messageGroup, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Mirabel::kwMirabelMessageQueue>(),          \
    ::Core::kwConstruct())                                                                                       \
  F(_groupMessages, ::Core::kwBoolMetaField)                                                                     \
  F(_metaFunctionProviders, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>(),             \
    ::Core::kwConstruct())                                                                                       \
  F(_metaFieldResolver, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaFieldReferenceResolver>(), \
    ::Core::kwConstruct())                                                                                       \
  F(_messageLogging, ::Core::kwBoolMetaField)                                                                    \
  F(_communicator, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetCommunicatorBase>(),        \
    ::Core::kwNotCounted())

class kwDotNetMessageHandler : public Core::kwObject {
  KW_CLASS(kwDotNetMessageHandler, Core::kwObject, KW_FIELDS_kwDotNetMessageHandler)
  kwDotNetMessageHandler() = default;

  void userInstantiate(bool fromFile) override;
  virtual void handleMessage(int kind, const uint8_t* payload, int length);

  // The communicator's entry for every complete frame.
  void receiveMessage(int kind, const uint8_t* payload, int length);
  // Empties the group queue and closes the group (a tool connected).
  void clearGroup();

  void alertUnknownObject(const char* ns, const char* name, const char* ownerNs, const char* ownerName,
                          const char* field);
  void focusObject(const char* ns, const char* name);
  void unfocusObject(const char* ns, const char* name);
  void handleObjectCreated(const char* type, const char* ns, const char* name);
  void destroyObject(const char* ns, const char* name);
  void renameObject(const char* ns, const char* name, const char* newNs, const char* newName);
  void spawnObject(const char* ns, const char* name);
  void handleFieldChange(const char* ns, const char* name, const char* field, const char* value);
  void handleObjectFields(char* text);
  void handleItemRemoved(const char* ns, const char* name, const char* item);
  void handleBinaryData(const uint8_t* payload, int length);
  void callFunction(const char* text);
  void sendExposedFunctions(const char* type);
  void describeType(const char* type);

  // The object bound to ns.name, or null (also for over-long parts).
  static Core::kwObject* findObject(const char* ns, const char* name);

  // Registered statics: classes whose exposed static functions can be
  // called by name (made once the class is registered, released at
  // shut-down).
  static Core::kwMetaObjectList* getStaticMetaFunctionProviders();

  Core::kwStringRefList* _focusedObjectsList = nullptr;  // handle texts re-sent periodically
  Core::kwHandleObjectHashTable* _aliasTable = nullptr;  // handle -> kwHandleList of aliases
  Mirabel::kwMirabelBaseCallbackList* _callbacks = nullptr;
  int32_t _numCallbacks = 0;
  int32_t _numShallowCopyAliases = 0;
  Core::kwMemoryPool* _objectPool = nullptr;  // pool of objects made for the tool
  Mirabel::kwMirabelMessageQueue* _messageGroup = nullptr;  // held back while a group is open
  bool _groupMessages = false;
  // Bounds of one group (the communicator's settings) and its bytes so far.
  int32_t _groupMessageLimit = kDefaultGroupMessageLimit;
  int32_t _groupByteLimit = kDefaultGroupByteLimit;
  int64_t _groupBytes = 0;
  Core::kwObjectList* _metaFunctionProviders = nullptr;
  Core::kwMetaFieldReferenceResolver* _metaFieldResolver = nullptr;
  bool _messageLogging = false;
  kwDotNetCommunicatorBase* _communicator = nullptr;  // the owner, not counted

  inline static Core::kwMetaObjectList* _staticMetaFunctionProviders = nullptr;

  // The objects made for the tool (a handle binding alone does not keep an
  // object); destroying one through the tool drops it here.
  std::vector<Core::kwSmartPointer<Core::kwObject>> _created;

 private:
  // Sends an event to every callback; true when one set `handled`.
  bool notify(int kind, Core::kwObject* object, const char* ns, const char* name, const char* text,
              Core::kwMetaField* field, Core::kwMetaObject* meta);
  void post(int kind, const std::string& text);
  void changeField(Core::kwObject* object, const char* ns, const char* name, Core::kwMetaField* field,
                   const char* value);
};

// Splits text in place at "^" (empty pieces kept).
std::vector<char*> splitFields(char* text);

}  // namespace DotNet
