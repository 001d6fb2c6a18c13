#include "online/sdk/nhLobby/nh_auth_service.h"

#include <cstring>

#include "online/sdk/nhCrypto/nh_crypto_utility.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_base64.h"

namespace {
constexpr char kAuthServiceChannel[] = "auth service";
constexpr uint32_t kTicketBits = nhAuthTicket::kWireSize * 8;
}  // namespace

nhAuthService::nhAuthService(uint32_t titleId, const nhAddr& serverAddress)
    : _titleId(titleId), _serverAddress(serverAddress) {}

nhAuthService::~nhAuthService() {
  _connection.release();
  _request.release();
  std::memset(_clientKey, 0, sizeof(_clientKey));
  std::memset(_authInfo.sessionKey, 0, sizeof(_authInfo.sessionKey));
}

bool nhAuthService::start(const char* ticketText, const char* clientKeyText) {
  // The key text decodes into room for a little more than the key, so that
  // a text that is too long shows; only an exact 24 bytes is taken.
  std::memset(_clientKey, 0, sizeof(_clientKey));
  uint8_t decoded[kClientKeySize + 4] = {};
  uint32_t keyTextLength = clientKeyText ? uint32_t(strnlen(clientKeyText, 64)) : 0;
  uint32_t keyLength = nhBase64::decode(clientKeyText, decoded, keyTextLength, sizeof(decoded));
  if (keyLength == kClientKeySize) std::memcpy(_clientKey, decoded, kClientKeySize);
  std::memset(decoded, 0, sizeof(decoded));

  if (_status != IDLE) return false;
  if (keyLength != kClientKeySize) {
    NH_LOG_ERROR(kAuthServiceChannel, "The client key does not decode to %u bytes.", kClientKeySize);
    _result = AUTH_NOT_STARTED;
    return false;
  }
  if (!buildRequest(ticketText)) {
    _result = AUTH_NOT_STARTED;
    return false;
  }
  _connection = nhNew<nhLobbyConnection>(this, _serverAddress);
  if (!_connection) {
    _result = AUTH_NOT_STARTED;
    return true;
  }
  _status = CONNECTING;  // set first: a connect that completes at once sends the request inside connect
  if (!_connection->connect(_authInfo)) {
    _status = IDLE;
    _result = AUTH_NOT_STARTED;
  }
  return true;
}

bool nhAuthService::buildRequest(const char* ticketText) {
  _request.release();
  const uint8_t kind = kRequestKind;
  nhReference<nhBitBuffer> request = nhNew<nhBitBuffer>(&kind, 8u, true);
  if (!request) return false;
  uint32_t textLength = ticketText ? uint32_t(strnlen(ticketText, kMaxTicketText)) : 0;
  // The length counts the terminator; a text without one in its first 1024
  // bytes goes as those bytes and a terminator.
  uint32_t sentLength = textLength + 1;
  const uint8_t one = 1, zero = 0;
  request->setTypeChecked(false);
  bool ok = request->writeBits(&one, 1);
  request->setTypeChecked(true);
  ok = ok && request->writeUInt32(nhCrypto::getRandomUInt32()) && request->writeUInt32(_titleId) &&
       request->writeUInt32(sentLength) && request->writeDataType(NH_TYPE_STRING) &&
       request->writeBits(ticketText ? ticketText : "", textLength * 8) && request->writeBits(&zero, 8);
  if (!ok) {
    NH_LOG_ERROR(kAuthServiceChannel, "Could not build the authentication request.");
    return false;
  }
  _request = request;
  return true;
}

void nhAuthService::onConnect(const nhReference<nhLobbyConnection>& connection) {
  if (connection && _connection && _request) {
    static const uint8_t kEmptyFrame[4] = {0, 0, 0, 0};
    _connection->sendUnframed(kEmptyFrame, sizeof(kEmptyFrame));
    _status = REQUEST_SENT;
    _connection->send(_request->getData(), _request->getLength(), false);
    return;
  }
  _status = IDLE;
  _result = _request && !_connection ? AUTH_CONNECTION_LOST : AUTH_NOT_STARTED;
  NH_LOG_WARNING(kAuthServiceChannel, "Received onConnect callback for NULL connection");
}

void nhAuthService::onConnectFailed(const nhReference<nhLobbyConnection>&) {
  if (_status == CONNECTING) {
    _status = IDLE;
    _result = AUTH_CONNECTION_LOST;
    NH_LOG_INFO(kAuthServiceChannel, "Received onConnectFailed callback for connection");
    return;
  }
  NH_LOG_ERROR(kAuthServiceChannel, "Unexpected value for m_status : %u ", _status);
}

void nhAuthService::onDisconnect(const nhReference<nhLobbyConnection>&) {
  if (_status == IDLE) return;
  _status = IDLE;
  _result = AUTH_CONNECTION_LOST;
  NH_LOG_INFO(kAuthServiceChannel, "Received onDisconnect callback  for connection");
}

uint32_t nhAuthService::pump() {
  if (_connection) {
    uint8_t kind = 0;
    nhReference<nhBitBuffer> reply;
    if (_connection->getMessageToDispatch(&kind, &reply)) {
      _result = handleReply(kind, reply);
      _status = IDLE;
      nhReference<nhLobbyConnection> connection = _connection;
      _connection.release();
      connection->close();
    }
  }
  return _status;
}

uint32_t nhAuthService::handleReply(uint8_t kind, const nhReference<nhBitBuffer>& buffer) {
  uint32_t code = 0;
  if (!buffer || !buffer->readUInt32(&code)) {
    NH_LOG_ERROR(kAuthServiceChannel, "Could not read error code from authentication server response.");
    return AUTH_UNREADABLE;
  }
  if (code != AUTH_SUCCESS) {
    NH_LOG_INFO(kAuthServiceChannel, "Task returned with error code %u\n", code);
    return code;
  }
  if (kind != kReplyKind) {
    // Only kind 34 requests go out, which are answered with kind 35.
    NH_LOG_ERROR(kAuthServiceChannel, "Failed to handle reply from Auth Server");
    return AUTH_BAD_REPLY;
  }
  if (!exchangeTicket(buffer)) return AUTH_BAD_REPLY;
  NH_LOG_INFO(kAuthServiceChannel, "Task completed successfully\n");
  return AUTH_SUCCESS;
}

bool nhAuthService::exchangeTicket(const nhReference<nhBitBuffer>& buffer) {
  uint32_t seed = 0;
  if (!buffer->readUInt32(&seed)) return false;
  uint8_t iv[nhHashTiger192::kDigestLength] = {};
  uint8_t ticketBytes[nhAuthTicket::kWireSize] = {};
  if (!nhCrypto::deriveIV(seed, iv) || !buffer->readBits(ticketBytes, kTicketBits) ||
      !nhCrypto::decryptWithKey(_clientKey, iv, ticketBytes, ticketBytes, sizeof(ticketBytes))) {
    return false;
  }
  nhAuthTicket ticket;
  ticket.parse(ticketBytes);
  std::memset(ticketBytes, 0, sizeof(ticketBytes));
  if (!buffer->readBits(_authInfo.lobbyTicket, kTicketBits)) return false;
  if (ticket.checkValue != nhLobbyProtocol::getTicketCheckValue()) return false;
  _ticket = ticket;
  std::memcpy(_authInfo.sessionKey, ticket.sessionKey, sizeof(_authInfo.sessionKey));
  _authInfo.ticketValue = ticket.ticketValue;
  _authInfo.seed = seed;
  return true;
}
