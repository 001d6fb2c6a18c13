#include "online/services/loamfast/loamfast_callbacks.h"

#include "framework/callbacks/script_override.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/value_types.h"

using namespace DotNet;

#define KW_LOAMFAST_DEFINE_PLAIN(name)                                                         \
  int LoamfastCallbacks::name##_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {      \
    return kDotNetExitReturnVoid;                                                              \
  }                                                                                            \
  void LoamfastCallbacks::name() {                                                             \
    static const Core::kwName key = ScriptOverride::makeKey(#name);                            \
    ScriptOverride::call(this, key, #name, &name##_Internal);                                  \
  }
KW_LOAMFAST_PLAIN_EVENTS(KW_LOAMFAST_DEFINE_PLAIN)
#undef KW_LOAMFAST_DEFINE_PLAIN

int LoamfastCallbacks::userInterfaceClose_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
int LoamfastCallbacks::userLoggedOn_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}

void LoamfastCallbacks::userInterfaceClose(lfUserInterfaceReasonForClose reason) {
  static const Core::kwName key = ScriptOverride::makeKey("userInterfaceClose");
  DotNetData argument = ScriptOverride::enumeration(static_cast<int32_t>(reason));
  ScriptOverride::call(this, key, "userInterfaceClose", &userInterfaceClose_Internal, &argument, 1);
}

void LoamfastCallbacks::userLoggedOn(bool loggedOn) {
  static const Core::kwName key = ScriptOverride::makeKey("userLoggedOn");
  DotNetData argument = ScriptOverride::boolean(loggedOn);
  ScriptOverride::call(this, key, "userLoggedOn", &userLoggedOn_Internal, &argument, 1);
}

namespace {

// In the order of the virtual operations.
constexpr NativeEntry kLoamfastCallbacksEntries[] = {
    {"userInterfaceOpen_Internal", &LoamfastCallbacks::userInterfaceOpen_Internal, "userInterfaceOpen", ""},
    {"userInterfaceClose_Internal", &LoamfastCallbacks::userInterfaceClose_Internal, "userInterfaceClose",
     "lfUserInterfaceReasonForClose"},
    {"connectionStatusChanged_Internal", &LoamfastCallbacks::connectionStatusChanged_Internal,
     "connectionStatusChanged", ""},
    {"usernameChanged_Internal", &LoamfastCallbacks::usernameChanged_Internal, "usernameChanged", ""},
    {"userLoggedOn_Internal", &LoamfastCallbacks::userLoggedOn_Internal, "userLoggedOn", "bool"},
    {"userLoggedOff_Internal", &LoamfastCallbacks::userLoggedOff_Internal, "userLoggedOff", ""},
    {"backgroundContentDownloadComplete_Internal", &LoamfastCallbacks::backgroundContentDownloadComplete_Internal,
     "backgroundContentDownloadComplete", ""},
    {"backgroundContentDownloadFailed_Internal", &LoamfastCallbacks::backgroundContentDownloadFailed_Internal,
     "backgroundContentDownloadFailed", ""},
    {"sharedCredentialsAccepted_Internal", &LoamfastCallbacks::sharedCredentialsAccepted_Internal,
     "sharedCredentialsAccepted", ""},
    {"sharedCredentialsDenied_Internal", &LoamfastCallbacks::sharedCredentialsDenied_Internal,
     "sharedCredentialsDenied", ""},
    {"facebookNeedsAuthorization_Internal", &LoamfastCallbacks::facebookNeedsAuthorization_Internal,
     "facebookNeedsAuthorization", ""},
    {"facebookAuthorizationSucceeded_Internal", &LoamfastCallbacks::facebookAuthorizationSucceeded_Internal,
     "facebookAuthorizationSucceeded", ""},
    {"facebookAuthorizationFailed_Internal", &LoamfastCallbacks::facebookAuthorizationFailed_Internal,
     "facebookAuthorizationFailed", ""},
    {"makeGoodRewardReadyToClaim_Internal", &LoamfastCallbacks::makeGoodRewardReadyToClaim_Internal,
     "makeGoodRewardReadyToClaim", ""},
    {"emergencyMessageAvailable_Internal", &LoamfastCallbacks::emergencyMessageAvailable_Internal,
     "emergencyMessageAvailable", ""},
    {"emergencyMessageInvalid_Internal", &LoamfastCallbacks::emergencyMessageInvalid_Internal,
     "emergencyMessageInvalid", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kLoamfastCallbacksNatives, "LoamfastCallbacks", kLoamfastCallbacksEntries);

KW_REGISTER_CLASS(LoamfastCallbacks, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kLoamfastCallbacksNatives))
