/*
 * Registers the script base classes for notification processors and messages, and carries calls in
 * both directions. Scripts reach the engine through the two native tables, whose functions check
 * the class of slot 0 before using it. The engine reaches scripts through processUserInfo, which
 * hands ScriptOverride::call the method name, the native body and the wrapped argument. Both
 * script classes are marked abstract after registration and again by their setupDynamic natives.
 */
#include "framework/callbacks/script_messages.h"

#include "framework/callbacks/script_override.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/value_types.h"
#include "scripting/manager/script_services.h"

using namespace DotNet;

namespace {

void markProcessorAbstract() {
  // The class meta may not exist yet, in which case nothing is marked. The flag is added with OR,
  // so the other properties survive and a second marking changes nothing.
  if (DotNetNotificationProcessor::_classMeta != nullptr) {
    DotNetNotificationProcessor::_classMeta->_properties |= Core::kwMetaAbstract;
  }
}
void markMessageAbstract() {
  if (DotNetMessage::_classMeta != nullptr) DotNetMessage::_classMeta->_properties |= Core::kwMetaAbstract;
}

int returnVoid(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

int processorGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = dynamic_cast<DotNetNotificationProcessor*>(objectArgument(call, 0));
  return returnObject(result, self != nullptr ? self->getMeta() : nullptr);
}
int processorSetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  markProcessorAbstract();
  return kDotNetExitReturnVoid;
}

int messageGetSender(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The cast asks for Message, which has the sender field, while getMeta below needs a
  // DotNetMessage.
  auto* self = dynamic_cast<Message*>(objectArgument(call, 0));
  return returnObject(result, self != nullptr ? self->_messageSender : nullptr);
}
int messageSetSender(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* self = dynamic_cast<Message*>(objectArgument(call, 0));
  if (self == nullptr) return kDotNetExitReturnVoid;
  // A null or an object that is not an Entity gives a null sender, so such a call clears the old
  // sender instead of being ignored.
  auto* sender = dynamic_cast<Entity*>(objectArgument(call, 1));
  // The counts are adjusted while the field still names the old sender. Assigning first would lose
  // that pointer, and its reference would never be released.
  Core::kwObjectReplaceRef(self->_messageSender, sender);
  self->_messageSender = sender;
  return kDotNetExitReturnVoid;
}
int messageGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = dynamic_cast<DotNetMessage*>(objectArgument(call, 0));
  return returnObject(result, self != nullptr ? self->getMeta() : nullptr);
}
int messageSetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  markMessageAbstract();
  return kDotNetExitReturnVoid;
}

// The last text names the class of the member's argument, and is empty for members without one.
constexpr NativeEntry kProcessorEntries[] = {
    {"processUserInfo_Internal", &DotNetNotificationProcessor::processUserInfo_Internal, "processUserInfo",
     "KeyValuePairList"},
    {"getMeta_Internal", &processorGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &processorSetupDynamic, "setupDynamic", ""},
};
constexpr NativeEntry kMessageEntries[] = {
    {"get_MessageSender_Internal", &messageGetSender, "get_MessageSender", ""},
    {"set_MessageSender_Internal", &messageSetSender, "set_MessageSender", "Entity"},
    {"getMeta_Internal", &messageGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &messageSetupDynamic, "setupDynamic", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kDotNetNotificationProcessorNatives, "DotNetNotificationProcessor", kProcessorEntries);
KW_BINDING_NATIVE_TABLE(kDotNetMessageNatives, "DotNetMessage", kMessageEntries);

// The two script classes are marked abstract in a post-registration step because the marking needs
// their class meta.
KW_REGISTER_CLASS(NotificationProcessor, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetNotificationProcessor, KW_FIELDS_ScriptOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markProcessorAbstract},
                  KW_BINDING_NATIVES(kDotNetNotificationProcessorNatives))
KW_REGISTER_CLASS(DotNetMessage, KW_FIELDS_ScriptOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markMessageAbstract}, KW_BINDING_NATIVES(kDotNetMessageNatives))

int DotNetNotificationProcessor::processUserInfo_Internal(DotNetMethodCall* call, DotNetThread* thread,
                                                          DotNetData* result) {
  // The native body does nothing and leaves the result untouched.
  return returnVoid(call, thread, result);
}

void DotNetNotificationProcessor::processUserInfo(KeyValuePairList* userInfo) {
  // The argument lives on the stack for the length of the call. The count of 1 covers only
  // userInfo, since the processor itself is passed separately.
  DotNetData argument = ScriptOverride::object(userInfo);
  ScriptOverride::call(this, "processUserInfo", &processUserInfo_Internal, &argument, 1);
}
