/*
 * Runs the player's Facebook session and sends wall posts, Open Graph actions and app-request
 * dialogs through it. A request first records itself as pending and then asks for the session: if
 * that is open the request goes out at once, otherwise it waits until the session callback reports
 * an open session and runs it again. Session results are announced as events 17 (ready) and 18
 * (failed), Graph results as 20 (sent) and 21 (error). The token lives as JSON in the secret
 * store, while the on/off switch lives in the per-user key-value store. Callbacks reach the
 * manager through one global pointer, which is null before create and after destroyInstance.
 */
#include "online/content/facebook.h"

#include <tinyxml.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <map>
#include <memory>

#include "online/services/front/flat_interface.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_xml.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"

namespace loamfast {

namespace {

using PlatformWeb::FacebookClient;
using PlatformWeb::FacebookSession;
using PlatformWeb::SessionState;

lfFacebookManager* gFacebook = nullptr;

// The code below picks these by index, so their order must not change. Entries 0 to 5 are the
// fields of the token's JSON; the last one is used only by clearToken.
constexpr const char* kTokenKeys[] = {"FACEBOOK_SDK_USER_ACCESS_TOKEN", "FACEBOOK_SDK_EXPIRATION_DATE",
                                      "FACEBOOK_SDK_REFRESH_DATE",      "FACEBOOK_SDK_IS_FACEBOOK_LOGIN",
                                      "FACEBOOK_SDK_LOGIN_TYPE",        "FACEBOOK_SDK_PERMISSIONS",
                                      "FACEBOOK_SDK_FACEBOOK_ID"};

// getInt returns 0 on success, so a missing store or a switch that was never written counts as
// off.
bool facebookSwitchOn() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  int32_t value = 0;
  return store && store->getInt("LF_FACEBOOK_ENABLED", &value, LF_STORAGE_USER) == 0 && value != 0;
}

// Writes the list as a plist with one array of strings, the form parsePermissions reads back.
// TinyXML's LinkEndChild takes ownership of the nodes, so the document frees them all. The
// printer's text is copied into the result before the printer goes away.
std::string permissionsPlist(const std::vector<std::string>& permissions) {
  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* plist = new TiXmlElement("plist");
  plist->SetAttribute("version", "1.0");
  auto* array = new TiXmlElement("array");
  for (const std::string& permission : permissions) {
    auto* entry = new TiXmlElement("string");
    entry->LinkEndChild(new TiXmlText(permission.c_str()));
    array->LinkEndChild(entry);
  }
  plist->LinkEndChild(array);
  document.LinkEndChild(plist);
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.CStr();
}

// Returns no list when the text is not XML or lacks the plist or its array. An empty array is a
// valid, empty list, and an entry without text becomes an empty string.
std::optional<std::vector<std::string>> parsePermissions(const char* text) {
  TiXmlDocument document;
  parseXmlDocument(document, text, text ? std::strlen(text) : 0);
  if (document.Error()) return std::nullopt;
  TiXmlElement* plist = document.FirstChildElement("plist");
  TiXmlElement* array = plist ? plist->FirstChildElement("array") : nullptr;
  if (!array) return std::nullopt;
  std::vector<std::string> permissions;
  for (TiXmlElement* entry = array->FirstChildElement("string"); entry; entry = entry->NextSiblingElement("string")) {
    permissions.emplace_back(entry->GetText() ? entry->GetText() : "");
  }
  return permissions;
}

void post(int32_t code) { postLoamfastEvent(code, gFacebook, 0); }

}  // namespace

// ---- Token cache ---------------------------------------------------------------------

