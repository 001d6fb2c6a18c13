/*
 * Gives the content layer plain functions for the account web pages, the user agent text and the
 * device identifiers. Screen and log-on requests look up the website interaction service through
 * the network context at each call, so they quietly do nothing, or at most show an alert, while no
 * service exists. What is kept between calls is small: the last screens asked for and the buffer
 * behind the user agent text.
 */
#include "online/content/web.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "online/content/browser_cookies.h"
#include "online/content/website_interaction.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/player_monitor.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "platform/shell/device_identifiers.h"
#include "platform/shell/user_defaults.h"

namespace loamfast {

namespace {

int32_t gLastDisplayed = -1;
int32_t gLastPreloaded = -1;
// Backs the pointer getUserAgent returns, which therefore holds until the next call that finds a
// stored text.
std::string gUserAgentText;

}  // namespace

lfServiceWebsiteInteraction* getWebsiteInteractionService() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return nullptr;
  return static_cast<lfServiceWebsiteInteraction*>(context->getRegistry().getService(LF_SERVICE_WEBSITE_INTERACTION));
}

void displayScreen(int32_t screen, const void* parameters) {
  // Recorded before the service is looked up: it tells what was asked for, even if no page opens.
  gLastDisplayed = screen;
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
    web->displayScreen(screen, static_cast<const lfUserInterfaceParameters*>(parameters));
  } else if (getOsVersion() < getMinimumOsVersion()) {
    // Without a service, an outdated system is the one cause the user is told about.
    showAlert(getLocalizedString("loc_Error"), getLocalizedString("loc_ErrorIOSOutOfDate"));
  }
}

void preloadScreen(int32_t screen) {
  // Uses the same hardware class test as the service's preloadScreen, so a device that loads
  // nothing keeps the earlier value.
  if (getHardwareClass() > 1) gLastPreloaded = screen;
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->preloadScreen(screen);
}

int32_t getLastDisplayedScreen() { return gLastDisplayed; }
int32_t getLastPreloadedScreen() { return gLastPreloaded; }

void closeWebViewController() {
  if (getWebUi()) {
    destroyWebUi();
  } else if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
    web->saveCookies();
  }
}

bool isAdvertisementReady() { return lfNetworkServicePlayerMonitor::isNetworkReachable(); }

void logOnWithRestoredCookies() {
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->tryCookieLogOn();
}

bool onLayerUpgraded() { return true; }

const char* getUserAgent() {
  std::optional<std::string> agent = PlatformShell::UserDefaults::standard().getString("UserAgent");
  if (!agent) return nullptr;
  gUserAgentText = *agent;
  return gUserAgentText.c_str();
}

void setUserAgent(const char* userAgent) {
  if (userAgent) {
    PlatformShell::UserDefaults::standard().setString("UserAgent", userAgent);
  } else {
    PlatformShell::UserDefaults::standard().remove("UserAgent");
  }
}

int32_t getVendorIdentifier(uint8_t out[16]) {
  return PlatformShell::DeviceIdentifiers::read(PlatformShell::DeviceIdentifiers::VENDOR, out);
}

int32_t getAdvertisingIdentifier(uint8_t out[16]) {
  return PlatformShell::DeviceIdentifiers::read(PlatformShell::DeviceIdentifiers::ADVERTISING, out);
}

int32_t getAdvertisingIdentifierText(nhString& out) {
  uint8_t bytes[16];
  // Emptied first, so a failed read leaves an empty text instead of the caller's old one.
  out = "";
  int32_t result = getAdvertisingIdentifier(bytes);
  if (result != 0) return result;
  // 32 hex digits, 4 hyphens and the terminator make 37 characters.
  char text[37];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  out = text;
  return 0;
}

int32_t checkSharedCredentials() { return offerSharedCredentials(); }

}  // namespace loamfast
