/*
 * Derives stable identifiers for the device, prepares the file of trusted certificates and keeps
 * login cookies that several applications share. Identifiers come from the vendor or advertising
 * identifier, or from the address of the interface named in gInterface, and are reordered, hashed
 * and turned into text by digestToken. The certificate bundle is copied into the documents folder
 * once, with gCaWritten remembering the success, so that folder has to be set up first. Shared
 * credentials are an XML list in the secret store: saveSharedCredentials writes it, and
 * restoreSharedCookies reads it back once the player accepts the alert of offerSharedCredentials.
 * Status results are 0 for success and mostly 6 for failure; 4 from the identifier calls leads to
 * a substitute.
 */
#include "online/services/platform/lf_identity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tinyxml.h>

#include <tomcrypt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhCore/nh_auth_utility.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhCrypto/nh_sha1.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/services/config/online_config.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"
#include "online/services/platform/lf_xml.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/alert_view.h"

namespace loamfast {

namespace {

std::string gInterface = "eth0";
std::string gCaBundle = "/etc/ssl/certs/ca-certificates.crt";
// What was last reported of the trust file, so that a failure is told
// once and not at every request.
std::string gCaReported;
// Set only after a complete, synced copy; a failed attempt leaves it false, so the next request
// tries again.
bool gCaWritten = false;

// Prefixes and byte orders of the anonymous account: fixed once, so that a
// device always finds its account again.
constexpr const char* kIdentifierPrefix = "lfv";
constexpr const char* kHardwarePrefix = "lfm";
// Source positions: entry i names the input byte that goes to place i. The name and the password
// come from the same identifier, and their different orders give them different digests. Changing
// an entry changes the account the device gets.
constexpr uint8_t kNameOrder[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr uint8_t kPasswordOrder[16] = {3, 1, 4, 0, 5, 9, 2, 6, 8, 7, 15, 11, 13, 10, 14, 12};
constexpr uint8_t kHardwareNameOrder[6] = {5, 4, 3, 2, 1, 0};
constexpr uint8_t kHardwarePasswordOrder[6] = {2, 5, 0, 3, 1, 4};
constexpr uint8_t kHardwareTokenOrder[6] = {1, 3, 5, 0, 2, 4};

// Used both as the item in the secret store and as the key in the key-value store, from which
// getAnonymousPassword moves an old value over.
constexpr const char* kPasswordItem = "LF_IDFV_PASSWORD";

// N is taken from the order table, so bytes must hold at least N values. With the order 5, 4, 3,
// 2, 1, 0 the bytes 1 to 6 are hashed as 6, 5, 4, 3, 2, 1.
template <size_t N>
std::string orderedToken(const uint8_t* bytes, const uint8_t (&order)[N], char plus, char slash) {
  uint8_t ordered[N];
  for (size_t i = 0; i < N; ++i) ordered[i] = bytes[order[i]];
  return digestToken(ordered, uint32_t(N), plus, slash);
}

void copyOut(const std::string& text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  lfStrCpy(text.c_str(), buffer, size);
}

}  // namespace

// Null or an empty name switches the lookups off: getMacAddress then fails at once and
// getIpAddress finds no match.
void setNetworkInterfaceName(const char* name) { gInterface = name ? name : ""; }
const char* getNetworkInterfaceName() { return gInterface.c_str(); }

// The 16 bytes of an MD5 digest become 24 base64 characters and a terminator, 25 bytes in a buffer
// of 32. plus and slash are handed to base64ToToken. An empty text means that the hash or the
// encoding failed.
std::string digestToken(const uint8_t* bytes, uint32_t length, char plus, char slash) {
  uint8_t digest[16];
  uint32_t digestLength = sizeof(digest);
  nhHashMD5 md5;
  if (!md5.hash(bytes, length, digest, &digestLength)) return "";
  char base64[32];
  if (!nhBase64::encode(digest, base64, sizeof(digest), sizeof(base64))) return "";
  char token[32];
  base64ToToken(base64, token, plus, slash);
  return token;
}

uint64_t foldIdentifier(const uint8_t bytes[16]) {
  uint64_t result = 0;
  // Each pair of bytes is joined by XOR into one, the first pair ending up most significant. Bytes
  // 0x12 and 0x34 at the front give 0x26 as the top byte.
  for (int k = 0; k < 8; ++k) result = (result << 8) | uint8_t(bytes[2 * k] ^ bytes[2 * k + 1]);
  return result;
}

uint64_t getHashedDeviceId(bool useAdvertisingIdentifier) {
  uint8_t bytes[16];
  const int32_t status = useAdvertisingIdentifier ? getAdvertisingIdentifier(bytes) : getVendorIdentifier(bytes);
  if (status == 0) return foldIdentifier(bytes);
  // Status 4 falls back to the id made from the anonymous account name; any other failure gives 0.
  // name is cleared first because getAnonymousUserName can return without writing to it.
  if (status == 4) {
    char name[64] = {};
    getAnonymousUserName(name, sizeof(name));
    return name[0] ? nhAuthUtility::getUserID(name) : 0;
  }
  return 0;
}

void getAnalyticsDeviceId(nhString& out) {
  const int32_t status = getAdvertisingIdentifierText(out);
  // Anything but 4 leaves out as getAdvertisingIdentifierText left it; 4 puts a token of the
  // hashed device id in its place.
  if (status != 4) return;
  const uint64_t id = getHashedDeviceId(true);
  uint8_t bytes[8];
  // Shifting instead of copying the memory keeps the token the same on every byte order: 0x0102
  // always gives 02, 01 and six zeros.
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(id >> (8 * i));  // least significant first
  out = digestToken(bytes, 8, '-', '_').c_str();
}

int32_t getMacAddress(uint8_t out[6]) {
  if (!out || gInterface.empty()) return 6;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 6;
  int32_t result = 6;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs lists an interface once per address family, and an entry may have no address at
    // all. The hardware address is in the AF_PACKET entry.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) continue;
    if (gInterface != entry->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // Shorter hardware addresses are passed over, as six bytes are copied below.
    if (link->sll_halen < 6) continue;
    std::memcpy(out, link->sll_addr, 6);
    result = 0;
    break;
  }
  freeifaddrs(list);
  return result;
}

// out needs 41 bytes: 40 hexadecimal digits and the terminator.
int32_t getHashedMacAddress(char* out) {
  if (!out) return 6;
  uint8_t address[6];
  const int32_t result = getMacAddress(address);
  if (result != 0) return result;
  if (nhRegisterSha1() == -1) return 6;
  hash_state state;
  uint8_t digest[20];
  if (sha1_init(&state) != CRYPT_OK || sha1_process(&state, address, 6) != CRYPT_OK ||
      sha1_done(&state, digest) != CRYPT_OK) {
    return 6;
  }
  // Each call writes two digits and a terminator, which the next one overwrites; the last
  // terminator lands at out[40].
  for (int i = 0; i < 20; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
  return 0;
}

// The bytes are not in their natural order, and the lowest byte of the first word stays 0. Address
// bytes 01 02 03 04 05 06 give 0x04010200 and 0x00050603.
void packMacAddressWords(const uint8_t b[6], uint32_t out[2]) {
  out[0] = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8;
  out[1] = uint32_t(b[4]) << 16 | uint32_t(b[5]) << 8 | uint32_t(b[2]);
}

int32_t getMacAddressWords(uint32_t out[2]) {
  uint8_t address[6];
  if (!out || getMacAddress(address) != 0) return 6;
  packMacAddressWords(address, out);
  return 0;
}

int32_t getIpAddress(nhString& out) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 6;
  int32_t result = 6;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    if (gInterface != entry->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text))) {
      out = text;  // the last one wins
      result = 0;
    }
  }
  freeifaddrs(list);
  return result;
}

