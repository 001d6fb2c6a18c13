#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

class lfServiceWebsiteInteraction;

// The web side of the content layer and the device identifiers it reads.
// The screens go to the website interaction service; the last screen asked
// for is kept for the callers' checks.

// The registered service of kind 6 (null without a context or service).
lfServiceWebsiteInteraction* getWebsiteInteractionService();
// Resets the Facebook module's session when the module exists (a failed
// registered login forgets it).
void resetFacebookSession();
// Shows the account web page of a screen (the website interaction
// service's displayScreen with the flat interface's presentation record).
void displayScreen(int32_t screen, const void* parameters);
// Loads the screen's page in the background when the hardware class is
// above 1.
void preloadScreen(int32_t screen);
int32_t getLastDisplayedScreen();
int32_t getLastPreloadedScreen();
// Saves the cookies, hides and releases the web view.
void closeWebViewController();
// Whether the network link works (an advertisement needs it).
bool isAdvertisementReady();
void logOnWithRestoredCookies();
// Notified by the layer's upgrade step.
bool onLayerUpgraded();
// The user defaults text "UserAgent" (null when none).
const char* getUserAgent();
void setUserAgent(const char* userAgent);

// The device's identifier for vendor (16 bytes): 0; 4 when all zero; 6
// when the system gives none. The stand-in keeps one random identifier per
// install in the secret store.
int32_t getVendorIdentifier(uint8_t out[16]);
// The advertising identifier, as bytes and as its UUID text.
int32_t getAdvertisingIdentifier(uint8_t out[16]);
int32_t getAdvertisingIdentifierText(nhString& out);

// Offers the shared credentials of the publisher's applications
// (offerSharedCredentials): 0 when the offer was shown, else 6.
int32_t checkSharedCredentials();

}  // namespace loamfast
