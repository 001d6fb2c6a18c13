#include "online/sdk/nhLobby/nh_lobby_service.h"

#include <cstring>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/sdk/nhLobby/nhDML/nh_dml.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/sdk/nhLobby/nhMessaging/nh_messaging.h"
#include "online/sdk/nhLobby/nhMobilePush/nh_mobile_push.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_manager.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_base64.h"

namespace {

constexpr char kLobbyServiceChannel[] = "lobby service";
constexpr uint32_t kNameSize = 64;

// Push types that this system reads.
enum PushType : uint32_t {
  PUSH_NOTIFICATION_1 = 1,
  PUSH_NOTIFICATION_2 = 2,
  PUSH_NOTIFICATION_3 = 3,
  PUSH_USER_ON = 4,
  PUSH_USER_OFF = 5,
  PUSH_SESSION_INVITE = 6,
  PUSH_USER_DATA_A = 7,
  PUSH_USER_DATA_B = 8,
  PUSH_CHANNEL_JOINED = 9,
  PUSH_CHANNEL_LEFT = 10,
  PUSH_USER_PAIR_ON = 11,
  PUSH_USER_PAIR_OFF = 12,
  PUSH_RICH_PRESENCE = 13,
  PUSH_INSTANT_MESSAGE = 15,
  PUSH_INSTANT_MESSAGE_FROM = 16,
  PUSH_SESSION_ID = 17,
  PUSH_NOTIFICATION_18 = 18,
  PUSH_CHALLENGES = 19,
  PUSH_ASYNC_RESULT = 20,
  PUSH_NOTIFICATION_21 = 21,
  PUSH_NOTIFICATION_29 = 29,
  PUSH_NOTIFICATION_30 = 30,
  PUSH_CHANNEL_USER_PROMOTED = 31,
  PUSH_CHANNEL_USER_KICKED = 32,
  PUSH_FEATURE_BANS = 33,
  PUSH_GROUP_MESSAGE = 34,
  PUSH_GROUP_MESSAGE_2 = 35,
  PUSH_AAS_RECORD = 36,
  PUSH_YOUTUBE_REGISTRATION = 37,
  PUSH_NOTIFICATION_38 = 38,
  PUSH_MUTE_INFO = 39,
  PUSH_STABILISATION = 40,
  PUSH_NOTIFICATION_41 = 41,
  PUSH_ANTIBOT_DATA = 1001,
  PUSH_ANTIBOT_PUNISH_INFO = 1002,
  PUSH_REWARD = 1003,
  PUSH_ANTIBOT_SERVER_READY = 1004,
};

// Reads a push payload field by field and stops at the first field that
// does not read: the later fields keep their empty values.
struct PayloadReader {
  const nhReference<nhByteBuffer>& reference;
  nhByteBuffer& buffer;
  bool ok = true;

  bool u8(uint8_t* v) { return ok = ok && buffer.readUInt8(v); }
  bool u32(uint32_t* v) { return ok = ok && buffer.readUInt32(v); }
  bool u64(uint64_t* v) { return ok = ok && buffer.readUInt64(v); }
  bool i64(int64_t* v) { return ok = ok && buffer.readInt64(v); }
  bool flag(bool* v) { return ok = ok && buffer.readBool(v); }
  bool text(char* v, uint32_t capacity) { return ok = ok && buffer.readString(v, capacity); }
  template <class Record>
  bool record(Record* r) {
    if constexpr (requires { r->deserialize(buffer); }) {
      return ok = ok && r->deserialize(buffer);
    } else {
      return ok = ok && r->deserialize(reference);
    }
  }
};

// A Blob read into a buffer of fixed capacity. Until it is read its length
// is the capacity (and its bytes zero); once read, the bytes stored.
template <uint32_t Capacity>
struct DataField {
  uint8_t bytes[Capacity] = {};
  uint32_t length = Capacity;
  bool read(PayloadReader& in, uint32_t capacity = Capacity) {
    if (!in.ok) return false;
    uint32_t room = capacity < Capacity ? capacity : Capacity;
    uint32_t size = room;
    in.ok = in.buffer.readBlob(bytes, &size);
    if (in.ok) length = size < room ? size : room;  // never more than the buffer holds
    return in.ok;
  }
};

// A Base64 text of a push, decoded into memory of its own.
struct DecodedText {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  DecodedText() = default;
  DecodedText(const DecodedText&) = delete;
  DecodedText& operator=(const DecodedText&) = delete;
  ~DecodedText() { nhMemory::deallocate(bytes); }
  // Reads a String of the given capacity and decodes it.
  bool read(PayloadReader& in, uint32_t capacity) {
    if (!in.ok) return false;
    char* text = static_cast<char*>(nhMemory::allocate(capacity));
    if (!text) return in.ok = false;
    in.ok = in.buffer.readString(text, capacity);
    if (in.ok) {
      uint32_t n = uint32_t(strnlen(text, capacity));
      uint32_t room = n / 4 * 3 + 3;
      bytes = static_cast<uint8_t*>(nhMemory::allocate(room));
      if (bytes) length = nhBase64::decode(text, bytes, n, room);
      else in.ok = false;
    }
    nhMemory::deallocate(text);
    return in.ok;
  }
};

}  // namespace

