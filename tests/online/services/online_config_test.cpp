// The online configuration: versions, feature switches, server paths and
// their overrides, the title configuration document and the downloaded
// certificate slots.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "online/services/config/online_config.h"
#include "online/services/config/title_config.h"
#include "online/services/network/lsg_data.h"
#include "platform/shell/device_facts.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Gives each test an open store and known server settings with the live environment chosen.
// Overrides are written to the store as remote variables and show in the paths once
// buildServerPaths has run.
class ConfigTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = open();
    lfServerSettings settings;
    // The index is the environment number: 0 development, 1 certification, 2 live. Only the live
    // domain has a port, which must survive in the built addresses.
    settings.domains[0] = "dev.example.test";
    settings.domains[1] = "cert.example.test";
    settings.domains[2] = "live.example.test:8443";
    // On a host that is none of the three domains, so the tests can tell the emergency entry's own
    // host rule from the rule for the others.
    settings.emergencyAddress = "https://secure.example.test/emergency.php";
    setServerSettings(settings);
    lfNetworkContext::get()->getRegistry().setEnvironment(2);
  }
  void TearDown() override {
    freeServerPaths();
    // Settings and limits are set through free functions and not through an object of the test, so
    // defaults are put back for the next one.
    setServerSettings(lfServerSettings{});
    setConfigLimits(lfConfigLimits{});
    StoreTest::TearDown();
  }
  void setOverride(const char* key, const char* value) {
    // The key SUBDIR, for example, is stored as LOAMFAST_SERVER_PATH_SUBDIR. Storing alone changes
    // no path; the tests call buildServerPaths afterwards.
    ASSERT_EQ(store->setString((std::string("LOAMFAST_SERVER_PATH_") + key).c_str(), value, LF_STORAGE_REMOTE_VARIABLE),
              0);
  }
  lfKeyValueStore* store = nullptr;
};

TEST_F(ConfigTest, VersionTextAndStoredVersion) {
  nhString text;
  getVersionString(text);
  EXPECT_STREQ(text, "02.00.09 revision 342605 (built 8/20/2013 1:50:55 PM)");
  // Not zero, so the check below shows that a failed read also clears the output. The answer is 6
  // while no version is stored.
  uint32_t version = 7;
  EXPECT_EQ(getStoredLoamfastVersion(&version), 6);
  EXPECT_EQ(version, 0u);
  // The top byte AB is masked off on reading: 0xAB020009 becomes 0x020009, which matches the
  // 02.00.09 of the text.
  ASSERT_EQ(store->setUInt("loamfast_version", 0xAB020009u, LF_STORAGE_PERSISTENT), 0);
  EXPECT_EQ(getStoredLoamfastVersion(&version), 0);
  EXPECT_EQ(version, 0x020009u);  // the low 24 bits
}

TEST_F(ConfigTest, FeatureSwitches) {
  // Nothing is stored yet, so the caller's default is the answer both times.
  EXPECT_TRUE(isFeatureEnabled(LF_FEATURE_CLOUD_STORAGE, true));
  EXPECT_FALSE(isFeatureEnabled(LF_FEATURE_CLOUD_STORAGE, false));
  ASSERT_EQ(store->setInt("CLOUD_STORAGE_ENABLED", 0, LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_FALSE(isFeatureEnabled(LF_FEATURE_CLOUD_STORAGE, true));  // a stored 0 beats the default
  // The variable is the feature's name with _ENABLED added, and the text 1 counts as on just like
  // a number, here against a default of false.
  ASSERT_EQ(store->setString("FRIENDS_LIST_ENABLED", "1", LF_STORAGE_REMOTE_VARIABLE), 0);
  EXPECT_TRUE(isFeatureEnabled(LF_FEATURE_FRIENDS_LIST, false));
  // An index outside the features is off even when the default says on.
  EXPECT_FALSE(isFeatureEnabled(LF_FEATURE_COUNT, true));
  EXPECT_FALSE(isFeatureEnabled(-1, true));
  EXPECT_STREQ(getFeatureName(LF_FEATURE_SHARED_CONTENT_USAGE), "SHARED_CONTENT_USAGE");
}

TEST_F(ConfigTest, ServerPathsOfTheLiveEnvironment) {
  buildServerPaths();
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_ANONYMOUS_LOGON),
               "https://live.example.test:8443/php/utils/anonymousLogin.php");
  // The domain entries stay readable for environments other than the current one.
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_WLS_DOMAIN_DEV), "dev.example.test");
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_SUBDIR), "/");
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_EMERGENCY_MESSAGE), "https://secure.example.test/emergency.php");
  char small[10];
  // Ten bytes hold nine characters and the terminator. Text that does not fit is cut and the call
  // still answers true, so a caller cannot tell from the result that it lost the end.
  EXPECT_TRUE(getServerPath(LF_SERVER_PATH_ANONYMOUS_LOGON, small, sizeof(small)));
  EXPECT_STREQ(small, "https://l");
  // An index outside the table is the case that answers false.
  EXPECT_FALSE(getServerPath(LF_SERVER_PATH_COUNT, small, sizeof(small)));
  // Environments above 2 read as development.
  lfNetworkContext::get()->getRegistry().setEnvironment(3);
  // 3 reads as 0, so the paths built next use the development domain.
  EXPECT_EQ(getEnvironment(), 0u);
  buildServerPaths();
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_WLS), "https://dev.example.test/");
}

