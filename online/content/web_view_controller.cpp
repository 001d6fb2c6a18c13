/*
 * Runs the online layer's pages in a web view laid over the game's window. A page asked for by
 * displayPage is laid out at once but joins the window only when its load ends; until then the
 * optional loader stands in. Closing paths meet in hideWithReason, which tells the website
 * interaction service, normally blanks the page and reports to the caller's callback.
 * _webInteractionActive separates a displayed page from a hidden preload; rotation, preloading and
 * the ends of loads depend on it. Two alerts, one for reconnecting and one for a failed load,
 * answer through separate delegates.
 */
#include "online/content/web_view_controller.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "online/content/browser_cookies.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "platform/bundle/strings_table.h"
#include "platform/shell/application.h"

namespace loamfast {

namespace {

constexpr int kLoaderImages = 23;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalvesPi = 4.712389f;

// The image file of the layer's resources: the resource folder of the
// main bundle first, then the bundle's own folder.
std::string findImage(const std::string& name) {
  const std::string bundle = PlatformBundle::StringsTable::mainBundlePath();
  std::string inResources = bundle;
  inResources.append("/").append(getResourceDirectory()).append("/").append(name);
  std::string inBundle = bundle;
  inBundle.append("/").append(name);
  // Opens the file just to prove that it can be read; an empty result is how callers learn that
  // the image is missing.
  for (const std::string* path : {&inResources, &inBundle}) {
    std::ifstream file(*path, std::ios::binary);
    if (file) return *path;
  }
  return "";
}

// A PNG's width from its header; 0 when it is not one.
float pngWidth(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The 24 bytes cover the signature (8), the first chunk's length and type (8), its width (4) and
  // height (4), so the width is at offset 16, high byte first: 00 00 01 2C gives 300.
  unsigned char header[24] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) return 0.0f;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i) {
    if (header[i] != kSignature[i]) return 0.0f;
  }
  const uint32_t width = (uint32_t(header[16]) << 24) | (uint32_t(header[17]) << 16) | (uint32_t(header[18]) << 8) |
                         uint32_t(header[19]);
  return width > 4096 ? 0.0f : static_cast<float>(width);
}

bool isPad() { return PlatformWeb::Display::shared().idiom != PlatformWeb::Display::PHONE; }

lfNetworkServicePlayerMonitor* monitor() { return getPlayerMonitorService(); }

bool activePlayerAnonymous() {
  lfNetworkServicePlayerMonitor* players = monitor();
  // No monitor counts as anonymous, so the failed-load alert then has no log out button.
  return !players || players->isAnonymous(0);
}

std::string percentDecodePlus(const char* text) {
  std::string plain = text ? text : "";
  // Plus signs are replaced before the percent decoding: "a+b%2Bc" becomes "a b+c". In the other
  // order the encoded plus would turn into a blank too.
  for (char& c : plain) {
    if (c == '+') c = ' ';
  }
  return lfWebExternalInviteController::urlDecode(plain);
}

}  // namespace

