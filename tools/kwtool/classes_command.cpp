#include "tools/kwtool/classes_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/storage_catalogue.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "tools/kwtool/object_system_start.h"
#include "tools/kwtool/script_libraries.h"

// "kwtool classes": every registered class as "Name Parent", one a line,
// sorted by name (byte order); the hidden root's parent prints as "-".
// With --scripts DIR the game's script libraries in DIR are loaded first,
// as the game loads them, so that their classes are listed too.

namespace kwtool {

int commandClasses(int argc, char** argv) {
  std::string scripts;
  if (argc == 2 && std::strcmp(argv[0], "--scripts") == 0) {
    scripts = argv[1];
  } else if (argc != 0) {
    std::fprintf(stderr, "usage: kwtool classes [--scripts DIR]\n");
    return 2;
  }
  if (startObjectSystem() != 0) return 1;
  if (registerFrameworkClasses() != 0) {
    stopObjectSystem();
    return 1;
  }
  Core::kwRegisterStorageCatalogue();
  ScriptLibraries libraries;
  if (!scripts.empty() && !loadScriptLibraries(scripts, &libraries)) {
    stopWithScriptLibraries(&libraries);
    return 1;
  }

  struct Row {
    const char* name;
    const char* parent;
  };
  std::vector<Row> rows;
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  const int count = registry != nullptr ? registry->getMetaObjectCount() : 0;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Core::kwMetaObject* meta = registry->getMetaObject(i);
    if (meta == nullptr) continue;
    Core::kwMetaObject* parent = meta->getParent();
    rows.push_back({meta->_name.c_str(), parent != nullptr ? parent->_name.c_str() : "-"});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Row& row : rows) std::printf("%s %s\n", row.name, row.parent);
  std::fflush(stdout);
  stopWithScriptLibraries(&libraries);
  return 0;
}

}  // namespace kwtool