TEST_F(ConfigTest, AcceptedOverrides) {
  // Begins and ends with a slash, as it is placed straight between the domain and the rest of the
  // path.
  setOverride("SUBDIR", "/v2/");
  // The first %s takes the domain and the second the sub-directory, which gives
  // live.example.test:8443 followed by /v2/ and php/ui/other.php.
  setOverride("FRIENDS", "https://%s%sphp/ui/other.php");
  // Accepted because its host is that of the configured emergency address.
  setOverride("EMERGENCY_MESSAGE", "https://secure.example.test/%s/other.php");
  buildServerPaths();
  // The sub-directory changes every template of the same start.
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_WLS), "https://live.example.test:8443/v2/");
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_REGISTERED_LOGON),
               "https://live.example.test:8443/v2/php/utils/registeredLogin.php");
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_FRIENDS), "https://live.example.test:8443/v2/php/ui/other.php");
  // The emergency entry is used as it stands.
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_EMERGENCY_MESSAGE), "https://secure.example.test/%s/other.php");
}

TEST_F(ConfigTest, RefusedOverridesKeepTheBuiltInValue) {
  struct Case {
    const char* key;
    const char* value;
    int32_t entry;
    const char* expected;
  };
  // Each value breaks one rule: a domain entry cannot be replaced; an address must keep its %s%s
  // start; it must stay on https; nothing may stand between the two places, since that would
  // lengthen the host name; nor may a user part precede the domain; the emergency address must
  // keep its configured host, so even the live domain is refused; and a space is not allowed.
  const Case cases[] = {
      {"WLS_DOMAIN_PROD", "evil.example.net", LF_SERVER_PATH_WLS_DOMAIN_PROD, "live.example.test:8443"},
      {"REGISTERED_LOGON", "https://evil.example.net/collect.php", LF_SERVER_PATH_REGISTERED_LOGON,
       "https://live.example.test:8443/php/utils/registeredLogin.php"},
      {"ANONYMOUS_LOGON", "http://%s%sphp/utils/anonymousLogin.php", LF_SERVER_PATH_ANONYMOUS_LOGON,
       "https://live.example.test:8443/php/utils/anonymousLogin.php"},
      {"FRIENDS", "https://%s.evil.example.net%sphp", LF_SERVER_PATH_FRIENDS,
       "https://live.example.test:8443/php/ui/loamfast/profileFriends.php"},
      {"GAMES_LIST", "https://user@%s%sphp", LF_SERVER_PATH_GAMES_LIST,
       "https://live.example.test:8443/php/ui/loamfast/profileGames.php"},
      {"EMERGENCY_MESSAGE", "https://live.example.test:8443/emergency.php", LF_SERVER_PATH_EMERGENCY_MESSAGE,
       "https://secure.example.test/emergency.php"},
      {"FACEBOOK_ACCOUNT", "https://%s%s x", LF_SERVER_PATH_FACEBOOK_ACCOUNT,
       "https://live.example.test:8443/php/utils/facebookAccount.php"},
  };
  // All are stored before the one build, so the check also shows that a refused entry leaves the
  // others at their built-in values.
  for (const Case& c : cases) setOverride(c.key, c.value);
  buildServerPaths();
  for (const Case& c : cases) EXPECT_STREQ(getServerPathText(c.entry), c.expected) << c.key;
}

