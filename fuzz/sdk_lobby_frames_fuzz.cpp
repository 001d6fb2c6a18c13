// Feeds a lobby service the bytes a lobby server sends: framing, deciphering
// and checking, then task replies, asynchronous results and push messages.
// The service is logged in and has tasks of every result class waiting
// before the input arrives; every result and every push argument is read
// afterwards.
//
// Input: byte 0 selects the form of the rest.
//   bit 0 set: the rest is the stream as it comes off the socket.
//   bit 0 clear: records [kind | type | length, 2 bytes little-endian |
//     payload] that the harness frames as the server would: kind 0 plain,
//     1 enciphered under the session key, 2 enciphered with a wrong check
//     value.
//   bits 1-3: at most 1 << n bytes per socket read.
//   bit 4: tasks go enciphered.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhCrypto/nh_crypto_utility.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/sdk/nhLobby/nhDML/nh_dml.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/sdk/nhLobby/nhMessaging/nh_messaging.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"
#include "online/sdk/nhLobby/nh_lobby_service.h"
#include "online/sdk/nhLobbyCommon/nh_lobby_protocol.h"

namespace {

// Running total of everything read. It carries over from one input to the next and wraps on
// overflow, as only the reads matter, not the value.
uint64_t g_sum = 0;
// The same key goes into the login info and into frame(), so the service can decipher what the
// harness enciphers.
const uint8_t kSessionKey[24] = {7, 1, 4, 9, 3, 3, 8, 2, 6, 5, 1, 0, 9, 9, 2, 4, 7, 7, 1, 3, 5, 8, 6, 2};

// Reads every byte of the range, so a pointer and length that do not belong together turn into a
// bad memory access here. A zero length never dereferences the pointer.
void touch(const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < length; ++i) g_sum += p[i];
}
void touchText(const char* text) { g_sum += text ? strlen(text) : 0; }

// A connection over the input bytes: reads take the next few bytes,
// writes go nowhere, the connect succeeds at once.
class InputConnection : public nhLobbyConnection {
 public:
  // The listener is the service itself. The address is a placeholder for the base class, as the
  // socket overrides below never use one.
  InputConnection(nhLobbyConnectionListener* listener, uint32_t maxOut, uint32_t maxIn)
      : nhLobbyConnection(listener, nhAddr(0x0100007F, 1), maxOut, maxIn) {}
  std::vector<uint8_t> stream;
  size_t at = 0;
  uint32_t readLimit = 1;

 protected:
  int32_t socketConnect(const nhAddr&) override { return NH_NET_SUCCESS; }
  bool socketIsWritable(int32_t* status) override {
    *status = NH_NET_SUCCESS;
    return true;
  }
  // Reports the whole length as sent, so a partial write never occurs and outgoing tasks are
  // simply dropped.
  int32_t socketSend(const void*, uint32_t length) override { return int32_t(length); }
  // Returns the smallest of the bytes left, the caller's size and readLimit. With 10 bytes left, a
  // large buffer and a limit of 4, successive calls give 4, 4 and 2, then NH_NET_WOULD_BLOCK. The
  // end of the input therefore looks like an idle socket, not a closed one, and more bytes can be
  // appended to the stream later.
  int32_t socketReceive(void* buffer, uint32_t size) override {
    if (at >= stream.size()) return NH_NET_WOULD_BLOCK;
    size_t n = stream.size() - at;
    if (n > size) n = size;
    if (n > readLimit) n = readLimit;
    std::memcpy(buffer, stream.data() + at, n);
    at += n;
    return int32_t(n);
  }
};

class FuzzService : public nhLobbyService {
 public:
  // A second reference to the connection, through which the harness fills the stream and watches
  // how far it has been read.
  nhReference<InputConnection> input;

 protected:
  nhReference<nhLobbyConnection> makeConnection(const nhAddr&, uint32_t maxOut, uint32_t maxIn) override {
    input = nhNew<InputConnection>(this, maxOut, maxIn);
    return input;
  }
};

