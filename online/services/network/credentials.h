#pragma once

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

namespace loamfast {

class lfNetworkTask;
class lfNetworkTaskLSGAuthenticate;

// A player's lobby credentials: a name and the two factories the lobby
// login sequence calls.
class lfNetworkUserCredentials : public nhRefCounted {
 public:
  ~lfNetworkUserCredentials() override = default;
  // The optional account step; no kind of credentials of this system has one.
  virtual lfNetworkTask* createAccountTask() { return nullptr; }
  // A new (uncounted) authentication task, or null.
  virtual lfNetworkTaskLSGAuthenticate* createAuthenticateTask() = 0;
  // Diagnostic hook; prints nothing.
  virtual void print(const char* label) const { (void)label; }

  nhString _name;
};

// The lobby credentials the account services hand out: the user name, the
// enciphered ticket and the client key.
class lfNetworkUserCredentialsYRTicket : public lfNetworkUserCredentials {
 public:
  lfNetworkUserCredentialsYRTicket(const char* name, const char* ticket, const char* clientKey) {
    _name = name;
    _ticket = ticket;
    _clientKey = clientKey;
  }
  lfNetworkTaskLSGAuthenticate* createAuthenticateTask() override;

  nhString _ticket;
  nhString _clientKey;
};

// A registered player's account credentials.
class lfYrTokenCredentials : public nhRefCounted {
 public:
  nhString _token;
  nhString _userId;
  nhString _corvaneToken;
  nhString _corvaneId;
  nhString _loginPath;
};

// The answer of a registered login.
class lfNetworkYrLoginCredentials : public nhRefCounted {
 public:
  nhString _userId;
  nhString _token;
  nhString _corvaneId;
  nhString _corvaneToken;
  nhString _lsgUserId;
};

}  // namespace loamfast
