#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/sdk/nhContainers/nh_string.h"
#include "platform/shell/alert_view.h"
#include "platform/web/compose_sheets.h"
#include "platform/web/views.h"
#include "platform/web/web_view.h"

namespace loamfast {

struct lfUserInterfaceParameters;
using lfUiClosedCallback = void (*)(int32_t reasonForClose);

// Close reasons beyond the script-visible ones.
enum : int32_t {
  LF_UI_STILL_OPEN = 0,
  LF_UI_CLOSE_LOGIN = 1,
  LF_UI_CLOSE_LOGOUT = 2,
  LF_UI_CLOSE_CANCEL = 3,
  LF_UI_CLOSE_TERMINATE_LOGIN = 4,
  LF_UI_CLOSE_UNKNOWN = 5,
  LF_UI_CLOSE_INVALID_TOKEN = 6,
  LF_UI_CLOSE_FACEBOOK_REAUTH = 7,
  LF_UI_CLOSE_MULTIPLE_LOG_ON = 8,
  LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED = 9,
  LF_UI_CLOSE_AD_NOT_SHOWN = 10,
  LF_UI_CLOSE_ACCOUNT_DELETED = 11,
  LF_UI_CLOSE_SHUTDOWN = 12,
};

// Host fragment -> path fragments (empty: every path).
using lfUrlWhitelist = std::map<std::string, std::vector<std::string>>;

// The whitelist of a JSON text: an object of host fragments, each an array
// of path fragments (other members are skipped); none for anything else.
std::optional<lfUrlWhitelist> parseUrlWhitelist(const char* json);

// The built-in whitelist: ten host fragments.
const lfUrlWhitelist& buildDefaultUrlWhitelist();

class lfWebViewController;

// Decides for every navigation of the web view whether it stays in the
// view or leaves it: mail and text links open the compose sheets, phone
// links and links to hosts outside the whitelist go to the system.
class lfWebExternalInviteController : public PlatformWeb::ComposeSheetDelegate {
 public:
  explicit lfWebExternalInviteController(lfWebViewController* controller) : _webViewController(controller) {}

  // True when the link was handled outside the web view.
  bool launchExternal(const std::string& url);
  bool launchURL(const std::string& url);
  bool launchEmail(const std::string& url);
  bool launchText(const std::string& url);
  static std::string urlDecode(const std::string& text);
  // Whether the whitelist lets the host and path stay in the view: a key
  // equal to the host or a dot-suffix of it, whose path list is empty or
  // has a fragment the path contains (a URL without a path passes).
  static bool isWhitelisted(const lfUrlWhitelist& whitelist, const std::string& host,
                            const std::optional<std::string>& path);

  void mailSheetFinished(PlatformWeb::MailComposeSheet& sheet, int result) override;
  void messageSheetFinished(PlatformWeb::MessageComposeSheet& sheet, int result) override;

  lfWebViewController* _webViewController;

 private:
  bool displayViewController();
  void dismissViewController();
};

// Hosts the web view in which the online layer's pages run, on top of the
// game's frontmost window, laid out and rotated by hand.
class lfWebViewController : public PlatformWeb::WebViewDelegate, public PlatformShell::AlertViewDelegate {
 public:
  lfWebViewController();
  ~lfWebViewController() override;

  bool isActive() const { return _webInteractionActive; }
  void configure(const lfUserInterfaceParameters* settings);
  void preloadPage(const char* url);
  void displayPage(const char* url);
  void changePage(const char* url);
  void hide() { hideWithReason(LF_UI_CLOSE_CANCEL); }
  void hideWithReason(int32_t reason) { hideWithReason(reason, true); }
  void hideWithoutNotification() { hideWithReason(LF_UI_CLOSE_CANCEL, false); }
  void hideWithReason(int32_t reason, bool notify);
  void setPageTitle(const char* title);
  void displayReconnectionDialog();
  void timeoutReconnectionDialog();
  void dismissReconnectionDialog();
  const lfUrlWhitelist* getUrlWhitelist() const { return _urlWhitelist ? &*_urlWhitelist : nullptr; }
  // JSON text: an object of host fragments, each an array of path
  // fragments; anything else is reported and the current list kept.
  void setUrlWhitelist(const char* json);
  void displayErrorMessage(const char* text);
  nhString evaluateJavascriptOnPage(const char* script);
  PlatformWeb::Window* getFrontmostWindow() const;
  // The status bar's orientation change (1..4).
  void didRotate(int orientation);
  void resize(int orientation, bool animated);

  // Web view delegate.
  bool shouldStartLoad(PlatformWeb::WebView& view, const std::string& url, int navigationType) override;
  void didStartLoad(PlatformWeb::WebView& view) override;
  void didFinishLoad(PlatformWeb::WebView& view) override;
  void didFailLoad(PlatformWeb::WebView& view, const PlatformWeb::WebError& error) override;
  // The connection-lost dialog's answer.
  void alertViewClickedButtonAtIndex(int index) override;

  // The views.
  PlatformWeb::View _view;
  PlatformWeb::View _backdrop;
  PlatformWeb::View _frameView;
  PlatformWeb::WebView _webView;
  PlatformWeb::View _webLabel;
  PlatformWeb::View _closeButton;
  PlatformWeb::View _pageLoadingAnim;
  std::unique_ptr<PlatformWeb::View> _loadingAnim;  // null when its images are missing
  std::string _pageTitle;
  std::string _closeButtonTitle;  // "X" without an image
  float _closeImageWidth = 0.0f;
  float _closeImageInsets[4] = {};  // top, left, bottom, right
  bool _pageSpinning = false;
  bool _loadingAnimating = false;

  int32_t _screenPositionX = -1;
  int32_t _screenPositionY = -1;
  int32_t _browserWidthX = -1;
  int32_t _browserWidthY = -1;
  int32_t _orientation = 12;
  lfUiClosedCallback _uiClosedCallback = nullptr;
  bool _webInteractionActive = false;
  std::unique_ptr<lfWebExternalInviteController> _inviteController;
  int32_t _prevUIOrientation = 1;
  std::optional<lfUrlWhitelist> _urlWhitelist;

  // The reconnection dialog (its serial while shown).
  class ReconnectDelegate : public PlatformShell::AlertViewDelegate {
   public:
    explicit ReconnectDelegate(lfWebViewController* owner) : _owner(owner) {}
    void alertViewClickedButtonAtIndex(int index) override;
    lfWebViewController* _owner;
  };
  ReconnectDelegate _reconnectDelegate{this};
  int _reconnectSerial = 0;
  std::string _reconnectTitle;
  std::string _reconnectMessage;
  bool _reconnectSpinning = false;
  // The connection-lost dialog had a second button (log out).
  bool _lostDialogHasLogOut = false;
  float _reconnectSpinnerCentre[2] = {};
  int _orientationObserver = 0;
};

}  // namespace loamfast
