#pragma once

#include <cstdint>
#include <string>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace loamfast {

// Turns SDK log messages of the layer's channel into text lines on
// standard output and, while the activation log is open, into that file.
// Messages arrive from any thread the SDK logs on (its HTTP and lookup
// threads): the threshold and detail level are atomics and the activation
// log is written under a lock.
//
// Log lines carry no secrets: the layer's callers leave passwords, tickets,
// keys, tokens, cookies and device ids out of their messages, and any URL
// query in a line is cut here ("?..." up to the next blank).
class lfLogSubscriber : public nhChannelLogSubscriber {
 public:
  explicit lfLogSubscriber(bool passesHigh) : _passesHigh(passesHigh) {}
  void logMessage(uint32_t type, const char* channel, const char* file, const char* function, uint32_t line,
                  const char* message) override;

  // The two process-wide instances: the one of the "loamfast" channel
  // (subscribed on first use) and the one with no channel.
  static lfLogSubscriber& instance();
  static lfLogSubscriber& silentInstance();

  // Level 0 notice, 1 warning, 2 error: messages below the threshold drop.
  static void setThreshold(int32_t threshold);
  static int32_t getThreshold();
  // 1 level and channel, 2 with the function, 3 with the file, 4 with the
  // line; any other value the level alone.
  static void setDetailLevel(int32_t level);
  static int32_t getDetailLevel();

  // The origin prefix of a line (at most 255 characters).
  static std::string makePrefix(uint32_t level, const char* channel, const char* function, const char* file,
                                uint32_t line, bool forStandardOutput);
  // The text with every URL query removed.
  static std::string cutQueries(const char* text);

  // The activation log: opened once until closed; a failed open leaves no
  // log until closed, silently.
  static void openActivationLog(const char* path);
  static void closeActivationLog();
  static bool isActivationLogOpen();

  // Where standard-output lines go (tests capture them); null: stdout.
  using LineSink = void (*)(const char* line);
  static void setStandardOutputSink(LineSink sink);
  // Where every warning and error goes instead of standard output,
  // whatever the threshold (a host's report handler): level 1 warning, 2 error,
  // the channel without its type, the text with its URL queries cut. It is
  // called on the logging thread. Null: standard output.
  using ReportSink = void (*)(uint32_t level, const char* channel, const char* text);
  static void setReportSink(ReportSink sink);

 private:
  bool _passesHigh;
};

}  // namespace loamfast
