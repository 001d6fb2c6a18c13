#pragma once

namespace loamfast {

class lfNetworkTask;
class lfNetworkUserCredentials;
class lfNetworkYrLoginCredentials;

// Where the credential requests report: the player monitor installs
// itself while started and takes each report only from its pending task.
class lfCredentialsReceiver {
 public:
  virtual ~lfCredentialsReceiver() = default;
  virtual void onLsgCredentials(lfNetworkTask* task, lfNetworkUserCredentials* credentials) = 0;
  virtual void onAccountCredentials(lfNetworkTask* task, lfNetworkYrLoginCredentials* credentials) = 0;
  virtual void onRequestDropped(lfNetworkTask* task) = 0;
  virtual void onRegisteredLoginFailed(lfNetworkTask* task) = 0;
  virtual void onTokenRejected(lfNetworkTask* task) = 0;
  static void set(lfCredentialsReceiver* receiver);
  static lfCredentialsReceiver* get();
};

}  // namespace loamfast