lfWebViewController::lfWebViewController() {
  // The platform's own user agent is asked of a throwaway web view when none is stored. A stored
  // text is kept as it is, so the suffix is not added twice.
  if (!getUserAgent()) {
    PlatformWeb::WebView probe;
    std::string agent = probe.evaluateJavaScript("navigator.userAgent");
    nhString version;
    getVersionString(version);
    agent += " Loamfast/";
    agent += version.getBuffer();
    setUserAgent(agent.c_str());
  }
  _inviteController = std::make_unique<lfWebExternalInviteController>(this);

  _backdrop.name = "backdrop";
  _backdrop.alpha = 0.6f;
  _backdrop.userInteractionEnabled = false;
  _view.addSubview(&_backdrop);
  _view.sendSubviewToBack(&_backdrop);
  _frameView.name = "panel";
  _frameView.exclusiveTouch = true;
  _view.addSubview(&_frameView);
  _webView.name = "webView";
  _webView.setDelegate(this);
  _webView.scalesPageToFit = false;
  _webView.suppressesIncrementalRendering = true;
  _frameView.addSubview(&_webView);
  _webLabel.name = "title";
  _webLabel.userInteractionEnabled = false;
  _frameView.addSubview(&_webLabel);
  _closeButton.name = "close";
  const std::string closeImage = findImage("close.png");
  if (closeImage.empty()) {
    _closeButtonTitle.assign(1, 'X');
  } else {
    _closeImageWidth = pngWidth(closeImage);
  }
  _frameView.addSubview(&_closeButton);
  _pageLoadingAnim.name = "pageSpinner";
  _frameView.addSubview(&_pageLoadingAnim);

  bool images = true;
  // The loop ends at the first missing image, so an incomplete set gives no loader at all and
  // _loadingAnim stays null.
  for (int i = 1; i <= kLoaderImages && images; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "loader-%d.png", i);
    images = !findImage(name).empty();
  }
  if (images) {
    _loadingAnim = std::make_unique<PlatformWeb::View>();
    _loadingAnim->name = "loader";
  }

  // The observer captures this object, so the destructor must remove it before the object goes.
  _orientationObserver =
      PlatformShell::Application::shared().addOrientationObserver([this](int orientation) { didRotate(orientation); });

  char url[1024];
  // This first load is a hidden one: _webInteractionActive is still false, so didFinishLoad does
  // not put the view on the window.
  if (getServerPath(LF_SERVER_PATH_GET_SERVER_CACHE, url, sizeof(url)) && url[0]) changePage(url);
}

lfWebViewController::~lfWebViewController() {
  PlatformShell::Application::shared().removeOrientationObserver(_orientationObserver);
  _webView.setDelegate(nullptr);
  // The alert holds a pointer to the _reconnectDelegate member, so a dialog still on screen has to
  // drop it before the member is destroyed.
  if (_reconnectSerial && PlatformShell::AlertCenter::shared().isOnScreen(_reconnectSerial)) {
    PlatformShell::AlertCenter::shared().forget(&_reconnectDelegate);
  }
}

void lfWebViewController::configure(const lfUserInterfaceParameters* settings) {
  if (!settings) {
    // For resize, -1 means the default size or a centred position.
    _browserWidthX = -1;
    _browserWidthY = -1;
    _screenPositionY = -1;
    _orientation = 12;
    _uiClosedCallback = nullptr;
    return;
  }
  _browserWidthX = settings->layout[0];
  _browserWidthY = settings->layout[1];
  _screenPositionY = settings->layout[3];
  _orientation = settings->orientationFlags;
  _uiClosedCallback = settings->closeCallback;
}

void lfWebViewController::preloadPage(const char* url) {
  if (!_webInteractionActive) changePage(url);
}

void lfWebViewController::displayPage(const char* url) {
  // The page counts as displayed before its load ends (the web view tells
  // the end later, at an update); a load refused at once hides it again.
  _webInteractionActive = true;
  changePage(url);
  if (!_webInteractionActive) return;  // the load failed and hid the page
  resize(PlatformShell::Application::shared().statusBarOrientation(), false);
  if (_loadingAnim) {
    if (PlatformWeb::Window* window = getFrontmostWindow()) window->addSubview(_loadingAnim.get());
    PlatformWeb::Display& display = PlatformWeb::Display::shared();
    _loadingAnim->frame.x = display.applicationFrame.width / 2.0f;
    _loadingAnim->frame.y = display.applicationFrame.height / 2.0f;
    _loadingAnimating = true;
  }
}

void lfWebViewController::changePage(const char* url) {
  // The pages trust the authorities the layer's other requests trust.
  nhString trust;
  getTrustFilePath(trust, "");
  if (trust.getLength()) PlatformWeb::WebView::setCertificateAuthority(trust.getBuffer());
  _webView.loadRequest(url ? url : "", 30.0);
}

