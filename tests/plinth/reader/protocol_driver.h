#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "plinth/reader/plinth_protocol.h"
#include "plinth/tag/tag_cipher.h"
#include "tests/plinth/tag_image_builder.h"

namespace PlinthTest {

// A debug sink that keeps what it was given.
struct RecordingDebug : PlinthDebug {
  std::string text;
  std::vector<std::pair<int, int>> hooks;  // (slot, kind)
  void do_vprint(const char* format, va_list args, bool) override {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    text += line;
  }
  void onReport(int slot, int kind, const uint8_t*) override { hooks.emplace_back(slot, kind); }
  bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
  int countOf(const std::string& s) const {
    int n = 0;
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  }
};

// The protocol alone, fed reports by hand.
class ProtocolDriver : public ::testing::Test {
 protected:
  using Report = std::array<uint8_t, 32>;

  void SetUp() override {
    ASSERT_TRUE(cipher.setKeyText(kKeyText, 53));
    protocol.setDebugSink(&debug);
  }

  int produce() {
    buffer.fill(0);
    length = protocol.produceReport(buffer.data(), static_cast<int>(buffer.size()));
    return length;
  }
  char letter() const { return length > 0 ? static_cast<char>(buffer[0]) : '\0'; }
  void give(std::initializer_list<int> bytes) {
    Report r{};
    size_t i = 0;
    for (int b : bytes) r[i++] = static_cast<uint8_t>(b);
    protocol.receive(r.data(), 32);
  }
  void give(const Report& r) { protocol.receive(r.data(), 32); }
  void tickMs(double ms) { protocol.tick(static_cast<float>(ms / 1000.0)); }
  // Produces until a report other than a colour goes out (ticking 10 ms
  // between tries); its letter, or 0 when none came within `tries`.
  char next(int tries = 100) {
    for (int i = 0; i < tries; ++i) {
      if (produce() > 0 && letter() != 'C') return letter();
      tickMs(10);
    }
    return '\0';
  }
  Report status(uint32_t word, int sequence, int flags = 1) {
    Report r{};
    r[0] = 'S';
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(word >> (8 * i));
    r[5] = static_cast<uint8_t>(sequence);
    r[6] = static_cast<uint8_t>(flags);
    return r;
  }

  // To the ready state with the antenna on, no battery test and no status
  // polls; the firmware as given.
  void bringUp(uint16_t firmware = 287) {
    PlinthProtocolConfig config = protocol.getConfig();
    config.msBatteryTestDuration = 0;
    config.msStatusPollPeriod = 0;
    config.msResponseTimeout = 1000;
    protocol.setConfig(config);
    protocol.reset(1);
    tickMs(20);
    ASSERT_EQ(next(), 'R');
    give({'R', firmware >> 8, firmware & 0xFF});
    ASSERT_EQ(protocol.state(), kPlinthAntennaOff);
    ASSERT_EQ(next(), 'A');
    give({'A', 0, 200});
    ASSERT_EQ(protocol.state(), kPlinthReady);
    protocol.setAntennaWanted(true);
    ASSERT_EQ(next(), 'A');
    ASSERT_EQ(buffer[1], 1);
    give({'A', 1, 200});
    ASSERT_EQ(protocol.state(), kPlinthStatus);
    ASSERT_EQ(next(), 'S');
    give(status(0, sequence++));
    ASSERT_EQ(protocol.state(), kPlinthReady);
    tickMs(100);
    produce();  // the colour, whatever is wanted
    tickMs(100);
  }

  PlinthTagCipher cipher;
  PlinthProtocol protocol{&cipher};
  RecordingDebug debug;
  std::array<uint8_t, 128> buffer{};
  int length = 0;
  int sequence = 0;
};

}  // namespace PlinthTest
