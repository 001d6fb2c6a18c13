#pragma once

// The web pages' fixture: the key-value store, the HTTPS stand-in with the
// account pages on loopback, server paths on it, the web view, cookie,
// alert, window and Facebook client stand-ins reset, and the website
// interaction service started (its web UI made).

#include <string>
#include <vector>

#include "online/content/browser_cookies.h"
#include "online/content/web.h"
#include "online/content/web_view_controller.h"
#include "online/content/website_interaction.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/testing/account_pages.h"
#include "online/testing/test_https_server.h"
#include "platform/gamekit/game_kit.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/application.h"
#include "platform/shell/url_schemes.h"
#include "platform/web/compose_sheets.h"
#include "platform/web/cookie_storage.h"
#include "platform/web/facebook_client.h"
#include "platform/web/views.h"
#include "platform/web/web_view.h"
#include "tests/online/services/store_test_support.h"

class FakeWallClock : public loamfast::lfWallClock {
 public:
  uint64_t getMilliseconds() override { return milliseconds; }
  uint64_t milliseconds = 1700000000000ull;
};

class WebTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    loamfast::lfWallClock::set(&wallClock);
    pages.attach(server);
    pages.setWhitelist(R"({"127.0.0.1": []})");
    loamfast::setCaBundlePath(server.authorityPath().c_str());
    PlatformWeb::WebView::setCertificateAuthority(server.authorityPath());
    setDomain(0, "127.0.0.1:" + std::to_string(server.port()));
    PlatformShell::AlertCenter::shared().setAutomaticPress(false);
    PlatformShell::AlertCenter::shared().setOutput(nullptr);
    while (PlatformShell::AlertCenter::shared().pressOldest(0)) {
    }
    PlatformWeb::Display::shared().reset();
    PlatformWeb::Display::shared().addWindow(&window);
    PlatformWeb::ComposeSheets::shared().reset();
    PlatformWeb::HTTPCookieStorage::shared().clear();
    PlatformWeb::FacebookClient::shared().reset();
    PlatformWeb::FacebookClient::shared().setGraphBase(server.url(httptest::AccountPages::kGraphPrefix));
    PlatformWeb::FacebookClient::shared().setCertificateAuthority(server.authorityPath());
    PlatformGameKit::GameKitService::shared().reset();
    PlatformShell::UrlSchemes::clear();
    context()->getRegistry().addService(loamfast::LF_SERVICE_WEBSITE_INTERACTION);
    web = loamfast::getWebsiteInteractionService();
    ASSERT_NE(web, nullptr);
    web->start();
    controller = loamfast::getWebUi();
    ASSERT_NE(controller, nullptr);
    controller->setUrlWhitelist(R"({"127.0.0.1": []})");
    // The server-cache page the controller loads at its start is outside
    // the built-in whitelist: its alert goes.
    while (PlatformShell::AlertCenter::shared().pressOldest(0)) {
    }
    closes().clear();
  }
  void TearDown() override {
    if (web) web->stop();
    while (PlatformShell::AlertCenter::shared().pressOldest(0)) {
    }
    PlatformWeb::Display::shared().reset();
    PlatformShell::AlertCenter::shared().setAutomaticPress(true);
    PlatformShell::AlertCenter::shared().setOutput(stderr);
    PlatformShell::UrlSchemes::clear();
    PlatformWeb::FacebookClient::shared().reset();
    PlatformGameKit::GameKitService::shared().reset();
    loamfast::freeServerPaths();
    loamfast::setServerSettings(loamfast::lfServerSettings{});
    loamfast::setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
    loamfast::lfWallClock::set(nullptr);
    StoreTest::TearDown();
  }

  static loamfast::lfNetworkContext* context() { return loamfast::lfNetworkContext::get(); }
  void setDomain(uint32_t environment, const std::string& domain) {
    loamfast::lfServerSettings settings;
    settings.domains[environment] = domain;
    loamfast::setServerSettings(settings);
    context()->getRegistry().setEnvironment(environment);
    loamfast::buildServerPaths();
  }
  // A cookie as a page of the cookie domain writes it.
  void pageCookie(const char* name, const char* value, bool secure = true) {
    PlatformWeb::HTTPCookie cookie;
    cookie.name = name;
    cookie.value = value;
    cookie.domain = "127.0.0.1";
    cookie.secure = secure;
    PlatformWeb::HTTPCookieStorage::shared().setCookie(cookie);
  }
  std::string browserCookie(const char* name) {
    char value[4096] = {};
    loamfast::getBrowserCookie(name, value, sizeof(value));
    return value;
  }
  // Opens the log-on page (the WLS root) as the flat interface would.
  void openPage(int32_t screen = loamfast::LF_LOG_ON_UI) {
    loamfast::lfUserInterfaceParameters parameters;
    parameters.closeCallback = &onClosed;
    web->displayScreen(screen, &parameters);
    waitForPage();
  }
  // The page's load runs on its own thread: waits for its end and hands it
  // to the controller, as the next update would.
  void waitForPage() { ASSERT_TRUE(controller->_webView.waitForLoad(10.0)) << "the page did not load within 10 s"; }
  static std::vector<int32_t>& closes() {
    static std::vector<int32_t> reasons;
    return reasons;
  }
  static void onClosed(int32_t reason) { closes().push_back(reason); }
  bool called(const char* call) const {
    for (uint32_t i = 0; i < web->getCalls().getCount(); ++i) {
      if (web->getCalls()[i] == call) return true;
    }
    return false;
  }
  // Runs the default task manager until its tasks are done (at most 5 s).
  void runTasks() {
    loamfast::lfNetworkTaskManager& tasks = context()->getDefaultTaskManager();
    for (int i = 0; i < 500 && (!tasks.isIdle() || tasks.getQueuedCount() > 0); ++i) {
      context()->update();
      usleep(10000);
    }
    context()->update();
  }

  FakeWallClock wallClock;
  httptest::TestHttpsServer server;
  httptest::AccountPages pages;
  PlatformWeb::Window window;
  loamfast::lfServiceWebsiteInteraction* web = nullptr;
  loamfast::lfWebViewController* controller = nullptr;
};
