#pragma once

// Activation of the host's network layer for the network devices, counted:
// every activate is matched by one deactivate, and the layer is brought up
// by the first and taken down by the last. These are kwNetworkInit's
// activate and deactivate (the platform class does the work), serialised so
// that devices may start and stop on any thread.

namespace Utils {

// kwNetworkInit::activate: 0 when the network is active.
int kwNetworkActivate();
// kwNetworkInit::deactivate: 1 when nothing is active.
int kwNetworkDeactivate();
// Activations not yet matched by a deactivation.
int kwNetworkActiveCount();

}  // namespace Utils
