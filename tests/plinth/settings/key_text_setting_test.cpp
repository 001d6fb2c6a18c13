#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "plinth/reader/plinth_transport.h"
#include "plinth/tag/tag_cipher.h"
#include "plinth/tag/tag_key_text.h"
#include "tests/plinth/tag_image_builder.h"
#include "tests/support/report_capture.h"

// The key text comes from the setting "Plinth/@keyText" of the running
// Core. One case: the Core starts once per process.

namespace {

constexpr const char kConfiguration[] =
    "<kilnworks><Plinth keyText=\"TEST-ONLY placeholder for the 53-byte toy key text...\"/></kilnworks>";

// True when the cipher enciphers as the oracle does with this text.
bool usesText(PlinthTagCipher& cipher, const char* text) {
  uint8_t header[32] = {1, 2, 3};
  uint8_t ours[16] = {9};
  uint8_t oracle[16] = {9};
  cipher.encipherBlock(ours, 9, header);
  PlinthTest::evpEncipher(oracle, 9, header, text);
  return std::memcmp(ours, oracle, 16) == 0;
}

}  // namespace

TEST(PlinthKeyTextSetting, TakenFromTheCoreSettingsAndNeverShown) {
  PlinthTagCipher cipher;
  EXPECT_TRUE(usesText(cipher, PlinthTagKeyText::defaultText()));
  {
    // No Core yet: unchanged, and the placeholder in use is reported once.
    Core::kwReportCapture capture;
    EXPECT_FALSE(cipher.loadKeyTextSetting());
    EXPECT_FALSE(cipher.loadKeyTextSetting());
    EXPECT_TRUE(cipher.usesPlaceholder());
    ASSERT_EQ(capture.count(Core::kWarning), 1);
    EXPECT_NE(capture.reports()[0].text.find("placeholder"), std::string::npos);
  }

  Core::kwInstallCoreStorageServices();
  Core::kwGetCoreStartupValues().builtInConfiguration = kConfiguration;
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  Core::kwRegistry* registry = Core::kwGetCoreRegistry();
  ASSERT_NE(registry, nullptr);

  // Enabling the reader takes the setting.
  PlatformAccessory::RunLoop loop;
  PlatformAccessory::AccessoryManager manager(loop);
  PlinthTransport transport(&manager, &cipher);
  transport.enable();
  EXPECT_TRUE(usesText(cipher, PlinthTest::kKeyText));

  // Another length is refused; the report does not show the text.
  const std::string wrong = "a secret of the wrong length";
  ASSERT_EQ(registry->setString(PlinthTagKeyText::kSetting, wrong.c_str()), 0);
  {
    Core::kwReportCapture capture;
    EXPECT_FALSE(cipher.loadKeyTextSetting());
    ASSERT_EQ(capture.count(Core::kError), 1);
    for (const auto& report : capture.reports()) {
      EXPECT_EQ(report.text.find(wrong), std::string::npos);
      EXPECT_NE(report.text.find("Plinth/@keyText"), std::string::npos);
    }
    for (const std::string& line : capture.logLines()) EXPECT_EQ(line.find(wrong), std::string::npos);
  }
  EXPECT_TRUE(usesText(cipher, PlinthTest::kKeyText));

  const std::string other(53, 'k');
  ASSERT_EQ(registry->setString(PlinthTagKeyText::kSetting, other.c_str()), 0);
  EXPECT_TRUE(cipher.loadKeyTextSetting());
  EXPECT_TRUE(usesText(cipher, other.c_str()));
  EXPECT_FALSE(cipher.usesPlaceholder());

  // In hex, a text may hold any byte (a zero too); the hex setting is taken
  // in place of the plain one. Digits that are not 53 bytes are refused.
  std::string withZero(53, 'z');
  withZero[7] = '\0';
  withZero[8] = '\xff';
  std::string digits;
  for (unsigned char c : withZero) {
    static const char* const kHex = "0123456789ABCDEF";
    digits += kHex[c >> 4];
    digits += kHex[c & 15];
  }
  ASSERT_EQ(registry->setString(PlinthTagKeyText::kHexSetting, digits.c_str()), 0);
  EXPECT_TRUE(cipher.loadKeyTextSetting());
  EXPECT_TRUE(usesText(cipher, withZero.data()));
  for (const std::string& bad : {digits.substr(0, 104), digits + "00", digits.substr(0, 105) + "g"}) {
    ASSERT_EQ(registry->setString(PlinthTagKeyText::kHexSetting, bad.c_str()), 0);
    Core::kwReportCapture capture;
    EXPECT_FALSE(cipher.loadKeyTextSetting());
    EXPECT_EQ(capture.count(Core::kError), 1);
    for (const auto& report : capture.reports()) EXPECT_EQ(report.text.find(digits.substr(0, 20)), std::string::npos);
    EXPECT_TRUE(usesText(cipher, withZero.data()));
  }
  Core::kwCoreShutdown();
}
