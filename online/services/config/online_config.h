#pragma once

#include <cstdint>
#include <string>

#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// The layer's version, packed 0xMMmmpp.
constexpr uint32_t kLoamfastVersion = 0x20009;
constexpr uint32_t kLoamfastRevision = 342605;
constexpr const char* kLoamfastBuildText = "8/20/2013 1:50:55 PM";

// ---- Versions kept in the store (PERSISTENT) --------------------------------

uint32_t getVersionNumber();
// "02.00.09 revision 342605 (built ...)" (at most 63 characters).
void getVersionString(nhString& out);
// The store's result of reading "loamfast_version"; out: its low 24 bits,
// 0 when not read.
int32_t getStoredLoamfastVersion(uint32_t* out);
int32_t storeLoamfastVersion();
int32_t getConfigVersion(float* out);
int32_t setConfigVersion(float version);
int32_t getParametersVersion(float* out);
int32_t setParametersVersion(float version);
int32_t getStoredAppVersion(nhString& out);
int32_t storeAppVersion(const char* version);
// Empties the remote variables when the version changed, writes the
// migration entries of versions up to 0x300FF and tells the website
// interaction service.
void upgradeFromVersion(uint32_t previousVersion);

// ---- Feature switches ---------------------------------------------------------

#define LF_FEATURE_LIST(X)                                                                                       \
  X(ANALYTICS_FLURRY) X(ANALYTICS_KOCHAVA) X(ANALYTICS_SWRVE) X(ANALYTICS_SWRVE_BATCHING)                      \
  X(ANALYTICS_SWRVE_AUTO_RESOURCE_DOWNLOAD) X(ANALYTICS_ACCOUNT_LINKING) X(FACEBOOK_CONNECT) X(LEADERBOARDS_NH) \
  X(LOGON_ANONYMOUS) X(LOGON_REGISTERED) X(LOGON_REWARD) X(MILLENNIAL_MEDIA) X(PUSH_NOTIFICATIONS_LOCAL)       \
  X(PUSH_NOTIFICATIONS_REMOTE) X(CONTENT_DEPLOYMENT) X(MAILBOX_MESSAGING) X(CLOUD_STORAGE) X(FRIENDS_LIST)     \
  X(CHALLENGES) X(INVENTORY) X(INTERSTITIALS) X(FACTIONS) X(SWRVE_TALK) X(PROFILES) X(EMERGENCY_MESSAGE)       \
  X(SHARED_CONTENT_USAGE)

enum lfFeature : int32_t {
#define LF_FEATURE_ENUM(name) LF_FEATURE_##name,
  LF_FEATURE_LIST(LF_FEATURE_ENUM)
#undef LF_FEATURE_ENUM
      LF_FEATURE_COUNT
};

const char* getFeatureName(int32_t feature);
// False outside the enumeration; the stored "<name>_ENABLED" remote
// variable when it reads as an integer (not 0: on); else the default.
bool isFeatureEnabled(int32_t feature, bool defaultValue);

// ---- Server paths ---------------------------------------------------------------