nhLobbyService::nhLobbyService() : _storage(4, 0.75f) {}

nhLobbyService::~nhLobbyService() {
  disconnect();
  std::memset(_authInfo.sessionKey, 0, sizeof(_authInfo.sessionKey));
}

bool nhLobbyService::connect(const nhAddr& serverAddress, const nhAuthInfo* authInfo, uint32_t maxSendMessageSize,
                             uint32_t maxRecvMessageSize, bool enciphered) {
  if (!authInfo) {
    NH_LOG_ERROR(kLobbyServiceChannel, "No authentication info specified");
    return false;
  }
  if (_connection) {
    _connection->close();
    disconnect();
  }
  _enciphered = enciphered;
  _authInfo = *authInfo;
  _connection = makeConnection(serverAddress, maxSendMessageSize, maxRecvMessageSize);
  _lsgConnected = false;
  if (!_connection) return false;
  nhReference<nhLobbyConnection> connection = _connection;
  return connection->connect(_authInfo);
}

nhReference<nhLobbyConnection> nhLobbyService::makeConnection(const nhAddr& serverAddress, uint32_t maxSendMessageSize,
                                                              uint32_t maxRecvMessageSize) {
  return nhNew<nhLobbyConnection>(this, serverAddress, maxSendMessageSize, maxRecvMessageSize);
}

void nhLobbyService::onConnect(const nhReference<nhLobbyConnection>& connection) {
  _lsgConnected = false;
  if (!connection) return;
  uint8_t hello[8];
  uint32_t magic = kLoginMagic, maxIn = connection->getMaxRecvMessageSize();
  for (int i = 0; i < 4; ++i) {
    hello[i] = uint8_t(magic >> (8 * i));
    hello[4 + i] = uint8_t(maxIn >> (8 * i));
  }
  connection->sendUnframed(hello, sizeof(hello));

  const uint8_t kind = kLoginKind, one = 1;
  nhReference<nhBitBuffer> login = nhNew<nhBitBuffer>(&kind, 8u, true);
  bool ok = false;
  if (login) {
    login->setTypeChecked(false);
    ok = login->writeBits(&one, 1);
    login->setTypeChecked(true);
    ok = ok && login->writeUInt32(_authInfo.ticketValue) && login->writeUInt32(_enciphered ? _authInfo.seed : 0) &&
         login->writeBits(_authInfo.lobbyTicket, nhAuthInfo::kLobbyTicketSize * 8);
  }
  if (ok) connection->send(login->getData(), login->getLength(), false);
  else NH_LOG_ERROR(kLobbyServiceChannel, "Could not build the login message.");

  connection->setSessionKey(_authInfo.sessionKey);
  // A new connection gets a new manager; tasks of the old one end with it.
  destroyServices();
  nhDelete(_taskManager);
  _taskManager = nhNew<nhRemoteTaskManager>(connection, _enciphered);
  NH_LOG_INFO(kLobbyServiceChannel, "Connected to MatchMaking Service.");
}

void nhLobbyService::onDisconnect(const nhReference<nhLobbyConnection>&) {
  NH_LOG_INFO(kLobbyServiceChannel, "Disconnected from MatchMaking Service.");
}

