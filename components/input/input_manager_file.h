#pragma once

#include <string>

// The input manager file: an object file whose `InputManager` (with its
// `_axisList`) becomes the singleton before the manager is initialised.

// The installed form of the named file: its extension becomes ".kwz" (one
// is added when the name has none).
std::string installedInputManagerPath(const char* path);

// Loads the installed form of path, or of the project settings'
// `_inputManagerFile` when path is null. True when a manager was read and
// is now the singleton. A file that is not there is reported once per
// program run and leaves the manager as it is (the built-in resolvers and
// no axes); a file that holds no manager is reported and changes nothing.
bool loadInputManagerFile(const char* path = nullptr);

// Gives back the file the last successful loadInputManagerFile read (its
// manager goes with it); nothing when none is loaded.
void unloadInputManagerFile();
