/*
 * Keeps version records and feature switches in the key-value store and a table of server
 * addresses in memory. setServerSettings only copies the settings; buildServerPaths then derives
 * the table from them, the environment and the stored overrides it accepts. A change to one of
 * these reaches the readers with the next build, and before the first build the addresses are
 * empty. gSettings and gPaths have no lock, so building must not overlap reading. A pointer from
 * getServerPathText must not be kept across a build or freeServerPaths.
 */
#include "online/services/config/online_config.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "online/content/web.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/network/network_context.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

// Indexed by feature number in list order. The names also form the stored keys, so renaming a
// feature detaches it from values already stored.
constexpr const char* kFeatureNames[] = {
#define LF_FEATURE_NAME(name) #name,
    LF_FEATURE_LIST(LF_FEATURE_NAME)
#undef LF_FEATURE_NAME
};

struct ServerPathEntry {
  const char* key;
  const char* builtIn;  // null: taken from the server settings
};

// Indexed by entry number; here too the name is part of the stored override's key.
constexpr ServerPathEntry kServerPaths[] = {
#define LF_SERVER_PATH_ENTRY(name, value) {#name, value},
    LF_SERVER_PATH_LIST(LF_SERVER_PATH_ENTRY)
#undef LF_SERVER_PATH_ENTRY
};
static_assert(sizeof(kServerPaths) / sizeof(kServerPaths[0]) == LF_SERVER_PATH_COUNT);
// Pinned counts: adding an entry to either list stops the build until this line is changed as
// well.
static_assert(LF_SERVER_PATH_COUNT == 30 && LF_FEATURE_COUNT == 26);

constexpr uint32_t kOverrideBufferSize = 1024;

lfServerSettings gSettings;
std::string gPaths[LF_SERVER_PATH_COUNT];

const char* builtInValue(int32_t entry) {
  if (entry >= LF_SERVER_PATH_WLS_DOMAIN_DEV && entry <= LF_SERVER_PATH_WLS_DOMAIN_PROD) {
    // The entry number doubles as the domain index, because the domains lead the table;
    // gPaths[environment] relies on the same order.
    return gSettings.domains[entry].c_str();
  }
  if (entry == LF_SERVER_PATH_EMERGENCY_MESSAGE) return gSettings.emergencyAddress.c_str();
  return kServerPaths[entry].builtIn;
}

