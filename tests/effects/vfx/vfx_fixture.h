#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/core_startup.h"
#include "effects/vfx/vfx_registration.h"
#include "tests/support/report_capture.h"

// The effect tests run with the Core started (each case in a process of its
// own) and the effect classes registered; files go through the memory
// device.

namespace VfxTest {

class VfxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Vfx::kwRegisterVfxClasses();
  }
  void TearDown() override { Core::kwCoreShutdown(); }

  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  static Core::kwObjectDirectory* newDirectory() {
    return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    Core::kwFile out;
    ASSERT_EQ(out.open(path.c_str(), Core::kwFile::kModeWrite), 0);
    out.write(bytes.data(), bytes.size());
    out.close();
  }
  static std::string readFile(const std::string& path) {
    Core::kwFile in;
    if (in.open(path.c_str(), Core::kwFile::kModeRead) != 0) return {};
    std::string bytes(static_cast<size_t>(in.getSize()), '\0');
    if (!bytes.empty()) in.read(bytes.data(), bytes.size());
    in.close();
    return bytes;
  }
  // Saves the objects (named o0, o1, ...) to a file of the extension.
  static void save(const std::string& file, const std::vector<Core::kwObject*>& objects) {
    Core::kwObjectDirectory* out = newDirectory();
    int i = 0;
    for (Core::kwObject* o : objects) {
      char name[16];
      std::snprintf(name, sizeof name, "o%d", i++);
      out->addObject(o, nullptr, name);
    }
    const std::string extension = file.substr(file.rfind('.') + 1);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension.c_str());
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    Core::kwObjectRelease(out);
  }
  // Loads a file (the directory, counted; null when the load failed).
  static Core::kwObjectDirectory* load(const std::string& file) {
    Core::kwObjectDirectory* in = newDirectory();
    if (in->load(file.c_str(), Core::kBlocking, nullptr) != 0) {
      Core::kwObjectRelease(in);
      return nullptr;
    }
    return in;
  }
  // Saves the objects and loads them back.
  static Core::kwObjectDirectory* roundTrip(const char* extension, const std::vector<Core::kwObject*>& objects) {
    const std::string file = std::string("ram:/vfx_round_trip.") + extension;
    save(file, objects);
    return load(file);
  }
};

// A seed of the effect fuzz target: its bytes after the first, which chooses
// the text form.
inline std::string seed(const char* name) {
  std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../fuzz/corpus/vfx_effect_fuzz/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? bytes : bytes.substr(1);
}

}  // namespace VfxTest
