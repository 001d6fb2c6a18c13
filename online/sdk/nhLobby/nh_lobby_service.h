#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhLobby/nh_lobby_connection.h"
#include "online/sdk/nhLobby/nh_lobby_event_handler.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"

class nhRemoteTaskManager;
class nhMessaging;
class nhFriends;
class nhStorage;
class nhTitleUtilities;
class nhEventLog;
class nhKeyArchive;
class nhContentStreaming;
class nhApplePushNotification;
class nhMobilePush;
class nhDML;

// The SDK's front for one logged-in user on one lobby server. It opens the
// lobby connection with the authentication information, logs in, makes the
// remote task manager, and dispatches every incoming message: task replies
// to the manager, the server's connection id and error code to itself, and
// push messages to the event handler the online layer installs. It makes
// the lobby services' objects on first use, all over the one task manager,
// and only while logged in.
//
// Login bytes, sent when the connection is established:
//   unframed: UInt32 200 and UInt32 the maximum incoming message size, both
//     little-endian and bare;
//   a plain frame holding a bit-buffer stream: kind 7, the header bit 1,
//     UInt32 ticket value, UInt32 seed (0 unless enciphered), 1024 bits of
//     lobby ticket.
//
// Push messages (lobby message type 2) start with a UInt32 push type; each
// row of the table in nh_lobby_service.cpp reads its payload and calls its
// handler operation. A push that does not read ends with its row's message;
// the next message is read normally.
//
// Everything runs on the thread that pumps the online layer. The event
// handler's operations are called from inside pump; they must not destroy
// the service.
class nhLobbyService : public nhLobbyConnectionListener {
 public:
  static constexpr uint32_t kLoginMagic = 200;
  static constexpr uint8_t kLoginKind = 7;
  static constexpr uint32_t kStorageNameLength = 15;
  // Messages one pump dispatches at most (a setting, this the default).
  static constexpr uint32_t kDefaultMaxMessagesPerPump = 128;

  nhLobbyService();
  ~nhLobbyService() override;
  nhLobbyService(const nhLobbyService&) = delete;
  nhLobbyService& operator=(const nhLobbyService&) = delete;

  bool connect(const nhAddr& serverAddress, const nhAuthInfo* authInfo, uint32_t maxSendMessageSize,
               uint32_t maxRecvMessageSize, bool enciphered);
  // Closes the connection and destroys the task manager (its outstanding
  // tasks end with error 5) and every service object.
  void disconnect();
  // Dispatches the messages that have arrived, in order, up to the
  // message limit or the connection's receive budget in bytes, then cleans
  // up the task manager's asynchronous state. What is left (in the socket
  // or half read) is dispatched by the next pumps; nothing is dropped.
  void pump();
  // At least 1.
  void setMaxMessagesPerPump(uint32_t messages) { _maxMessagesPerPump = messages ? messages : 1; }
  uint32_t getMaxMessagesPerPump() const { return _maxMessagesPerPump; }

  // The connection's status, except that a connected service reports 1
  // (connecting) until the server's connection id arrives; 0 without a
  // connection.
  uint32_t getStatus() const;
  void setEventHandler(nhLobbyEventHandler* handler) { _eventHandler = handler; }
  uint32_t getLSGError() const { return _lsgError; }
  bool isLSGConnected() const { return _lsgConnected; }
  nhRemoteTaskManager* getTaskManager() const { return _taskManager; }
  const nhReference<nhLobbyConnection>& getConnection() const { return _connection; }

  // Each null, with a warning, unless logged in; made on first use and kept
  // until disconnect.
  nhMessaging* getMessaging();
  nhFriends* getFriends();
  nhStorage* getStorage(const char* name);
  nhTitleUtilities* getTitleUtilities();
  nhKeyArchive* getKeyArchive();
  nhContentStreaming* getContentStreaming();
  nhApplePushNotification* getApplePushNotification();
  nhDML* getDML();

  void onConnect(const nhReference<nhLobbyConnection>& connection) override;
  void onConnectFailed(const nhReference<nhLobbyConnection>&) override {}
  void onDisconnect(const nhReference<nhLobbyConnection>& connection) override;

 protected:
  // Makes the connection that connect opens; a test or a fuzzer may put a
  // connection of its own in its place.
  virtual nhReference<nhLobbyConnection> makeConnection(const nhAddr& serverAddress, uint32_t maxSendMessageSize,
                                                        uint32_t maxRecvMessageSize);

 private:
  void dispatch(uint8_t type, const nhReference<nhByteBuffer>& buffer);
  void handlePushMessage(const nhReference<nhByteBuffer>& buffer);
  bool isLoggedIn(const char* warning) const;
  void destroyServices();

  nhRemoteTaskManager* _taskManager = nullptr;
  nhMessaging* _messaging = nullptr;
  nhFriends* _friends = nullptr;
  nhTitleUtilities* _titleUtilities = nullptr;
  nhEventLog* _eventLog = nullptr;
  nhKeyArchive* _keyArchive = nullptr;
  nhContentStreaming* _contentStreaming = nullptr;
  nhApplePushNotification* _pushNotification = nullptr;
  nhMobilePush* _mobilePush = nullptr;
  nhDML* _dml = nullptr;
  nhHashMap<nhString, nhStorage*> _storage;
  nhLobbyEventHandler* _eventHandler = nullptr;
  nhReference<nhLobbyConnection> _connection;
  bool _lsgConnected = false;
  nhAuthInfo _authInfo;
  bool _enciphered = false;
  uint32_t _lsgError = 0;
  uint32_t _maxMessagesPerPump = kDefaultMaxMessagesPerPump;
};
