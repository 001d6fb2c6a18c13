#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "scripting/manager/script_services.h"
#include "script/values/register_all_types.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// Shared pieces of the script manager's tests: the Core started for each
// test with "scripts:" over "ram:/scripts/", and small libraries written
// there. Every library declares classes (name, base); "Runtime" declares
// System.Object, so a library that loads before its bases' library is
// refused (that shows the load order).

namespace kwtest {

class ScriptManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/scripts/", "scripts"), 0);
    manager = DotNetManager::getInstance();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    if (manager != nullptr) {
      manager->shutdown();
      manager->release();
    }
    Core::kwCoreShutdown();
  }

  // A library of the given classes (a static void method "Run", method
  // index 0, on the first when run is set) written as "scripts:/<name>.hgl".
  static void writeLibrary(const std::string& name, const std::vector<std::pair<std::string, std::string>>& classes,
                           bool run = false) {
    Hgl::Writer w;
    for (const auto& [type, base] : classes) {
      Hgl::Type t;
      t.name = type;
      t.base = w.classType(base);
      t.native = type == "System.Object";
      w.addType(t);
    }
    if (run && !classes.empty()) {
      Hgl::IlBuilder body;
      body.ret();
      Hgl::Method m;
      m.declaringType = classes.front().first;
      m.name = "Run";
      m.flags = Hgl::kStatic;
      m.methodIndex = 0;
      m.body = body.bytes();
      w.addMethod(m);
    }
    writeBytes(name, w.build().bytes);
  }
  static void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = "scripts:/" + name + ".hgl";
    Core::kwFile file;
    ASSERT_EQ(file.open(path.c_str(), Core::kwFile::kModeWrite), 0) << path;
    ASSERT_EQ(file.write(bytes.data(), bytes.size()), bytes.size());
    file.close();
  }
  // The four libraries, each class based on the one before.
  static void writeAll() {
    writeLibrary("Runtime", {{"System.Object", "System.Object"}});
    writeLibrary("Core", {{"Core.Base", "System.Object"}});
    writeLibrary("pyrewell", {{"Py.Thing", "Core.Base"}});
    writeLibrary("Scripts", {{"Game.Main", "Py.Thing"}}, true);
  }

  DotNet::DotNetLibrary* library(const char* path) const { return manager->_pathToLibraryTable->find(path); }
  int libraryCount() const { return manager->_pathToLibraryTable->_hashItemCount; }

  static void setCommunicator(const char* kind) {
    Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
    ASSERT_NE(registry, nullptr);
    registry->setString("DebugLink/@communicator", kind);
    registry->setInt("DebugLink/@port", 0);
  }

  DotNetManager* manager = nullptr;
};

// A frame as it travels: kind, length (32-bit little-endian), payload.
inline std::string encodeFrame(int32_t kind, const std::string& payload) {
  std::string out;
  for (uint32_t word : {static_cast<uint32_t>(kind), static_cast<uint32_t>(payload.size())}) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((word >> shift) & 0xFF);
  }
  return out + payload;
}
// A text payload ends with its NUL.
inline std::string textFrame(int32_t kind, const std::string& text) { return encodeFrame(kind, text + '\0'); }

}  // namespace kwtest
