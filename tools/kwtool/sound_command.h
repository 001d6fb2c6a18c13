#pragma once

// kwtool sound tone OUT HZ SECONDS [--rate N] [--level L]
//
// Writes a sine tone of HZ hertz lasting SECONDS: mono 16-bit PCM WAV, or
// Ogg Vorbis when OUT ends in ".ogg", at N frames per second (48000 by
// default) and peak level L (0 to 1, 0.5 by default), through libsndfile.
//
// kwtool sound level FILE HZ FROM TO
//
// Prints "level" and, for each channel of the sound file, the amplitude of
// the HZ sine between FROM and TO seconds.
//
// Returns the process exit code (0 success, 1 failure with a one-line
// reason on stderr, 2 usage).
int kwtoolSoundCommand(int argc, char** argv);
