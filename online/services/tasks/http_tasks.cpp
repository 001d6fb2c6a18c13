#include "online/services/tasks/http_tasks.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "online/content/web.h"
#include "online/services/config/online_config.h"
#include "online/services/config/title_config.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

const lfCertificateOverride* lfNetworkTaskHttp::sCertificates = nullptr;

namespace {

lfCredentialsReceiver* gReceiver = nullptr;

// The text members of a JSON answer whose keys match, without regard to
// case; a member without a text value gives an empty text.
void readMembers(const char* bytes, uint32_t length, const char* const* keys, nhString* values, uint32_t count) {
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) return;
  if (cJSON_IsObject(root)) {
    for (cJSON* member = root->child; member; member = member->next) {
      if (!member->string) continue;
      for (uint32_t i = 0; i < count; ++i) {
        if (lfStrICmp(member->string, keys[i]) == 0) {
          values[i] = cJSON_IsString(member) && member->valuestring ? member->valuestring : "";
        }
      }
    }
  }
  lfJsonDelete(root);
}

void postCredentialError() {
  auto* error = nhNew<lfNetherhallLSGNetworkError>(LF_ERROR_CONNECT, 0u, 0);
  if (error) postNetworkError(error);
}

void setStatus(lfUserConnectionStatus status) {
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) monitor->setStatus(0, status);
}

}  // namespace

void lfCredentialsReceiver::set(lfCredentialsReceiver* receiver) { gReceiver = receiver; }
lfCredentialsReceiver* lfCredentialsReceiver::get() { return gReceiver; }

nhString makeJsonBody(const char* const (*pairs)[2], uint32_t count) { return lfJsonFromKeyValuePairs(pairs, count); }

// ---- The HTTP task ------------------------------------------------------------------

lfNetworkTaskHttp::lfNetworkTaskHttp() {
  _label = "Http";
  _abortable = true;
  _timeout = 0.0f;
  configureClient();
}

lfNetworkTaskHttp::lfNetworkTaskHttp(const char* url, void* buffer, uint32_t capacity) : lfNetworkTaskHttp() {
  _url = url ? url : "";
  _responseBuffer = buffer;
  _responseCapacity = capacity;
  _method = METHOD_GET;
}

lfNetworkTaskHttp::lfNetworkTaskHttp(const char* url, const char* contentType, const char* body) : lfNetworkTaskHttp() {
  _url = url ? url : "";
  _contentType = contentType ? contentType : "";
  _body = body ? body : "";
  _method = METHOD_POST;
}

lfNetworkTaskHttp::~lfNetworkTaskHttp() {
  _client.stopAsyncThread();
  if (_ownsResponseBuffer) nhMemory::deallocate(_responseBuffer);
}

void lfNetworkTaskHttp::configureClient() {
  nhString trust;
  getTrustFilePath(trust, sCertificates ? sCertificates->getFileInForce() : "");
  if (trust.getLength()) _client.setCertificatePath(trust);
  if (const char* agent = getUserAgent()) _client.setUserAgent(agent);
}

bool lfNetworkTaskHttp::useOwnResponseBuffer(uint32_t capacity) {
  if (_ownsResponseBuffer) nhMemory::deallocate(_responseBuffer);
  _responseBuffer = nhMemory::allocateZeroed(1, capacity);
  _ownsResponseBuffer = _responseBuffer != nullptr;
  _responseCapacity = _responseBuffer ? capacity : 0;
  return _ownsResponseBuffer;
}

int32_t lfNetworkTaskHttp::start() {
  uint32_t status = nhHTTPWrapperBase::HTTP_NOT_STARTED;
  if (_method == METHOD_GET) {
    status = _client.performGet(_url, _downloadTarget ? nullptr : _responseBuffer,
                                _downloadTarget ? 0 : _responseCapacity, _downloadTarget, 0, _rangeStart, _rangeEnd);
  } else if (_method == METHOD_POST) {
    status = _client.performPost(_url, _contentType, _body.getBuffer(), nullptr, _body.getLength(), _responseBuffer,
                                 _responseCapacity, nullptr, 0, nullptr);
  } else {
    return 0;
  }
  return status == nhHTTPWrapperBase::HTTP_RUNNING ? 1 : 0;
}

int32_t lfNetworkTaskHttp::update() {
  const uint32_t status = _client.getStatus();
  if (status >= 3 && status <= 5) return 1;
  if (status == nhHTTPWrapperBase::HTTP_SUCCEEDED) {
    const int32_t code = _client.getHTTPResponseCode();
    _succeeded = code >= 1 && code <= 299;
    return 1;
  }
  return 0;
}

void lfNetworkTaskHttp::abort() {
  if (_client.getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) _client.abortOperation();
  lfNetworkTaskNetherhall::abort();
}

