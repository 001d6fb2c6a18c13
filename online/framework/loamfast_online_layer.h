#pragma once

class OnlineLayer;

// The framework's online layer on the online services library: the program
// installs it (setOnlineLayer) before start-up, and the framework's online
// manager then starts, updates and stops the real layer.
namespace LoamfastOnline {
// The one adapter (lives for the process).
OnlineLayer& getLayer();
// Installs the adapter as the framework's online layer and the content
// deployment as the device system's downloaded content.
void install();
}  // namespace LoamfastOnline