void nhLobbyService::destroyServices() {
  nhDelete(_messaging);
  nhDelete(_friends);
  nhDelete(_titleUtilities);
  nhDelete(_eventLog);
  nhDelete(_keyArchive);
  nhDelete(_contentStreaming);
  nhDelete(_pushNotification);
  nhDelete(_mobilePush);
  nhDelete(_dml);
  _messaging = nullptr;
  _friends = nullptr;
  _titleUtilities = nullptr;
  _eventLog = nullptr;
  _keyArchive = nullptr;
  _contentStreaming = nullptr;
  _pushNotification = nullptr;
  _mobilePush = nullptr;
  _dml = nullptr;
  for (auto it = _storage.begin(); it.isValid(); it.next()) nhDelete(it.getValue());
  _storage.clear();
}

void nhLobbyService::disconnect() {
  if (_connection) _connection->close();
  destroyServices();
  nhDelete(_taskManager);
  _taskManager = nullptr;
  _connection.release();
  _lsgConnected = false;
}

uint32_t nhLobbyService::getStatus() const {
  if (!_connection) return 0;
  uint32_t status = _connection->getStatus();
  if (status == nhLobbyConnection::CONNECTED && !_lsgConnected) return nhLobbyConnection::CONNECTING;
  return status;
}

void nhLobbyService::pump() {
  if (!_connection) return;
  uint8_t type = 0;
  nhReference<nhByteBuffer> message;
  const uint64_t bytesBefore = _connection->getBytesReceived();
  for (uint32_t handled = 0; _connection && handled < _maxMessagesPerPump; ++handled) {
    nhReference<nhLobbyConnection> connection = _connection;
    if (!connection->getMessageToDispatch(&type, &message)) break;
    dispatch(type, message);
    message.release();
    // A handler may have disconnected; a new connection starts its own count.
    if (_connection != connection ||
        connection->getBytesReceived() - bytesBefore >= connection->getReceiveBudget()) {
      break;
    }
  }
  if (_taskManager) _taskManager->cleanUpAsyncState();
}

void nhLobbyService::dispatch(uint8_t type, const nhReference<nhByteBuffer>& buffer) {
  switch (type) {
    case NH_LOBBY_SERVICE_TASK_REPLY:
      NH_LOG_INFO(kLobbyServiceChannel, "Received message of type: NH_LOBBY_SERVICE_TASK_REPLY");
      if (_taskManager) _taskManager->handleTaskReply(buffer);
      else NH_LOG_WARNING(kLobbyServiceChannel, "No task manager.");
      break;
    case NH_LOBBY_SERVICE_PUSH_MESSAGE:
      NH_LOG_INFO(kLobbyServiceChannel, "Received message of type: NH_LOBBY_SERVICE_PUSH_MESSAGE");
      handlePushMessage(buffer);
      break;
    case NH_LOBBY_SERVICE_LSG_ERROR: {
      uint32_t code = 0;
      if (buffer->readUInt32(&code)) {
        _lsgError = code;
        NH_LOG_INFO(kLobbyServiceChannel, "Received LSG error: %u", code);
      } else {
        NH_LOG_WARNING(kLobbyServiceChannel, "Received LSG error message, but cannot read out errorCode.");
      }
      break;
    }
    case NH_LOBBY_SERVICE_LSG_CONNECTION_ID: {
      uint64_t id = 0;
      if (!buffer->readUInt64(&id)) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Received LSG connection ID header, but couldn't read ID.");
      } else if (!_taskManager) {
        NH_LOG_WARNING(kLobbyServiceChannel, "No task manager to assign connection ID to.");
      } else {
        NH_LOG_INFO(kLobbyServiceChannel, "Received LSG connection ID:%llu", static_cast<unsigned long long>(id));
        _taskManager->setConnectionID(id);
        _lsgConnected = true;
      }
      break;
    }
    case NH_LSG_SERVICE_TASK_REPLY:
      NH_LOG_INFO(kLobbyServiceChannel, "Received message of type: NH_LSG_SERVICE_TASK_REPLY");
      if (_taskManager) _taskManager->handleLSGTaskReply(buffer);
      else NH_LOG_WARNING(kLobbyServiceChannel, "No task manager.");
      break;
    default:
      NH_LOG_WARNING(kLobbyServiceChannel, "Received unknown message type: %u.", unsigned(type));
      break;
  }
}