TEST_F(ConfigTest, SubdirectoryLeavingTheDomainIsRefused) {
  // The text is joined directly to the domain. An @ would turn the domain into a user name, and a
  // dot or a plain letter would run on from it, so a value without a leading slash falls back to
  // the single slash.
  for (const char* subdir : {"@evil.example.net/", "evil/", ".evil.example.net/"}) {
    setOverride("SUBDIR", subdir);
    buildServerPaths();
    EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_WLS), "https://live.example.test:8443/") << subdir;
  }
}

TEST_F(ConfigTest, LongOverrideIsIgnored) {
  // The template has the accepted start and is 1112 characters long, so its length is what rules
  // it out.
  setOverride("FRIENDS", ("https://%s%s" + std::string(1100, 'a')).c_str());
  buildServerPaths();
  EXPECT_STREQ(getServerPathText(LF_SERVER_PATH_FRIENDS),
               "https://live.example.test:8443/php/ui/loamfast/profileFriends.php");
}

TEST_F(ConfigTest, UpgradeFromThePreviousVersion) {
  ASSERT_EQ(store->setString("SOME_VARIABLE", "x", LF_STORAGE_REMOTE_VARIABLE), 0);
  ASSERT_EQ(store->setUInt64("AnonOnlineIdCache", 4242, LF_STORAGE_ANALYTICS), 0);
  // 0x20008 is one below the current 0x20009.
  ASSERT_EQ(store->setUInt("loamfast_version", 0x20008, LF_STORAGE_PERSISTENT), 0);
  uint32_t previous = 0;
  ASSERT_EQ(getStoredLoamfastVersion(&previous), 0);
  // Drops the remote variables, copies the cached id to its migration key and sets a flag as the
  // text true. It leaves the stored version to the separate call that follows, whose result is
  // read back at the end.
  upgradeFromVersion(previous);
  storeLoamfastVersion();
  EXPECT_FALSE(store->exists("SOME_VARIABLE", LF_STORAGE_REMOTE_VARIABLE));
  uint64_t migrated = 0;
  EXPECT_EQ(store->getUInt64("AnonOnlineIdMigrationCache", &migrated, LF_STORAGE_ANALYTICS), 0);
  EXPECT_EQ(migrated, 4242u);
  nhString flag;
  EXPECT_EQ(store->getStringValue("post_vendor_id_to_swrve", flag, LF_STORAGE_ANALYTICS), 0);
  EXPECT_STREQ(flag, "true");
  EXPECT_EQ(getStoredLoamfastVersion(&previous), 0);
  EXPECT_EQ(previous, 0x20009u);
}

// ---- Title configuration ----

class TitleConfigTest : public ConfigTest {
 protected:
  // Passes the length along with the bytes, so text with a terminator in the middle reaches the
  // reader whole.
  bool read(const std::string& text) { return holder->readDocument(text.data(), uint32_t(text.size())); }
  // Gives the element an auth host for development only and a lobby host for live only, which lets
  // a test see what is answered for the environments left out. The extra text goes in after these
  // two, still inside the element.
  static std::string lsg(const char* key, int id, const char* extra = "") {
    return std::string("<lsg key=\"") + key + "\" id=\"" + std::to_string(id) +
           "\" port=\"3074\"><url type=\"auth\" environment=\"dev\">auth.dev</url>"
           "<url type=\"lsg\" environment=\"live\">lsg.live</url>" +
           extra + "</lsg>";
  }
  // Wraps the platform elements in one config element below the root; the attributes default to
  // version 1.
  static std::string document(const std::string& platforms, const char* configAttributes = "version=\"1\"") {
    return std::string("<?xml version=\"1.0\"?><root><config ") + configAttributes + ">" + platforms +
           "</config></root>";
  }
  void SetUp() override {
    ConfigTest::SetUp();
    holder = nhNew<lfTitleConfig>();
  }
  void TearDown() override {
    // Released before the base fixture closes down, while the store and settings are still as the
    // test left them.
    holder = nullptr;
    ConfigTest::TearDown();
  }
  nhReference<lfTitleConfig> holder;
};