// Receives the push messages and passes their names and data blocks to touchText and touch, so
// each pointer and length the service hands out is actually followed.
struct TouchingHandler : nhLobbyEventHandler {
  void onUserNotification(uint64_t id, const char* name, bool) override { g_sum += id; touchText(name); }
  void onUserPairNotification(uint64_t, const char* a, uint64_t, const char* b, bool) override {
    touchText(a);
    touchText(b);
  }
  void onRichPresenceUpdate(uint64_t, const char* name, const void* d, uint32_t n, uint64_t) override {
    touchText(name);
    touch(d, n);
  }
  void onChannelMembership(uint64_t c, uint64_t u, const char* name, bool) override { g_sum += c + u; touchText(name); }
  void onUserDataNotification(uint64_t, uint64_t, const char* name, uint32_t, const void* d, uint32_t n) override {
    touchText(name);
    touch(d, n);
  }
  void onChannelUserPromoted(const nhChannelRecord&, const nhUserRecord& a, const nhUserRecord& b) override {
    touchText(a.name);
    touchText(b.name);
  }
  void onChannelUserKicked(const nhChannelRecord&, const nhUserRecord& a, const nhUserRecord& b, uint32_t, bool) override {
    touchText(a.name);
    touchText(b.name);
  }
  void onInstantMessage(uint64_t, const char* name, const void* d, uint32_t n, uint64_t) override {
    touchText(name);
    touch(d, n);
  }
  void onSessionInvite(const nhSessionInvite& i) override {
    touchText(i.senderName);
    touch(i.attachment, i.attachmentLength);
  }
  void onSessionIdNotification(uint64_t, const nhSessionID& s) override { touch(s.bytes, 8); }
  // Walks both levels, every challenge and each of its blobs, so the counts are exercised as well
  // as the data.
  void onChallenges(uint64_t, const nhReference<nhChallengeList>& list) override {
    for (uint32_t i = 0; i < list->getCount(); ++i) {
      const nhChallenge& c = list->getChallenge(i);
      for (uint32_t k = 0; k < c.blobs.getCount(); ++k) touch(c.blobs[k].data, c.blobs[k].length);
    }
  }
  void onNotificationType21(uint64_t, const char* name, const void* d, uint32_t n) override {
    touchText(name);
    touch(d, n);
  }
  void onGroupMessage(uint64_t, const char* name, const void* d, uint32_t n) override {
    touchText(name);
    touch(d, n);
  }
  void onGroupMessage2(uint64_t, const char* name, const void* d, uint32_t n) override {
    touchText(name);
    touch(d, n);
  }
  void onAntibotData(const void* d, uint32_t n, uint32_t) override { touch(d, n); }
  void onAntibotPunishInfo(uint32_t, uint32_t, const void* a, uint32_t an, uint32_t, const void* b, uint32_t bn,
                           uint32_t) override {
    touch(a, an);
    touch(b, bn);
  }
  void onReward(uint64_t, uint32_t an, const void* a, uint32_t bn, const void* b) override {
    touch(a, an);
    touch(b, bn);
  }
};