void nhLobbyService::handlePushMessage(const nhReference<nhByteBuffer>& buffer) {
  uint32_t pushType = 0;
  if (!buffer->readUInt32(&pushType)) return;
  if (pushType == PUSH_ASYNC_RESULT) {
    // Completes a task whether or not a handler listens.
    if (_taskManager) _taskManager->handleAsyncResult(buffer);
    else NH_LOG_WARNING(kLobbyServiceChannel, "No task manager.");
    return;
  }
  nhLobbyEventHandler* handler = _eventHandler;
  if (!handler) {
    NH_LOG_WARNING(kLobbyServiceChannel, "A push message came in, but the event handler was not registered.");
    return;
  }
  PayloadReader in{buffer, *buffer};
  switch (pushType) {
    case PUSH_NOTIFICATION_1: handler->onNotificationType1(); break;
    case PUSH_NOTIFICATION_2: handler->onNotificationType2(); break;
    case PUSH_NOTIFICATION_3: handler->onNotificationType3(); break;
    case PUSH_NOTIFICATION_18: handler->onNotificationType18(); break;
    case PUSH_USER_ON:
    case PUSH_USER_OFF: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      in.u64(&id) && in.text(name, kNameSize);
      handler->onUserNotification(id, name, pushType == PUSH_USER_ON);
      break;
    }
    case PUSH_SESSION_INVITE: {
      nhSessionInvite invite;
      if (in.record(&invite)) handler->onSessionInvite(invite);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read session invite.");
      break;
    }
    case PUSH_USER_DATA_A:
    case PUSH_USER_DATA_B: {
      uint64_t firstId = 0, secondId = 0;
      char name[kNameSize] = {};
      DataField<1024> data;
      uint32_t value = 0;
      in.u64(&firstId) && in.text(name, kNameSize) && in.u64(&secondId) && data.read(in) && in.u32(&value);
      handler->onUserDataNotification(secondId, firstId, name, value, data.bytes, data.length);
      break;
    }
    case PUSH_CHANNEL_JOINED:
    case PUSH_CHANNEL_LEFT: {
      nhUserRecord user;
      nhChannelRecord channel;
      uint8_t version = 0;
      in.record(&user) && in.u64(&channel.channelId) && in.u8(&version);
      if (version > 1) {
        in.u32(&user.value) && in.record(&channel);
      }
      handler->onChannelMembershipChanged(channel, user, pushType == PUSH_CHANNEL_JOINED);
      break;
    }
    case PUSH_USER_PAIR_ON:
    case PUSH_USER_PAIR_OFF: {
      uint64_t firstId = 0, secondId = 0;
      char firstName[kNameSize] = {}, secondName[kNameSize] = {};
      in.u64(&firstId) && in.text(firstName, kNameSize) && in.u64(&secondId) && in.text(secondName, kNameSize);
      handler->onUserPairNotification(firstId, firstName, secondId, secondName, pushType == PUSH_USER_PAIR_ON);
      break;
    }
    case PUSH_RICH_PRESENCE:
    case PUSH_INSTANT_MESSAGE: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      DataField<1024> data;
      in.u64(&id) && in.text(name, kNameSize) && data.read(in);
      if (pushType == PUSH_RICH_PRESENCE) handler->onRichPresenceUpdate(id, name, data.bytes, data.length, 0);
      else handler->onInstantMessage(id, name, data.bytes, data.length, 0);
      break;
    }
    case PUSH_INSTANT_MESSAGE_FROM: {
      uint64_t id = 0, secondId = 0;
      char name[kNameSize] = {}, secondName[kNameSize] = {};
      DataField<1024> data;
      in.u64(&id) && in.text(name, kNameSize) && in.u64(&secondId) && in.text(secondName, kNameSize) && data.read(in);
      handler->onInstantMessage(id, name, data.bytes, data.length, secondId);
      break;
    }
    case PUSH_SESSION_ID: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      nhSessionID session;
      if (in.u64(&id) && in.text(name, kNameSize) && in.record(&session)) handler->onSessionIdNotification(id, session);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read sessionID for session invite.");
      break;
    }
    case PUSH_CHALLENGES: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      nhReference<nhChallengeList> list = nhNew<nhChallengeList>();
      if (list && in.u64(&id) && in.text(name, kNameSize) && list->deserialize(buffer)) handler->onChallenges(id, list);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read challenges.");
      break;
    }
    case PUSH_NOTIFICATION_21: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      DataField<4096> data;
      in.u64(&id) && in.text(name, kNameSize) && data.read(in);
      handler->onNotificationType21(id, name, data.bytes, data.length);
      break;
    }
    case PUSH_NOTIFICATION_29: {
      uint64_t id = 0;
      in.u64(&id);
      handler->onNotificationType29(id);
      break;
    }
    case PUSH_NOTIFICATION_30: {
      uint64_t id = 0;
      uint32_t value = 0;
      int64_t signedValue = -1;
      in.u64(&id) && in.u32(&value) && in.i64(&signedValue);  // an absent value stays -1
      handler->onNotificationType30(id, value, signedValue);
      break;
    }
    case PUSH_CHANNEL_USER_PROMOTED: {
      uint8_t version = 0;
      in.u8(&version);
      if (version < 2) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Received a NH_CHANNEL_USER_PROMOTED message with invalid version field.");
        break;
      }
      nhChannelRecord channel;
      nhUserRecord first, second;
      in.record(&channel) && in.record(&first) && in.record(&second);
      handler->onChannelUserPromoted(channel, first, second);
      break;
    }
    case PUSH_CHANNEL_USER_KICKED: {
      uint8_t version = 0;
      in.u8(&version);
      if (version < 2) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Recieved a NH_CHANNEL_USER_KICKED message with an invalid version field.");
        break;
      }
      nhChannelRecord channel;
      nhUserRecord first, second;
      uint32_t value = 0;
      bool flag = false;
      in.record(&channel) && in.record(&first) && in.record(&second) && in.u32(&value) && in.flag(&flag);
      handler->onChannelUserKicked(channel, first, second, value, flag);
      handler->onChannelMembershipChanged(channel, second, false);
      break;
    }
    case PUSH_FEATURE_BANS: {
      uint8_t version = 0;
      uint32_t count = 0;
      if (!in.u8(&version) || version != 1) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Unsupported feature ban message version.");
        break;
      }
      // Each ban takes at least its two code bytes and 12 bytes of values.
      constexpr uint32_t kMinBanBytes = 14;
      nhArray<nhFeatureBan> bans;
      if (in.u32(&count) && uint64_t(count) * kMinBanBytes <= buffer->getBytesAvailable()) {
        for (uint32_t i = 0; i < count && in.ok; ++i) {
          nhFeatureBan ban;
          if (in.record(&ban) && !bans.pushBack(ban)) in.ok = false;
        }
      } else {
        in.ok = false;
      }
      if (!in.ok) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read feature bans.");
        break;
      }
      for (uint32_t i = 0; i < bans.getCount(); ++i) handler->onFeatureBan(bans[i]);
      break;
    }
    case PUSH_GROUP_MESSAGE:
    case PUSH_GROUP_MESSAGE_2: {
      uint64_t id = 0;
      char name[kNameSize] = {};
      DataField<1024> data;
      if (!(in.u64(&id) && in.text(name, kNameSize) && data.read(in))) {
        NH_LOG_WARNING(kLobbyServiceChannel, "Failed to deserialize group messaging message.");
        break;
      }
      if (pushType == PUSH_GROUP_MESSAGE) handler->onGroupMessage(id, name, data.bytes, data.length);
      else handler->onGroupMessage2(id, name, data.bytes, data.length);
      break;
    }
    case PUSH_AAS_RECORD: {
      nhAASRecord record;
      if (in.record(&record)) handler->onAASRecord(record);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to deserialize Tencent AAS record message.");
      break;
    }
    case PUSH_YOUTUBE_REGISTRATION: {
      nhYoutubeRegistrationResult result;
      if (in.record(&result)) handler->onYoutubeRegistrationResult(result);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read youtube registration result.");
      break;
    }
    case PUSH_NOTIFICATION_38: {
      uint64_t id = 0;
      in.u64(&id);
      handler->onNotificationType38(id);
      break;
    }
    case PUSH_MUTE_INFO: {
      uint64_t first = 0, second = 0;
      if (in.u64(&first) && in.u64(&second)) handler->onMuteInfo(first, second);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to parse mute info.");
      break;
    }
    case PUSH_STABILISATION: {
      uint64_t first = 0, second = 0;
      if (in.u64(&first) && in.u64(&second)) handler->onStabilisation(first, second);
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to parse stabilisation push message.");
      break;
    }
    case PUSH_NOTIFICATION_41: {
      uint64_t id = 0;
      in.u64(&id);
      handler->onNotificationType41(id);
      break;
    }
    case PUSH_ANTIBOT_DATA: {
      uint8_t version = 0;
      DecodedText data;
      uint32_t value = 0;
      if (in.u8(&version) && version == 1 && data.read(in, 43693) && in.u32(&value)) {
        handler->onAntibotData(data.bytes, data.length, value);
      } else {
        NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read Tencent antibot data or invalid version.");
      }
      break;
    }
    case PUSH_ANTIBOT_PUNISH_INFO: {
      uint8_t version = 0;
      uint32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
      DecodedText first, second;
      if (in.u8(&version) && version == 1 && in.u32(&v1) && in.u32(&v2) && first.read(in, 10925) && in.u32(&v3) &&
          second.read(in, 10925) && in.u32(&v4)) {
        handler->onAntibotPunishInfo(v1, v2, first.bytes, first.length, v3, second.bytes, second.length, v4);
      } else {
        NH_LOG_WARNING(kLobbyServiceChannel, "Failed to read Tencent antibot punish info or invalid version.");
      }
      break;
    }
    case PUSH_REWARD: {
      // Each part goes into a 512-byte buffer, with at most the length sent
      // before it as capacity.
      uint64_t id = 0;
      uint32_t firstLength = 0, secondLength = 0;
      DataField<512> first, second;
      if (in.u64(&id) && in.u32(&firstLength) && first.read(in, firstLength) && in.u32(&secondLength) &&
          second.read(in, secondLength)) {
        handler->onReward(id, first.length, first.bytes, second.length, second.bytes);
      } else {
        NH_LOG_WARNING(kLobbyServiceChannel, "Failed to parse reward message");
      }
      break;
    }
    case PUSH_ANTIBOT_SERVER_READY: {
      uint8_t version = 0;
      if (in.u8(&version) && version == 1) handler->onAntibotServerReady();
      else NH_LOG_WARNING(kLobbyServiceChannel, "Failed to process antibot server ready message or invalid version.");
      break;
    }
    default:
      break;  // a push this system does not know
  }
}

