#include "online/testing/social_services.h"

#include <cjson/cJSON.h>

#include <cstdlib>

namespace httptest {

namespace {

constexpr size_t kPageSize = 50;
constexpr const char* kGraphPrefix = "/graph/";

Response json(int status, std::string body) {
  Response response;
  response.status = status;
  response.headers.push_back({"Content-Type", "application/json"});
  response.body = std::move(body);
  return response;
}

// Takes over the value: the whole tree is deleted here, so callers must not touch it afterwards. A
// failed print gives an empty text.
std::string printed(cJSON* item) {
  char* text = cJSON_PrintUnformatted(item);
  std::string out = text ? text : "";
  cJSON_free(text);
  cJSON_Delete(item);
  return out;
}

// The text members named `key` anywhere in the value, in order.
void collect(const cJSON* item, const char* key, std::vector<std::string>& out) {
  // Goes depth first. Array elements have no name and are only searched inside, and a member that
  // is not text, such as a numeric id, is passed over. A null value, as from a body that did not
  // parse, yields nothing.
  for (const cJSON* child = item ? item->child : nullptr; child; child = child->next) {
    if (child->string && std::string(child->string) == key && cJSON_IsString(child)) out.push_back(child->valuestring);
    collect(child, key, out);
  }
}

}  // namespace

void SocialServices::attach(TestHttpsServer& server) {
  _server = &server;
  // The handler keeps a bare pointer to this object, which must therefore live as long as the
  // server may call it. The server's setHandler() drops added handlers, so it has to come before
  // this.
  server.addHandler([this](const RecordedRequest& request) { return respond(request); });
}

std::string SocialServices::graphBase() const { return _server ? _server->url(kGraphPrefix) : ""; }

std::string SocialServices::emergencyAddress() const {
  return _server ? _server->url("/emergency/message.php") : "";
}

// Takes no lock itself: respond() already holds the mutex when it calls this.
std::string SocialServices::graphPage(size_t offset) {
  cJSON* page = cJSON_CreateObject();
  cJSON* data = cJSON_AddArrayToObject(page, "data");
  // With 120 friends, offset 50 gives entries 50 to 99 and offset 100 the last 20. Offset 150
  // gives an empty array, though still with a next address.
  for (size_t i = offset; i < facebookFriends.size() && i < offset + kPageSize; ++i) {
    cJSON* entry = cJSON_CreateObject();
    cJSON_AddStringToObject(entry, "name", ("friend " + facebookFriends[i]).c_str());
    cJSON_AddStringToObject(entry, "id", facebookFriends[i].c_str());
    cJSON_AddItemToArray(data, entry);
  }
  cJSON* paging = cJSON_AddObjectToObject(page, "paging");
  const std::string next = offset == 0 && !nextOverride.empty()
                               ? nextOverride
                               : graphBase() + "777/friends/?access_token=graph-token&limit=50&offset=" +
                                     std::to_string(offset + kPageSize);
  cJSON_AddStringToObject(paging, "next", next.c_str());
  return printed(page);
}

Response SocialServices::respond(const RecordedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex);
  const std::string& path = request.target;
  auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
  if (has("/php/utils/facebookAccount.php")) return json(accountStatus, accountAnswer);
  if (path.rfind(kGraphPrefix, 0) == 0) {
    if (!graphAnswer.empty()) return json(graphStatus, graphAnswer);
    const size_t at = path.find("offset=");
    // Skips the seven characters of "offset="; the number ends at the first character that is not
    // a digit.
    const size_t offset = at == std::string::npos ? 0 : size_t(std::strtoul(path.c_str() + at + 7, nullptr, 10));
    return json(200, graphPage(offset));
  }
  if (has("/php/utils/facebookUserDetails.php")) {
    if (!detailsAnswer.empty()) return json(200, detailsAnswer);
    cJSON* page = cJSON_Parse(request.body.c_str());
    std::vector<std::string> ids;
    collect(page, "id", ids);
    cJSON_Delete(page);
    cJSON* answer = cJSON_CreateArray();
    cJSON* list = cJSON_CreateArray();
    // The answer is a list inside a list. An id without an account is still listed, only without
    // its "yraccounts" member, and an id asked for twice is answered twice.
    for (const std::string& id : ids) {
      cJSON* entry = cJSON_CreateObject();
      cJSON_AddStringToObject(entry, "id", id.c_str());
      auto found = accountOfFacebook.find(id);
      if (found != accountOfFacebook.end()) {
        cJSON* accounts = cJSON_AddObjectToObject(entry, "yraccounts");
        cJSON_AddStringToObject(accounts, "accountID", found->second.c_str());
      }
      cJSON_AddItemToArray(list, entry);
    }
    cJSON_AddItemToArray(answer, list);
    return json(200, printed(answer));
  }
  if (has("/php/utils/lookupYrToNhIdMap.php")) {
    if (!idMapAnswer.empty()) return json(200, idMapAnswer);
    cJSON* body = cJSON_Parse(request.body.c_str());
    std::vector<std::string> accounts;
    collect(body, "YrId", accounts);
    cJSON_Delete(body);
    cJSON* answer = cJSON_CreateObject();
    cJSON* data = cJSON_AddArrayToObject(answer, "data");
    for (const std::string& account : accounts) {
      auto found = onlineIdOfAccount.find(account);
      // Unknown accounts are left out, so the answer can be shorter than the question.
      if (found == onlineIdOfAccount.end()) continue;
      cJSON* entry = cJSON_CreateObject();
      // Sent as text, which keeps all 64 bits; a cJSON number is a double and exact only up to
      // 2^53.
      cJSON_AddStringToObject(entry, "nhID", std::to_string(found->second).c_str());
      cJSON_AddItemToArray(data, entry);
    }
    return json(200, printed(answer));
  }
  if (has("/php/utils/getGameCenterFriends.php")) {
    cJSON* body = cJSON_Parse(request.body.c_str());
    const cJSON* friends = cJSON_GetObjectItemCaseSensitive(body, "GameCenterFriends");
    cJSON* answer = cJSON_CreateObject();
    cJSON* ids = cJSON_AddArrayToObject(answer, "userIDs");
    for (const cJSON* id = friends ? friends->child : nullptr; id; id = id->next) {
      if (!cJSON_IsString(id)) continue;
      auto found = onlineIdOfGameCenter.find(id->valuestring);
      if (found != onlineIdOfGameCenter.end()) {
        cJSON_AddItemToArray(ids, cJSON_CreateString(std::to_string(found->second).c_str()));
      }
    }
    // Freed only after the loop, because the friends list points into this tree.
    cJSON_Delete(body);
    return json(gameCenterStatus, printed(answer));
  }
  if (has("/emergency/message.php")) {
    // An empty document wins over emergencyStatus.
    if (emergencyDocument.empty()) return json(404, "");
    return json(emergencyStatus, emergencyDocument);
  }
  Response fallThrough;
  fallThrough.status = 0;
  return fallThrough;
}

}  // namespace httptest
