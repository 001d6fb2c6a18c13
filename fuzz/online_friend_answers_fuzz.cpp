// Friends answers on arbitrary bytes, read exactly as they arrive: the
// first byte splits the input into a display-names answer (parsed into a
// cache of friends) and received invitations (each a proposal of any
// length, copied, sorted into automatic and not, and counted). Whatever is
// made is then read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/content/friends.h"
#include "online/content/friends_tasks.h"
#include "online/sdk/nhCore/nh_core.h"

using namespace loamfast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static bool started = (nhCore::init(true), true);
  (void)started;
  const size_t split = size == 0 ? 0 : (size_t(data[0]) * size) / 256;
  std::vector<char> answer(data + (size ? 1 : 0), data + (split > 1 ? split : (size ? 1 : 0)));
  std::vector<uint8_t> invites(data + (split > 1 ? split : (size ? 1 : 0)), data + size);

  // The display names over a cache of friends.
  static lfFriendCache cache;
  cache.clearFriends();
  cache._valid = true;
  cache._updating = false;
  const uint64_t ids[4] = {5, 12, 18446744073709551615ull, 1234567890123ull};
  for (uint64_t id : ids) cache._friends[cache._count++].userId = id;
  uint32_t length = uint32_t(answer.size());
  if (length > lfNetworkTaskUpdateFriendCache::kResponseBytes) length = lfNetworkTaskUpdateFriendCache::kResponseBytes;
  lfNetworkTaskUpdateFriendCache::parseDisplayNames(answer.empty() ? nullptr : answer.data(), length, &cache);
  for (uint32_t i = 0; i < cache._count; ++i) {
    if (std::memchr(cache._friends[i].displayName, 0, sizeof(cache._friends[i].displayName)) == nullptr) std::abort();
  }
  nhString body = cache.buildUserIdListJson();
  if (body.getLength() == 0) std::abort();
  lfFriendInfo found;
  if (!cache.findFriend(12, &found) || found.userId != 12) std::abort();
  cache.removeFriend(12);
  if (cache._count != 3) std::abort();

  // Received invitations: a length byte (times 8) and that many bytes each.
  std::vector<nhFriendshipProposal> proposals;
  size_t at = 0;
  while (at < invites.size() && proposals.size() < 100) {
    size_t n = size_t(invites[at++]) * 8;
    if (n > invites.size() - at) n = invites.size() - at;
    nhFriendshipProposal p;
    p.userId = proposals.size() + 1;
    std::memcpy(p.data, invites.data() + at, n < sizeof(p.data) ? n : sizeof(p.data));
    p.dataLength = uint32_t(n < sizeof(p.data) ? n : sizeof(p.data));
    // A marker field of the other player's bytes, often without terminator.
    if (p.dataLength == sizeof(p.data) && (invites[at - 1] & 1)) std::memcpy(p.data + 144, "FACEBOOKFACEBOOKFACEBOOK", 24);
    std::memset(p.name, 'n', sizeof(p.name));  // an unterminated name
    proposals.push_back(p);
    at += n;
  }
  std::vector<lfFriendInvite> records(proposals.size() + 1);
  uint32_t count = 0;
  copyFriendInvites(proposals.data(), uint32_t(proposals.size()), uint32_t(records.size()), records.data(), &count);
  if (count != proposals.size()) std::abort();
  uint32_t automatic = 0, notAutomatic = 0, grouped = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const lfFriendInvite& r = records[i];
    if (std::memchr(r.userName, 0, sizeof(r.userName)) == nullptr) std::abort();
    const bool isAuto = lfIsAutoInvite(r.data, lfInviteData::kSize);
    if (isAuto != lfIsAutoInvite(proposals[i].data, proposals[i].dataLength)) std::abort();
    if (isAuto) {
      ++automatic;
      grouped += r.data[lfInviteData::kGroupOffset] == lfFriendsManager::getAutoInviteGroup(0);
    } else {
      ++notAutomatic;
    }
    (void)lfInviteData::markerEquals(r.data, lfFriendGroupName(r.data[lfInviteData::kGroupOffset]));
  }
  if (automatic + notAutomatic != count || grouped > automatic) std::abort();
  return 0;
}
