#pragma once

#include <cstddef>

// Starts and stops the object system for the tool's commands through the
// Core start-up and shut-down (storage services handed in first), then
// registers the engine utilities' classes.

namespace kwtool {

// 0 when the object system runs, 1 (with a message on stderr) when it could
// not be started. The Default pool grows with what the command makes; the
// string pool is sized for an input of inputBytes.
int startObjectSystem(size_t inputBytes = 0);
void stopObjectSystem();

// The classes and enums of the game framework and the modules it registers
// (math, the script runtime and bindings, the UI instance and root), so that
// object files naming them convert and dump. 1 (with a message) when a
// class table entry could not be made.
int registerFrameworkClasses();

}  // namespace kwtool
