#pragma once

// The folders of the program's container, recorded at start-up:
//
//   program folder   the program's path without its last '/' and what follows
//                    (the bundle: read-only data next to the program)
//   Documents        program folder + "/../Documents" (files the user keeps)
//   tmp              program folder + "/../tmp" (run-time shadows of bundle files)
//   write-path base  the program folder (initially ".")
//
// On this host the program folder is configurable, so that the container
// can be any folder (a temporary folder in tests). The lower-case switch
// makes bundle names lower case on the file system (the framework turns it
// on at start-up).
//
// Set these before the file context starts; they are plain process state.

namespace Core {

constexpr int kwPlatformPathCapacity = 1024;

// Records the program folder from the program's path.
void kwSetProgramPath(const char* programPath);
// Records the program folder itself (no trailing '/'); Documents and the
// write-path base follow it. Longer folders than the capacity are refused (1).
int kwSetProgramFolder(const char* folder);
const char* kwGetProgramFolder();
// Puts the Documents folder (media "mem:") elsewhere than beside the
// program folder (the program's documents folder); 1 (nothing changed) for
// an empty or too long folder. Setting the program folder again puts it
// back beside that.
int kwSetDocumentsFolder(const char* folder);
const char* kwGetDocumentsFolder();
const char* kwGetWritePathBase();

void kwSetLowerCaseNativeNames(bool on);
bool kwGetLowerCaseNativeNames();

}  // namespace Core
