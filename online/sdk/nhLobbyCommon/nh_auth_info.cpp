#include "online/sdk/nhLobbyCommon/nh_auth_info.h"

#include <cstring>

namespace {

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t readU64(const uint8_t* p) { return uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32; }

}  // namespace

nhAuthTicket::nhAuthTicket()
    : checkValue(0), kind(0), ticketValue(0), value1(0), value2(0), value3(0), value4(0), name{}, sessionKey{},
      trailer{85, 51, 34}, value5(0) {}

void nhAuthTicket::parse(const uint8_t bytes[kWireSize]) {
  checkValue = readU32(bytes + 0);
  kind = bytes[4];
  ticketValue = readU32(bytes + 5);
  value1 = readU32(bytes + 9);
  value2 = readU32(bytes + 13);
  value3 = readU64(bytes + 17);
  value4 = readU64(bytes + 25);
  std::memcpy(name, bytes + 33, kNameSize);
  std::memcpy(sessionKey, bytes + 97, sizeof(sessionKey));
  std::memcpy(trailer, bytes + 121, sizeof(trailer));
  value5 = readU32(bytes + 124);
}