// out must hold 64 bytes. If the host name cannot be read, out gets an empty text and the result
// is still 0.
int32_t getDeviceName(char* out) {
  if (!out) return 6;
  char name[256] = {};
  // One byte less than the array keeps the final zero in place, since gethostname need not
  // terminate a name it cuts.
  if (gethostname(name, sizeof(name) - 1) != 0) name[0] = '\0';
  lfStrCpy(name, out, 64);
  return 0;
}

const char* getPlatformName() { return "ios"; }

// ---- Trusted certificates ---------------------------------------------------------

void setCaBundlePath(const char* path) {
  gCaBundle = path ? path : "";
  // A new bundle has to be copied again, and a failure with it may be reported even if the message
  // is the same as before.
  gCaWritten = false;
  gCaReported.clear();
}
const char* getCaBundlePath() { return gCaBundle.c_str(); }

void getCaCertificatePath(nhString& out) {
  const char* base = getDocumentsDirectory();
  // Empty until setUpDirectories has run; writeCaCertificateFile takes that as a failure.
  out = base[0] ? (nhString(base) + "cacert.pem") : nhString();
}

void resetCaCertificateFileWritten() { gCaWritten = false; }

namespace {

void reportCaOnce(const std::string& what) {
  // Compares with the latest message alone, so the same failure repeated stays silent while a
  // different one is logged.
  if (gCaReported == what) return;
  gCaReported = what;
  NH_LOG_ERROR("loamfast", "%s", what.c_str());
}

// The configured bundle's bytes; false (reported) when it cannot be read.
bool readCaBundle(std::string& bytes) {
  std::ifstream in(gCaBundle, std::ios::binary);
  std::ostringstream bundle;
  if (in) bundle << in.rdbuf();
  bytes = bundle.str();
  // An empty bundle counts as unreadable, and so does one above 16 MiB (16 << 20 = 16777216
  // bytes).
  if (!in || bytes.empty() || bytes.size() > (16u << 20)) {
    reportCaOnce("The CA bundle " + gCaBundle + " cannot be read; HTTPS servers cannot be checked.");
    return false;
  }
  return true;
}

}  // namespace

