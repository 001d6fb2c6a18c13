// Hands arbitrary datagrams (up to the server's 1288 bytes) to the LAN
// discovery server as it receives them, and reads every reply it builds as a
// client would: kind, token and the game description.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhNet/nh_game_info.h"
#include "online/sdk/nhNet/nh_lan_discovery_server.h"

namespace {
nhLANDiscoveryServer* g_server = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nhCore::init(true);
  nhReference<nhGameInfo> info = nhNew<nhGameInfo>();
  info->setTitleID(4242);
  info->setHostAddress(nhNew<nhCommonAddr>(nhAddr(0x0100007F, 3074)));
  g_server = new nhLANDiscoveryServer();
  if (!g_server->init(info.get(), 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > nhLANDiscoveryServer::kReceiveBufferSize) return 0;
  nhReference<nhBitBuffer> reply = g_server->buildReply(data, uint32_t(size));
  uint64_t sum = 0;
  if (reply) {
    nhReference<nhBitBuffer> read = nhNew<nhBitBuffer>(reply->getData(), reply->getLength() * 8, true);
    uint8_t kind = 0;
    uint8_t token[8] = {};
    nhReference<nhGameInfo> info = nhNew<nhGameInfo>();
    if (!read->readBits(&kind, 8) || kind != 28 || !read->readBits(token, 64) || !info->deserialize(nullptr, read.get())) {
      std::abort();  // a reply the server built must read back
    }
    sum += token[0] + info->getTitleID();
  }
  // The same bytes as a reply a client receives.
  nhReference<nhBitBuffer> asReply = nhNew<nhBitBuffer>(data, uint32_t(size) * 8, true);
  uint8_t kind = 0;
  uint8_t token[8] = {};
  nhReference<nhGameInfo> info = nhNew<nhGameInfo>();
  if (asReply->readBits(&kind, 8) && asReply->readBits(token, 64) && info->deserialize(nullptr, asReply.get())) {
    sum += info->getHostAddress()->getHash() + info->getKey()[0];
  }
  volatile uint64_t keep = sum;
  (void)keep;
  return 0;
}
