#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/core_startup.h"
#include "tests/support/cases_apart.h"

// The object-file tests run with the Core started (each case in its own
// process): memory context, handle manager, file context with "ram:",
// loaders and the resource collection.
//
// Files are texts in "ram:". The fake loader (extension "fak", probe: the
// file starts with "FAK1") reads one command per line:
//   object <name> [<namespace>]   a kwTestThing named so
//   unnamed                       a kwTestThing without a name
//   ref <holder> <ns.name>        holder's `_target` refers to ns.name
//                                 (pending when it does not resolve yet)
//   depends <path>                the file depends on another file
//   async <n>                     the read ends after n updateRead calls
//   fail                          the read fails (after what came before)

namespace Core {

#define KW_FIELDS_kwTestThing(F)                                           \
  F(_target, kwObjectRefMetaField, kwRefersTo<kwObject>())                 \
  F(_value, kwIntMetaField)

class kwTestThing : public kwObject {
  KW_CLASS(kwTestThing, kwObject, KW_FIELDS_kwTestThing)
  kwTestThing() = default;
  kwObject* _target = nullptr;
  int _value = 0;
};

class kwFakeLoader : public kwObjectLoader {
  KW_CLASS(kwFakeLoader, kwObjectLoader, KW_NO_FIELDS)
  kwFakeLoader() = default;
  int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
           const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "fak"; }
  const char* getName() const override { return "Fake"; }
  const char* getPlatformName() const override { return "Test"; }
  bool testFileMemory(const void* memory, uint32_t size) const override {
    return size >= 4 && std::memcmp(memory, "FAK1", 4) == 0;
  }
  uint32_t getTestFileMemorySize() const override { return 4; }
  int updateRead(kwObjectDirectory* directory, kwBlockingType blocking) override;

  static inline int reads = 0;
};

// A second loader of the same extension in upper case (registered later:
// it never takes the table entry) with a longer probe.
class kwOtherFakeLoader : public kwFakeLoader {
  KW_CLASS(kwOtherFakeLoader, kwFakeLoader, KW_NO_FIELDS)
  kwOtherFakeLoader() = default;
  const char* getExtension() const override { return "FAK"; }
  bool testFileMemory(const void* memory, uint32_t size) const override {
    return size >= 8 && std::memcmp(memory, "OTHERFAK", 8) == 0;
  }
  uint32_t getTestFileMemorySize() const override { return 8; }
};

class kwFakeSaver : public kwObjectSaver {
  KW_CLASS(kwFakeSaver, kwObjectSaver, KW_NO_FIELDS)
  kwFakeSaver() = default;
  int write(kwObjectDirectory*, const char*, const kwObjectLoadParameters*) override { return 0; }
  const char* getExtension() const override { return "fak"; }
  const char* getName() const override { return "Fake"; }
};

class kwLaterFakeSaver : public kwFakeSaver {
  KW_CLASS(kwLaterFakeSaver, kwFakeSaver, KW_NO_FIELDS)
  kwLaterFakeSaver() = default;
};

class ObjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
    kwFakeLoader::getClassMetaSafe();
    kwOtherFakeLoader::getClassMetaSafe();
    kwTestThing::getClassMetaSafe();
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    manager = kwObjectStreamManager::getInstance();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    if (running) kwCoreShutdown();
    files.clear();
  }
  // Stops the Core inside a test (TearDown then does not).
  void stopCore() {
    kwCoreShutdown();
    running = false;
  }
  bool running = true;

  // A "ram:" file with the text (kept alive by the fixture).
  void addFile(const char* path, const std::string& text) {
    files.push_back(text);
    std::string& data = files.back();
    ASSERT_EQ(context->addMemoryFile(path, data.data(), static_cast<uint32_t>(data.size()), true), 0) << path;
  }

  kwFileContext* context = nullptr;
  kwObjectStreamManager* manager = nullptr;
  std::list<std::string> files;  // the texts stay where they are
};

}  // namespace Core
