#pragma once

#include <cstdint>
#include <string>

#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// Identifiers of the device, its network address and name, the trusted CA
// bundle handed to the HTTP client, and the anonymous account derived from
// the device. Results: 0 success, 6 no data. Main thread only.

// The network interface whose hardware and IPv4 addresses are read (a
// setting; "eth0" by default).
void setNetworkInterfaceName(const char* name);
const char* getNetworkInterfaceName();

// The fold of the identifier's 16 bytes into 8 (byte k = b(2k) ^ b(2k+1),
// byte 0 most significant); for an unsupported identifier the SDK's user id
// of the anonymous user name; 0 when the system gives none.
uint64_t getHashedDeviceId(bool useAdvertisingIdentifier);
uint64_t foldIdentifier(const uint8_t bytes[16]);
// The advertising identifier's UUID text, or for an unsupported one a
// 22-character token of the hashed device id.
void getAnalyticsDeviceId(nhString& out);
int32_t getMacAddress(uint8_t out[6]);
// 40 lower-case hexadecimal digits of the SHA-1 of the hardware address;
// out holds at least 41 bytes.
int32_t getHashedMacAddress(char* out);
// word 0 = b3 << 24 | b0 << 16 | b1 << 8, word 1 = b4 << 16 | b5 << 8 | b2.
int32_t getMacAddressWords(uint32_t out[2]);
void packMacAddressWords(const uint8_t bytes[6], uint32_t out[2]);
int32_t getIpAddress(nhString& out);
// The host name, cut to 63 characters, in a 64-byte buffer.
int32_t getDeviceName(char* out);
const char* getPlatformName();

// ---- Trusted certificates --------------------------------------------------------

// The CA bundle the HTTP client trusts: a PEM file of the deployment (by
// default the system's bundle). Tests put their own authority here.
void setCaBundlePath(const char* path);
const char* getCaBundlePath();
// The copy the layer writes into its base folder: "cacert.pem".
void getCaCertificatePath(nhString& out);
// Once per run: writes the configured bundle into the base folder; true
// when it is there.
bool writeCaCertificateFile();
void resetCaCertificateFileWritten();
// The file the HTTP client is given: the written bundle, or, while
// downloaded certificates are allowed and in force, a file of the bundle
// followed by them (they only add to it). Empty when there is none.
void getTrustFilePath(nhString& out, const char* overrideFile);

// ---- Anonymous account -------------------------------------------------------------

// The device-derived user name (at most 25 characters), kept in the store;
// empty when it can be neither derived nor read back.
void getAnonymousUserName(char* buffer, uint32_t size);
// The device-derived password (at most 20 characters), kept in the secret
// store.
void getAnonymousPassword(char* buffer, uint32_t size);
// A token of the hardware address; an empty text for sizes below 20.
void getHashedHardwareAddress(char* buffer, uint32_t size);
// Where the device has neither a vendor identifier nor a stored account
// (its folders cannot be written), the two above leave an empty text and
// this reports it once: the anonymous log-on then cannot start.
void reportNoDeviceAccount();
// The digest token of some bytes: Base64 of their MD5 with the two
// replacements, ended before the first "=".
std::string digestToken(const uint8_t* bytes, uint32_t length, char plus, char slash);

// ---- Shared account credentials of the publisher's applications ----------------------

int32_t saveSharedCredentials(const char* accountName);
int32_t setSharedAccountName(const char* accountName);
bool getSharedAccountName(nhString& out);
int32_t restoreSharedCookies();
void clearSharedCredentials();
int32_t offerSharedCredentials();
// The keychain access group the publisher's applications share.
bool getBundlePrefix(std::string& out);

}  // namespace loamfast