void lfFacebookTokenCachingStrategy::cacheTokenInformation(const PlatformWeb::TokenInformation& information) {
  // Absent fields are left out of the object, so that fetchTokenInformation finds them absent
  // again. The permissions are the exception: they are written as an empty text, which the reader
  // treats as none.
  cJSON* root = cJSON_CreateObject();
  char number[64];
  if (information.token) cJSON_AddStringToObject(root, kTokenKeys[0], information.token->c_str());
  if (information.expirationDate) {
    // Dates are stored as decimal text with six places, 1.5 as "1.500000", and dateOf turns them
    // back with strtod.
    std::snprintf(number, sizeof(number), "%f", *information.expirationDate);
    cJSON_AddStringToObject(root, kTokenKeys[1], number);
  }
  if (information.refreshDate) {
    std::snprintf(number, sizeof(number), "%f", *information.refreshDate);
    cJSON_AddStringToObject(root, kTokenKeys[2], number);
  }
  if (information.isFacebookLogin) cJSON_AddNumberToObject(root, kTokenKeys[3], *information.isFacebookLogin);
  if (information.loginType) cJSON_AddNumberToObject(root, kTokenKeys[4], *information.loginType);
  cJSON_AddStringToObject(root, kTokenKeys[5],
                          information.permissions ? permissionsPlist(*information.permissions).c_str() : "");
  char* text = cJSON_PrintUnformatted(root);
  cJSON_Delete(root);
  // If printing fails, nothing is written and the stored token remains as it was.
  if (!text) return;
  PlatformKeychain::SecretStore::write(kSecretItem, "", "token", text);
  // The printed text belongs to this method and must be released with cJSON's own free function.
  cJSON_free(text);
}

PlatformWeb::TokenInformation lfFacebookTokenCachingStrategy::fetchTokenInformation() {
  PlatformWeb::TokenInformation information;
  std::string text;
  if (!PlatformKeychain::SecretStore::read(kSecretItem, "", nullptr, &text)) return information;
  cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
  // Text that does not parse gives a null root, which cJSON_IsObject rejects and cJSON_Delete
  // accepts, so one branch covers both broken JSON and JSON of another kind.
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return information;
  }
  // The returned pointer lies inside the parsed tree and is valid only until cJSON_Delete; the
  // token and the permissions are therefore copied out before that.
  auto textOf = [root](const char* key) -> const char* {
    cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
  };
  auto dateOf = [&](const char* key) -> std::optional<double> {
    const char* value = textOf(key);
    if (!value) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    // strtod leaves end at the start when it finds no number, which keeps an unreadable date from
    // becoming 0.
    if (end == value) return std::nullopt;
    return seconds;
  };
  auto intOf = [root](const char* key) -> std::optional<int> {
    cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    return cJSON_IsNumber(item) ? std::optional<int>(item->valueint) : std::nullopt;
  };
  if (const char* token = textOf(kTokenKeys[0])) information.token = token;
  information.expirationDate = dateOf(kTokenKeys[1]);
  information.refreshDate = dateOf(kTokenKeys[2]);
  information.isFacebookLogin = intOf(kTokenKeys[3]);
  information.loginType = intOf(kTokenKeys[4]);
  const char* permissions = textOf(kTokenKeys[5]);
  if (permissions && permissions[0]) information.permissions = parsePermissions(permissions);
  cJSON_Delete(root);
  return information;
}

// Removes the secret and also any values stored under the same names in the per-user store.
void lfFacebookTokenCachingStrategy::clearToken() {
  PlatformKeychain::SecretStore::remove(kSecretItem, "");
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    for (const char* key : kTokenKeys) store->removeKey(key, LF_STORAGE_USER);
  }
}

// ---- Module ------------------------------------------------------------------------------

lfFacebookManager* lfFacebookManager::create(const char* id) {
  // Only the first call takes the id; later calls return the existing manager unchanged. The
  // manager is registered for events only if the network context exists at that moment.
  if (!gFacebook) {
    gFacebook = nhNew<lfFacebookManager>(id);
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(gFacebook);
  }
  return gFacebook;
}

lfFacebookManager* lfFacebookManager::getInstance() { return gFacebook; }

void lfFacebookManager::destroyInstance() {
  lfFacebookManager* facebook = gFacebook;
  if (!facebook) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(facebook);
  // The pointer is cleared before the delete, so a session callback that arrives during or after
  // destruction finds null and does nothing.
  gFacebook = nullptr;
  nhDelete(facebook);
}

void resetFacebookSession() {
  if (gFacebook) gFacebook->resetSession();
}

lfFacebookManager::lfFacebookManager(const char* id) : appId(id ? id : "") {
  // Must be read before makeFreshSession, which chooses the permissions by it.
  systemAccountAvailable = FacebookClient::shared().systemAccountAvailable;
  makeFreshSession();
}

lfFacebookManager::~lfFacebookManager() {
  FacebookClient::shared().clearActiveSession();
  clearPending();
}

