#include "online/sdk/nhSocket/nh_addr.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "online/sdk/nhUtilities/nh_byte_packer.h"

namespace {

uint32_t copyCut(const char* text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  uint32_t length = uint32_t(std::strlen(text));
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace

uint32_t nhInAddr::toString(char* buffer, uint32_t size) const {
  if (!isValid()) return copyCut("", buffer, size);
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = _address;
  if (!inet_ntop(AF_INET, &a, text, sizeof(text))) text[0] = '\0';
  return copyCut(text, buffer, size);
}

bool nhInAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const {
  return nhBytePacker::appendBuffer(buffer, size, offset, newOffset, &_address, kWireSize);
}

bool nhInAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) {
  uint32_t value = _address;
  if (!nhBytePacker::removeBuffer(buffer, size, offset, newOffset, &value, kWireSize)) return false;
  _address = value;
  return true;
}

uint32_t nhAddr::toString(char* buffer, uint32_t size) const {
  char address[INET_ADDRSTRLEN] = {};
  _address.toString(address, sizeof(address));
  char text[kMaxTextSize + 8];
  std::snprintf(text, sizeof(text), "%s:%u", address, unsigned(_port));
  return copyCut(text, buffer, size);
}

bool nhAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const {
  uint8_t port[2] = {uint8_t(_port), uint8_t(_port >> 8)};
  uint32_t at = offset;
  if (!_address.serialize(buffer, size, at, &at)) {
    if (newOffset) *newOffset = offset + kWireSize;
    return false;
  }
  return nhBytePacker::appendBuffer(buffer, size, at, newOffset, port, 2);
}

bool nhAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) {
  nhInAddr address;
  uint8_t port[2] = {};
  uint32_t at = offset;
  if (!address.deserialize(buffer, size, at, &at) || !nhBytePacker::removeBuffer(buffer, size, at, &at, port, 2)) {
    if (newOffset) *newOffset = offset + kWireSize;
    return false;
  }
  if (newOffset) *newOffset = at;
  _address = address;
  _port = uint16_t(port[0] | port[1] << 8);
  return true;
}
