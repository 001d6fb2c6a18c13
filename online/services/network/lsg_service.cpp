/*
 * Keeps the connections of player 0 and steers them by network events: certain login errors drop
 * them, and player statuses bind or release the user. start makes the player's record and stop
 * destroys it; while there is none, the methods that need it do nothing. An added lobby goes both
 * to the registry's settings and to the live player. The registration class at the end uses this
 * path for one extra lobby, filled from a record or from the console hosts.
 */
#include "online/services/network/lsg_service.h"

#include <cstring>

#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"

namespace loamfast {

// The registry is going too: the connections close without telling the
// other services.
lfNetworkServiceLSG::~lfNetworkServiceLSG() { _players.clear(); }

void lfNetworkServiceLSG::start() {
  lfNetworkService::start();
  auto* player = nhNew<lfNetworkPlayerLSGConnections>();
  if (player) {
    _players.pushBack(nhReference<lfNetworkPlayerLSGConnections>(player));
    player->createConnections();
  }
  _accountStepFlag = 0;
  setStarted(true);
}

void lfNetworkServiceLSG::update() {
  if (!_started) return;
  if (lfNetworkPlayerLSGConnections* player = getPlayerConnections(0)) player->updateAll();
}

// The connections are destroyed while the record can still be looked up; clearing _players first
// would leave nothing to call.
void lfNetworkServiceLSG::stop() {
  if (lfNetworkPlayerLSGConnections* player = getPlayerConnections(0)) player->destroyConnections();
  _players.clear();
  lfNetworkService::stop();
}

void lfNetworkServiceLSG::handleEvent(lfNetworkEvent* event) {
  lfNetworkPlayerLSGConnections* player = getPlayerConnections(0);
  if (!event || !player) return;
  const char* name = player->_credentials ? player->_credentials->_name.getBuffer() : "";
  switch (event->_type) {
    case LF_EVENT_ERROR: {
      auto* error = dynamic_cast<lfPlayerSpecificNetworkError*>(static_cast<lfNetworkEventError*>(event)->_error);
      if (!error) return;
      const int32_t code = error->_code;
      // Only these five codes, raised for this player's name, drop the connections; 11502 or
      // 11503, for example, leaves them alone.
      if ((code == 11500 || code == 11501 || code == 11504 || code == 11505 || code == 11506) &&
          error->_userName == name) {
        player->disconnectAll();
      }
      return;
    }
    case LF_EVENT_LSG_STATUS: {
      auto* status = static_cast<lfNetworkEventLSGStatusUpdate*>(event);
      // Matched by name because the record may not have an id yet. Once it is set,
      // getUserLsgConnection can find this user.
      if (status->_status == 6 && status->_userName == name) player->_userId = status->_userId;
      return;
    }
    case LF_EVENT_PLAYER_STATUS: {
      auto* status = static_cast<lfNetworkEventPlayerStatusUpdate*>(event);
      if (status->_status == 1 && status->_userId == player->_userId) {
        // A user is connected only while the record's id is 0, so a repeated status 0 does not
        // restart a known user's connections. Status 1 releases the user only if the ids agree.
        player->disconnectUser();
      } else if (status->_status == 0 && player->_userId == 0) {
        lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
        lfNetworkUserCredentials* credentials = status->_credentials;
        if (!credentials && monitor) credentials = monitor->getLsgCredentials(status->_playerIndex);
        player->connectUser(status->_playerIndex, status->_userId, credentials,
                            status->_playerIndex == 0 ? _accountStepFlag : 0);
      }
      return;
    }
    default:
      return;
  }
}

// The registry's list takes a counted reference, so the lobby outlives the caller's own. Without a
// player record only the registry learns of it.
void lfNetworkServiceLSG::addLsgData(lfNetworkLSGData* lobby) {
  if (!lobby) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) {
    context->getRegistry().getLSGSettings().lobbies.pushBack(nhReference<lfNetworkLSGData>(lobby));
  }
  if (lfNetworkPlayerLSGConnections* player = getPlayerConnections(0)) player->addLobby(lobby);
}

void lfNetworkServiceLSG::removeLsgData(lfNetworkLSGData* lobby) {
  if (lfNetworkPlayerLSGConnections* player = getPlayerConnections(0)) player->removeLobby(lobby);
}