// Replaces the client's active session with an unopened one. Without a system account
// "publish_actions" is requested from the start; with one the session begins without it, and
// onSessionState and appBecameActive obtain it in a second step.
void lfFacebookManager::makeFreshSession() {
  std::optional<std::vector<std::string>> permissions;
  if (!systemAccountAvailable) permissions = std::vector<std::string>{"publish_actions"};
  FacebookClient::shared().setActiveSession(std::make_unique<FacebookSession>(
      appId.getBuffer(), permissions, PlatformWeb::DefaultAudience::EVERYONE, "",
      std::make_unique<lfFacebookTokenCachingStrategy>()));
}

// Both postToWall and postAction begin with this, so a new post or action drops whatever was still
// waiting.
void lfFacebookManager::clearPending() {
  nhDelete(pendingPost);
  pendingPost = nullptr;
  nhDelete(pendingAction);
  pendingAction = nullptr;
  pendingAppRequest = 0;
}

// A result of 0 does not promise an open session: it is also returned when there is no session or
// it is in one of the states not listed. Callers must still cope with a null session.
int32_t lfFacebookManager::openSessionIfNeeded() {
  FacebookSession* session = FacebookClient::shared().activeSession();
  if (!session) return 0;
  switch (session->state()) {
    case SessionState::OPEN:
    case SessionState::OPEN_TOKEN_EXTENDED:
      return 0;
    case SessionState::CREATED:
    case SessionState::CREATED_TOKEN_LOADED:
      session->open(systemAccountAvailable ? PlatformWeb::LoginBehavior::USE_SYSTEM_ACCOUNT_IF_PRESENT
                                           : PlatformWeb::LoginBehavior::WITH_FALLBACK_TO_WEB_VIEW,
                    [](FacebookSession&, SessionState state, const std::optional<PlatformWeb::FacebookError>&) {
                      // The callback may come after the manager is gone, so it goes through the
                      // global pointer and captures nothing.
                      if (gFacebook) gFacebook->onSessionState(state);
                    });
      return 1;
    case SessionState::OPENING:
      return 1;
    default:
      return 0;
  }
}

void lfFacebookManager::onSessionState(SessionState state) {
  FacebookSession* session = FacebookClient::shared().activeSession();
  switch (state) {
    case SessionState::CLOSED_LOGIN_FAILED:
      post(18);
      // A new session is put in place so that the next request can start another login.
      makeFreshSession();
      break;
    case SessionState::OPEN_TOKEN_EXTENDED:
      post(17);
      runPendingRequests();
      break;
    case SessionState::OPEN: {
      bool publish = false;
      if (session) {
        for (const std::string& permission : session->permissions()) publish = publish || permission == "publish_actions";
      }
      // With a system account, login and publishing are granted separately. Event 17 and the
      // pending requests are held back here until appBecameActive has asked for the missing
      // permission.
      if (systemAccountAvailable && !publish) {
        sPublishPermissionWanted = true;
        break;
      }
      post(17);
      runPendingRequests();
      break;
    }
    default:
      break;
  }
}

void lfFacebookManager::sendGraphRequest(const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::map<std::string, std::string> dictionary;
  // Keys are unique in the map, so the last of several equal keys wins.
  for (const auto& [key, value] : parameters) dictionary[key] = value;
  FacebookClient::shared().startGraphRequest(FacebookClient::shared().activeSession(), path, dictionary, "POST",
                                             [](const std::optional<PlatformWeb::FacebookError>& error, const std::string&) {
                                               if (gFacebook) post(error ? 21 : 20);
                                             });
}

int32_t lfFacebookManager::postToWall(const lfFacebookPostParameters* parameters) {
  clearPending();
  // Keys, texts and lfFacebookPendingPost::texts share one order, which runPendingRequests relies
  // on when it rebuilds the parameters by index. A change to one must be made in all of them.
  static const char* const kKeys[7] = {"message", "picture", "link", "name", "caption", "description", "source"};
  const char* const texts[7] = {parameters ? parameters->message : nullptr,
                                parameters ? parameters->pictureURL : nullptr,
                                parameters ? parameters->linkURL : nullptr,
                                parameters ? parameters->linkName : nullptr,
                                parameters ? parameters->linkCaption : nullptr,
                                parameters ? parameters->linkDescription : nullptr,
                                parameters ? parameters->sourceURL : nullptr};
  std::vector<std::pair<std::string, std::string>> dictionary;
  // The copy is made before the session is asked for, because opening it may lead to
  // runPendingRequests, which needs the post to be there. The caller's text pointers are not kept
  // past this call.
  pendingPost = nhNew<lfFacebookPendingPost>();
  for (int i = 0; i < 7; ++i) {
    if (texts[i]) dictionary.emplace_back(kKeys[i], texts[i]);
    if (pendingPost) pendingPost->texts[i] = texts[i] ? texts[i] : "";
  }
  if (openSessionIfNeeded() == 1) return 0;
  // The session needs no waiting, so the held copy is dropped; otherwise a later session callback
  // would post it a second time.
  nhDelete(pendingPost);
  pendingPost = nullptr;
  sendGraphRequest("me/feed", dictionary);
  return 0;
}

