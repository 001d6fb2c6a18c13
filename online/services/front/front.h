#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "online/services/front/init_parameters.h"

namespace loamfast {

// The entry into the online layer: start, update and shut-down. The layer
// counts as started exactly while the network context exists. Main thread
// only.

// The primary lobby's hosts by environment (development, certification,
// live) and its port: settings of the deployment. Empty certification
// hosts make certification use the development hosts.
struct lfPrimaryLobbySettings {
  std::string authHosts[3] = {"auth-dev.lsg.loamfast.invalid", "", "auth.lsg.loamfast.invalid"};
  std::string lobbyHosts[3] = {"lsg-dev.lsg.loamfast.invalid", "", "lsg.lsg.loamfast.invalid"};
  uint32_t port = 3074;
};
void setPrimaryLobbySettings(const lfPrimaryLobbySettings& settings);
const lfPrimaryLobbySettings& getPrimaryLobbySettings();

// Clears the record and sets its non-zero defaults; answers the current
// log detail level (0 and nothing done for a null record).
int32_t lfGetDefaultInitParameters(lfInitParameters* parameters);
// 0 when started (also when already started: nothing changes then); 3 for
// a null record, an environment above 2 or an empty title name.
int32_t lfInitialize(const lfInitParameters* parameters);
// 1 when not started; otherwise one update step and 0.
int32_t lfUpdate();
// 1 when not started; otherwise shuts everything down and 0.
int32_t lfShutdown();
bool lfIsStarted();

// The content modules' part of the start, update and shut-down (the
// modules live in their own unit).
// Shut-down runs in three steps around the lobby manager and the extra
// lobby registration.
void createContentModules(const lfInitParameters& parameters, bool contentReset);
void updateContentModules();
void destroyContentModules();      // analytics, notifications, logon rewards
void destroyLateContentModules();  // emergency messages ... key archive
void destroyMailModule();

class lfLSGDataRegistration;
// The extra lobby's registration while the layer is started, else null.
lfLSGDataRegistration* getLsgDataRegistration();

class lfNotifications;
// The notifications module while the layer is started, else null.
lfNotifications* getNotificationsModule();

}  // namespace loamfast