// Appends the value lowest byte first, so 0x0102 becomes 02 01 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A frame as the server sends it.
void frame(std::vector<uint8_t>& out, uint8_t kind, uint8_t type, const uint8_t* payload, size_t n, uint32_t counter) {
  // The length word counts the flag byte and the type byte but not itself. A 9-byte payload gives
  // length 11 and 15 bytes on the stream.
  if (kind == 0) {
    putU32(out, uint32_t(n + 2));
    out.push_back(0);
    out.push_back(type);
    out.insert(out.end(), payload, payload + n);
    return;
  }
  std::vector<uint8_t> body;
  // Any kind other than 1 gets the complement, which differs in every bit and so can never match
  // the expected check value. The body is check value, type and payload, padded to whole 8-byte
  // cipher blocks: a 9-byte payload makes 14 bytes, padded to 16.
  putU32(body, kind == 1 ? nhLobbyProtocol::getFrameCheckValue() : ~nhLobbyProtocol::getFrameCheckValue());
  body.push_back(type);
  body.insert(body.end(), payload, payload + n);
  while (body.size() % 8) body.push_back(0x5A);
  uint8_t iv[24];
  // The IV depends only on the counter, which is sent in clear in front of the body so the
  // receiver can derive the same IV.
  nhCrypto::deriveIV(counter, iv);
  nhCypher3Des cipher;
  cipher.init(kSessionKey, 24);
  cipher.encrypt(iv, body.data(), body.data(), uint32_t(body.size()));
  // The 5 covers the flag byte and the four counter bytes, so a 16-byte body is announced as 21.
  putU32(out, uint32_t(body.size() + 5));
  out.push_back(1);
  putU32(out, counter);
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nhCore::init(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 18) return 0;
  uint8_t mode = data[0];
  bool raw = mode & 1;
  bool enciphered = mode & 16;

  FuzzService service;
  TouchingHandler handler;
  service.setEventHandler(&handler);
  nhAuthInfo info;
  // Must be in place before connect, which is given this info.
  std::memcpy(info.sessionKey, kSessionKey, 24);
  if (!service.connect(nhAddr(0x0100007F, 1), &info, 0xFFFF, 0xFFFF, enciphered)) return 0;
  // The raw pointer stays valid as long as service.input holds its reference, even if the service
  // lets go of its own connection.
  InputConnection* c = service.input.get();
  // Three mode bits give limits from 1 to 128 bytes, so frames can arrive split at awkward places,
  // even inside the length word.
  c->readLimit = 1u << ((mode >> 1) & 7);
  // The connection id comes first, so that the service is logged in.
  const uint8_t id[9] = {10, 7, 0, 0, 0, 0, 0, 0, 0};
  frame(c->stream, 0, 4, id, sizeof(id), 0);
  service.pump();

  // Tasks of every result class wait for replies.
  nhTimeStamp stamp;
  // The tasks below are given pointers to these locals, and replies are written into them, so they
  // have to live until the pumping is over.
  nhFileMetaData files[2];
  nhFriend friends[3];
  nhFriendshipProposal proposals[2];
  nhEntityIDKeyArchiveMap maps[2];
  nhDMLUserData user;
  nhFileInfo infos[2];
  // Kept at 16 bytes so that a reply can easily carry more than the caller made room for.
  uint8_t fileBytes[16], mailBytes[16];
  nhFileData file;
  file.data = fileBytes;
  file.length = sizeof(fileBytes);
  nhMailHeader headers[2];
  nhMailData mails[2];
  mails[0].data = mailBytes;
  mails[0].length = sizeof(mailBytes);
  nhContentQuota quota;
  nhKeyValuePair pairs[2] = {nhKeyValuePair(1, 0), nhKeyValuePair(2, 0)};
  const uint64_t ids[2] = {1, 2};
  const uint16_t keys[2] = {1, 2};
  std::vector<nhReference<nhRemoteTask>> tasks(11);
  // If the login has not completed, no task is started and the entries stay null. The input is
  // still fed to the service in that case.
  if (service.getStatus() == 2) {
    service.getTitleUtilities()->getServerTime(&tasks[0], &stamp);
    tasks[1] = service.getContentStreaming()->listFiles(1, 0, 2, 0, 0, nullptr, files);
    service.getFriends()->getFriends(&tasks[2], friends, 3, -1);
    service.getFriends()->getIncomingProposals(&tasks[3], proposals, 2, 0);
    service.getKeyArchive()->readMultipleEntityIDs(&tasks[4], ids, 2, 0, false, keys, 2, maps);
    service.getDML()->getUserData(&tasks[5], &user);
    service.getStorage("fuzz")->listAllPublisherFiles(&tasks[6], infos, 0, 2, 0, nullptr);
    service.getStorage("fuzz")->getPublisherFile(&tasks[7], "f", &file);
    service.getMessaging()->getMailHeaders(&tasks[8], 0, 2, false, headers);
    service.getMessaging()->getMails(&tasks[9], false, ids, 2, mails);
    tasks[10] = service.getContentStreaming()->getQuota(&quota);
    nhReference<nhRemoteTask> read;
    service.getKeyArchive()->read(&read, 1, 0, false, pairs, 2);
    // Becomes the twelfth entry, after the eleven created with the vector.
    tasks.push_back(read);
  }

  if (raw) {
    c->stream.insert(c->stream.end(), data + 1, data + size);
  } else {
    // The counter rises with every record, plain ones included, so no two enciphered frames of an
    // input share an IV counter.
    uint32_t counter = 100;
    // A record needs its full 4-byte header; fewer trailing bytes are ignored. Length bytes 34 12
    // mean 0x1234, and a length beyond the input is cut to what is left, so a truncated last
    // record still yields a well-formed frame.
    for (size_t at = 1; at + 4 <= size;) {
      uint8_t kind = data[at] % 3, type = data[at + 1];
      size_t n = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
      at += 4;
      if (n > size - at) n = size - at;
      frame(c->stream, kind, type, data + at, n, counter++);
      at += n;
    }
  }
  // Ends when the stream is used up, the connection is gone or its status is no longer 2. The
  // round limit guards against a service that stops taking bytes.
  for (int round = 0; round < 100000 && service.getConnection() && c->at < c->stream.size(); ++round) {
    service.pump();
    if (service.getConnection()->getStatus() != 2) break;
  }
  service.pump();

  // Whatever the replies filled is read.
  for (const auto& t : tasks) {
    // Entries are null when the tasks were never started.
    if (t) g_sum += t->getStatus() + t->getErrorCode() + t->getNumResults();
  }
  g_sum += stamp.serverTime + user.optionalValue + quota.values[7] + pairs[1].value;
  for (const nhFileMetaData& f : files) {
    touchText(f.fileName);
    touchText(f.downloadUrl);
    touch(f.metaData, f.metaDataSize);
    // The tag count is used as it stands, so it has to stay within the tags array.
    for (uint32_t i = 0; i < f.tagCount; ++i) g_sum += f.tags[i].value;
  }
  for (const nhFriend& f : friends) touchText(f.name);
  for (const nhFriendshipProposal& p : proposals) touch(p.data, p.dataLength);
  for (const nhEntityIDKeyArchiveMap& m : maps) {
    for (uint32_t i = 0; i < m.pairs.getCount(); ++i) g_sum += uint64_t(m.pairs[i].value);
  }
  touchText(user.text4);
  touchText(user.text5);
  for (const nhFileInfo& f : infos) touchText(f.fileName);
  // The length can differ from the 16 set earlier once a reply is applied. If it became 40, only
  // the 16 bytes that exist would be read.
  touch(fileBytes, file.length < sizeof(fileBytes) ? file.length : sizeof(fileBytes));
  for (const nhMailHeader& h : headers) touchText(h.senderName);
  touch(mailBytes, mails[0].length < sizeof(mailBytes) ? mails[0].length : sizeof(mailBytes));
  // Done while the handler and result buffers still exist. Locals are destroyed in reverse order,
  // so those go before the service does.
  service.disconnect();
  // The volatile store makes the total observable, so the compiler cannot discard the reads that
  // fed it.
  volatile uint64_t keep = g_sum;
  (void)keep;
  return 0;
}
