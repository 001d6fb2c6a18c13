#include "online/testing/lobby_services.h"

namespace lobbytest {

void LobbyServices::attach(TestServer& server) {
  server.onRequest = [this](TestServer& s, const Request& r) { handle(s, r); };
}

void LobbyServices::handle(TestServer& server, const Request& request) {
  handled.push_back(request);
  wire::ByteReader in = request.reader();
  const uint64_t id = _transaction++;
  if (request.service == 9 && perUserFriends) {
    handleFriends(server, request, id);
    return;
  }
  if (request.service == 15 && request.task == 5) {
    handleMultipleKeyRead(server, request, id);
    return;
  }
  if (request.service == 10 && request.task == 6) {
    uint32_t first = 0;
    uint16_t maximum = 0, offset = 0;
    std::string filter;
    bool hasFilter = false;
    if (!in.u32(&first) || !in.u16(&maximum) || !in.u16(&offset)) {
      server.replyTask(id, 4);
      return;
    }
    hasFilter = in.str(&filter);
    wire::ByteWriter results;
    uint32_t count = 0;
    uint64_t fileId = 100;
    for (const auto& [name, content] : publisherFiles) {
      ++fileId;
      if (hasFilter && name != filter) continue;
      if (count >= maximum) break;
      results.u32(uint32_t(content.size())).u64(fileId).u32(1).u32(2).boolean(true).u64(0).str(name);
      ++count;
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, results.bytes()));
  } else if (request.service == 10 && request.task == 7) {
    std::string name;
    auto it = in.str(&name) ? publisherFiles.find(name) : publisherFiles.end();
    if (it == publisherFiles.end()) {
      server.replyTask(id, missingFileError);
      return;
    }
    wire::ByteWriter blob;
    blob.blob(it->second.data(), it->second.size());
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, blob.bytes()));
  } else if (request.service == 50 && request.task == 2) {
    uint64_t owner = 0;
    uint32_t first = 0;
    uint16_t maximum = 0, offset = 0, category = 0;
    std::string filter;
    if (!in.u64(&owner) || !in.u32(&first) || !in.u16(&maximum) || !in.u16(&offset) || !in.u16(&category)) {
      server.replyTask(id, 4);
      return;
    }
    const bool hasFilter = in.str(&filter) && !filter.empty();
    wire::ByteWriter results;
    uint32_t count = 0;
    for (const UserFile& f : userFiles) {
      if (f.ownerId != owner || (hasFilter && f.name != filter)) continue;
      if (count >= maximum) break;
      results.u64(f.fileId).u32(0).u32(0).u32(uint32_t(f.data.size())).u64(f.ownerId).str("owner").u16(0).str(f.name);
      results.str("").u16(f.category).blob(f.metadata.data(), f.metadata.size()).u32(0).u64Array({}).u32(0).u64(0);
      ++count;
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, results.bytes()));
  } else if (request.service == 50 && request.task == 5 && (uploadError || uploadWithoutTargets || !uploadUrl.empty())) {
    if (uploadError) {
      server.replyTask(id, uploadError);
      return;
    }
    if (uploadWithoutTargets) {
      server.replyTask(id, 0, TestServer::resultBlock(0, 0, {}));
      return;
    }
    wire::ByteWriter target;
    target.str(uploadUrl).u16(1).str("store").u64(0);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, target.bytes()));
  } else if (request.service == 50 && request.task == 6 && !uploadUrl.empty()) {
    std::string name, text, client;
    uint16_t slot = 0, targetId = 0, category = 0;
    uint32_t sent = 0;
    wire::Bytes meta;
    std::vector<uint64_t> tags;
    if (!in.str(&name) || !in.u16(&slot) || !in.u16(&targetId) || !in.str(&text) || !in.u32(&sent) ||
        !in.u16(&category) || !in.blob(&meta)) {
      server.replyTask(id, 4);
      return;
    }
    const uint64_t fileId = nextFileId++;
    userFiles.push_back({uploadOwner, fileId, category, name, std::string(meta.begin(), meta.end()), ""});
    wire::ByteWriter result;
    result.u64(fileId);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, result.bytes()));
  } else if (request.service == 50 && request.task == 20 && !uploadUrl.empty()) {
    // A copy's targets: the source file's place and where it goes.
    uint64_t source = 0;
    uint16_t slot = 0;
    const UserFile* found = nullptr;
    if (in.u64(&source) && in.u16(&slot)) {
      for (const UserFile& f : userFiles) {
        if (f.fileId == source) found = &f;
      }
    }
    if (!found) {
      server.replyTask(id, missingFileError);
      return;
    }
    wire::ByteWriter target;
    target.str(downloadBase + found->name).u16(1).str("store").u64(found->fileId).str(uploadUrl).u32(0);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, target.bytes()));
  } else if (request.service == 50 && request.task == 16 && !uploadUrl.empty()) {
    // A finished copy's report: the new file of uploadOwner, with the
    // source's bytes.
    std::string name, text;
    uint16_t slot = 0, targetId = 0, category = 0;
    uint32_t value = 0, second = 0;
    wire::Bytes meta;
    if (!in.str(&name) || !in.u16(&slot) || !in.u16(&targetId) || !in.str(&text) || !in.u32(&value) ||
        !in.u16(&category) || !in.u32(&second) || !in.blob(&meta)) {
      server.replyTask(id, 4);
      return;
    }
    // The tags, then the flag and the source file's id.
    std::vector<uint64_t> tags;
    uint64_t source = 0;
    bool flag = false;
    const bool ok = in.u64Array(&tags) && in.boolean(&flag) && in.u64(&source);
    std::string data;
    for (const UserFile& f : userFiles) {
      if (ok && f.fileId == source) data = f.data;
    }
    const uint64_t fileId = nextFileId++;
    userFiles.push_back({uploadOwner, fileId, category, name, std::string(meta.begin(), meta.end()), data});
    wire::ByteWriter result;
    result.u64(fileId);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, result.bytes()));
  } else if (request.service == 50 && request.task == 7) {
    uint64_t owner = 0;
    uint16_t slot = 0;
    const UserFile* found = nullptr;
    if (in.u64(&owner) && in.u16(&slot)) {
      for (const UserFile& f : userFiles) {
        if (f.ownerId == owner && f.category == slot) found = &f;
      }
    }
    if (!found) {
      server.replyTask(id, missingFileError);
      return;
    }
    wire::ByteWriter file;
    file.u64(found->fileId).u32(0).u32(0).u32(uint32_t(found->data.size())).u64(found->ownerId).str("owner").u16(0);
    file.str(found->name).str(downloadBase + found->name).u16(found->category);
    file.blob(found->metadata.data(), found->metadata.size()).u32(0).u64Array({}).u32(0).u64(0);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, file.bytes()));
  } else if (request.service == 50 && (request.task == 3 || request.task == 10) && !contentPublisherFiles.empty()) {
    handleContentPublisherFile(server, request, id);
  } else if (request.service == 50 && request.task == 11) {
    if (quotaError) {
      server.replyTask(id, quotaError);
      return;
    }
    wire::ByteWriter values;
    for (uint32_t v : quota) values.u32(v);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, values.bytes()));
  } else if (request.service == 6 && request.task == 1) {
    uint32_t first = 0, maximum = 0;
    bool flag = false;
    if (!in.u32(&first) || !in.u32(&maximum) || !in.boolean(&flag)) {
      server.replyTask(id, 4);
      return;
    }
    wire::ByteWriter headers;
    uint32_t count = 0;
    for (size_t i = first; i < mails.size() && count < maximum; ++i, ++count) {
      const Mail& m = mails[i];
      headers.u64(m.senderId).str(m.senderName).u64(m.mailId).u32(uint32_t(m.body.size())).u32(m.value);
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, headers.bytes()));
  } else if (request.service == 6 && request.task == 4) {
    SentMail sent;
    uint64_t recipient = 0;
    if (!in.blob(&sent.data)) {
      server.replyTask(id, 4);
      return;
    }
    while (in.u64(&recipient)) sent.recipients.push_back(recipient);
    sentMails.push_back(std::move(sent));
    server.replyTask(id, 0);
  } else if (request.service == 6 && request.task == 9) {
    bool flag = false;
    uint64_t mailId = 0;
    if (!in.boolean(&flag)) {
      server.replyTask(id, 4);
      return;
    }
    wire::ByteWriter bodies;
    uint32_t count = 0;
    while (in.u64(&mailId)) {
      std::string body;
      for (const Mail& m : mails) {
        if (m.mailId == mailId) body = m.body;
      }
      bodies.u64(mailId).blob(body.data(), body.size());
      ++count;
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, bodies.bytes()));
  } else if (request.service == 9 && request.task == 14) {
    uint32_t maximum = 0, offset = 0;
    if (!in.u32(&maximum)) {
      server.replyTask(id, 4);
      return;
    }
    if (!in.u32(&offset)) offset = 0;
    wire::ByteWriter proposals;
    uint32_t count = 0;
    for (size_t i = offset; i < incomingProposals.size() && count < maximum; ++i, ++count) {
      const Proposal& p = incomingProposals[i];
      proposals.u64(p.userId).str(p.name).blob(p.data.data(), p.data.size());
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, uint32_t(incomingProposals.size()), proposals.bytes()));
  } else if (request.service == 9 && request.task == 19) {
    uint64_t userId = 0;
    while (in.u64(&userId)) {
      for (auto it = incomingProposals.begin(); it != incomingProposals.end(); ++it) {
        if (it->userId != userId) continue;
        incomingProposals.erase(it);
        friends.push_back(userId);
        break;
      }
    }
    server.replyTask(id, 0);
  } else if (request.service == 12 && request.task == 6) {
    wire::ByteWriter time;
    time.u32(serverTime);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, time.bytes()));
  } else if (request.service == 15 && request.task == 2) {
    uint64_t entity = 0;
    uint16_t value = 0, key = 0;
    bool flag = false;
    if (!in.u64(&entity) || !in.u16(&value) || !in.boolean(&flag)) {
      server.replyTask(id, 4);
      return;
    }
    wire::ByteWriter pairs;
    uint32_t count = 0;
    while (in.u16(&key)) {
      auto found = keyArchive.find({entity, key});
      pairs.u16(key).i64(found == keyArchive.end() ? 0 : found->second);
      ++count;
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, pairs.bytes()));
  } else if (request.service == 15 && request.task == 1) {
    uint64_t entity = 0;
    uint16_t value = 0, key = 0;
    int64_t stored = 0;
    uint8_t operation = 0;
    if (!in.u64(&entity) || !in.u16(&value)) {
      server.replyTask(id, 4);
      return;
    }
    while (in.u16(&key) && in.i64(&stored) && in.u8(&operation)) keyArchive[{entity, key}] = stored;
    server.replyTask(id, 0);
  } else {
    server.replyTask(id, 0);
  }
}

