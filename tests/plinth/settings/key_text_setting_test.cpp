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
  EXPECT_FALSE(cipher.loadKeyTextSetting());  // no Core yet: unchanged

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
  Core::kwCoreShutdown();
}