lfNetworkLSGConnection* lfNetworkServiceLSG::getUserLsgConnection(uint64_t userId, uint32_t titleId,
                                                                  bool connectedOnly) const {
  lfNetworkPlayerLSGConnections* player = getPlayerConnections(0);
  // An id of 0 would match a record that has no user yet, so isUserConnectedToAllLsgs rules out 0
  // before asking.
  if (!player || player->_userId != userId) return nullptr;
  return player->findConnection(titleId, connectedOnly);
}

// The record's index starts at -1, and resetPlayer asks for -1 again. While it is not 0, the calls
// below to connect, disconnect or change credentials are ignored.
bool lfNetworkServiceLSG::boundToPlayer0() const {
  lfNetworkPlayerLSGConnections* player = getPlayerConnections(0);
  return player && player->_userIndex == 0;
}

void lfNetworkServiceLSG::connectPlayer(int32_t index) {
  if (index == 0 && boundToPlayer0()) getPlayerConnections(0)->connectAll();
}

void lfNetworkServiceLSG::disconnectPlayer(int32_t index) {
  if (index == 0 && boundToPlayer0()) getPlayerConnections(0)->disconnectAll();
}

void lfNetworkServiceLSG::resetPlayer(int32_t index) {
  if (index == 0 && boundToPlayer0()) getPlayerConnections(0)->setUserIndex(-1);
}

void lfNetworkServiceLSG::setPlayerCredentials(int32_t index, lfNetworkUserCredentials* credentials) {
  if (index == 0 && boundToPlayer0()) getPlayerConnections(0)->_credentials = credentials;
}

// ---- The extra lobby -------------------------------------------------------------

namespace {
lfLSGDataRegistration::ConsoleHosts gConsoleHosts;
}  // namespace

void lfLSGDataRegistration::setConsoleHosts(const ConsoleHosts& hosts) { gConsoleHosts = hosts; }
const lfLSGDataRegistration::ConsoleHosts& lfLSGDataRegistration::getConsoleHosts() { return gConsoleHosts; }

lfLSGDataRegistration::~lfLSGDataRegistration() {
  // Must come before the lobby is dropped, since unregister passes it to the service.
  if (_registered) unregister();
  _lobby = nullptr;
}

// Does nothing once registered. If there is no service the lobby is filled but stays unregistered,
// so a later call fills the same object again and retries.
void lfLSGDataRegistration::registerLobby(const Record* record) {
  if (_registered) return;
  if (!_lobby) _lobby = nhNew<lfNetworkLSGData>();
  if (!_lobby) return;
  if (record) {
    for (uint32_t e = 0; e < 3; ++e) {
      char lobby[255];
      char auth[255];
      // The record's texts are not trusted to be terminated.
      std::memcpy(lobby, record->lobbyHosts[e], sizeof(lobby));
      std::memcpy(auth, record->authHosts[e], sizeof(auth));
      // A text that fills the whole buffer is cut to its first 254 characters.
      lobby[sizeof(lobby) - 1] = '\0';
      auth[sizeof(auth) - 1] = '\0';
      _lobby->setLobbyHost(lobby, e);
      _lobby->setAuthHost(auth, e);
    }
    _lobby->_port = record->port;
    _lobby->_titleId = record->titleId;
  } else {
    const ConsoleHosts& hosts = gConsoleHosts;
    for (uint32_t e = 0; e < 3; ++e) {
      // A null console host is stored as empty text; if that is the certification host,
      // lfNetworkLSGData answers with development's.
      _lobby->setLobbyHost(hosts.lobby[e], e);
      _lobby->setAuthHost(hosts.auth[e], e);
    }
    _lobby->_port = 3074;
    _lobby->_titleId = 5434;
  }
  if (lfNetworkServiceLSG* service = getLSGService()) {
    service->addLsgData(_lobby.get());
    _registered = true;
  }
}

// Hands over the lobby as it was last filled, without reading a record again; before registerLobby
// has made one there is nothing to hand over.
void lfLSGDataRegistration::reapply() {
  if (!_lobby) return;
  if (lfNetworkServiceLSG* service = getLSGService()) service->addLsgData(_lobby.get());
  _registered = true;
}

void lfLSGDataRegistration::unregister() {
  if (!_registered) return;
  if (lfNetworkServiceLSG* service = getLSGService()) service->removeLsgData(_lobby.get());
  // Dropped only after the service has been told which lobby to remove. A later registerLobby
  // therefore starts with a new object.
  _lobby = nullptr;
  _registered = false;
}

}  // namespace loamfast
