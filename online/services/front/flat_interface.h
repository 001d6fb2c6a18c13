#pragma once

#include <cstdint>

#include "online/services/front/front.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/player_monitor.h"
#include "online/services/tasks/network_task.h"

namespace loamfast {

// The plain functions through which the framework, the script natives and
// the content modules use the online layer. Each checks that the layer is
// started (else 1), its arguments (3) and the login state (2), then
// forwards. Only player 0 is meant. Main thread only.
//
// First form: the layer, login, player and task calls; the account web
// screens, cloud storage, content deployment, emergency message, Facebook,
// leaderboard and notification calls join as their modules are completed.

// Layer and events.
int32_t lfSetEventCallback(lfApplicationEventCallback callback, void* userData);
void lfSetLogLevel(int32_t threshold);  // allowed before the start
int32_t lfGetEnvironment(uint32_t* out);

// Login and player.
int32_t lfResumeLogin();
int32_t lfReconnect();
int32_t lfLogOn(const char* userName, const char* password);
int32_t lfLogOff();
uint64_t lfGetUserId();
bool lfIsFullyConnected();
// 5 when size is below 64; the name cut to size (terminated), or an
// all-zero buffer without one.
int32_t lfGetUsername(char* buffer, uint32_t size);
lfUserConnectionStatus lfGetUserConnectionStatus();
uint64_t lfGetAnonymousUserId();
bool lfIsAnonymous();

// Tasks.
int32_t lfStartTask(int16_t handle);
// On 0 the handle becomes -1.
int32_t lfEndTask(int16_t* handle);
int32_t lfGetTaskStatus(int16_t handle, lfTaskStatus* status);
int32_t lfGetTaskErrorCode(int16_t handle, int32_t* code);
bool lfIsTaskComplete(int16_t handle);

}  // namespace loamfast
