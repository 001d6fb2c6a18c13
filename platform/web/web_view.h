#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/views.h"

// The web view, standing in for the platform's: no browser. It loads a
// page's bytes over HTTPS through libcurl (peer and host verified against
// the certificate authority it is given; other schemes than https and
// "about" fail), sends and applies the shared cookie storage's cookies,
// hands the response to the shared URL cache and keeps the page text as
// its content. Every request passes the delegate's navigation policy
// first. The loads, the scripts evaluated and the links tests follow are
// recorded. As on the platform, an HTTPS page loads on a thread of its
// own: the delegate hears the start at once and the finish or the failure
// on the main thread later, when deliverFinishedLoads runs (the program
// runs it every frame), so a slow or silent server never holds the frame
// loop. A new load cancels the one under way (its delegate hears the
// cancelled load -999); "about:" pages and refused requests end at once. A
// test can script the next load's failure (for example the cancelled load
// -999, or the page-load error 101 of "WebKitErrorDomain"). Main thread
// only.

namespace PlatformWeb {

class WebView;

struct WebError {
  std::string domain;
  int code = 0;
  std::string description;
};

// Navigation types as the platform numbers them.
enum NavigationType { NAVIGATION_LINK_CLICKED = 0, NAVIGATION_FORM_SUBMITTED = 1, NAVIGATION_OTHER = 5 };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoad(WebView&, const std::string& url, int navigationType) {
    (void)url;
    (void)navigationType;
    return true;
  }
  virtual void didStartLoad(WebView&) {}
  virtual void didFinishLoad(WebView&) {}
  virtual void didFailLoad(WebView&, const WebError&) {}
};

class WebView : public View {
 public:
  struct Navigation {
    std::string url;
    int type = NAVIGATION_OTHER;
    bool allowed = false;
  };

  WebView();
  // Cancels the load under way and waits for its thread.
  ~WebView() override;

  void setDelegate(WebViewDelegate* delegate) { _delegate = delegate; }
  WebViewDelegate* delegate() const { return _delegate; }

  // A request for the URL (navigation type other).
  void loadRequest(const std::string& url, double timeoutSeconds);
  // A link the page follows (navigation type link clicked); true when it
  // loaded in the view.
  bool followLink(const std::string& url);
  // The script's result: "navigator.userAgent" answers the stand-in's agent
  // text, a script assigning document.body.innerHTML empties the content,
  // everything else answers "".
  std::string evaluateJavaScript(const std::string& script);

  // True while a load runs on its thread (its delegate has not heard the
  // end yet).
  bool isLoading() const { return _pending != nullptr; }
  // Hands the finished load of every view to its delegate; cancelled loads'
  // threads are joined once they end. Main thread.
  static void deliverFinishedLoads();
  // Waits for the threads of cancelled loads to end (a cancelled load ends
  // at libcurl's next progress call, within about a second): for the
  // shutdown of what their transfers use. Main thread.
  static void endCancelledLoads();
  // Waits until this view's load has ended (at most `seconds`) and hands it
  // over; true when none is left under way.
  bool waitForLoad(double seconds);

  const std::vector<Navigation>& navigations() const { return _navigations; }
  const std::vector<std::string>& scripts() const { return _scripts; }
  const std::string& currentUrl() const { return _url; }
  const std::string& content() const { return _content; }
  int loads() const { return _loads; }

  void failNextLoad(WebError error) { _scriptedFailure = std::move(error); }
  bool scalesPageToFit = true;
  bool suppressesIncrementalRendering = false;
  bool bounces = true;

  // The authority file the loads trust (default: the system's bundle).
  static void setCertificateAuthority(std::string path);
  static constexpr const char* kStandInAgent = "Mozilla/5.0 (StandIn; Headless) WebView/1.0";
  static constexpr const char* kErrorDomain = "NSURLErrorDomain";

  // A load on its thread (web_view.cpp).
  struct Pending;

 private:
  void load(const std::string& url, int type, double timeoutSeconds);
  // Stops the load under way (its thread ends on its own; it is joined
  // later) and tells the delegate it was cancelled.
  void cancelPending();
  // Applies a load whose thread has ended.
  void finish(std::unique_ptr<Pending> pending);
  bool deliver();

  WebViewDelegate* _delegate = nullptr;
  std::vector<Navigation> _navigations;
  std::vector<std::string> _scripts;
  std::string _url;
  std::string _content;
  int _loads = 0;
  std::optional<WebError> _scriptedFailure;
  std::unique_ptr<Pending> _pending;
};

}  // namespace PlatformWeb
