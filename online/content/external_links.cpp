// The external link and invite controller of the web view.

#include <cctype>
#include <string>
#include <vector>

#include "online/content/web.h"
#include "online/content/web_view_controller.h"
#include "online/content/website_interaction.h"
#include "online/services/platform/lf_device.h"
#include "platform/shell/application.h"

namespace loamfast {

namespace {

// Every separator closes a part and the text after the last one is a part too, so empty parts are
// kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string lowerText(std::string text) {
  // std::tolower is only defined for values an unsigned char can hold, so a negative char has to
  // be converted first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The pieces of a URL that the launch methods decide on. The scheme is lower-cased, while host,
// path and query keep their spelling. Without a colon every field stays empty.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::string> path;  // none when the URL has no path component
  std::string query;
};

ParsedUrl parse(const std::string& url) {
  ParsedUrl parsed;
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return parsed;
  parsed.scheme = lowerText(url.substr(0, colon));
  std::string rest = url.substr(colon + 1);
  // The fragment goes first because a '?' behind the '#' belongs to it. The query goes next, so
  // that a '/' or '@' inside it cannot be taken for part of the authority or path.
  const size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.resize(fragment);
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    parsed.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    const size_t port = authority.rfind(':');
    // An authority with a ']' is a bracketed IPv6 address whose own colons are not port
    // separators, so it is kept whole: "[::1]:80" stays as it is.
    if (port != std::string::npos && authority.find(']') == std::string::npos) authority.resize(port);
    parsed.host = authority;
    if (slash != std::string::npos) parsed.path = rest.substr(slash);
  } else if (!rest.empty()) {
    parsed.path = rest;
  }
  return parsed;
}

void alert(const char* messageKey) {
  showAlert(getLocalizedString("loc_Error").getBuffer(), getLocalizedString(messageKey).getBuffer());
}

}  // namespace

// An empty path list admits the whole host, otherwise the path has to fit one of the fragments.
// The list is built once and shared by reference, so a caller that wants to add a host must work
// on a copy.
const lfUrlWhitelist& buildDefaultUrlWhitelist() {
  static const lfUrlWhitelist kList = {
      {"services.loamfast.invalid", {}},
      {"dev.services.loamfast.invalid", {}},
      {"cert.services.loamfast.invalid", {}},
      {"secure.loamfast.invalid", {}},
      {"accounts.kilnworks.invalid", {}},
      {"support.kilnworks.invalid", {}},
      {"www.kilnworks.invalid", {"/games", "/news"}},
      {"m.facebook.com", {"/dialog", "/login"}},
      {"www.facebook.com", {"/dialog", "/login", "/oauth"}},
      {"store.kilnworks.invalid", {"/account", "/redeem"}},
  };
  return kList;
}

std::string lfWebExternalInviteController::urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits are checked before std::stoi, which would throw on text such as "zz". Incomplete
    // or malformed escapes are copied as they stand: "a%20b" becomes "a b", "100%" is unchanged,
    // and a '+' stays a '+'.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool lfWebExternalInviteController::isWhitelisted(const lfUrlWhitelist& whitelist, const std::string& host,
                                                  const std::optional<std::string>& path) {
  if (host.empty()) return false;
  for (const auto& [key, paths] : whitelist) {
    if (key.empty()) continue;
    // A key covers its own host and the subdomains below it. "services.loamfast.invalid" covers
    // "a.services.loamfast.invalid" but not "myservices.loamfast.invalid", where the character
    // before the key is 'y' and not a dot. A key that starts with a dot brings its own boundary,
    // so there the ending alone decides.
    const bool matches = host == key || (host.size() > key.size() + 1 && host.compare(host.size() - key.size(), key.size(), key) == 0 &&
                                         host[host.size() - key.size() - 1] == '.') ||
                         (key[0] == '.' && host.size() > key.size() &&
                          host.compare(host.size() - key.size(), key.size(), key) == 0);
    if (!matches) continue;
    // A URL without a path component passes on its host alone, even where the entry lists paths.
    if (paths.empty() || !path) return true;
    // When no fragment fits, the search goes on, since a later entry may cover the same host with
    // other paths.
    for (const std::string& fragment : paths) {
      if (path->find(fragment) != std::string::npos) return true;
    }
  }
  return false;
}

// Returns true once the link has been dealt with here, be it by a sheet, by the system or by an
// alert about the failure. False means nothing was launched and the URL is left to the web view.
bool lfWebExternalInviteController::launchExternal(const std::string& url) {
  const ParsedUrl parsed = parse(url);
  if (parsed.scheme == "about") return false;
  if (parsed.scheme == "mailto") {
    if (!launchEmail(url)) alert("loc_ErrorUnableToEmail");
    return true;
  }
  if (parsed.scheme == "sms") {
    if (!launchText(url)) alert("loc_ErrorUnableToSMS");
    return true;
  }
  if (parsed.scheme == "tel") {
    if (!launchURL(url)) alert("loc_ErrorUnableToCall");
    return true;
  }
  // A list set on the web view replaces the built-in one completely; the cookie domain is added
  // only to the built-in list.
  const lfUrlWhitelist* list = _webViewController ? _webViewController->getUrlWhitelist() : nullptr;
  bool stays = false;
  if (!parsed.host.empty()) {
    if (list) {
      stays = isWhitelisted(*list, parsed.host, parsed.path);
    } else {
      // The built-in list, and the web login host of the deployment (a
      // setting the built-in list cannot know).
      lfUrlWhitelist builtIn = buildDefaultUrlWhitelist();
      // The local copy keeps the shared default list unchanged. Indexing with a new domain creates
      // an entry with no paths, which admits that whole domain.
      if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
        if (web->getCookieDomain().getLength() != 0) builtIn[web->getCookieDomain().getBuffer()];
      }
      stays = isWhitelisted(builtIn, parsed.host, parsed.path);
    }
  }
  // A URL without a host, such as "foo:bar", never reaches a whitelist and therefore goes to the
  // system.
  if (stays) return false;
  if (!launchURL(url)) alert("loc_UnableToOpenExternalPage");
  return true;
}

