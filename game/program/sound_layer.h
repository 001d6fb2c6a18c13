#pragma once

#include <string>

// The game's sound layer under the framework's sound system: the sound
// module's classes are registered with the framework's modules, and the
// framework's sound system drives the layer's singleton.
//
// The audio kit's mixer runs on the program's clock (the run loop's
// virtual time in headless runs, so the mixed sound is the same on every
// run) into the null sink, which counts frames, or into a WAV file.
namespace GameProgram {
void installSoundLayer();
// Sends the mixed sound to a 16-bit stereo PCM WAV file at the mixer's rate
// (empty: the null sink); the kit then mixes in stereo. False, with the
// reason, when the file cannot be written.
bool setSoundOutput(const std::string& wavPath, std::string& error);
// Finishes the WAV file (after shut-down; a run that mixed nothing gets a
// WAV of no frames). False, with the reason, when a write or the close
// failed (a full disk).
bool closeSoundOutput(std::string& error);
// "on (N playing)" while the sound layer is up, else "off".
std::string soundSummary();
// ", sounds N started, M ended": the instances created and removed.
std::string soundInstanceSummary();
}