TEST_F(TitleConfigTest, TiersAndAttributes) {
  // 131081 is 0x20009, the current version written as a decimal number.
  ASSERT_TRUE(read(document("<platform ios=\"yes\">" + lsg("franchise", 111) + lsg("title", 222) +
                                "<flurry key=\"F1\"/><swrve id=\"S1\" key=\"K1\"/></platform>",
                            "version=\"1\" loamfastId=\"12abc\" minLoamfastVersion=\"131081\"")));
  EXPECT_EQ(holder->_loamfastId, 12);  // read as sscanf reads it
  EXPECT_EQ(holder->_minimumVersion, 131081);
  ASSERT_EQ(holder->getTierCount(), 2u);
  lfNetworkLSGData* franchise = holder->getLsgByTier("franchise");
  ASSERT_NE(franchise, nullptr);
  EXPECT_EQ(franchise->_titleId, 111u);
  EXPECT_EQ(franchise->_port, 3074u);
  EXPECT_STREQ(franchise->getAuthHost(0), "auth.dev");
  EXPECT_STREQ(franchise->getAuthHost(1), "auth.dev");  // certification falls back to development
  EXPECT_STREQ(franchise->getLobbyHost(2), "lsg.live");
  // An environment past the last has no host at all; the fallback to development seen above does
  // not apply to it.
  EXPECT_EQ(franchise->getAuthHost(3), nullptr);
  nhString text;
  // The keys of the other services do not stay in the holder but go into the configuration part of
  // the store.
  EXPECT_EQ(store->getStringValue("flurryId", text, LF_STORAGE_CONFIG), 0);
  EXPECT_STREQ(text, "F1");
  EXPECT_EQ(store->getStringValue("swrveKey", text, LF_STORAGE_CONFIG), 0);
  EXPECT_STREQ(text, "K1");
  // The element had no such attribute, and a missing one leaves no entry, not even an empty one.
  EXPECT_FALSE(store->exists("swrveABUrl", LF_STORAGE_CONFIG));
  float version = 0;
  EXPECT_EQ(getConfigVersion(&version), 0);
  EXPECT_EQ(version, 1.0f);
}

TEST_F(TitleConfigTest, MostSpecificMinimumVersionOfTheSystem) {
  PlatformShell::DeviceFacts::setSystemVersionOverride("6.1.3");
  // On 6.1.3 the names for 6 and 6.1 both match and the longer one wins, giving 131080. The one
  // for 6.1.4 is another system's and is passed over, and the name without a system serves only
  // when no better one counts.
  ASSERT_TRUE(read(document("", "version=\"1\" minLoamfastVersion-iOS6=\"1\" minLoamfastVersion-iOS6.1=\"131080\" "
                                "minLoamfastVersion-iOS6.1.4=\"7\" minLoamfastVersion=\"5\"")));
  EXPECT_EQ(holder->_minimumVersion, 131080);
  ASSERT_TRUE(read(document("", "version=\"1\" minLoamfastVersion-iOS6.1.3=\"0\" minLoamfastVersion=\"5\"")));
  EXPECT_EQ(holder->_minimumVersion, 5);  // a 0 does not count
  // Ends the override, which is not tied to the fixture and would otherwise reach later tests.
  PlatformShell::DeviceFacts::setSystemVersionOverride(nullptr);
}

TEST_F(TitleConfigTest, WalkCases) {
  struct Case {
    const char* name;
    std::string document;
    uint32_t tiers;
  };
  // The expected counts show the rules of the walk: only the first platform is looked at and has
  // to be switched on by its attribute, the first two usable elements are taken, and one with a
  // zero id, a repeated key or an unknown url type is left out without stopping the rest.
  const Case cases[] = {
      {"first platform false", document("<platform ios=\"false\">" + lsg("a", 1) + "</platform><platform ios=\"true\">" +
                                        lsg("b", 2) + "</platform>"),
       0},
      {"duplicate keys", document("<platform ios=\"1\">" + lsg("a", 1) + lsg("a", 2) + "</platform>"), 1},
      {"three lsg give two", document("<platform ios=\"1\">" + lsg("a", 1) + lsg("b", 2) + lsg("c", 3) + "</platform>"),
       2},
      {"bad url drops the element",
       document("<platform ios=\"1\">" + lsg("a", 1, "<url type=\"x\" environment=\"dev\">h</url>") + lsg("b", 2) +
                "</platform>"),
       1},
      {"zero id skipped", document("<platform ios=\"1\">" + lsg("a", 0) + lsg("b", 2) + "</platform>"), 1},
      {"version 2", document("<platform ios=\"1\">" + lsg("a", 1) + "</platform>", "version=\"2\""), 0},
      {"no attributes on platform", document("<platform>" + lsg("a", 1) + "</platform>"), 0},
  };
  for (const Case& c : cases) {
    // True even where no tier comes out: a document that yields nothing is still a readable one.
    EXPECT_TRUE(read(c.document)) << c.name;
    // The same holder is read into each time, so the count also shows that earlier tiers do not
    // pile up.
    EXPECT_EQ(holder->getTierCount(), c.tiers) << c.name;
  }
  // The holder has only the last document's tiers, so the cases are read again by index: 1 is the
  // duplicate keys, 3 the bad url. A case inserted before them shifts these numbers.
  ASSERT_TRUE(read(cases[1].document));
  EXPECT_EQ(holder->getLsgByTier("a")->_titleId, 1u);  // the first stays
  ASSERT_TRUE(read(cases[3].document));
  EXPECT_EQ(holder->getLsgByTier("a"), nullptr);
  EXPECT_NE(holder->getLsgByTier("b"), nullptr);
}

