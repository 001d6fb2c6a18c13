#pragma once

// kwtool convert IN OUT
//
// Converts an object file into another encoding, each side chosen by its
// file extension: the input is loaded into an object directory by the
// loader of its extension, and the directory is written by the saver of the
// output's extension. Paths are host paths. With --light-map SCENE a level
// gets its light-mapped scenery: the scene written to SCENE and the hash
// of its static entities stored in its "LightMappedModel".
//
// Returns the process exit code (0 success, 1 failure, 2 usage).
int kwtoolConvertCommand(int argc, char** argv);
