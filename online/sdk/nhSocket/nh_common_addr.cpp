#include "online/sdk/nhSocket/nh_common_addr.h"

#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhUtilities/nh_byte_packer.h"

nhCommonAddr::nhCommonAddr() { computeHash(); }

nhCommonAddr::nhCommonAddr(const nhAddr& address) : _publicAddress(address) {
  _localAddresses.pushBack(address);
  computeHash();
}

nhAddr nhCommonAddr::getEffectiveAddress() const {
  if (_publicAddress.isValid()) return _publicAddress;
  if (_localAddresses.getCount() > 0) return _localAddresses[0];
  return nhAddr();
}

void nhCommonAddr::computeHash() {
  uint8_t wire[nhAddr::kWireSize];
  getEffectiveAddress().serialize(wire, sizeof(wire), 0, nullptr);
  uint8_t digest[nhHashTiger192::kDigestLength] = {};
  uint32_t length = sizeof(digest);
  nhHashTiger192 tiger;
  tiger.hash(wire, sizeof(wire), digest, &length);
  _hash = uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 | uint32_t(digest[3]) << 24;
}

bool nhCommonAddr::addLocalAddress(const nhAddr& address) {
  bool added = _localAddresses.pushBack(address);
  computeHash();
  return added;
}

void nhCommonAddr::setPublicAddress(const nhAddr& address) {
  _publicAddress = address;
  computeHash();
}

bool nhCommonAddr::operator==(const nhCommonAddr& other) const {
  return _hash == other._hash && getEffectiveAddress() == other.getEffectiveAddress();
}

bool nhCommonAddr::serialize(uint8_t* buffer, uint32_t size) const {
  uint32_t at = 0;
  for (uint32_t i = 0; i < kLocalSlots; ++i) {
    nhAddr slot = i < _localAddresses.getCount() ? _localAddresses[i] : nhAddr();
    if (!slot.serialize(buffer, size, at, &at)) return false;
  }
  if (!_publicAddress.serialize(buffer, size, at, &at)) return false;
  return nhBytePacker::appendBuffer(buffer, size, at, &at, &_natType, 1);
}

bool nhCommonAddr::deserialize(const nhCommonAddr* own, const uint8_t* buffer, uint32_t size) {
  _localAddresses.clear();
  if (!buffer) {
    computeHash();
    _own = false;
    return false;
  }
  bool ok = true;
  uint32_t at = 0;
  for (uint32_t i = 0; i < kLocalSlots && ok; ++i) {
    nhAddr slot;
    if (!slot.deserialize(buffer, size, at, &at)) {
      ok = false;
      break;
    }
    if (slot.isValid()) _localAddresses.pushBack(slot);
  }
  at = kLocalSlots * nhAddr::kWireSize;
  nhAddr publicAddress;
  uint8_t natType = 1;
  if (publicAddress.deserialize(buffer, size, at, &at)) _publicAddress = publicAddress;
  else ok = false;
  if (nhBytePacker::removeBuffer(buffer, size, at, &at, &natType, 1)) _natType = natType;
  else ok = false;
  computeHash();
  _own = own && *own == *this;
  return ok;
}
