#pragma once

#include <string>

// The game's sound layer under the framework's sound system: the sound
// module's classes are registered with the framework's modules, and the
// framework's sound system drives the layer's singleton.
namespace GameProgram {
void installSoundLayer();
// "on (N playing)" while the sound layer is up, else "off".
std::string soundSummary();
}
