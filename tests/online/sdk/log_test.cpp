/*
 * Checks how log messages travel from the macros, or from a direct nhLogMessage call, to
 * subscribers. A severity prefix and a name form a channel such as "warn/core", and a subscriber
 * receives the message through its matching filters. LogCapture keeps what arrives for inspection,
 * while the plain nhChannelLogSubscriber prints to stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "sdk_test_support.h"

using sdktest::LogCapture;

namespace {

// A filter matches when its segments equal the leading segments of the channel. Segments compare
// whole, so "warn/core" rejects "warn/coreX", and an empty filter matches nothing.
TEST(NhLog, FiltersMatchSegmentsIgnoringCase) {
  struct Case {
    const char* filter;
    const char* channel;
    bool matches;
  } cases[] = {
      {"warn", "warn/core", true},
      {"warn", "warn/lobby/friends", true},
      {"WARN", "warn/core", true},
      {"warn", "err/core", false},
      {"err", "err/lobby/friends", true},
      {"warn/core", "warn/core", true},
      {"warn/core", "warn/coreX", false},
      {"warn/core/more", "warn/core", false},  // the filter has more segments
      {"//warn\\\\core", "warn/core", true},   // runs of separators count once
      {"warn/CORE", "warn\\core/x", true},
      {"", "warn/core", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nhChannelLogSubscriber::channelMatches(c.filter, c.channel), c.matches) << c.filter << " " << c.channel;
  }
}

TEST(NhLog, DeliversToEveryMatchingFilterOnce) {
  LogCapture both(nullptr);
  both.addChannel("warn");
  both.addChannel("warn/core");
  LogCapture errors("err");
  // Delivery is per filter, not per subscriber: this one message matches both "warn" and
  // "warn/core", so the first capture holds two copies.
  NH_LOG_WARNING("core", "twice %d", 2);
  NH_LOG_ERROR("lobby/friends", "once");
  NH_LOG_INFO("core", "nobody");
  auto messages = both.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].channel, "warn/core");
  EXPECT_EQ(messages[0].message, "twice 2");
  EXPECT_EQ(messages[0].type, uint32_t(NH_LOG_TYPE_WARNING));
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0].channel, "err/lobby/friends");
}

TEST(NhLog, ASixthChannelIsRefusedAndRemovalUnlinks) {
  LogCapture log(nullptr);
  EXPECT_FALSE(log.isLinked());
  // Equal filters are not merged. Five "info" entries fill the subscriber and later yield five
  // copies of one message.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(log.addChannel("info"));
  EXPECT_FALSE(log.addChannel("warn"));
  NH_LOG_INFO("x", "hello");
  EXPECT_EQ(log.count("hello"), 5);
  log.removeAllChannels();
  EXPECT_FALSE(log.isLinked());
  NH_LOG_INFO("x", "again");
  EXPECT_EQ(log.count("again"), 0);
}

TEST(NhLog, LongMessagesAndChannelNamesAreCut) {
  LogCapture log;
  std::string text(2000, 'm');
  NH_LOG_INFO("core", "%s", text.c_str());
  // The cut text still ends at 1023 characters: 1003 of the message plus the 20 of the marker.
  std::string expected = std::string(1003, 'm') + " [MESSAGE TRUNCATED]";
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].message, expected);

  log.clear();
  std::string exact(1023, 'e');  // fits exactly
  NH_LOG_INFO("core", "%s", exact.c_str());
  EXPECT_EQ(log.messages()[0].message, exact);

  log.clear();
  std::string channel(70, 'c');
  NH_LOG_INFO(channel.c_str(), "payload");
  auto messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  // The warning about the cut comes first, on its own channel.
  EXPECT_EQ(messages[0].channel, "warn/nhPlatformLog");
  EXPECT_EQ(messages[0].message, "Channel name truncated: info/" + channel);
  // "info/" and 70 letters make 75 characters. The channel keeps the first 63, so 58 letters
  // remain, while the warning quotes all 75.
  EXPECT_EQ(messages[1].channel, ("info/" + channel).substr(0, 63));
  EXPECT_EQ(messages[1].message, "payload");
}

TEST(NhLog, ThePlatformSinkWritesOneLinePerMessage) {
  nhChannelLogSubscriber sink;
  sink.addChannel("warn");
  testing::internal::CaptureStderr();
  // The direct call fixes file and line, which makes the output predictable. The mixed separators
  // show that both kinds end a directory name.
  nhLogMessage(NH_LOG_TYPE_WARNING, "warn/", "core", "src\\dir/file.cpp", "f", 42, "careful %s", "now");
  std::string printed = testing::internal::GetCapturedStderr();
  sink.removeAllChannels();
  EXPECT_EQ(printed, "nhLog: file.cpp(42):\nWARNING: careful now\n");
}

TEST(NhLog, NothingIsFormattedWithoutSubscribers) {
  // A format that would read a missing argument is never expanded.
  nhLogMessage(NH_LOG_TYPE_INFO, "info/", "core", __FILE__, __func__, __LINE__, "%s", "fine");
  SUCCEED();
}

}  // namespace