// The content service's publisher files: listing by name (task 3) and the
// description of a file by id (task 10) whose URL leads to its bytes.
void LobbyServices::handleContentPublisherFile(TestServer& server, const Request& request, uint64_t id) {
  wire::ByteReader in = request.reader();
  auto describe = [&](wire::ByteWriter& out, uint64_t fileId, const std::string& name, const std::string& data,
                      const std::string& url) {
    out.u64(fileId).u32(0).u32(0).u32(uint32_t(data.size())).u64(0).str("publisher").u16(0).str(name).str(url);
    out.u16(0).blob(nullptr, 0).u32(0).u64Array({}).u32(0).u64(0);
  };
  if (request.task == 3) {
    uint32_t first = 0;
    uint16_t maximum = 0, offset = 0, category = 0;
    std::string filter;
    if (!in.u32(&first) || !in.u16(&maximum) || !in.u16(&offset) || !in.u16(&category)) {
      server.replyTask(id, 4);
      return;
    }
    const bool hasFilter = in.str(&filter) && !filter.empty();
    wire::ByteWriter results;
    uint32_t count = 0;
    uint64_t fileId = 500;
    for (const auto& [name, data] : contentPublisherFiles) {
      ++fileId;
      if (hasFilter && name != filter) continue;
      if (count >= maximum) break;
      describe(results, fileId, name, data, "");
      ++count;
    }
    server.replyTask(id, 0, TestServer::resultBlock(count, count, results.bytes()));
    return;
  }
  uint64_t wanted = 0;
  in.u64(&wanted);
  uint64_t fileId = 500;
  for (const auto& [name, data] : contentPublisherFiles) {
    if (++fileId != wanted || missingContentPublisherFiles.count(name)) continue;
    wire::ByteWriter file;
    describe(file, fileId, name, data, downloadBase + name);
    server.replyTask(id, 0, TestServer::resultBlock(1, 1, file.bytes()));
    return;
  }
  server.replyTask(id, missingPublisherFileError);
}