#define LF_SERVER_PATH_LIST(X)                                                        \
  X(WLS_DOMAIN_DEV, nullptr)                                                          \
  X(WLS_DOMAIN_TEST, nullptr)                                                         \
  X(WLS_DOMAIN_PROD, nullptr)                                                         \
  X(SUBDIR, "/")                                                                      \
  X(WLS, "https://%s%s")                                                              \
  X(ANONYMOUS_LOGON, "https://%s%sphp/utils/anonymousLogin.php")                      \
  X(FRIENDS, "https://%s%sphp/ui/loamfast/profileFriends.php")                        \
  X(ADD_FRIENDS, "https://%s%sphp/ui/loamfast/profileFriendsSearch.php")              \
  X(GAMES_LIST, "https://%s%sphp/ui/loamfast/profileGames.php")                       \
  X(CUSTOMER_SERVICE, "https://%s%sphp/ui/loamfast/profileSupport.php")               \
  X(EMBERLIN_REGISTER, "https://%s%sphp/ui/loamfast/loginTerms.php")                  \
  X(FACEBOOK_REGISTER, "https://%s%sphp/utils/facebookRegisterRedirect.php")          \
  X(FACEBOOK_REAUTH, "https://%s%sphp/utils/facebookReauthRedirect.php")              \
  X(FACEBOOK_ACCOUNT, "https://%s%sphp/utils/facebookAccount.php")                    \
  X(FACEBOOK_DETAILS, "https://%s%sphp/utils/facebookUserDetails.php")                \
  X(GET_LSG_CREDENTIALS, "https://%s%sphp/utils/getLsgTicket.php")                    \
  X(GET_KEY_ARCHIVE, "https://%s%sphp/utils/keyArchiveGet.php")                       \
  X(GET_YR_ACCOUNT_PROFILE_INFO, "https://%s%sphp/utils/getProfileInfo.php")          \
  X(GET_YRID_TO_NHID_MAP, "https://%s%sphp/utils/lookupYrToNhIdMap.php")              \
  X(GET_DISPLAY_NAMES, "https://%s%sphp/utils/getDisplayNames.php")                   \
  X(INTERSTITIAL_ADS, "https://%s%sphp/ui/loamfast/commonInterstitialAd.php")         \
  X(REGISTERED_LOGON, "https://%s%sphp/utils/registeredLogin.php")                    \
  X(LINK_GAME_CENTER, "https://%s%sphp/utils/linkGameCenter.php")                     \
  X(GET_GAME_CENTER_FRIENDS, "https://%s%sphp/utils/getGameCenterFriends.php")        \
  X(GET_LINKED_ACCOUNTS, "https://%s%sphp/utils/getLinkedAccounts.php")               \
  X(GET_SERVER_CACHE, "https://%s%sphp/utils/serverCache.php")                        \
  X(GET_URL_WHITELIST, "https://%s%sphp/utils/getURLWhitelist.php")                   \
  X(TERMS_OF_SERVICE, "https://%s%sphp/ui/loamfast/commonTermsStandalone.php")        \
  X(VANTREL_AUTH, "https://%s%sphp/utils/vantrelAuthRedirect.php")                    \
  X(EMERGENCY_MESSAGE, nullptr)

enum lfServerPath : int32_t {
#define LF_SERVER_PATH_ENUM(name, value) LF_SERVER_PATH_##name,
  LF_SERVER_PATH_LIST(LF_SERVER_PATH_ENUM)
#undef LF_SERVER_PATH_ENUM
      LF_SERVER_PATH_COUNT
};

// The web-service hosts of the three environments and the emergency
// message script: settings of the deployment. A domain is a host name,
// optionally with ":port".
struct lfServerSettings {
  std::string domains[3] = {"dev.services.loamfast.invalid", "cert.services.loamfast.invalid",
                            "services.loamfast.invalid"};
  std::string emergencyAddress = "https://secure.loamfast.invalid/emergency/message.php";
};
void setServerSettings(const lfServerSettings& settings);
const lfServerSettings& getServerSettings();

const char* getServerPathKey(int32_t entry);
// The environment of the service registry; values above 2 read as 0.
uint32_t getEnvironment();
// Builds the 30 entries for the current environment. A stored override
// ("LOAMFAST_SERVER_PATH_<key>", REMOTE_VARIABLE) is taken only where it
// cannot move a request to another host: domain entries are never
// overridden, the others only when they expand to an https address on a
// configured domain (the emergency entry: on the configured emergency
// host); a refused override is reported and the built-in value kept.
void buildServerPaths();
// False for a number beyond the table; otherwise the entry text cut to the
// buffer (always terminated).
bool getServerPath(int32_t entry, char* buffer, uint32_t size);
const char* getServerPathText(int32_t entry);  // "" before the build
void freeServerPaths();
// True when the address is https, has no user part and its host[:port]
// is exactly one of the hosts given.
bool isHttpsOnHost(const char* address, const char* const* hosts, uint32_t hostCount);

}  // namespace loamfast