// Copies the configured bundle to the path of getCaCertificatePath. After one success it returns
// true without touching the disk, until setCaBundlePath or resetCaCertificateFileWritten clears
// the flag.
bool writeCaCertificateFile() {
  if (gCaWritten) return true;
  nhString path;
  getCaCertificatePath(path);
  if (path.getLength() == 0) return false;
  std::string bytes;
  if (!readCaBundle(bytes)) return false;
  int32_t handle = lfFileOpen(path, LF_FILE_WRITE | LF_FILE_TRUNCATE | LF_FILE_ABSOLUTE);
  if (handle == kLfNoFileHandle) handle = lfFileOpen(path, LF_FILE_WRITE | LF_FILE_ABSOLUTE);
  bool written = false;
  if (handle != kLfNoFileHandle) {
    // Success needs every byte written and flushed to the disk; a short count is treated like a
    // failed open.
    written = lfFileWrite(handle, uint32_t(bytes.size()), bytes.data()) == bytes.size() && lfFileSync(handle);
    lfFileClose(handle);
  }
  if (!written) {
    const std::string reason = std::strerror(errno);
    lfFileDelete(path, true);  // never a cut copy
    reportCaOnce(std::string("The CA file ") + path.getBuffer() + " cannot be written (" + reason + "); the CA bundle " +
                 gCaBundle + " is used where it lies.");
    return false;
  }
  gCaWritten = true;
  return true;
}

// out ends as one of four: the extended file, the plain copy, the configured bundle itself, or an
// empty text when no bundle can be read. overrideFile is considered only when the copy exists.
void getTrustFilePath(nhString& out, const char* overrideFile) {
  out = "";
  if (!writeCaCertificateFile()) {
    // Without the copy (a read-only or full documents folder) the bundle
    // is trusted where it lies, when it can be read.
    std::string bytes;
    if (readCaBundle(bytes)) out = gCaBundle.c_str();
    return;
  }
  getCaCertificatePath(out);
  if (!overrideFile || !overrideFile[0]) return;
  // The downloaded certificates join the configured ones in a file of
  // their own; the configured bundle is never replaced.
  std::ifstream base(out.getBuffer(), std::ios::binary);
  std::ifstream extra(overrideFile, std::ios::binary);
  if (!base || !extra) return;
  const nhString combined = nhString(getDocumentsDirectory()) + "cacert-extended.pem";
  std::ofstream file(combined.getBuffer(), std::ios::binary | std::ios::trunc);
  // The line break keeps the first added certificate from starting on the last line of a bundle
  // that does not end with one.
  file << base.rdbuf() << "\n" << extra.rdbuf();
  // Inserting from an empty stream sets the fail bit, so an empty override file also leaves out on
  // the plain copy.
  if (file.good()) out = combined;
}

// ---- Anonymous account ----------------------------------------------------------------