// ---- Friends (service 9) per user, the key archive's multiple read ----

uint64_t LobbyServices::userOf(const TestServer& server) const {
  auto found = users.find(&server);
  return found == users.end() ? 0 : found->second;
}

void LobbyServices::handleFriends(TestServer& server, const Request& request, uint64_t id) {
  auto failing = failFriendsTask.find(request.task);
  if (failing != failFriendsTask.end()) {
    server.replyTask(id, failing->second);
    return;
  }
  const uint64_t user = userOf(server);
  wire::ByteReader in = request.reader();
  auto nameOf = [&](uint64_t who) {
    auto found = userNames.find(who);
    return found == userNames.end() ? std::string("user") + std::to_string(who) : found->second;
  };
  auto dropFriend = [&](uint64_t a, uint64_t b) {
    auto& list = friendLists[a];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->userId == b) {
        list.erase(it);
        break;
      }
    }
  };
  auto dropInvitation = [&](uint64_t from, uint64_t to) {
    for (auto it = invitations.begin(); it != invitations.end(); ++it) {
      if (it->from == from && it->to == to) {
        invitations.erase(it);
        return true;
      }
    }
    return false;
  };
  std::vector<uint64_t> ids;
  uint64_t one = 0;
  switch (request.task) {
    case 5: {
      uint32_t maximum = 0;
      if (!in.u32(&maximum)) break;
      wire::ByteWriter out;
      uint32_t count = 0;
      for (const FriendEntry& f : friendLists[user]) {
        if (count >= maximum) break;
        out.u64(f.userId).str(f.name).boolean(f.online).u8(f.group);
        ++count;
      }
      server.replyTask(id, 0, TestServer::resultBlock(count, count, out.bytes()));
      return;
    }
    case 12:
    case 14: {
      uint32_t maximum = 0;
      if (!in.u32(&maximum)) break;
      wire::ByteWriter out;
      uint32_t count = 0;
      for (const Invitation& i : invitations) {
        const bool mine = request.task == 14 ? i.to == user : i.from == user;
        if (!mine || count >= maximum) continue;
        const uint64_t other = request.task == 14 ? i.from : i.to;
        out.u64(other).str(nameOf(other)).blob(i.data.data(), i.data.size());
        ++count;
      }
      server.replyTask(id, 0, TestServer::resultBlock(count, count, out.bytes()));
      return;
    }
    case 1: {
      if (!in.u64(&one)) break;
      wire::Bytes data;
      in.blob(&data);
      invitations.push_back({user, one, std::string(data.begin(), data.end())});
      server.replyTask(id, 0);
      return;
    }
    case 18: {
      while (in.u64(&one)) {
        wire::Bytes data;
        in.blob(&data);
        invitations.push_back({user, one, std::string(data.begin(), data.end())});
      }
      server.replyTask(id, 0);
      return;
    }
    case 19:
      while (in.u64(&one)) {
        if (!dropInvitation(one, user)) continue;
        friendLists[user].push_back({one, nameOf(one), true, 0});
        friendLists[one].push_back({user, nameOf(user), true, 0});
      }
      server.replyTask(id, 0);
      return;
    case 20:
      while (in.u64(&one)) dropInvitation(one, user);
      server.replyTask(id, 0);
      return;
    case 22:
      while (in.u64(&one)) dropInvitation(user, one);
      server.replyTask(id, 0);
      return;
    case 4:
    case 21:
      while (in.u64(&one)) {
        dropFriend(user, one);
        dropFriend(one, user);
      }
      server.replyTask(id, 0);
      return;
    case 8: {
      uint8_t group = 0;
      std::string name;
      if (!in.u8(&group) || !in.str(&name)) break;
      groupNames[user][group] = name;
      server.replyTask(id, 0);
      return;
    }
    case 28: {
      uint8_t group = 0;
      if (!in.u64Array(&ids) || !in.u8(&group)) break;
      for (FriendEntry& f : friendLists[user]) {
        for (uint64_t member : ids) {
          if (f.userId == member) f.group = group;
        }
      }
      server.replyTask(id, 0);
      return;
    }
    default:
      server.replyTask(id, 0);
      return;
  }
  server.replyTask(id, 4);  // arguments that did not read
}