bool nhLobbyService::isLoggedIn(const char* warning) const {
  if (_connection && _connection->getStatus() == nhLobbyConnection::CONNECTED && _lsgConnected && _taskManager) {
    return true;
  }
  NH_LOG_WARNING(kLobbyServiceChannel, "%s", warning);
  return false;
}

nhMessaging* nhLobbyService::getMessaging() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_messaging) _messaging = nhNew<nhMessaging>(_taskManager);
  return _messaging;
}

nhFriends* nhLobbyService::getFriends() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_friends) _friends = nhNew<nhFriends>(_taskManager);
  return _friends;
}

nhStorage* nhLobbyService::getStorage(const char* name) {
  if (!isLoggedIn("Not connected.")) return nullptr;
  nhString key(name ? name : "");
  nhStorage* storage = nullptr;
  if (_storage.get(key, storage)) return storage;
  storage = nhNew<nhStorage>(_taskManager, name);
  if (storage && !_storage.put(key, storage)) {
    nhDelete(storage);
    return nullptr;
  }
  return storage;
}

nhTitleUtilities* nhLobbyService::getTitleUtilities() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_titleUtilities) _titleUtilities = nhNew<nhTitleUtilities>(_taskManager);
  if (!_eventLog) _eventLog = nhNew<nhEventLog>(_taskManager);
  if (_titleUtilities) _titleUtilities->setEventLog(_eventLog);
  return _titleUtilities;
}

nhKeyArchive* nhLobbyService::getKeyArchive() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_keyArchive) _keyArchive = nhNew<nhKeyArchive>(_taskManager);
  return _keyArchive;
}

nhContentStreaming* nhLobbyService::getContentStreaming() {
  if (!isLoggedIn("Not connected to LSG. The Content Streaming service is therefore inaccessible.")) return nullptr;
  if (!_contentStreaming) _contentStreaming = nhNew<nhContentStreaming>(_taskManager);
  return _contentStreaming;
}

nhApplePushNotification* nhLobbyService::getApplePushNotification() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_mobilePush) _mobilePush = nhNew<nhMobilePush>(_taskManager);
  if (!_pushNotification) _pushNotification = nhNew<nhApplePushNotification>(_mobilePush);
  return _pushNotification;
}

nhDML* nhLobbyService::getDML() {
  if (!isLoggedIn("Not connected.")) return nullptr;
  if (!_dml) _dml = nhNew<nhDML>(_taskManager);
  return _dml;
}