void reportNoDeviceAccount() {
  // Shared by the name and the password paths, so one message per run covers both.
  static bool reported = false;
  if (reported) return;
  reported = true;
  NH_LOG_ERROR("loamfast",
               "The device's anonymous account cannot be made: its vendor identifier cannot be read and none of "
               "its account is stored (is the documents folder writable?); the anonymous log-on cannot go on.");
}

// Status 0 derives the name from the vendor identifier and stores it; 6 reads that stored name
// back; any other status uses the hardware address. If the address is missing too, the buffer
// stays as the caller left it.
void getAnonymousUserName(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  uint8_t identifier[16];
  const int32_t status = getVendorIdentifier(identifier);
  if (status == 6) {
    // length goes in as the buffer's capacity, as getString takes it by pointer.
    uint32_t length = size;
    if (lfStore() && lfStore()->getString("LF_IDFV_USERNAME", buffer, &length, LF_STORAGE_ANALYTICS) == 0) return;
    buffer[0] = '\0';
    reportNoDeviceAccount();
    return;
  }
  std::string name;
  if (status == 0) {
    name = kIdentifierPrefix + orderedToken(identifier, kNameOrder, '_', '-');
  } else {
    uint8_t address[6];
    if (getMacAddress(address) != 0) return;
    name = kHardwarePrefix + orderedToken(address, kHardwareNameOrder, '_', '-');
  }
  // The cap is part of the account's name: another length would give the device another account.
  if (name.size() > 25) name.resize(25);
  copyOut(name, buffer, size);
  if (status == 0 && lfStore()) lfStore()->setString("LF_IDFV_USERNAME", name.c_str(), LF_STORAGE_ANALYTICS);
}

// Follows the same three cases as getAnonymousUserName but keeps its value in the secret store. A
// password that can be derived takes precedence over the stored one, which is then brought up to
// date.
void getAnonymousPassword(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  uint8_t identifier[16];
  const int32_t status = getVendorIdentifier(identifier);
  std::string stored;
  const bool haveStored = PlatformKeychain::SecretStore::read(kPasswordItem, "", nullptr, &stored) && !stored.empty();
  if (status == 6) {
    if (haveStored) {
      copyOut(stored, buffer, size);
      return;
    }
    // An older install kept it in the store: take it over.
    char old[64];
    uint32_t length = sizeof(old);
    if (lfStore() && lfStore()->getString(kPasswordItem, old, &length, LF_STORAGE_ANALYTICS) == 0) {
      // The old entry goes only once the secret store has taken the password; otherwise it stays
      // for the next call.
      if (PlatformKeychain::SecretStore::write(kPasswordItem, "", "", old)) {
        lfStore()->removeKey(kPasswordItem, LF_STORAGE_ANALYTICS);
      }
      copyOut(old, buffer, size);
      return;
    }
    buffer[0] = '\0';
    reportNoDeviceAccount();
    return;
  }
  std::string password;
  if (status == 0) {
    password = orderedToken(identifier, kPasswordOrder, '_', '-');
  } else {
    uint8_t address[6];
    if (getMacAddress(address) != 0) return;
    password = orderedToken(address, kHardwarePasswordOrder, '_', '-');
  }
  if (password.size() > 20) password.resize(20);
  copyOut(password, buffer, size);
  // Comparing first avoids rewriting the secret at every call.
  if (status == 0 && stored != password) PlatformKeychain::SecretStore::write(kPasswordItem, "", "", password);
  if (status == 0 && lfStore() && lfStore()->exists(kPasswordItem, LF_STORAGE_ANALYTICS)) {
    lfStore()->removeKey(kPasswordItem, LF_STORAGE_ANALYTICS);
  }
}

// Uses a byte order of its own, so the token differs from the anonymous name and password made
// from the same address. A buffer below 20 bytes gets an empty text instead of a cut token.
void getHashedHardwareAddress(char* buffer, uint32_t size) {
  if (!buffer) return;
  if (size < 20) {
    if (size) buffer[0] = '\0';
    return;
  }
  uint8_t address[6];
  if (getMacAddress(address) != 0) return;
  std::string token = orderedToken(address, kHardwareTokenOrder, '.', '-');
  if (token.size() > 20) token.resize(20);
  copyOut(token, buffer, size);
}

// ---- Shared account credentials ------------------------------------------------------------