TEST_F(TitleConfigTest, ANewVersionEmptiesTheConfigEntries) {
  // Stored as 1 while the document says 3; this difference is what empties the entries left from
  // before.
  ASSERT_EQ(setConfigVersion(1.0f), 0);
  ASSERT_EQ(store->setString("swrveId", "old", LF_STORAGE_CONFIG), 0);
  ASSERT_TRUE(read(document("", "version=\"3\"")));
  EXPECT_FALSE(store->exists("swrveId", LF_STORAGE_CONFIG));
  float version = 0;
  EXPECT_EQ(getConfigVersion(&version), 0);
  EXPECT_EQ(version, 3.0f);
}

TEST_F(TitleConfigTest, DamagedDocumentsAreRefused) {
  std::string deep;
  // Balanced, but 40 levels deep and without a config element.
  for (int i = 0; i < 40; ++i) deep += "<a>";
  for (int i = 0; i < 40; ++i) deep += "</a>";
  EXPECT_FALSE(read(deep));
  EXPECT_FALSE(read("<config version=\"1\"><platform"));
  EXPECT_EQ(holder->getTierCount(), 0u);
  // Cut short inside its leading comment: no config element, refused.
  EXPECT_FALSE(read("<?xml version=\"1.0\"?><!-- the title's configu"));
  EXPECT_FALSE(read("<other version=\"1\"/>"));
  lfConfigLimits limits;
  // The document below would be accepted under the default limits; at 16 bytes it is too long.
  limits.maxFileBytes = 16;
  setConfigLimits(limits);
  EXPECT_FALSE(read(document("")));
  // Bytes after an embedded terminator are not part of the document.
  setConfigLimits(lfConfigLimits{});
  std::string withNul = document("<platform ios=\"1\">" + lsg("a", 1) + "</platform>");
  // Placed just before the platform element, so what comes ahead of the terminator is a root and a
  // config that are never closed.
  withNul.insert(withNul.find("<platform"), 1, '\0');
  EXPECT_FALSE(read(withNul));
}