int32_t lfNetworkTaskHttp::getResponseCode() const {
  const uint32_t status = _client.getStatus();
  return status == 2 || status == 3 ? _client.getHTTPResponseCode() : 0;
}

uint32_t lfNetworkTaskHttp::getResponseLength() const {
  const uint32_t received = _client.getBytesTransferred();
  return received < _responseCapacity ? received : _responseCapacity;
}

// ---- Credential requests ------------------------------------------------------------------

lfTaskGetLsgCredentials::lfTaskGetLsgCredentials(const char* url, const char* body)
    : lfNetworkTaskHttp(url, "application/json", body) {
  useOwnResponseBuffer(kResponseBytes);
}

lfNetworkUserCredentialsYRTicket* lfTaskGetLsgCredentials::parseLsgCredentials(const char* bytes, uint32_t length) {
  static const char* const keys[3] = {"ciphertextTicket", "username", "clientKey"};
  nhString values[3];
  readMembers(bytes, length, keys, values, 3);
  if (!values[0].getLength() || !values[1].getLength() || !values[2].getLength()) return nullptr;
  char name[256];
  lfStrReplace(values[1], "%20", " ", name, sizeof(name));
  return nhNew<lfNetworkUserCredentialsYRTicket>(name, values[0].getBuffer(), values[2].getBuffer());
}

lfTaskGetAnonymousYrLsgCredentials::lfTaskGetAnonymousYrLsgCredentials(const char* url)
    : lfTaskGetLsgCredentials(url, "") {
  _label = "GetAnonymousLSGCredentials";
  char name[64] = {};
  char password[64] = {};
  getAnonymousUserName(name, sizeof(name));
  getAnonymousPassword(password, sizeof(password));
  _withoutAccount = !name[0] || !password[0];
  const char* const pairs[2][2] = {{"username", name}, {"password", password}};
  _body = makeJsonBody(pairs, 2);
  std::memset(password, 0, sizeof(password));
  setStatus(LF_LOGGING_IN_ANONYMOUSLY);
  _completionCallback = &onDone;
}

int32_t lfTaskGetAnonymousYrLsgCredentials::start() {
  if (_withoutAccount) return 0;
  return lfTaskGetLsgCredentials::start();
}