int32_t lfFacebookManager::postAction(const lfFacebookActionParameters* parameters) {
  clearPending();
  pendingAction = nhNew<lfFacebookPendingAction>();
  if (!pendingAction) return 0;
  pendingAction->actionNamespaceAndType = parameters && parameters->actionNamespaceAndType ? parameters->actionNamespaceAndType : "";
  pendingAction->objectType = parameters && parameters->objectType ? parameters->objectType : "";
  pendingAction->objectURL = parameters && parameters->objectURL ? parameters->objectURL : "";
  if (parameters && parameters->extraParameters) {
    for (uint32_t i = 0; i < parameters->extraParameterCount; ++i) {
      const char* key = parameters->extraParameters[i][0];
      const char* value = parameters->extraParameters[i][1];
      // Pairs with a null key or value are skipped. A repeated key keeps its first position but
      // takes the last value: a=1, b=2, a=3 is held as a=3, b=2.
      if (!key || !value) continue;
      bool replaced = false;
      for (auto& entry : pendingAction->extraParameters) {
        if (entry.first == key) {
          entry.second = value;
          replaced = true;
        }
      }
      if (!replaced) pendingAction->extraParameters.emplace_back(key, value);
    }
  }
  if (openSessionIfNeeded() == 1) return 0;
  lfFacebookPendingAction* action = pendingAction;
  // The action is detached from the manager before it is sent, so no later callback can run it
  // again.
  pendingAction = nullptr;
  std::string value = action->objectURL.getBuffer();
  bool first = true;
  for (const auto& [key, text] : action->extraParameters) {
    // The extra parameters become the query of the object's URL: object "U" with a=1 and b=2 gives
    // "U?a=1&b=2".
    value += (first ? "?" : "&") + key + "=" + text;
    first = false;
  }
  // Path, type and value are complete copies by the time the action is deleted.
  const std::string path = std::string("me/") + action->actionNamespaceAndType.getBuffer();
  const std::string objectType = action->objectType.getBuffer();
  nhDelete(action);
  sendGraphRequest(path, {{objectType, value}});
  return 0;
}

// With the switch off it shows an alert and returns 4; the alert's second button turns the switch
// on and calls this method again through the delegate.
int32_t lfFacebookManager::showAppRequestDialog() {
  if (!facebookSwitchOn()) {
    PlatformShell::AlertCenter::shared().show(
        getLocalizedString("loc_FacebookDisabledErrorTitle").getBuffer(),
        getLocalizedString("loc_FacebookDisabledErrorMessage").getBuffer(),
        getLocalizedString("loc_FacebookDisabledErrorCancelButton").getBuffer(),
        {getLocalizedString("loc_FacebookDisabledErrorEnableButton").getBuffer()}, &alertDelegate);
    return 4;
  }
  // The mark is set before the session opens so that the callback finds it, and is taken back when
  // the dialog can be shown right away.
  pendingAppRequest = 1;
  if (openSessionIfNeeded() == 1) return 0;
  pendingAppRequest = 0;
  FacebookSession* session = FacebookClient::shared().activeSession();
  PlatformWeb::AppRequestDialogRecord record;
  // Without a session the record falls back to the manager's own app id, an empty token and a date
  // of 0.
  record.appId = session ? session->appId() : appId.getBuffer();
  record.accessToken = session ? session->accessToken() : "";
  record.expirationDate = session ? session->expirationDate() : 0.0;
  record.dialog = "apprequests";
  record.parameters = {{"message", appRequestMessage.getBuffer()}, {"title", appRequestTitle.getBuffer()}};
  FacebookClient::shared().showAppRequestDialog(std::move(record));
  return 0;
}

void lfFacebookAlertDelegate::alertViewClickedButtonAtIndex(int index) {
  // Index 1 is the enable button; the cancel button has index 0 and changes nothing.
  if (index != 1) return;
  if (lfEnableFacebook(true) == 0 && gFacebook) gFacebook->showAppRequestDialog();
}