void lfWebViewController::hideWithReason(int32_t reason, bool notify) {
  // Cleared first: the blank page loaded below also ends in didFinishLoad or didFailLoad, and with
  // the flag still set it would put the view back on the window or raise an alert.
  _webInteractionActive = false;
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->onBrowserClosed(reason);
  _webView.evaluateJavaScript("sessionStorage.clear()");
  if (reason != LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED) {
    _webView.evaluateJavaScript("document.body.innerHTML = \"\";");
    _webView.loadRequest("about:blank", 30.0);
    if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) web->clearLoginCookiesAfterClose();
  }
  _view.removeFromSuperview();
  // Called after the service has dropped its current screen, so the callback sees the page as
  // closed.
  if (notify && _uiClosedCallback) _uiClosedCallback(reason);
  if (_loadingAnim) _loadingAnim->removeFromSuperview();
  _loadingAnimating = false;
  _prevUIOrientation = 1;
}

void lfWebViewController::setPageTitle(const char* title) {
  const std::string decoded = percentDecodePlus(title);
  _pageTitle.clear();
  _pageTitle.push_back('\t');
  _pageTitle.append(decoded);
}

void lfWebViewController::displayReconnectionDialog() {
  _reconnectTitle = getLocalizedString("loc_ReconnectingTitle").getBuffer();
  _reconnectMessage = std::string(getLocalizedString("loc_ReconnectingMessage").getBuffer()) + "\n\n";
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  // Repeated calls renew the texts and the spinner, but open an alert only if none is on screen.
  if (!_reconnectSerial || !alerts.isOnScreen(_reconnectSerial)) {
    _reconnectSerial = alerts.show(_reconnectTitle.c_str(), _reconnectMessage.c_str(),
                                   getLocalizedString("loc_Close").getBuffer(), {}, &_reconnectDelegate);
    // The dialog's spinner sits at the middle of its bounds (the stand-in's
    // dialog is 284 x 141 points).
    _reconnectSpinnerCentre[0] = 284.0f / 2.0f;
    _reconnectSpinnerCentre[1] = 141.0f / 2.0f;
  }
  _reconnectSpinning = true;
}

// Leaves the dialog open with the error texts and a still spinner; the player closes it, or
// dismissReconnectionDialog does.
void lfWebViewController::timeoutReconnectionDialog() {
  _reconnectTitle = getLocalizedString("loc_Error").getBuffer();
  _reconnectMessage = std::string(getLocalizedString("loc_ErrorLostConnectionMessage").getBuffer()) + "\n\n";
  _reconnectSpinning = false;
}

void lfWebViewController::dismissReconnectionDialog() {
  if (_reconnectSerial) PlatformShell::AlertCenter::shared().dismiss(_reconnectSerial, -1);
  _reconnectSerial = 0;
  _reconnectSpinning = false;
}

void lfWebViewController::ReconnectDelegate::alertViewClickedButtonAtIndex(int index) {
  // The serial is reset before the page is hidden, so a dismissReconnectionDialog reached from
  // there finds no alert to dismiss. An index of -1 is the value dismissReconnectionDialog itself
  // passes, and then the page stays open.
  _owner->_reconnectSerial = 0;
  _owner->_reconnectSpinning = false;
  if (index != -1) _owner->hideWithReason(LF_UI_CLOSE_CANCEL);
}

std::optional<lfUrlWhitelist> parseUrlWhitelist(const char* json) {
  // The last argument refuses text after the JSON value. A null root fails the object test and
  // cJSON_Delete accepts it, so both failures share one exit.
  cJSON* root = json ? cJSON_ParseWithOpts(json, nullptr, 1) : nullptr;
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return std::nullopt;
  }
  lfUrlWhitelist list;
  for (cJSON* host = root->child; host; host = host->next) {
    if (!host->string) continue;
    std::vector<std::string> paths;
    if (cJSON_IsArray(host)) {
      for (cJSON* path = host->child; path; path = path->next) {
        if (cJSON_IsString(path)) paths.emplace_back(path->valuestring);
      }
    }
    // A host named twice keeps the paths of its last entry.
    list[host->string] = std::move(paths);
  }
  cJSON_Delete(root);
  return list;
}

