#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhSocket/nh_addr.h"

// How a host can be reached: its local addresses, its public address and its
// NAT type (1 by default). The hash is the first 4 bytes (memory order) of
// the Tiger-192 digest of the effective address's 6-byte wire form; the
// effective address is the public one when valid, else the first local one,
// else a blank one.
//
// Wire form, 37 bytes:
//   [5 local addresses, 6 bytes each | public address, 6 bytes | NAT type]
// Slots past the local addresses carry a blank address with port 0.
class nhCommonAddr : public nhRefCounted {
 public:
  static constexpr uint32_t kLocalSlots = 5;
  static constexpr uint32_t kWireSize = kLocalSlots * nhAddr::kWireSize + nhAddr::kWireSize + 1;

  nhCommonAddr();
  explicit nhCommonAddr(const nhAddr& address);

  bool serialize(uint8_t* buffer, uint32_t size) const;
  // Reads the wire form. own, when given, is this host's own address: the
  // result is marked own when it equals it. False when the bytes are short;
  // the list then holds the slots read so far.
  bool deserialize(const nhCommonAddr* own, const uint8_t* buffer, uint32_t size);

  bool operator==(const nhCommonAddr& other) const;
  bool operator!=(const nhCommonAddr& other) const { return !(*this == other); }

  nhAddr getEffectiveAddress() const;
  const nhArray<nhAddr>& getLocalAddresses() const { return _localAddresses; }
  bool addLocalAddress(const nhAddr& address);
  const nhAddr& getPublicAddress() const { return _publicAddress; }
  void setPublicAddress(const nhAddr& address);
  uint8_t getNATType() const { return _natType; }
  void setNATType(uint8_t natType) { _natType = natType; }
  uint32_t getHash() const { return _hash; }
  bool isOwn() const { return _own; }

 private:
  void computeHash();

  nhArray<nhAddr> _localAddresses;
  nhAddr _publicAddress;
  uint8_t _natType = 1;
  uint32_t _hash = 0;
  bool _own = false;  // equals the own address its deserialisation was given
};