void lfTaskGetAnonymousYrLsgCredentials::onDone(lfNetworkTask* task) {
  auto* self = static_cast<lfTaskGetAnonymousYrLsgCredentials*>(task);
  if (self->_succeeded) self->_credentials = parseLsgCredentials(static_cast<const char*>(self->_responseBuffer),
                                                                 self->getResponseLength());
  if (self->_credentials) {
    if (gReceiver) gReceiver->onLsgCredentials(self, self->_credentials.get());
    return;
  }
  self->_errorCode = 1;
  if (gReceiver) gReceiver->onRequestDropped(self);
  postCredentialError();
  setStatus(LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
}

lfTaskGetRegisteredYrCredentials::lfTaskGetRegisteredYrCredentials(const char* url, const char* userName,
                                                                   const char* password)
    : lfNetworkTaskHttp(url, "application/json", "") {
  _label = "lfTaskGetRegisteredYrCredentials";
  useOwnResponseBuffer(lfTaskGetLsgCredentials::kResponseBytes);
  const char* const pairs[2][2] = {{"username", userName ? userName : ""}, {"password", password ? password : ""}};
  _body = makeJsonBody(pairs, 2);
  setStatus(LF_LOGGING_IN_REGISTERED);
  _completionCallback = &onDone;
}

lfNetworkYrLoginCredentials* lfTaskGetRegisteredYrCredentials::parseAccountCredentials(const char* bytes,
                                                                                     uint32_t length) {
  static const char* const keys[5] = {"token", "userId", "corvaneId", "corvaneToken", "lsgUserId"};
  nhString values[5];
  readMembers(bytes, length, keys, values, 5);
  for (const nhString& value : values) {
    if (!value.getLength()) return nullptr;
  }
  auto* credentials = nhNew<lfNetworkYrLoginCredentials>();
  if (!credentials) return nullptr;
  credentials->_token = values[0];
  credentials->_userId = values[1];
  credentials->_corvaneId = values[2];
  credentials->_corvaneToken = values[3];
  credentials->_lsgUserId = values[4];
  return credentials;
}

void lfTaskGetRegisteredYrCredentials::onDone(lfNetworkTask* task) {
  auto* self = static_cast<lfTaskGetRegisteredYrCredentials*>(task);
  if (self->_succeeded) {
    self->_credentials = parseAccountCredentials(static_cast<const char*>(self->_responseBuffer),
                                                 self->getResponseLength());
  }
  if (self->_credentials) {
    if (gReceiver) gReceiver->onAccountCredentials(self, self->_credentials.get());
    return;
  }
  postCredentialError();
  self->_errorCode = 1;
  if (gReceiver) gReceiver->onRegisteredLoginFailed(self);
}

lfTaskGetRegisteredYrLsgCredentials::lfTaskGetRegisteredYrLsgCredentials(const char* url, lfYrTokenCredentials* token)
    : lfTaskGetLsgCredentials(url, ""), _token(token) {
  _label = "GetRegisteredLSGCredentials";
  if (_token) {
    const char* const pairs[5][2] = {{"token", _token->_token},
                                     {"userId", _token->_userId},
                                     {"corvaneToken", _token->_corvaneToken},
                                     {"corvaneUserId", _token->_corvaneId},
                                     {"loginPath", _token->_loginPath}};
    _body = makeJsonBody(pairs, 5);
  }
  setStatus(LF_LOGGING_IN_REGISTERED);
  _completionCallback = &onDone;
}

void lfTaskGetRegisteredYrLsgCredentials::onDone(lfNetworkTask* task) {
  auto* self = static_cast<lfTaskGetRegisteredYrLsgCredentials*>(task);
  if (self->_succeeded) self->_credentials = parseLsgCredentials(static_cast<const char*>(self->_responseBuffer),
                                                                 self->getResponseLength());
  if (self->_credentials) {
    if (gReceiver) gReceiver->onLsgCredentials(self, self->_credentials.get());
    return;
  }
  if (!self->_succeeded && !self->_cancelled && self->getResponseCode() == 400) {
    self->_errorCode = 2;
    if (gReceiver) gReceiver->onTokenRejected(self);
  } else {
    self->_errorCode = 1;
    if (gReceiver) gReceiver->onRequestDropped(self);
    setStatus(LF_LOGGED_IN_REGISTERED_OFFLINE);
  }
  postCredentialError();
}

// ---- Profile --------------------------------------------------------------------------

lfTaskGetYRProfileData::lfTaskGetYRProfileData(lfYrTokenCredentials* credentials, uint64_t userId)
    : _userId(userId), _token(credentials) {
  _label = "GetYRProfileData";
}

int32_t lfTaskGetYRProfileData::start() {
  const char* url = getServerPathText(LF_SERVER_PATH_GET_YR_ACCOUNT_PROFILE_INFO);
  if (!url[0] || !_token) return 0;
  _url = url;
  _contentType = "application/json";
  _method = METHOD_POST;
  const char* const pairs[2][2] = {{"token", _token->_token}, {"userId", _token->_userId}};
  _body = makeJsonBody(pairs, 2);
  if (!useOwnResponseBuffer(1024)) return 0;
  return lfNetworkTaskHttp::start();
}

void lfTaskGetYRProfileData::finish() {
  if (_responseBuffer) readProfile(static_cast<const char*>(_responseBuffer), getResponseLength());
}

void lfTaskGetYRProfileData::readProfile(const char* bytes, uint32_t length) {
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) return;
  if (cJSON_IsObject(root)) {
    for (cJSON* member = root->child; member; member = member->next) {
      if (!member->string) continue;
      if (!std::strcmp(member->string, "age")) {
        if (cJSON_IsNumber(member)) _age = member->valueint;
      } else if (!std::strcmp(member->string, "gender")) {
        const char* text = cJSON_IsString(member) ? member->valuestring : nullptr;
        _gender = text && !std::strcmp(text, "M") ? 1 : text && !std::strcmp(text, "F") ? 2 : 3;
      } else if (!std::strcmp(member->string, "country") && cJSON_IsString(member) && member->valuestring) {
        _countryText = member->valuestring;
        _country = _countryText.getBuffer();
      }
    }
  }
  lfJsonDelete(root);
}

// ---- Shortcuts -------------------------------------------------------------------------

namespace {
int32_t queue(lfNetworkTaskHttp* task, lfTaskCallback callback, lfNetworkTaskManager* manager) {
  if (!task) return 1;
  task->_completionCallback = callback;
  lfNetworkContext* context = lfNetworkContext::get();
  if (!manager && context) manager = &context->getDefaultTaskManager();
  if (!manager) {
    nhReference<lfNetworkTask> released(task);
    return 1;
  }
  manager->addTask(task);
  return 0;
}
}  // namespace

int32_t startHttpPostTask(const char* url, const char* body, const char* contentType, lfTaskCallback callback,
                          lfNetworkTaskManager* manager) {
  return queue(nhNew<lfNetworkTaskHttp>(url, contentType, body), callback, manager);
}

int32_t startHttpGetTask(const char* url, void* buffer, uint32_t size, lfTaskCallback callback,
                         lfNetworkTaskManager* manager) {
  return queue(nhNew<lfNetworkTaskHttp>(url, buffer, size), callback, manager);
}

}  // namespace loamfast