// Replaces the first "%s" by first and the second by second; nothing else
// is interpreted.
std::string expand(const char* text, const char* first, const char* second) {
  std::string out;
  int replaced = 0;
  for (const char* p = text; *p; ++p) {
    // With a and b as the replacements, "%s%s%s" becomes "ab%s". Inserted text is not scanned
    // again, so a "%s" inside it stays.
    if (replaced < 2 && p[0] == '%' && p[1] == 's') {
      out += replaced == 0 ? first : second;
      ++replaced;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The host[:port] of an emergency address ("" when it is not https).
std::string hostOf(const char* address) {
  if (std::strncmp(address, "https://", 8) != 0) return "";
  const char* start = address + 8;
  size_t n = std::strcspn(start, "/?#");
  return std::string(start, n);
}

bool readOverride(int32_t entry, char* buffer) {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return false;
  char key[96];
  std::snprintf(key, sizeof(key), "LOAMFAST_SERVER_PATH_%s", kServerPaths[entry].key);
  uint32_t size = kOverrideBufferSize;
  // Only a result of 0 counts as an override; otherwise the built-in value stands.
  return kv->getString(key, buffer, &size, LF_STORAGE_REMOTE_VARIABLE) == 0;
}

}  // namespace

uint32_t getVersionNumber() { return kLoamfastVersion; }

void getVersionString(nhString& out) {
  char text[64];
  // One byte for each part: 0x030105 reads as 03.01.05.
  const unsigned major = (kLoamfastVersion >> 16) & 0xFF;
  const unsigned minor = (kLoamfastVersion >> 8) & 0xFF;
  const unsigned patch = kLoamfastVersion & 0xFF;
  if (kLoamfastRevision != 0) {
    std::snprintf(text, sizeof(text), "%02u.%02u.%02u revision %u (built %s)", major, minor, patch,
                  unsigned(kLoamfastRevision), kLoamfastBuildText);
  } else {
    std::snprintf(text, sizeof(text), "%02u.%02u.%02u", major, minor, patch);
  }
  out = text;
}

int32_t getStoredLoamfastVersion(uint32_t* out) {
  uint32_t value = 0;
  int32_t result = lfStore() ? lfStore()->getUInt("loamfast_version", &value, LF_STORAGE_PERSISTENT) : 6;
  // The mask keeps the three version bytes; a failed read gives 0.
  if (out) *out = result == 0 ? (value & 0xFFFFFF) : 0;
  return result;
}

int32_t storeLoamfastVersion() {
  return lfStore() ? lfStore()->setUInt("loamfast_version", kLoamfastVersion, LF_STORAGE_PERSISTENT) : 6;
}

int32_t getConfigVersion(float* out) {
  // Without a store the result is 6 and out is left as it was.
  return lfStore() ? lfStore()->getFloat("config_version", out, LF_STORAGE_PERSISTENT) : 6;
}
int32_t setConfigVersion(float version) {
  return lfStore() ? lfStore()->setFloat("config_version", version, LF_STORAGE_PERSISTENT) : 6;
}
int32_t getParametersVersion(float* out) {
  return lfStore() ? lfStore()->getFloat("parameters_version", out, LF_STORAGE_PERSISTENT) : 6;
}
int32_t setParametersVersion(float version) {
  // lfClientParameters::apply compares this same key with a file's version, so a value set here
  // decides whether the next file clears the remote variables.
  return lfStore() ? lfStore()->setFloat("parameters_version", version, LF_STORAGE_PERSISTENT) : 6;
}
int32_t getStoredAppVersion(nhString& out) {
  return lfStore() ? lfStore()->getStringValue("app_version", out, LF_STORAGE_PERSISTENT) : 6;
}
int32_t storeAppVersion(const char* version) {
  // lfClientParameters::handleEvent builds the name of the requested file from this value.
  return lfStore() ? lfStore()->setString("app_version", version, LF_STORAGE_PERSISTENT) : 6;
}

void upgradeFromVersion(uint32_t previousVersion) {
  lfKeyValueStore::resetRemoteVariablesOnVersionChange(previousVersion, kLoamfastVersion);
  // 0x300FF is 3.0.255, so this covers 3.0.x and everything before it.
  if (lfKeyValueStore* kv = lfStore(); kv && previousVersion <= 0x300FF) {
    // An id that was already carried over is kept; otherwise the cached one is copied, or 0 when
    // it cannot be read.
    if (!kv->exists("AnonOnlineIdMigrationCache", LF_STORAGE_ANALYTICS)) {
      uint64_t id = 0;
      if (kv->getUInt64("AnonOnlineIdCache", &id, LF_STORAGE_ANALYTICS) != 0) id = 0;
      kv->setUInt64("AnonOnlineIdMigrationCache", id, LF_STORAGE_ANALYTICS);
    }
    kv->setString("post_vendor_id_to_swrve", "true", LF_STORAGE_ANALYTICS);
  }
  onLayerUpgraded();
}

const char* getFeatureName(int32_t feature) {
  if (feature < 0 || feature >= LF_FEATURE_COUNT) return nullptr;
  return kFeatureNames[feature];
}

bool isFeatureEnabled(int32_t feature, bool defaultValue) {
  const char* name = getFeatureName(feature);
  // An unknown feature is off even when the default is true.
  if (!name) return false;
  char key[64];
  std::snprintf(key, sizeof(key), "%s_ENABLED", name);
  int32_t value = 0;
  // A stored 0 switches the feature off and any other number switches it on; the default applies
  // only when nothing can be read.
  if (lfStore() && lfStore()->getInt(key, &value, LF_STORAGE_REMOTE_VARIABLE) == 0) return value != 0;
  return defaultValue;
}

void setServerSettings(const lfServerSettings& settings) { gSettings = settings; }
const lfServerSettings& getServerSettings() { return gSettings; }

const char* getServerPathKey(int32_t entry) {
  if (entry < 0 || entry >= LF_SERVER_PATH_COUNT) return nullptr;
  return kServerPaths[entry].key;
}

uint32_t getEnvironment() {
  lfNetworkContext* context = lfNetworkContext::get();
  uint32_t environment = context ? context->getRegistry().getEnvironment() : 0;
  // The result indexes the three domains, so a value above 2 falls back to 0.
  return environment > 2 ? 0 : environment;
}

bool isHttpsOnHost(const char* address, const char* const* hosts, uint32_t hostCount) {
  if (!address || std::strncmp(address, "https://", 8) != 0) return false;
  for (const char* p = address; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Blanks, control characters and backslashes are refused because URL parsers treat them
    // differently; some read a backslash as a slash, which would end the host elsewhere than here.
    if (c <= 0x20 || c == 0x7F || c == '\\') return false;
  }
  const char* start = address + 8;
  const size_t n = std::strcspn(start, "/?#");
  if (start[n] != '\0' && start[n] != '/') return false;  // a query or fragment right after the host
  const std::string authority(start, n);
  // Text before an "@" is user information, not the host. A port remains part of the authority, so
  // a host with a port matches only an entry with the same port.
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  for (uint32_t i = 0; i < hostCount; ++i) {
    // Empty entries are passed over, so a domain that is not set matches nothing. The comparison
    // is exact, letter case included.
    if (hosts[i] && hosts[i][0] && authority == hosts[i]) return true;
  }
  return false;
}

void buildServerPaths() {
  const uint32_t environment = getEnvironment();
  char* buffer = new char[kOverrideBufferSize];
  const char* domains[3] = {gSettings.domains[0].c_str(), gSettings.domains[1].c_str(), gSettings.domains[2].c_str()};
  // Kept in a named string because the array below points into it.
  const std::string emergencyHost = hostOf(gSettings.emergencyAddress.c_str());
  const char* emergencyHosts[1] = {emergencyHost.c_str()};
  // The order matters: the domains are filled first, and the sub-directory has to precede the
  // entries that are expanded with it.
  for (int32_t n = 0; n < LF_SERVER_PATH_COUNT; ++n) {
    gPaths[n] = "";
    const char* builtIn = builtInValue(n);
    const bool isDomain = n <= LF_SERVER_PATH_WLS_DOMAIN_PROD;
    const bool isPlain = isDomain || n == LF_SERVER_PATH_SUBDIR || n == LF_SERVER_PATH_EMERGENCY_MESSAGE;
    const char* text = builtIn;
    if (readOverride(n, buffer)) {
      bool accepted = false;
      if (isDomain) {
        accepted = false;  // the domains are settings
      } else if (n == LF_SERVER_PATH_SUBDIR) {
        // The sub-directory may not leave the domain: the web root with it
        // must still be an https address on that domain.
        std::string root = expand("https://%s%s", gPaths[environment].c_str(), buffer);
        // The leading slash ends the host: "/v2" leaves domain d alone, while "x" would make it
        // dx.
        accepted = buffer[0] == '/' && isHttpsOnHost(root.c_str(), &domains[environment], 1);
      } else if (n == LF_SERVER_PATH_EMERGENCY_MESSAGE) {
        // An override must stay on the built-in address's host. If that address is not https, the
        // host is empty and every override is refused.
        accepted = isHttpsOnHost(buffer, emergencyHosts, 1);
      } else {
        // Checked in expanded form, since the placeholders can supply the host. Any of the three
        // domains will do, not just the current environment's.
        std::string expanded = expand(buffer, gPaths[environment].c_str(), gPaths[LF_SERVER_PATH_SUBDIR].c_str());
        accepted = isHttpsOnHost(expanded.c_str(), domains, 3);
      }
      if (accepted) {
        // The unexpanded text is kept and expanded below; gPaths holds its own copy before the
        // buffer is reused.
        text = buffer;
      } else {
        NH_LOG_WARNING("loamfast", "The stored server path override of %s was refused; the built-in value is used.",
                       kServerPaths[n].key);
      }
    }
    if (isPlain) {
      // Plain entries are stored as written, with a "%s" left in place.
      gPaths[n] = text ? text : "";
    } else {
      // expand reads its text unchecked, so an entry that gets here needs a built-in value that is
      // not null.
      gPaths[n] = expand(text, gPaths[environment].c_str(), gPaths[LF_SERVER_PATH_SUBDIR].c_str());
    }
  }
  delete[] buffer;
}

bool getServerPath(int32_t entry, char* buffer, uint32_t size) {
  if (entry < 0 || entry >= LF_SERVER_PATH_COUNT) return false;
  // Without a buffer the call only tells whether the entry exists.
  if (!buffer || size == 0) return true;
  const char* text = gPaths[entry].c_str();
  const size_t length = gPaths[entry].size();
  // Longer text is cut and still returns true: size 4 turns "abcdef" into "abc" and the
  // terminator.
  const size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return true;
}

const char* getServerPathText(int32_t entry) {
  if (entry < 0 || entry >= LF_SERVER_PATH_COUNT) return "";
  return gPaths[entry].c_str();
}

void freeServerPaths() {
  // Swapping with an empty string releases the storage, which clear need not do. The entries then
  // read as empty until the next build.
  for (std::string& path : gPaths) std::string().swap(path);
}

}  // namespace loamfast