void lfFacebookManager::runPendingRequests() {
  if (pendingPost) {
    // postToWall starts with clearPending, which would free the texts the parameters point to. The
    // local copy keeps them alive through the call, and the member is emptied first.
    lfFacebookPendingPost held = *pendingPost;
    nhDelete(pendingPost);
    pendingPost = nullptr;
    lfFacebookPostParameters parameters{held.texts[0].getBuffer(), held.texts[1].getBuffer(), held.texts[2].getBuffer(),
                                        held.texts[3].getBuffer(), held.texts[4].getBuffer(), held.texts[5].getBuffer(),
                                        held.texts[6].getBuffer()};
    // Empty texts were absent ones.
    const char** fields[7] = {&parameters.message,     &parameters.pictureURL,      &parameters.linkURL,
                              &parameters.linkName,    &parameters.linkCaption,     &parameters.linkDescription,
                              &parameters.sourceURL};
    for (const char** field : fields) {
      if (!**field) *field = nullptr;
    }
    postToWall(&parameters);
  }
  if (pendingAction) {
    lfFacebookPendingAction held = *pendingAction;
    nhDelete(pendingAction);
    pendingAction = nullptr;
    const size_t count = held.extraParameters.size();
    // With no extra parameters the pointer stays null, and postAction then skips its loop. The
    // pairs point into held, which must stay unchanged until the call returns.
    std::unique_ptr<const char*[][2]> pairs(count ? new const char* [count][2] : nullptr);
    for (size_t i = 0; i < count; ++i) {
      pairs[i][0] = held.extraParameters[i].first.c_str();
      pairs[i][1] = held.extraParameters[i].second.c_str();
    }
    lfFacebookActionParameters parameters{held.actionNamespaceAndType.getBuffer(), held.objectType.getBuffer(),
                                          held.objectURL.getBuffer(), pairs.get(), static_cast<uint32_t>(count)};
    postAction(&parameters);
  }
  if (pendingAppRequest) {
    showAppRequestDialog();
    pendingAppRequest = 0;
  }
}

int32_t lfFacebookManager::appBecameActive() {
  FacebookSession* session = FacebookClient::shared().activeSession();
  if (session) session->handleDidBecomeActive();
  // The wish is set when a system-account session opened without the publish permission. It is
  // cleared once the question has been put, so a refusal is not followed by the same question at
  // every activation.
  if (sPublishPermissionWanted && session) {
    session->requestNewPublishPermissions({"publish_actions"}, PlatformWeb::DefaultAudience::EVERYONE,
                                          [](FacebookSession&, const std::optional<PlatformWeb::FacebookError>& error) {
                                            if (!gFacebook) return;
                                            if (error) {
                                              post(18);
                                              return;
                                            }
                                            post(17);
                                            gFacebook->runPendingRequests();
                                          });
    sPublishPermissionWanted = false;
  }
  return 0;
}

// Switching off also closes the session, deletes its token and prepares a new session, even if the
// store is missing and LF_NO_DATA is returned. Switching on only writes the switch.
int32_t lfFacebookManager::setEnabled(bool flag) {
  if (!flag) {
    if (FacebookSession* session = FacebookClient::shared().activeSession()) session->closeAndClearTokenInformation();
    makeFreshSession();
  }
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  return store ? store->setInt("LF_FACEBOOK_ENABLED", flag ? 1 : 0, LF_STORAGE_USER) : LF_NO_DATA;
}

void lfFacebookManager::resetSession() {
  if (FacebookSession* session = FacebookClient::shared().activeSession()) session->closeAndClearTokenInformation();
  makeFreshSession();
}

void lfFacebookManager::handleEvent(lfNetworkEvent* event) {
  // The type must be checked before the cast, since only events of this type are lfLoamfastEvent
  // objects.
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  const int32_t code = static_cast<lfLoamfastEvent*>(event)->_code;
  if (code != 10 && code != 11) return;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  int32_t value = 0;
  // The default of 1 is written only when reading the switch fails. A stored 0 reads successfully,
  // so a player's choice to turn Facebook off is kept.
  if (store && store->getInt("LF_FACEBOOK_ENABLED", &value, LF_STORAGE_USER) != 0) {
    store->setInt("LF_FACEBOOK_ENABLED", 1, LF_STORAGE_USER);
  }
}

}  // namespace loamfast
