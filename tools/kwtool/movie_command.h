#pragma once

// kwtool movie make OUT.bik WIDTHxHEIGHT FRAMES [--rate N] [--alpha] [--tone SECONDS]
//
// Writes a test-pattern movie of the movie kit's own format: a moving Y
// ramp, constant Cr and Cb, an alpha ramp with --alpha, and a 440 Hz tone on
// sound track 0 for SECONDS with --tone. The rate defaults to 30 frames per
// second.
//
// Returns the process exit code (0 success, 1 failure with a one-line
// reason on stderr, 2 usage).
int kwtoolMovieCommand(int argc, char** argv);
