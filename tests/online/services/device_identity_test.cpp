// Device identity, the anonymous account derived from it, the trusted
// certificate file and the shared credentials of the publisher's
// applications.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhCore/nh_auth_utility.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/tasks/http_tasks.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/device_identifiers.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;
using PlatformShell::DeviceIdentifiers;

namespace {

class IdentityTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = open();
    setNetworkInterfaceName("lo");
  }
  void TearDown() override {
    DeviceIdentifiers::clearOverrides();
    setNetworkInterfaceName("eth0");
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
    StoreTest::TearDown();
  }
  static bool tokenText(const std::string& text) { return text.find_first_of("+/=") == std::string::npos; }
  lfKeyValueStore* store = nullptr;
  const uint8_t id[16] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0x00, 0xAA, 0x55};
};

TEST_F(IdentityTest, FoldOfTheIdentifier) {
  EXPECT_EQ(foldIdentifier(id), 0x010618607F0FF0FFull);
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 0, id);
  EXPECT_EQ(getHashedDeviceId(false), 0x010618607F0FF0FFull);
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 6, nullptr);
  EXPECT_EQ(getHashedDeviceId(false), 0u);
}

TEST_F(IdentityTest, UnsupportedIdentifiersUseTheAnonymousName) {
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 0, id);
  DeviceIdentifiers::setOverride(DeviceIdentifiers::ADVERTISING, 4, nullptr);
  char name[64] = {};
  getAnonymousUserName(name, sizeof(name));
  EXPECT_EQ(getHashedDeviceId(true), nhAuthUtility::getUserID(name));
  nhString analytics;
  getAnalyticsDeviceId(analytics);
  EXPECT_EQ(analytics.getLength(), 22u);
  EXPECT_TRUE(tokenText(analytics.getBuffer()));
  // A supported advertising identifier is its UUID text.
  DeviceIdentifiers::setOverride(DeviceIdentifiers::ADVERTISING, 0, id);
  getAnalyticsDeviceId(analytics);
  EXPECT_STREQ(analytics, "00010204-0810-2040-80FF-000FF000AA55");
}

TEST_F(IdentityTest, AnonymousCredentialsAreStableAndShort) {
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 0, id);
  char name[64] = {};
  char password[64] = {};
  getAnonymousUserName(name, sizeof(name));
  getAnonymousPassword(password, sizeof(password));
  const std::string firstName = name;
  const std::string firstPassword = password;
  EXPECT_LE(firstName.size(), 25u);
  EXPECT_LE(firstPassword.size(), 20u);
  EXPECT_GE(firstPassword.size(), 16u);
  EXPECT_TRUE(tokenText(firstName));
  EXPECT_TRUE(tokenText(firstPassword));
  EXPECT_NE(firstName, firstPassword);
  // The password is kept in the secret store, never in the store.
  EXPECT_FALSE(store->exists("LF_IDFV_PASSWORD", LF_STORAGE_ANALYTICS));
  std::string secret;
  EXPECT_TRUE(PlatformKeychain::SecretStore::read("LF_IDFV_PASSWORD", "", nullptr, &secret));
  EXPECT_EQ(secret, firstPassword);
  // Once the identifier goes, the stored values are used.
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 6, nullptr);
  char again[64] = {};
  getAnonymousUserName(again, sizeof(again));
  EXPECT_EQ(firstName, again);
  getAnonymousPassword(again, sizeof(again));
  EXPECT_EQ(firstPassword, again);
  // A short buffer cuts, terminated.
  char small[6];
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 0, id);
  getAnonymousUserName(small, sizeof(small));
  EXPECT_EQ(std::string(small), firstName.substr(0, 5));
}

TEST_F(IdentityTest, OldStoredPasswordMovesToTheSecretStore) {
  ASSERT_EQ(store->setString("LF_IDFV_PASSWORD", "oldSecret", LF_STORAGE_ANALYTICS), 0);
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 6, nullptr);
  char password[64] = {};
  getAnonymousPassword(password, sizeof(password));
  EXPECT_STREQ(password, "oldSecret");
  EXPECT_FALSE(store->exists("LF_IDFV_PASSWORD", LF_STORAGE_ANALYTICS));
}