// The inputs on which the fuzz target read past a document's end, in the
// order the fuzzer ran them: alone each was clean, since what lay after the
// document in memory (an earlier document's bytes) decided it. Read one
// after the other in one process, each is refused or read whole, and reading
// one again gives the same outcome.
TEST_F(TitleConfigTest, TheFuzzInputsThatReadPastTheEndInSequence) {
  const std::string folder = std::string(KW_TEST_SOURCE_DIR) + "/../../../fuzz/corpus/online_title_config_fuzz/";
  std::vector<std::string> inputs;
  // Numbers run from 1 and the first missing file ends the list, so a gap would hide the inputs
  // after it.
  for (int i = 1;; ++i) {
    std::ifstream in(folder + "overread-" + std::to_string(i), std::ios::binary);
    if (!in) break;
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Without this a wrong folder would leave the loops empty and the test would pass having read
  // nothing.
  ASSERT_GE(inputs.size(), 3u);
  std::vector<bool> outcomes;
  for (const std::string& input : inputs) {
    const bool accepted = read(input);
    if (!accepted) {
      // Holds even right after an accepted document: a refusal must not leave the earlier tiers in
      // place.
      EXPECT_EQ(holder->getTierCount(), 0u);
    }
    outcomes.push_back(accepted);
  }
  // Going backwards gives each input a different predecessor from the first time, so an outcome
  // that depended on leftover bytes could change here.
  for (size_t i = inputs.size(); i-- > 0;) EXPECT_EQ(read(inputs[i]), outcomes[i]) << i;
}

TEST(ConfigText, WordsAndNumbers) {
  bool b = false;
  // b is looked at after the call has written it. It is true when this loop ends, so the next loop
  // shows that the words for no really write false.
  for (const char* yes : {"true", "yes", "1"}) EXPECT_TRUE(readConfigBool(yes, &b) && b) << yes;
  for (const char* no : {"false", "no", "0"}) EXPECT_TRUE(readConfigBool(no, &b) && !b) << no;
  // The words are matched with their case.
  EXPECT_FALSE(readConfigBool("TRUE", &b));
  EXPECT_FALSE(readConfigBool(nullptr, &b));
  int32_t n = 0;
  // Leading digits are enough and the rest is ignored; text without a leading digit is refused.
  EXPECT_TRUE(readConfigInt("12abc", &n));
  EXPECT_EQ(n, 12);
  EXPECT_FALSE(readConfigInt("abc", &n));
  // a is level 1, b and c are level 2. The > inside the quotes and the <d> inside the comment must
  // not count. 36 is the exact length of the text.
  EXPECT_EQ(measureXmlDepth("<a><b/><c x='>'><!-- <d> --></c></a>", 36), 2u);
}

// ---- Certificate slots ----

// The first certificate of the system's bundle.
std::string someCertificate() {
  std::ifstream in("/etc/ssl/certs/ca-certificates.crt");
  // The extra brackets keep this from being read as the declaration of a function.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t begin = all.find("-----BEGIN CERTIFICATE-----");
  const size_t end = all.find("-----END CERTIFICATE-----", begin);
  // Also reached when the bundle cannot be opened, since the text is then empty; the test asserts
  // that it got something.
  if (begin == std::string::npos || end == std::string::npos) return "";
  // 25 is the length of the end marker, which belongs to the certificate.
  return all.substr(begin, end + 25 - begin) + "\n";
}

TEST_F(ConfigTest, CertificateSlots) {
  const std::string pem = someCertificate();
  ASSERT_FALSE(pem.empty());
  // Has the right markers around a body that is not a certificate, so looking for the markers
  // alone would not be enough to refuse it.
  const std::string fake = "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
  nhReference<lfCertificateOverride> holder(nhNew<lfCertificateOverride>());
  lfCertificateOverride& certificates = *holder;
  certificates.configure(18459);
  EXPECT_FALSE(certificates._inForce);
  EXPECT_STREQ(certificates.getFileInForce(), "");
  EXPECT_FALSE(certificates.storeDownloaded("not a certificate", 17));
  // Blocks that are not certificates, alone or after a good one, are refused.
  EXPECT_FALSE(certificates.storeDownloaded(fake.data(), uint32_t(fake.size())));
  const std::string mixed = pem + fake;
  EXPECT_FALSE(certificates.storeDownloaded(mixed.data(), uint32_t(mixed.size())));
  EXPECT_FALSE(certificates._inForce);
  // Downloads alternate between two slots: starting from 0, the first goes to slot 1 and the
  // second to slot 0, so the file used before is not overwritten.
  ASSERT_TRUE(certificates.storeDownloaded(pem.data(), uint32_t(pem.size())));
  EXPECT_EQ(certificates._currentSlot, 1u);
  EXPECT_STREQ(certificates.getFileInForce(), "");  // overrides are off by default
  lfConfigLimits limits;
  // The switch decides only whether the file is handed out. The download above was stored while it
  // was off and is available as soon as it is on.
  limits.allowCertificateOverride = true;
  setConfigLimits(limits);
  EXPECT_EQ(std::string(certificates.getFileInForce()), documents() + "1.dlcerts.bin");
  ASSERT_TRUE(certificates.storeDownloaded(pem.data(), uint32_t(pem.size())));
  EXPECT_EQ(certificates._currentSlot, 0u);
  int32_t stored = -1;
  // The slot is also kept in the store, which is how a later run finds it.
  EXPECT_EQ(store->getInt("DownloadedCertFileIndex", &stored, LF_STORAGE_ANALYTICS), 0);
  EXPECT_EQ(stored, 0);
  // A new run with both files takes the stored slot.
  certificates.reset();
  // Differs from the 0 stored last, so the slot taken below can only have come from the store.
  ASSERT_EQ(store->setInt("DownloadedCertFileIndex", 1, LF_STORAGE_ANALYTICS), 0);
  certificates.configure(18459);
  EXPECT_TRUE(certificates._inForce);
  EXPECT_EQ(certificates._currentSlot, 1u);
  // Slot 0 was not chosen this time, yet its file is still there with the downloaded bytes
  // unchanged.
  std::ifstream in(documents() + "0.dlcerts.bin");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, pem);
  certificates.reset();
}

}  // namespace