void LobbyServices::handleMultipleKeyRead(TestServer& server, const Request& request, uint64_t id) {
  wire::ByteReader in = request.reader();
  uint32_t userCount = 0, keyCount = 0;
  uint16_t value = 0;
  bool flag = false;
  std::vector<uint64_t> ids;
  std::vector<uint16_t> keys;
  bool ok = in.u32(&userCount);
  for (uint32_t i = 0; ok && i < userCount; ++i) {
    uint64_t user = 0;
    ok = in.u64(&user);
    ids.push_back(user);
  }
  ok = ok && in.u16(&value) && in.boolean(&flag) && in.u32(&keyCount);
  for (uint32_t i = 0; ok && i < keyCount; ++i) {
    uint16_t key = 0;
    ok = in.u16(&key);
    keys.push_back(key);
  }
  if (!ok) {
    server.replyTask(id, 4);
    return;
  }
  wire::ByteWriter sets;
  for (uint64_t user : ids) {
    std::vector<std::pair<uint16_t, int64_t>> stored;
    for (uint16_t key : keys) {
      auto found = keyArchive.find({user, key});
      if (found != keyArchive.end()) stored.push_back({key, found->second});
    }
    sets.u64(user).u16(uint16_t(stored.size()));
    for (const auto& [key, v] : stored) sets.u16(key).i64(v);
  }
  server.replyTask(id, 0, TestServer::resultBlock(uint32_t(ids.size()), uint32_t(ids.size()), sets.bytes()));
}

}  // namespace lobbytest