// Without a vendor identifier and with nothing stored (the folders cannot
// be written) the account stays empty, the program goes on, and the
// anonymous credentials request fails at once without sending anything.
TEST_F(IdentityTest, NoIdentifierAndNothingStoredLeavesTheAccountEmpty) {
  DeviceIdentifiers::setOverride(DeviceIdentifiers::VENDOR, 6, nullptr);
  char name[64] = "x";
  getAnonymousUserName(name, sizeof(name));
  EXPECT_STREQ(name, "");
  std::strcpy(name, "x");
  getAnonymousPassword(name, sizeof(name));
  EXPECT_STREQ(name, "");
  nhReference<lfTaskGetAnonymousYrLsgCredentials> task(
      nhNew<lfTaskGetAnonymousYrLsgCredentials>("https://127.0.0.1:1/php/utils/anonymousLogin.php"));
  EXPECT_EQ(task->start(), 0);
}

TEST_F(IdentityTest, HardwareAddress) {
  uint8_t address[6];
  ASSERT_EQ(getMacAddress(address), 0);  // the loopback interface has an all-zero address
  char hashed[41];
  ASSERT_EQ(getHashedMacAddress(hashed), 0);
  EXPECT_STREQ(hashed, "7722745105e9e02e8f1aaf17f7b3aac5c56cd805");  // SHA-1 of six zero bytes
  char token[20];
  getHashedHardwareAddress(token, sizeof(token));
  EXPECT_GT(std::string(token).size(), 10u);
  char tiny[19] = "untouched";
  getHashedHardwareAddress(tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "");
  setNetworkInterfaceName("no-such-if0");
  EXPECT_EQ(getMacAddress(address), 6);
  EXPECT_EQ(getHashedMacAddress(hashed), 6);
  uint32_t words[2];
  EXPECT_EQ(getMacAddressWords(words), 6);
  const uint8_t bytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  packMacAddressWords(bytes, words);
  EXPECT_EQ(words[0], 0x44112200u);
  EXPECT_EQ(words[1], 0x00556633u);
}

TEST_F(IdentityTest, AddressNameAndPlatform) {
  nhString ip;
  ASSERT_EQ(getIpAddress(ip), 0);
  EXPECT_STREQ(ip, "127.0.0.1");
  EXPECT_EQ(getDeviceName(nullptr), 6);
  char name[64];
  EXPECT_EQ(getDeviceName(name), 0);
  EXPECT_LT(std::string(name).size(), 64u);
  EXPECT_STREQ(getPlatformName(), "ios");
}

TEST_F(IdentityTest, CaFileWrittenOncePerRun) {
  const std::string bundle = _scratch.path() + "/bundle.pem";
  std::ofstream(bundle) << "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
  setCaBundlePath(bundle.c_str());
  nhString path;
  getCaCertificatePath(path);
  EXPECT_EQ(std::string(path), documents() + "cacert.pem");
  ASSERT_TRUE(writeCaCertificateFile());
  std::remove(path);
  EXPECT_TRUE(writeCaCertificateFile());  // not written again this run
  EXPECT_FALSE(std::ifstream(path.getBuffer()).good());
  resetCaCertificateFileWritten();
  ASSERT_TRUE(writeCaCertificateFile());
  // Downloaded certificates only ever add to the bundle.
  const std::string extra = _scratch.path() + "/extra.pem";
  std::ofstream(extra) << "EXTRA";
  nhString trust;
  getTrustFilePath(trust, extra.c_str());
  std::ifstream in(trust.getBuffer());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content.find("-----BEGIN CERTIFICATE-----"), 0u);
  EXPECT_NE(content.find("EXTRA"), std::string::npos);
  getTrustFilePath(trust, "");
  EXPECT_EQ(std::string(trust), documents() + "cacert.pem");
  setCaBundlePath((_scratch.path() + "/missing.pem").c_str());
  resetCaCertificateFileWritten();
  EXPECT_FALSE(writeCaCertificateFile());
  getTrustFilePath(trust, "");
  EXPECT_EQ(trust.getLength(), 0u) << "nothing to trust";
}