void lfWebViewController::setUrlWhitelist(const char* json) {
  std::optional<lfUrlWhitelist> list = parseUrlWhitelist(json);
  if (!list) {
    NH_LOG_WARNING("loamfast", "lfSetURLWhitelist Error: the whitelist is not a JSON object");
    return;
  }
  _urlWhitelist = std::move(*list);
}

void lfWebViewController::displayErrorMessage(const char* text) {
  NH_LOG_INFO("loamfast", "Displaying error: %s", text ? text : "");
  showAlert(getLocalizedString("loc_Error").getBuffer(), text ? text : "");
  hide();
}

nhString lfWebViewController::evaluateJavascriptOnPage(const char* script) {
  return nhString(_webView.evaluateJavaScript(script ? script : "").c_str());
}

PlatformWeb::Window* lfWebViewController::getFrontmostWindow() const {
  PlatformWeb::Display& display = PlatformWeb::Display::shared();
  for (PlatformWeb::Window* window : display.windows()) {
    // Windows at other levels are passed over. The key window is the fallback, and callers check
    // the result for null.
    if (window->level == PlatformWeb::Window::kLevelNormal) return window;
  }
  return display.keyWindow();
}

void lfWebViewController::didRotate(int orientation) {
  if (!_webInteractionActive) return;
  if (orientation != _prevUIOrientation) resize(orientation, true);
}

void lfWebViewController::resize(int o, bool animated) {
  if (o < 1 || o > 4) return;
  const float rotation = o == 1 ? 0.0f : o == 2 ? kPi : o == 3 ? kHalfPi : kThreeHalvesPi;
  PlatformWeb::Display& display = PlatformWeb::Display::shared();
  const float w = display.hasScreen ? display.applicationFrame.width : 0.0f;
  const float h = display.hasScreen ? display.applicationFrame.height : 0.0f;
  const bool pad = isPad();
  const float defaultWidth = pad ? 640.0f : w;
  const float defaultHeight = pad ? 480.0f : h;
  float width = _browserWidthX != -1 ? static_cast<float>(_browserWidthX) : defaultWidth;
  float height = _browserWidthY != -1 ? static_cast<float>(_browserWidthY) : defaultHeight;
  const bool landscape = o == 3 || o == 4;
  // The frame is taken with its portrait sides, so a landscape layout swaps them: a 320 x 480
  // frame offers 480 x 320.
  const float usableWidth = landscape ? h : w;
  const float usableHeight = landscape ? w : h;
  // A phone in landscape without a set width: with no height either, the panel fills the area;
  // with a set height of 200 on a 320 x 480 frame it is 320 wide and, centred, starts at x 80.
  if (!pad && landscape && _browserWidthX == -1) {
    if (_browserWidthY == -1) {
      width = h;
      height = w;
    } else {
      width = w;
      height = static_cast<float>(_browserWidthY);
    }
  }
  // Clamping to the usable area keeps a centred panel from starting at a negative position. A 480
  // x 271 panel centred in a 1024 x 768 area starts at 272, 248: half of 497 is 248.5, cut to
  // whole units.
  width = std::min(width, usableWidth);
  height = std::min(height, usableHeight);
  const float x = _screenPositionX != -1 ? static_cast<float>(_screenPositionX) : std::trunc((usableWidth - width) / 2.0f);
  const float y = _screenPositionY != -1 ? static_cast<float>(_screenPositionY) : std::trunc((usableHeight - height) / 2.0f);

  if (animated) {
    // Orientations 1 and 2 are one pair, 3 and 4 the other. A change within a pair is a half turn
    // and takes twice as long: 0.6 instead of 0.3 on a phone.
    const bool samePair = (o <= 2) == (_prevUIOrientation <= 2);
    double duration = pad ? 0.4 : 0.3;
    if (samePair) duration *= 2.0;
    display.animate(duration);
  }
  _view.bounds = {0.0f, 0.0f, usableWidth, usableHeight};
  _view.rotation = rotation;
  _backdrop.frame = {0.0f, 0.0f, usableWidth, usableHeight};
  _frameView.frame = {x, y, width, height};
  // The top 30 units hold the close button, title and spinner; the page gets the rest.
  _webView.frame = {0.0f, 30.0f, width, height - 30.0f};
  _webLabel.frame = {45.0f, 0.0f, width - 45.0f, 30.0f};
  _closeButton.frame = {10.0f, 0.0f, 25.0f, 30.0f};
  // Right inset that keeps the image at the left of the 25 wide button: an image 18 wide leaves 7,
  // no image leaves 25.
  _closeImageInsets[3] = std::trunc(25.0f - _closeImageWidth);
  _pageLoadingAnim.frame = {width - 40.0f, 0.0f, 30.0f, 30.0f};
  _prevUIOrientation = o;
}

