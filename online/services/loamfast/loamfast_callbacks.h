#pragma once

#include <cstdint>

#include "core/object/registration/class_registration.h"
#include "script/system/system_object.h"
#include "script/vm/method_call.h"

// The online layer's events as a script class: a script subclass overrides
// the events it wants, and each native operation calls that override (see
// framework/callbacks/script_override.h) or does nothing.

// Why the web user interface closed (the script-visible reasons).
enum lfUserInterfaceReasonForClose : int32_t {
  LF_UI_STILL_OPEN = 0,
  LF_UI_CLOSE_LOGIN = 1,
  LF_UI_CLOSE_LOGOUT = 2,
  LF_UI_CLOSE_CANCEL = 3,
  LF_UI_CLOSE_TERMINATE_LOGIN = 4,
  LF_UI_CLOSE_UNKNOWN = 5,
  LF_UI_CLOSE_INVALID_TOKEN = 6,
  LF_UI_CLOSE_FACEBOOK_REAUTH = 7,
  LF_UI_CLOSE_MULTIPLE_LOG_ON = 8,
  LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED = 9,
  LF_UI_CLOSE_AD_NOT_SHOWN = 10,
};

// The events without arguments, in the order of the virtual operations
// (userInterfaceClose and userLoggedOn, which take one, sit second and
// fifth).
#define KW_LOAMFAST_PLAIN_EVENTS(X)    \
  X(userInterfaceOpen)                 \
  X(connectionStatusChanged)           \
  X(usernameChanged)                   \
  X(userLoggedOff)                     \
  X(backgroundContentDownloadComplete) \
  X(backgroundContentDownloadFailed)   \
  X(sharedCredentialsAccepted)         \
  X(sharedCredentialsDenied)           \
  X(facebookNeedsAuthorization)        \
  X(facebookAuthorizationSucceeded)    \
  X(facebookAuthorizationFailed)       \
  X(makeGoodRewardReadyToClaim)        \
  X(emergencyMessageAvailable)         \
  X(emergencyMessageInvalid)

class LoamfastCallbacks : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastCallbacks, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  virtual void userInterfaceOpen();
  virtual void userInterfaceClose(lfUserInterfaceReasonForClose reason);
  virtual void connectionStatusChanged();
  virtual void usernameChanged();
  virtual void userLoggedOn(bool loggedOn);
  virtual void userLoggedOff();
  virtual void backgroundContentDownloadComplete();
  virtual void backgroundContentDownloadFailed();
  virtual void sharedCredentialsAccepted();
  virtual void sharedCredentialsDenied();
  virtual void facebookNeedsAuthorization();
  virtual void facebookAuthorizationSucceeded();
  virtual void facebookAuthorizationFailed();
  virtual void makeGoodRewardReadyToClaim();
  virtual void emergencyMessageAvailable();
  virtual void emergencyMessageInvalid();

  // The script methods' native bodies: each does nothing and returns 3.
#define KW_LOAMFAST_DECLARE_DEFAULT(name) \
  static int name##_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  KW_LOAMFAST_PLAIN_EVENTS(KW_LOAMFAST_DECLARE_DEFAULT)
  KW_LOAMFAST_DECLARE_DEFAULT(userInterfaceClose)
  KW_LOAMFAST_DECLARE_DEFAULT(userLoggedOn)
#undef KW_LOAMFAST_DECLARE_DEFAULT
};