// Where the copy cannot be written (a read-only or full documents folder),
// the failure is reported once, no cut copy stays, and the bundle is
// trusted where it lies.
TEST_F(IdentityTest, ACaFileThatCannotBeWrittenLeavesTheBundleInForce) {
  const std::string bundle = _scratch.path() + "/bundle.pem";
  std::ofstream(bundle) << "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
  setCaBundlePath(bundle.c_str());
  nhString path;
  getCaCertificatePath(path);
  ASSERT_EQ(::mkdir(path.getBuffer(), 0700), 0);  // the name is taken: the copy cannot be made
  std::vector<std::string> lines;
  static std::vector<std::string>* sink = nullptr;
  sink = &lines;
  lfLogSubscriber::instance();
  lfLogSubscriber::setStandardOutputSink([](const char* line) { sink->push_back(line); });
  EXPECT_FALSE(writeCaCertificateFile());
  nhString trust;
  getTrustFilePath(trust, "");
  EXPECT_EQ(std::string(trust), bundle);
  getTrustFilePath(trust, "");
  lfLogSubscriber::setStandardOutputSink(nullptr);
  ASSERT_EQ(lines.size(), 1u) << "reported once";
  EXPECT_NE(lines[0].find(path.getBuffer()), std::string::npos);
  EXPECT_NE(lines[0].find("cannot be written"), std::string::npos);
}

TEST_F(IdentityTest, SharedCredentialsCarryOnlyTheLoginCookies) {
  auto* registry = &lfNetworkContext::get()->getRegistry();
  registry->addService(LF_SERVICE_WEBSITE_INTERACTION);
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  ASSERT_NE(web, nullptr);
  web->setCookie("YrToken", "token-1", nullptr, nullptr, true);
  web->setCookie("YrUserID", "user-1", nullptr, nullptr, true);
  web->setCookie("FacebookUserAccessToken", "fb", nullptr, nullptr, true);
  EXPECT_EQ(saveSharedCredentials(""), 6);
  ASSERT_EQ(saveSharedCredentials("Jane%20Doe"), 0);
  nhString account;
  ASSERT_TRUE(getSharedAccountName(account));
  EXPECT_STREQ(account, "Jane Doe");
  web->clearLoginCookies();
  EXPECT_EQ(web->getCookie("YrToken").getLength(), 0u);
  ASSERT_EQ(restoreSharedCookies(), 0);
  EXPECT_STREQ(web->getCookie("YrToken"), "token-1");
  EXPECT_STREQ(web->getCookie("YrUserID"), "user-1");
  EXPECT_EQ(web->getCookie("FacebookUserAccessToken").getLength(), 0u);
  clearSharedCredentials();
  EXPECT_FALSE(getSharedAccountName(account));
  EXPECT_EQ(restoreSharedCookies(), 6);
}

TEST_F(IdentityTest, OfferingSharedCredentials) {
  PlatformShell::AlertCenter::shared().setAutomaticPress(false);
  signIn(true);  // registered
  EXPECT_EQ(offerSharedCredentials(), 6);
  int32_t prompted = 0;
  EXPECT_EQ(store->getInt("AlreadyPromptedForCredentialsKey", &prompted, LF_STORAGE_ANALYTICS), 0);
  EXPECT_EQ(prompted, 1);
  signIn(false);  // anonymous, already asked
  ASSERT_EQ(setSharedAccountName("someone"), 0);
  EXPECT_EQ(offerSharedCredentials(), 6);
  ASSERT_EQ(store->removeKey("AlreadyPromptedForCredentialsKey", LF_STORAGE_ANALYTICS), 0);
  const size_t before = PlatformShell::AlertCenter::shared().onScreen();
  EXPECT_EQ(offerSharedCredentials(), 0);
  EXPECT_EQ(PlatformShell::AlertCenter::shared().onScreen(), before + 1);
  EXPECT_TRUE(PlatformShell::AlertCenter::shared().pressOldest(0));
  lfNetworkContext::get()->getDispatcher().flush();
  PlatformShell::AlertCenter::shared().setAutomaticPress(true);
  clearSharedCredentials();
}

}  // namespace