namespace {

// The login cookies the publisher's applications share.
constexpr const char* kSharedCookies[] = {"YrUserID", "YrToken", "CorvaneID", "CorvaneToken", "LoginPath"};
constexpr uint32_t kMaxSharedValueBytes = 64 * 1024;

// Each environment has its own item, so logins of one are not offered in another. Until the
// registry has started the default name is used, so the same call can address a different item
// later.
const char* sharedItemName() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context || !context->getRegistry().isStarted()) return "YrAccountCredentials";
  switch (context->getRegistry().getEnvironment()) {
    case 0: return "YrAccountCredentialsDev";
    case 1: return "YrAccountCredentialsCert";
    default: return "YrAccountCredentials";
  }
}

// Stays empty when getBundlePrefix fails, since that leaves its output untouched.
std::string sharedGroup() {
  std::string group;
  getBundlePrefix(group);
  return group;
}

// The cookie domain: the host of the current environment's web services.
std::string cookieDomain() {
  std::string domain = getServerSettings().domains[getEnvironment()];
  // A port is cut off, as cookies are bound to the host alone: "host:8443" becomes "host".
  const size_t colon = domain.find(':');
  if (colon != std::string::npos) domain.resize(colon);
  return domain;
}

// Deletes itself when a button is clicked, so it has to be made with new and must not be used
// after the click.
class CredentialAlertDelegate : public PlatformShell::AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(int index) override {
    if (index == 0) {
      postLoamfastEvent(27, nullptr, 0);
    } else {
      // The cookies have to be back in place before the log-on that uses them; the event is posted
      // last.
      restoreSharedCookies();
      logOnWithRestoredCookies();
      postLoamfastEvent(26, nullptr, 0);
    }
    delete this;
  }
};

}  // namespace

// Builds a property list with one dictionary per cookie, in the layout restoreSharedCookies reads,
// and stores it beside the account name. LinkEndChild hands each element to its parent, so the
// document on the stack frees the whole tree.
int32_t saveSharedCredentials(const char* accountName) {
  if (!accountName || !accountName[0]) return 6;
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* plist = new TiXmlElement("plist");
  plist->SetAttribute("version", "1.0");
  auto* array = new TiXmlElement("array");
  const std::string domain = cookieDomain();
  for (const char* name : kSharedCookies) {
    nhString value = web ? web->getCookie(name) : nhString();
    // Cookies without a value are left out. Without a website service the list is empty, but the
    // account name is still saved.
    if (value.getLength() == 0) continue;
    auto* dict = new TiXmlElement("dict");
    for (const auto& [key, text] : {std::pair<const char*, std::string>{"Name", name},
                                    {"Value", value.getBuffer()}, {"Domain", domain}, {"Path", "/"}}) {
      auto* keyElement = new TiXmlElement("key");
      keyElement->LinkEndChild(new TiXmlText(key));
      auto* valueElement = new TiXmlElement("string");
      valueElement->LinkEndChild(new TiXmlText(text.c_str()));
      dict->LinkEndChild(keyElement);
      dict->LinkEndChild(valueElement);
    }
    array->LinkEndChild(dict);
  }
  plist->LinkEndChild(array);
  document.LinkEndChild(plist);
  TiXmlPrinter printer;
  document.Accept(&printer);
  return PlatformKeychain::SecretStore::write(sharedItemName(), sharedGroup(), accountName, printer.CStr()) ? 0 : 6;
}

int32_t setSharedAccountName(const char* accountName) {
  if (!accountName || !accountName[0]) return 6;
  std::string value;
  // The cookies are read first because write replaces both halves of the item. If nothing was
  // stored, the name is saved with an empty value.
  PlatformKeychain::SecretStore::read(sharedItemName(), sharedGroup(), nullptr, &value);
  return PlatformKeychain::SecretStore::write(sharedItemName(), sharedGroup(), accountName, value) ? 0 : 6;
}

bool getSharedAccountName(nhString& out) {
  std::string account;
  if (!PlatformKeychain::SecretStore::read(sharedItemName(), sharedGroup(), &account, nullptr)) return false;
  // The limit is on the text as stored, before unescaping.
  if (account.empty() || account.size() > 63) return false;
  out = lfUrlUnescape(account.c_str());
  return out.getLength() != 0;
}