bool lfWebExternalInviteController::launchURL(const std::string& url) {
  PlatformShell::Application& application = PlatformShell::Application::shared();
  if (!application.canOpenURL(url.c_str())) return false;
  return application.openURL(url.c_str());
}

// False comes only from a device that cannot send mail, and launchExternal then shows its alert.
// Recipients from "to" parameters come before those written in the address part.
bool lfWebExternalInviteController::launchEmail(const std::string& url) {
  if (!PlatformWeb::MailComposeSheet::canSendMail()) return false;
  PlatformWeb::MailComposeSheet sheet;
  sheet.delegate = this;
  const size_t question = url.find('?');
  const std::string address = url.substr(0, question);
  std::vector<std::string> recipients;
  if (question != std::string::npos) {
    for (const std::string& parameter : split(url.substr(question + 1), '&')) {
      const size_t equals = parameter.find('=');
      if (equals == std::string::npos) continue;  // a parameter without a value is skipped
      const std::string name = parameter.substr(0, equals);
      const std::string value = parameter.substr(equals + 1);
      if (name == "subject") {
        sheet.subject = urlDecode(value);
      } else if (name == "body") {
        sheet.body = urlDecode(value);
        sheet.bodyIsHtml = true;
      } else if (name == "cc") {
        sheet.ccRecipients = split(value, ',');
      } else if (name == "bcc") {
        sheet.bccRecipients = split(value, ',');
      } else if (name == "to") {
        for (std::string& to : split(value, ',')) recipients.push_back(std::move(to));
      }
    }
  }
  std::string written = address;
  for (const char* prefix : {"mailto://", "mailto:"}) {
    const size_t at = written.find(prefix);
    if (at != std::string::npos) written.erase(at, std::string(prefix).size());
  }
  // Splitting an empty address would add one empty recipient, which matters for links that name
  // their recipients only in "to" parameters.
  if (!written.empty()) {
    for (std::string& to : split(written, ',')) recipients.push_back(std::move(to));
  }
  sheet.toRecipients = std::move(recipients);
  if (displayViewController()) PlatformWeb::ComposeSheets::shared().presentedMail.push_back(sheet);
  return true;
}

// Unlike launchEmail, this also returns false when the web view is in no window, so the caller's
// alert covers both cases.
bool lfWebExternalInviteController::launchText(const std::string& url) {
  const ParsedUrl parsed = parse(url);
  if (!PlatformWeb::MessageComposeSheet::canSendText()) return false;
  PlatformWeb::MessageComposeSheet sheet;
  sheet.delegate = this;
  // "sms:" links name their numbers in place of a host ("sms:1,2" or
  // "sms://1,2").
  std::string host = parsed.host;
  // A path with a slash is not taken for numbers; the sheet then opens without recipients.
  if (host.empty() && parsed.path && parsed.path->find('/') == std::string::npos) host = *parsed.path;
  if (!host.empty()) sheet.recipients = split(host, ',');
  if (!parsed.query.empty()) {
    for (const std::string& parameter : split(parsed.query, '&')) {
      const size_t equals = parameter.find('=');
      if (equals == std::string::npos) continue;
      if (parameter.compare(0, equals, "body") == 0) sheet.body = urlDecode(parameter.substr(equals + 1));
    }
  }
  const bool shown = displayViewController();
  if (shown) PlatformWeb::ComposeSheets::shared().presentedText.push_back(sheet);
  return shown;
}

// Presents nothing itself: it tells whether the web view is attached to a window, which both
// compose methods require before they hand over their sheet.
bool lfWebExternalInviteController::displayViewController() {
  if (!_webViewController || !_webViewController->_view.window()) return false;
  return true;
}

// Runs after either compose sheet has finished, whatever its result, and puts the web view back on
// top of its window.
void lfWebExternalInviteController::dismissViewController() {
  if (!_webViewController) return;
  if (PlatformWeb::Window* window = _webViewController->_view.window()) window->bringSubviewToFront(&_webViewController->_view);
}

void lfWebExternalInviteController::mailSheetFinished(PlatformWeb::MailComposeSheet&, int) { dismissViewController(); }

void lfWebExternalInviteController::messageSheetFinished(PlatformWeb::MessageComposeSheet&, int) {
  dismissViewController();
}

}  // namespace loamfast
