#pragma once

#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"

// The game's script libraries as the tool loads them (convert and classes
// with --scripts DIR): the libraries of the folder, in the order the game
// loads them, as the build writes them (lower-case names).

namespace kwtool {

struct ScriptLibraries {
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  std::vector<Core::kwSmartPointer<DotNet::DotNetLibrary>> libraries;
};

// Loads the libraries of the folder that exist (after the object system
// started); false (said on stderr) when one that exists is refused.
bool loadScriptLibraries(const std::string& folder, ScriptLibraries* out);

// Lets the libraries go (after every object made of their classes), then
// stops the object system.
void stopWithScriptLibraries(ScriptLibraries* libraries);

}  // namespace kwtool