int32_t restoreSharedCookies() {
  std::string value;
  // Size and content are checked before parsing; an item with just an account name, as
  // setSharedAccountName can leave it, ends here.
  if (!PlatformKeychain::SecretStore::read(sharedItemName(), sharedGroup(), nullptr, &value) || value.empty() ||
      value.size() > kMaxSharedValueBytes) {
    return 6;
  }
  TiXmlDocument document;
  parseXmlDocument(document, value.data(), value.size());
  if (document.Error()) return 6;
  TiXmlElement* plist = document.FirstChildElement("plist");
  TiXmlElement* array = plist ? plist->FirstChildElement("array") : nullptr;
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  if (!array || !web) return array ? 0 : 6;
  const std::string domain = cookieDomain();
  for (TiXmlElement* dict = array->FirstChildElement("dict"); dict; dict = dict->NextSiblingElement("dict")) {
    std::string name, text, cookieDomainText;
    for (TiXmlElement* key = dict->FirstChildElement("key"); key; key = key->NextSiblingElement("key")) {
      // A value is the element right after its key, whatever its type; anything but a string
      // element is skipped. GetText gives null for an empty element, so both texts are checked
      // before they are compared.
      TiXmlElement* string = key->NextSiblingElement();
      const char* keyText = key->GetText();
      const char* valueText = string && !std::strcmp(string->Value(), "string") ? string->GetText() : nullptr;
      if (!keyText || !valueText) continue;
      if (!std::strcmp(keyText, "Name")) name = valueText;
      if (!std::strcmp(keyText, "Value")) text = valueText;
      if (!std::strcmp(keyText, "Domain")) cookieDomainText = valueText;
    }
    // Only the shared login cookies of the cookie domain come back.
    bool shared = false;
    for (const char* allowed : kSharedCookies) shared = shared || name == allowed;
    if (shared && cookieDomainText == domain) web->setCookie(name.c_str(), text.c_str(), nullptr, domain.c_str(), true);
  }
  return 0;
}

void clearSharedCredentials() { PlatformKeychain::SecretStore::remove(sharedItemName(), sharedGroup()); }

// Asks the player at most once as long as the flag is stored: 0 means that the alert was shown, 6
// that nothing was offered. The answer arrives later through CredentialAlertDelegate.
int32_t offerSharedCredentials() {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (monitor && !monitor->isAnonymous(0)) {
    // A player with a real account needs no offer, and the flag keeps it from appearing after a
    // later log-off.
    if (lfStore()) lfStore()->setInt("AlreadyPromptedForCredentialsKey", 1, LF_STORAGE_ANALYTICS);
    return 6;
  }
  int32_t prompted = 0;
  if (lfStore() && lfStore()->getInt("AlreadyPromptedForCredentialsKey", &prompted, LF_STORAGE_ANALYTICS) == 0 &&
      prompted) {
    return 6;
  }
  nhString account;
  if (!getSharedAccountName(account)) return 6;
  // The alert stand-in has one button: the cancel button (index 0); a
  // press of any other index is the allow button.
  PlatformShell::AlertCenter::shared().show(getLocalizedString("loc_CredentialsTransferTitle"),
                                            getLocalizedString("loc_CredentialsTransferMessage", account.getBuffer()),
                                            getLocalizedString("loc_CredentialsTransferCancelButton"),
                                            new CredentialAlertDelegate());
  // Set when the alert is shown, not when it is answered, so an alert left unanswered is not
  // repeated either.
  if (lfStore()) lfStore()->setInt("AlreadyPromptedForCredentialsKey", 1, LF_STORAGE_ANALYTICS);
  return 0;
}

// The group is kept in the account half of the item, with an empty value. When none is stored, a
// default is written first; if that fails, out is left untouched.
bool getBundlePrefix(std::string& out) {
  std::string group;
  if (!PlatformKeychain::SecretStore::read("BundlePrefix", "", &group, nullptr) || group.empty()) {
    group = "LOAMFAST.loamfast";
    if (!PlatformKeychain::SecretStore::write("BundlePrefix", "", group, "")) return false;
  }
  // Keeps the part before the first dot: "abc.def" gives "abc.*". Without a dot, find returns npos
  // and the whole text is kept.
  out = group.substr(0, group.find('.')) + ".*";
  NH_LOG_INFO("loamfast", "groupIdentifier: %s", out.c_str());
  return true;
}

}  // namespace loamfast
