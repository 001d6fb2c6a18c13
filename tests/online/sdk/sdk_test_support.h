#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace sdktest {

struct LoggedMessage {
  uint32_t type;
  std::string channel;
  std::string message;
};

// Records what the SDK logs on the channels it was given (every channel by
// default). Safe to be called from worker threads.
class LogCapture : public nhChannelLogSubscriber {
 public:
  explicit LogCapture(const char* filter = "info") {
    if (filter) {
      addChannel(filter);
      if (std::string(filter) == "info") {
        addChannel("warn");
        addChannel("err");
      }
    }
  }
  ~LogCapture() override { removeAllChannels(); }

  void logMessage(uint32_t type, const char* channel, const char*, const char*, uint32_t,
                  const char* message) override {
    std::lock_guard<std::mutex> lock(_mutex);
    _messages.push_back({type, channel ? channel : "", message ? message : ""});
  }

  std::vector<LoggedMessage> messages() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _messages;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _messages.clear();
  }
  // Messages whose text contains the fragment.
  int count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(_mutex);
    int n = 0;
    for (const auto& m : _messages) n += m.message.find(fragment) != std::string::npos;
    return n;
  }
  bool has(const std::string& fragment) const { return count(fragment) > 0; }
  // The channel of the first message containing the fragment ("" if none).
  std::string channelOf(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& m : _messages) {
      if (m.message.find(fragment) != std::string::npos) return m.channel;
    }
    return "";
  }

 private:
  mutable std::mutex _mutex;
  std::vector<LoggedMessage> _messages;
};

// Starts the SDK core with its default allocator for each test and stops it
// afterwards, checking that the test returned every block.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override { nhCore::init(true); }
  void TearDown() override {
    if (nhCore::isInitialized()) {
      nhCore::quit();  // destroys the singletons first
      if (_checkLeaks) {
        EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left at the end of the test";
      }
    }
  }
  bool _checkLeaks = true;
};

inline std::string hex(const void* data, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  int nibble = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (nibble < 0) nibble = v;
    else {
      out.push_back(uint8_t(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

}  // namespace sdktest
