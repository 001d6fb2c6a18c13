#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "game/module/wyl3_module.h"
#include "script/values/register_all_types.h"

// The Core with the script value types and the game module registered,
// "mem:" (the save data's media) in a folder of the test's own.
class GameModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kw_game_module_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    documents = pattern;
    ASSERT_EQ(Core::kwSetDocumentsFolder(documents.c_str()), 0);
    resetGameModuleStatics();
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    if (registerModule) registerGameModule();
  }
  void TearDown() override {
    Core::kwCoreShutdown();
    std::error_code error;
    std::filesystem::remove_all(documents, error);
  }

  // The host path of a file under "mem:/".
  std::string host(const std::string& relative) const { return documents + "/" + relative; }

  bool registerModule = true;
  std::string documents;
};
