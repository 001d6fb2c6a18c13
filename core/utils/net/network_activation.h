#pragma once

// Activation of the host's network layer for the network devices, counted:
// every activate is matched by one deactivate, and the layer is brought up
// by the first and taken down by the last.
//
// First form: a process-wide counter; on this host the layer needs no set-up
// (sockets work without it). It joins Utils::kwNetworkInit (activate,
// deactivate, the platform class and the local-address query) when the
// engine utilities land; the devices then call that instead.

namespace Utils {

// 0 (the count grows by one).
int kwNetworkActivate();
// 1 when nothing is active; otherwise the count drops by one and 0.
int kwNetworkDeactivate();
// Activations not yet matched by a deactivation.
int kwNetworkActiveCount();

}  // namespace Utils
