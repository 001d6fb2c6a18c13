#pragma once

// The lobby's services over state a test sets, answering what a lobby
// stand-in receives: publisher files (service 10: listing by name and
// download), the server time (service 12), the key archive (service 15:
// read and write), the mailbox (service 6: headers and mails by id), the
// friendship proposals sent to the user (service 9: listed and accepted;
// an accepted one becomes a friend), the users' stored files of service 50
// (listing by owner and the quota), and a reply with no results for every
// other request (services 27, 37, the rest of 50 and the rest), which
// stays recorded.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "online/testing/test_lobby_server.h"

namespace lobbytest {

class LobbyServices {
 public:
  // Installs itself as the server's request handler.
  void attach(TestServer& server);
  void handle(TestServer& server, const Request& request);

  struct Mail {
    uint64_t senderId;
    std::string senderName;
    uint64_t mailId;
    std::string body;
    uint32_t value;
  };
  std::map<std::string, std::string> publisherFiles;  // by name
  std::vector<Mail> mails;                            // service 6: the user's mailbox
  struct SentMail {
    wire::Bytes data;
    std::vector<uint64_t> recipients;
  };
  std::vector<SentMail> sentMails;  // service 6 task 4: what was sent, in order
  struct Proposal {
    uint64_t userId;
    std::string name;
    std::string data;
  };
  std::vector<Proposal> incomingProposals;  // service 9: pending, in order
  std::vector<uint64_t> friends;            // accepted proposals' users
  std::map<std::pair<uint64_t, uint16_t>, int64_t> keyArchive;
  // Service 50: each user's stored files (listed by owner, task 2) and the
  // quota reply (task 11: eight values, the second the file count).
  struct UserFile {
    uint64_t ownerId;
    uint64_t fileId;
    uint16_t category;
    std::string name;
    std::string metadata;
    std::string data;
  };
  std::vector<UserFile> userFiles;
  uint32_t quota[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t quotaError = 0;   // not 0: the quota request fails with it
  uint32_t uploadError = 0;  // not 0: an upload's first request (task 5) fails with it
  bool uploadWithoutTargets = false;  // an upload's first request answers no place to store the file
  // With a URL, an upload (task 5) is sent there and its report (task 6)
  // adds a file of uploadOwner with the next id (the bytes stay with the
  // HTTPS server).
  std::string uploadUrl;
  uint64_t uploadOwner = 0;
  uint64_t nextFileId = 9000;
  // With a URL, a copy (task 20) answers the source file's place under
  // downloadBase and uploadUrl as its destination, and its report (task
  // 16) adds a file of uploadOwner with the source's bytes.
  // Downloads by owner and slot (task 7) answer the file's description
  // with this base and the file's name as the URL.
  std::string downloadBase;
  uint32_t serverTime = 1700000000;
  uint32_t missingFileError = 1;  // the error of a download of a file not there
  // The content service's publisher files by name (service 50: listed by
  // name, task 3, and described by id, task 10, with downloadBase and the
  // name as the URL; the bytes stay with the HTTPS server). A name in the
  // missing set is listed but its download fails with the error below.
  std::map<std::string, std::string> contentPublisherFiles;
  std::set<std::string> missingContentPublisherFiles;
  uint32_t missingPublisherFileError = 2006;
  std::vector<Request> handled;   // every request, in order

  // ---- Friends (service 9) per user ----
  // With perUserFriends set, service 9 answers over the state below for the
  // user each lobby stand-in serves (users; 0 when not listed), so that two
  // players on the same services read what the other wrote: friends lists
  // (5), invitations with their data (1, 18, 12, 14; accepted 19, rejected
  // 20, withdrawn 22), removals (4, 21), group names (8) and groups (28).
  bool perUserFriends = false;
  std::map<const TestServer*, uint64_t> users;
  struct FriendEntry {
    uint64_t userId;
    std::string name;
    bool online;
    uint8_t group;
  };
  std::map<uint64_t, std::vector<FriendEntry>> friendLists;
  struct Invitation {
    uint64_t from;
    uint64_t to;
    std::string data;
  };
  std::vector<Invitation> invitations;  // pending, in the order sent
  std::map<uint64_t, std::string> userNames;
  std::map<uint64_t, std::map<uint8_t, std::string>> groupNames;
  std::map<uint8_t, uint32_t> failFriendsTask;  // task id -> the error it answers
  uint64_t userOf(const TestServer& server) const;

 private:
  void handleFriends(TestServer& server, const Request& request, uint64_t transaction);
  // Key archive (service 15) task 5: the same keys of several users.
  void handleMultipleKeyRead(TestServer& server, const Request& request, uint64_t transaction);
 private:
  void handleContentPublisherFile(TestServer& server, const Request& request, uint64_t id);
  uint64_t _transaction = 7000;
};

}  // namespace lobbytest