bool lfWebViewController::shouldStartLoad(PlatformWeb::WebView&, const std::string& url, int) {
  return !_inviteController->launchExternal(url);
}

void lfWebViewController::didStartLoad(PlatformWeb::WebView&) {
  _pageSpinning = true;
  _webView.userInteractionEnabled = false;
}

void lfWebViewController::didFinishLoad(PlatformWeb::WebView&) {
  if (!_webInteractionActive) return;
  // Attached at the first finished load after a display; later pages find the view in place.
  if (!_view.superview()) {
    if (PlatformWeb::Window* window = getFrontmostWindow()) window->addSubview(&_view);
  }
  if (_loadingAnim) _loadingAnim->removeFromSuperview();
  _loadingAnimating = false;
  _pageSpinning = false;
  _webView.userInteractionEnabled = true;
}

void lfWebViewController::didFailLoad(PlatformWeb::WebView&, const PlatformWeb::WebError& error) {
  // -999 is the code of a cancelled load, for example one replaced by a newer request, and is no
  // failure to report.
  if (error.code == -999) return;
  if (error.domain == "WebKitErrorDomain") {
    if (error.code != 101) return;
    showAlert(getLocalizedString("loc_Error").getBuffer(),
              getLocalizedString("loc_LaunchExternalAppErrorMessage").getBuffer());
    hideWithoutNotification();
    return;
  }
  NH_LOG_WARNING("loamfast", "Error: %s (%d)", error.domain.c_str(), error.code);
  // A failed preload is logged but not shown to the player.
  if (!_webInteractionActive) return;
  setPageTitle(getLocalizedString("loc_Error").getBuffer());
  std::vector<std::string> others;
  _lostDialogHasLogOut = !activePlayerAnonymous();
  if (_lostDialogHasLogOut) others.emplace_back(getLocalizedString("loc_LogOut").getBuffer());
  PlatformShell::AlertCenter::shared().show(getLocalizedString("loc_Error").getBuffer(),
                                            getLocalizedString("loc_ErrorUnableToConnectMessage").getBuffer(),
                                            getLocalizedString("loc_OK").getBuffer(), others, this);
  // Hidden without the callback: alertViewClickedButtonAtIndex calls it once the alert is
  // answered, so the caller is not told twice.
  hideWithoutNotification();
}

void lfWebViewController::alertViewClickedButtonAtIndex(int index) {
  if (index != 0) {
    if (lfNetworkServicePlayerMonitor* players = monitor()) players->endRegisteredLogin(0);
  }
  if (_uiClosedCallback) _uiClosedCallback(LF_UI_CLOSE_CANCEL);
}

}  // namespace loamfast
