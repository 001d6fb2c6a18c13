/*
 * Checks the log handler singleton, which keeps a table of named channels with a mute flag each
 * and prints through a replaceable function pointer. A mute query is not read-only: asking about
 * an unseen name stores it. The three tests therefore follow the channel count as closely as the
 * flags, and the fixture drops the instance after each test so that names don't carry over.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/runtime/text/log_handler.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_string_pool.h"

using namespace Core;

namespace {

class LogHandlerTest : public testing::Test {
 protected:
  // This body runs before the member `strings` is destroyed, so the handler goes while the pool
  // scope still stands.
  ~LogHandlerTest() override { kwLogHandler::releaseInstance(); }
  kwTestStringPoolScope strings;
};

TEST_F(LogHandlerTest, ChannelsAreAddedOnFirstSightAndMutedByName) {
  kwLogHandler* log = kwLogHandler::getInstance();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log, kwLogHandler::getInstance());
  // Empty and null names read as muted without being stored, but setChannelMuted("") below does
  // take an entry.
  EXPECT_TRUE(log->isChannelMuted(""));
  EXPECT_TRUE(log->isChannelMuted(nullptr));
  EXPECT_EQ(log->getChannelCount(), 0);
  EXPECT_FALSE(log->isChannelMuted("Sound"));
  EXPECT_EQ(log->getChannelCount(), 1);
  log->setChannelMuted("Sound", true);
  EXPECT_TRUE(log->isChannelMuted("Sound"));
  EXPECT_FALSE(log->isChannelMuted("sound"));  // names are case-sensitive
  log->setChannelMuted("Sound", false);
  EXPECT_FALSE(log->isChannelMuted("Sound"));
  log->setChannelMuted("", true);
  EXPECT_EQ(log->getChannelCount(), 2);

  // The default applies when a name is first seen.
  log->_defaultMuteStatus = true;
  EXPECT_TRUE(log->isChannelMuted("Physics"));
  log->setChannelMuted("Physics", false);
  EXPECT_FALSE(log->isChannelMuted("Physics"));
}

TEST_F(LogHandlerTest, AFullTableDropsNewNamesAndReportsThemMuted) {
  kwLogHandler* log = kwLogHandler::getInstance();
  ASSERT_EQ(log->_maxChannels, 32u);
  for (int i = 0; i < 32; ++i) log->setChannelMuted(("Channel" + std::to_string(i)).c_str(), false);
  EXPECT_EQ(log->getChannelCount(), 32);
  log->setChannelMuted("Channel32", false);
  EXPECT_EQ(log->getChannelCount(), 32);
  // A new handler leaves unseen names unmuted, so this answer comes from the full table.
  EXPECT_TRUE(log->isChannelMuted("Channel32"));
  EXPECT_EQ(log->getChannelCount(), 32);
  // Stored channels still change.
  log->setChannelMuted("Channel5", true);
  EXPECT_TRUE(log->isChannelMuted("Channel5"));
  EXPECT_FALSE(log->isChannelMuted("Channel31"));
}

TEST_F(LogHandlerTest, DefaultOutputPrintsTheChannelAndPrintSkipsMutedOnes) {
  kwReportCapture capture;
  kwLogHandler* log = kwLogHandler::getInstance();
  EXPECT_EQ(log->output, &kwLogHandler::defaultOutput);
  // Calling the pointer directly involves no mute check; print() makes that check first.
  log->output("Sound", "voice 3 started");
  log->setChannelMuted("Physics", true);
  log->print("Physics", "hidden");
  log->print("Sound", "voice 3 stopped");
  log->output = nullptr;
  log->print("Sound", "no output function");
  const auto lines = capture.logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Sound]: voice 3 started\n");
  EXPECT_EQ(lines[1], "[Sound]: voice 3 stopped\n");
  // A released instance is created afresh on the next use.
  kwLogHandler::releaseInstance();
  EXPECT_FALSE(kwLogHandler::getInstance()->isChannelMuted("Physics"));
}

}  // namespace
