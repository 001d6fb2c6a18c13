#include <gtest/gtest.h>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/utils/fault_handler.h"
#include "core/utils/play_mode.h"
#include "core/utils/utils_registration.h"
#include "tests/support/object_system_environment.h"

namespace {

TEST(UtilsRegistration, RegistersTheNetworkClassesAndThePlayModeEnum) {
  EXPECT_EQ(Utils::kwRegisterUtilsClasses(), 0);
  EXPECT_NE(Core::kwFindMetaObject("kwNetworkInit"), nullptr);
  EXPECT_NE(Core::kwFindMetaObject("kwLinuxNetworkInit"), nullptr);

  Core::kwMetaEnum* playMode = Utils::getPlayModeMetaEnum();
  ASSERT_NE(playMode, nullptr);
  EXPECT_EQ(Utils::getPlayModeMetaEnum(), playMode);
  EXPECT_STREQ(playMode->_name.c_str(), "KW_UTILS_PLAY_MODE");
  ASSERT_EQ(playMode->getCount(), 6);
  int32_t value = -1;
  EXPECT_EQ(playMode->getValueForName("KW_UTILS_PLAY_MODE_MANUAL", &value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_STREQ(playMode->getName(4).c_str(), "KW_UTILS_PLAY_MODE_BOUNCEONCE");
}

TEST(FaultHandler, OneInstanceWithItsDefaultsAndNoBuiltInHosts) {
  Utils::kwFaultHandler* handler = Utils::kwFaultHandler::getInstance();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(Utils::kwFaultHandler::getInstance(), handler);
  EXPECT_FALSE(handler->_active);
  EXPECT_EQ(handler->_reportLevel, Core::kError);
  EXPECT_STREQ(handler->_projectName.c_str(), "Kilnworks");
  ASSERT_NE(handler->_messageFilter, nullptr);
  ASSERT_NE(handler->_recipients, nullptr);
  EXPECT_EQ(handler->_recipients->getCount(), 0);
  EXPECT_EQ(handler->_serverPort, 25);
  EXPECT_EQ(handler->_crashServerPort, 8793);
  EXPECT_EQ(handler->_maxReportsPerSession, 50);
  EXPECT_STREQ(handler->_server.c_str(), "");
  EXPECT_STREQ(handler->_crashServer.c_str(), "");
  EXPECT_EQ(handler->shutdown(), 1);
  Core::kwReleaseAutoInstances();
  EXPECT_EQ(Utils::kwFaultHandler::findInstance(), nullptr);
}

}  // namespace
