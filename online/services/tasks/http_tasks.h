#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"
#include "online/services/network/credentials.h"
#include "online/services/tasks/credentials_receiver.h"
#include "online/services/tasks/lobby_tasks.h"

struct cJSON;

namespace loamfast {

class lfCertificateOverride;

// One web-service request through the SDK's HTTP client, as a task.
class lfNetworkTaskHttp : public lfNetworkTaskNetherhall {
 public:
  enum Method : int32_t { METHOD_GET = 0, METHOD_POST = 1, METHOD_NONE = -1 };

  lfNetworkTaskHttp();
  // A GET into the caller's buffer.
  lfNetworkTaskHttp(const char* url, void* buffer, uint32_t capacity);
  // A POST of the body.
  lfNetworkTaskHttp(const char* url, const char* contentType, const char* body);
  ~lfNetworkTaskHttp() override;

  int32_t start() override;
  int32_t update() override;
  void finish() override {}
  bool getCompletedSuccessfully() const override { return _succeeded; }
  void abort() override;
  // The response code once the client finished (status 2 or 3), else 0.
  int32_t getResponseCode() const;
  // The response bytes received into the buffer (at most its capacity).
  uint32_t getResponseLength() const;
  // Makes a zero-filled response buffer of the task's own.
  bool useOwnResponseBuffer(uint32_t capacity);

  nhHTTPWrapper& getClient() { return _client; }

  // The downloaded certificates the lobby manager keeps (they add to the
  // trusted bundle while allowed and in force).
  //
  // The lobby manager installs its override while it exists.
  static void setCertificateOverride(const lfCertificateOverride* certificates) { sCertificates = certificates; }
  static const lfCertificateOverride* getCertificateOverride() { return sCertificates; }

  nhString _url;
  nhString _contentType;
  nhString _body;
  void* _responseBuffer = nullptr;
  uint32_t _responseCapacity = 0;
  uint32_t _rangeStart = 0;
  uint32_t _rangeEnd = 0;
  nhDownloadInterceptor* _downloadTarget = nullptr;
  int32_t _method = METHOD_NONE;
  bool _succeeded = false;

 private:
  void configureClient();
  nhHTTPWrapper _client;
  bool _ownsResponseBuffer = false;
  static const lfCertificateOverride* sCertificates;
};

// JSON answers of the account services, read over exactly the bytes
// received; members compared without regard to case.
class lfTaskGetLsgCredentials : public lfNetworkTaskHttp {
 public:
  static constexpr uint32_t kResponseBytes = 1024;
  lfTaskGetLsgCredentials(const char* url, const char* body);
  // Lobby credentials from an answer, or null.
  static lfNetworkUserCredentialsYRTicket* parseLsgCredentials(const char* bytes, uint32_t length);
  nhReference<lfNetworkUserCredentialsYRTicket> _credentials;
};

class lfTaskGetAnonymousYrLsgCredentials : public lfTaskGetLsgCredentials {
 public:
  explicit lfTaskGetAnonymousYrLsgCredentials(const char* url);
  // Without the device's account name or password (they could not be
  // made) nothing is sent: the request fails at once.
  int32_t start() override;

 private:
  static void onDone(lfNetworkTask* task);
  bool _withoutAccount = false;
};

class lfTaskGetRegisteredYrCredentials : public lfNetworkTaskHttp {
 public:
  lfTaskGetRegisteredYrCredentials(const char* url, const char* userName, const char* password);
  static lfNetworkYrLoginCredentials* parseAccountCredentials(const char* bytes, uint32_t length);
  nhReference<lfNetworkYrLoginCredentials> _credentials;

 private:
  static void onDone(lfNetworkTask* task);
};

class lfTaskGetRegisteredYrLsgCredentials : public lfTaskGetLsgCredentials {
 public:
  lfTaskGetRegisteredYrLsgCredentials(const char* url, lfYrTokenCredentials* token);
  nhReference<lfYrTokenCredentials> _token;

 private:
  static void onDone(lfNetworkTask* task);
};

// The profile of a registered player.
class lfTaskGetYRProfileData : public lfNetworkTaskHttp {
 public:
  lfTaskGetYRProfileData(lfYrTokenCredentials* credentials, uint64_t userId);
  int32_t start() override;
  void finish() override;
  // Reads an answer's age, gender and country.
  void readProfile(const char* bytes, uint32_t length);

  uint64_t _userId;
  nhReference<lfYrTokenCredentials> _token;
  int32_t _age = 0;
  int32_t _gender = 0;
  nhString _countryText;
  const char* _country = nullptr;
};

// A JSON object of text members, escaped by cJSON.
nhString makeJsonBody(const char* const (*pairs)[2], uint32_t count);

// 0 when queued (on the manager, else the context's default manager), 1
// when there is neither (the task is released).
int32_t startHttpPostTask(const char* url, const char* body, const char* contentType, lfTaskCallback callback,
                          lfNetworkTaskManager* manager);
int32_t startHttpGetTask(const char* url, void* buffer, uint32_t size, lfTaskCallback callback,
                         lfNetworkTaskManager* manager);

}  // namespace loamfast
