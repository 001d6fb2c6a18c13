/*
 * Logs a player in to a lobby as a chain of tasks: two host look-ups, an optional account step,
 * authentication and the connect. The sequence creates all steps up front and links them through
 * shared reference-counted result objects, which an earlier step fills and a later one checks
 * before it starts. Static callbacks report each outcome through the connection, and a failure
 * before the connect step cancels the rest. The sequence's _errorCode then tells the connection
 * whether to wait for a retry. Look-ups that outlive their task go to a parking list that has to
 * be collected regularly.
 */
#include "online/services/network/login_sequence.h"

#include <cstring>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"

namespace loamfast {

// ---- Host look-ups and their parking list ------------------------------------------

namespace {

// Look-ups whose task went while their thread still ran (main thread only).
nhGetHostByName** gParked = nullptr;
// Number of slots, not of parked look-ups; a null slot is free.
uint32_t gParkedCapacity = 0;

// Takes ownership of the look-up. A free slot is reused first; otherwise the list grows from 3 to
// 6 to 12 slots and so on.
void park(nhGetHostByName* lookup) {
  for (uint32_t i = 0; i < gParkedCapacity; ++i) {
    if (!gParked[i]) {
      gParked[i] = lookup;
      return;
    }
  }
  const uint32_t capacity = gParkedCapacity ? gParkedCapacity * 2 : 3;
  // The memory must be zeroed, because the slots after the new entry are read as free ones.
  auto** grown = static_cast<nhGetHostByName**>(nhMemory::allocateZeroed(capacity, sizeof(nhGetHostByName*)));
  if (!grown) {
    nhDelete(lookup);  // the SDK detaches a running worker safely
    return;
  }
  if (gParked) std::memcpy(grown, gParked, gParkedCapacity * sizeof(nhGetHostByName*));
  nhMemory::deallocate(gParked);
  grown[gParkedCapacity] = lookup;
  gParked = grown;
  gParkedCapacity = capacity;
}

}  // namespace

// Emptied slots stay in the list for park to reuse, so the capacity never shrinks here.
void lfNetworkTaskResolveDNS::collectParkedLookups() {
  for (uint32_t i = 0; i < gParkedCapacity; ++i) {
    if (gParked[i] && gParked[i]->isThreadDone()) {
      nhDelete(gParked[i]);
      gParked[i] = nullptr;
    }
  }
}

void lfNetworkTaskResolveDNS::freeParkedLookups() {
  for (uint32_t i = 0; i < gParkedCapacity; ++i) nhDelete(gParked[i]);
  nhMemory::deallocate(gParked);
  // Resetting both values lets a later park build a new list from nothing.
  gParked = nullptr;
  gParkedCapacity = 0;
}

uint32_t lfNetworkTaskResolveDNS::getParkedCount() {
  uint32_t count = 0;
  for (uint32_t i = 0; i < gParkedCapacity; ++i) count += gParked[i] ? 1 : 0;
  return count;
}

lfNetworkTaskResolveDNS::lfNetworkTaskResolveDNS(lfNetworkTaskDataUrl* url) : _url(url) {
  _label = "ResolveDNS";
  _lookup = nhNew<nhGetHostByName>();
  // The result is a separate counted object, so the sequence and later steps can hold it after
  // this task has gone.
  _address = nhNew<lfNetworkTaskDataInAddr>();
}

lfNetworkTaskResolveDNS::~lfNetworkTaskResolveDNS() {
  if (!_lookup) return;
  // Both tests matter: a look-up that already has its result is still parked until its thread
  // reports that it is done.
  if (_lookup->getStatus() == NH_LOOKUP_PENDING || !_lookup->isThreadDone()) {
    park(_lookup);
  } else {
    nhDelete(_lookup);
  }
}

int32_t lfNetworkTaskResolveDNS::start() {
  // Returns 0 for an empty host name as well as for a failed allocation, so no look-up thread is
  // started for either.
  if (!_lookup || !_address || !_url || _url->_hostName.getLength() == 0) return 0;
  return _lookup->start(_url->_hostName, _lookupTimeout) ? 1 : 0;
}

int32_t lfNetworkTaskResolveDNS::update() {
  const int32_t status = _lookup->getStatus();
  if (status == NH_LOOKUP_PENDING) {
    _lookup->pump();
    return 0;
  }
  // Only the first address is used. A failed look-up also ends the task with 1 and shows only in
  // _resolved, which stays false and makes getCompletedSuccessfully return false.
  if (status == NH_LOOKUP_SUCCEEDED && _lookup->getNumAddresses() != 0) {
    _address->_address = _lookup->getAddressAt(0);
    _address->_resolved = true;
  }
  return 1;
}

bool lfNetworkTaskResolveDNS::getCompletedSuccessfully() const {
  return lfNetworkTask::getCompletedSuccessfully() && _address && _address->_resolved;
}

// ---- Authentication ------------------------------------------------------------------

lfNetworkTaskLSGAuthenticate::lfNetworkTaskLSGAuthenticate() {
  // 700 is the status that update treats as a successful authentication.
  _errorCode = 700;
  _label = "LSGAuthenticate";
  _authInfo = nhNew<lfNetworkTaskDataAuthInfo>();
}

lfNetworkTaskLSGAuthenticate::~lfNetworkTaskLSGAuthenticate() { nhDelete(_service); }

// Only creates the service for the resolved address; a derived start has to begin the actual
// request on it. A service left from an earlier start is deleted first.
int32_t lfNetworkTaskLSGAuthenticate::start() {
  if (!_authAddress || !_authAddress->_resolved || !_authInfo) return 0;
  nhDelete(_service);
  _service = nhNew<nhAuthService>(_titleId, nhAddr(_authAddress->_address, _port));
  return _service ? 1 : 0;
}

int32_t lfNetworkTaskLSGAuthenticate::update() {
  if (!_service) return 1;
  // A non-zero result means the service is still working, so its status is not read yet.
  if (_service->pump() != 0) return 0;
  _errorCode = int32_t(_service->getStatus());
  if (_errorCode == 700) {
    // These copies must be taken before finish deletes the service: the connect step reads
    // _authInfo, and onAuthenticated takes the user id from _ticket.
    _authInfo->_authInfo = _service->getAuthInfo();
    _authInfo->_valid = true;
    _ticket = _service->getTicket();
  }
  return 1;
}

void lfNetworkTaskLSGAuthenticate::finish() {
  nhDelete(_service);
  // Cleared so that the destructor does not delete the service a second time.
  _service = nullptr;
}

bool lfNetworkTaskLSGAuthenticate::getCompletedSuccessfully() const {
  // Status 0 passes here too, but only 700 marks _authInfo valid, and the connect step checks that
  // flag on its own.
  return !_timedOut && !_cancelled && (_errorCode == 0 || _errorCode == 700);
}

lfNetworkTaskLSGAuthenticateYrMobile::lfNetworkTaskLSGAuthenticateYrMobile(const char* ticket, const char* clientKey)
    : _ticketText(ticket ? ticket : "") {
  _label = "LSGAuthenticateYRMobile";
  // A null key is stored as an empty string, so a null _clientKey later means only that the
  // allocation failed, and start refuses it.
  const size_t length = clientKey ? std::strlen(clientKey) : 0;
  _clientKey = static_cast<char*>(nhMemory::allocate(length + 1));
  if (_clientKey) {
    if (length) std::memcpy(_clientKey, clientKey, length);
    _clientKey[length] = '\0';
  }
}

lfNetworkTaskLSGAuthenticateYrMobile::~lfNetworkTaskLSGAuthenticateYrMobile() { nhMemory::deallocate(_clientKey); }

int32_t lfNetworkTaskLSGAuthenticateYrMobile::start() {
  // The base start has to run first, because it creates the _service used below.
  if (!lfNetworkTaskLSGAuthenticate::start() || !_clientKey) return 0;
  _timeout = 5.0f;
  return _service->start(_ticketText, _clientKey) ? 1 : 0;
}

lfNetworkTaskLSGAuthenticate* lfNetworkUserCredentialsYRTicket::createAuthenticateTask() {
  return nhNew<lfNetworkTaskLSGAuthenticateYrMobile>(_ticket, _clientKey);
}

// ---- Connect -------------------------------------------------------------------------

bool lfNetworkTaskLSGConnect::canConnect() const {
  // These are the results the earlier steps must have left behind. If a look-up or the
  // authentication failed, start returns 0 and the lobby service is not touched.
  return _lobbyAddress && _lobbyAddress->_resolved && _authInfo && _authInfo->_valid && _connection && _port != 0;
}

int32_t lfNetworkTaskLSGConnect::start() {
  if (_cancelled || !canConnect()) return 0;
  lfNetworkLSGData* lobby = _connection->_lobby;
  // Without lobby data both message size limits fall back to 65536.
  return _connection->getLobbyService().connect(nhAddr(_lobbyAddress->_address, _port), &_authInfo->_authInfo,
                                                lobby ? lobby->_maxSendMessageSize : 65536,
                                                lobby ? lobby->_maxReceiveMessageSize : 65536, true)
             ? 1
             : 0;
}

int32_t lfNetworkTaskLSGConnect::update() {
  nhLobbyService& service = _connection->getLobbyService();
  service.pump();
  // Status 1 means still connecting. Any other status ends the step, good or bad;
  // onLoginSequenceDone checks for status 2 itself.
  return service.getStatus() == 1 ? 0 : 1;
}

// ---- The sequence ----------------------------------------------------------------------

lfNetworkTaskLsgAccountLoginSequence::lfNetworkTaskLsgAccountLoginSequence(lfNetworkUserCredentials* credentials,
                                                                           bool accountStep)
    : _credentials(credentials), _accountStep(accountStep) {
  _label = "LsgAccountLoginSequence";
}

lfNetworkTaskLsgAccountLoginSequence::~lfNetworkTaskLsgAccountLoginSequence() {
  // The step callbacks read this sequence: they run before it goes.
  _manager.cancelAllTasks();
  // The limit of 64 rounds keeps a step that never finishes from blocking the destructor.
  for (int i = 0; i < 64 && _manager.update(); ++i) {
  }
}

int32_t lfNetworkTaskLsgAccountLoginSequence::start() {
  if (!_lobbyData || !_credentials || !_connection) return 0;
  lfNetworkContext* context = lfNetworkContext::get();
  const uint32_t environment = context ? context->getRegistry().getEnvironment() : 0;

  nhReference<lfNetworkTaskDataUrl> authUrl(nhNew<lfNetworkTaskDataUrl>());
  nhReference<lfNetworkTaskDataUrl> lobbyUrl(nhNew<lfNetworkTaskDataUrl>());
  if (!authUrl || !lobbyUrl) return 0;
  const char* authHost = _lobbyData->getAuthHost(environment);
  const char* lobbyHost = _lobbyData->getLobbyHost(environment);
  authUrl->_hostName = authHost ? authHost : "";
  lobbyUrl->_hostName = lobbyHost ? lobbyHost : "";

  auto* authLookup = nhNew<lfNetworkTaskResolveDNS>(authUrl.get());
  auto* lobbyLookup = nhNew<lfNetworkTaskResolveDNS>(lobbyUrl.get());
  lfNetworkTask* account = _accountStep ? _credentials->createAccountTask() : nullptr;
  lfNetworkTaskLSGAuthenticate* authenticate = _credentials->createAuthenticateTask();
  auto* connect = nhNew<lfNetworkTaskLSGConnect>();
  // No step is in _manager yet, so all of them can still be deleted here. A null account is no
  // failure, as that step is optional.
  if (!authLookup || !lobbyLookup || !authenticate || !connect) {
    nhDelete(authLookup);
    nhDelete(lobbyLookup);
    nhDelete(account);
    nhDelete(authenticate);
    nhDelete(connect);
    return 0;
  }
  // The steps share these objects from now on, though their contents are filled in only when the
  // look-ups and the authentication complete.
  _authAddress = authLookup->_address;
  _lobbyAddress = lobbyLookup->_address;
  authLookup->_completionCallback = &onAuthLookup;
  lobbyLookup->_completionCallback = &onLobbyLookup;
  authenticate->_authAddress = _authAddress;
  authenticate->_titleId = _titleId;
  authenticate->_port = uint16_t(_port);
  authenticate->_completionCallback = &onAuthenticated;
  connect->_lobbyAddress = _lobbyAddress;
  connect->_authInfo = authenticate->_authInfo;
  connect->_connection = _connection;
  connect->_port = uint16_t(_port);
  connect->_completionCallback = &onConnected;
  // The order follows the data: authentication needs the first address, and the connect needs the
  // second address and the authentication result.
  for (lfNetworkTask* step : {static_cast<lfNetworkTask*>(authLookup), static_cast<lfNetworkTask*>(lobbyLookup),
                              account, static_cast<lfNetworkTask*>(authenticate),
                              static_cast<lfNetworkTask*>(connect)}) {
    if (!step) continue;
    if (step == account) step->_completionCallback = &onAccountStep;
    step->_callbackUserData = this;
    _manager.addTask(step);
  }
  return 1;
}

void lfNetworkTaskLsgAccountLoginSequence::stop() {
  // The remaining steps finish without running and the sequence fails.
  cancel();
}

void lfNetworkTaskLsgAccountLoginSequence::onAuthLookup(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskLsgAccountLoginSequence*>(task->_callbackUserData);
  if (task->getCompletedSuccessfully()) {
    self->_connection->postStatus(2);
    return;
  }
  // A cancelled step posts no error, so one failure is not reported again by the steps that stop()
  // cancels after it.
  if (!task->_cancelled) {
    self->_connection->postError(LF_ERROR_AUTH_HOST_LOOKUP, 2);
    // The value must not be 0: onLoginSequenceDone waits for a retry only on a non-zero code.
    self->_errorCode = 2;
  }
  self->stop();
}

void lfNetworkTaskLsgAccountLoginSequence::onLobbyLookup(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskLsgAccountLoginSequence*>(task->_callbackUserData);
  if (task->getCompletedSuccessfully()) {
    self->_connection->postStatus(3);
    return;
  }
  if (!task->_cancelled) {
    self->_connection->postError(LF_ERROR_LOBBY_HOST_LOOKUP, 3);
    self->_errorCode = 2;
  }
  self->stop();
}

void lfNetworkTaskLsgAccountLoginSequence::onAccountStep(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskLsgAccountLoginSequence*>(task->_callbackUserData);
  if (task->getCompletedSuccessfully()) return;
  // Translates the account task's codes into the sequence's own, for example 708 into 2 and an
  // unlisted 710 into 4. Code 0 leaves _errorCode as it was.
  switch (task->_errorCode) {
    case 707: self->_errorCode = 1; break;
    case 708: self->_errorCode = 2; break;
    case 709: self->_errorCode = 3; break;
    case 0: break;
    default: self->_errorCode = 4; break;
  }
  self->stop();
}

void lfNetworkTaskLsgAccountLoginSequence::onAuthenticated(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskLsgAccountLoginSequence*>(task->_callbackUserData);
  auto* authenticate = static_cast<lfNetworkTaskLSGAuthenticate*>(task);
  if (task->getCompletedSuccessfully()) {
    // Must be set before postStatus, which copies the connection's user id into the event.
    self->_connection->_userId = authenticate->_ticket.value4;
    self->_connection->postStatus(6);
    return;
  }
  if (!task->_cancelled) {
    const int32_t code = task->_errorCode;
    if (code == 716) {
      self->_connection->postError(LF_ERROR_LOBBY_AUTH_716, 6);
      self->_errorCode = 2;
    } else if (code == 704 && self->_accountStepFlag) {
      self->_connection->postError(LF_ERROR_ACCOUNT_STEP, 5);
      self->_errorCode = 0;
    } else if (code == 704) {
      self->_connection->postError(LF_ERROR_LOBBY_AUTH_704, 6);
      self->_errorCode = 2;
    } else {
      self->_connection->postError(LF_ERROR_LOBBY_AUTH, 6);
      self->_errorCode = 2;
    }
  }
  self->stop();
}

void lfNetworkTaskLsgAccountLoginSequence::onConnected(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskLsgAccountLoginSequence*>(task->_callbackUserData);
  // Success posts nothing here; the connection's update posts status 7 once it sees the lobby
  // connected. No stop() is needed, as this is the last step.
  if (!task->getCompletedSuccessfully() && !task->_cancelled) self->_connection->postError(LF_ERROR_CONNECT, 7);
}

}  // namespace loamfast
