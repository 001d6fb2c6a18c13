#include "tools/kwtool/script_libraries.h"

#include <cstdio>

#include "script/vm/library_loader.h"
#include "script/vm/script_memory.h"
#include "tools/kwtool/object_system_start.h"

namespace kwtool {

namespace {

// A level whose components are script classes converts only with these
// loaded; a folder may lack some (the game skips them too).
constexpr const char* kScriptLibraries[] = {"runtime", "core", "pyrewell", "pyrewellscripts", "scripts"};

bool readHostFile(const std::string& path, std::vector<char>& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

void stopWithScriptLibraries(ScriptLibraries* libraries) {
  libraries->libraries.clear();
  libraries->runtime = nullptr;
  stopObjectSystem();
}

bool loadScriptLibraries(const std::string& folder, ScriptLibraries* out) {
  DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  out->runtime = made;
  Core::kwObjectRelease(made);
  if (!out->runtime) {
    std::fprintf(stderr, "kwtool: the script runtime could not be made\n");
    return false;
  }
  for (const char* name : kScriptLibraries) {
    const std::string path = folder + "/" + name + ".hgl";
    std::vector<char> bytes;
    if (!readHostFile(path, bytes)) continue;
    Core::kwSmartPointer<DotNet::DotNetLibrary> library;
    DotNet::loadLibraryFromMemory(library, bytes.data(), bytes.size(), path.c_str(), out->runtime.get(), nullptr,
                                  nullptr);
    if (!library) {
      std::fprintf(stderr, "kwtool: the script library '%s' could not be loaded\n", path.c_str());
      return false;
    }
    out->libraries.push_back(library);
  }
  return true;
}

}  // namespace kwtool
