#pragma once

#include <cstdint>

// An IPv4 address in network byte order. The pattern 0xFF00FF00 marks the
// invalid (blank) address, which a new nhInAddr holds.
class nhInAddr {
 public:
  static constexpr uint32_t kBlank = 0xFF00FF00u;
  // The wire form: the 4 bytes as stored.
  static constexpr uint32_t kWireSize = 4;

  nhInAddr() = default;
  explicit nhInAddr(uint32_t networkOrder) : _address(networkOrder) {}
  nhInAddr(const nhInAddr&) = default;
  nhInAddr& operator=(const nhInAddr&) = default;
  ~nhInAddr() { _address = 0xDEADBEEFu; }

  bool operator==(const nhInAddr& other) const { return _address == other._address; }
  bool operator!=(const nhInAddr& other) const { return _address != other._address; }

  bool isValid() const { return _address != kBlank; }
  uint32_t getNetworkOrder() const { return _address; }

  // The dotted text cut to the buffer (always terminated when size > 0);
  // answers its length. A blank address writes an empty text and answers 0.
  uint32_t toString(char* buffer, uint32_t size) const;

  bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);

 private:
  uint32_t _address = kBlank;
};

// An IPv4 address and a port (host order). Wire form, 6 bytes: the address
// in network byte order, then the port little-endian.
class nhAddr {
 public:
  static constexpr uint32_t kWireSize = 6;
  // "255.255.255.255:65535" and its terminator.
  static constexpr uint32_t kMaxTextSize = 22;

  nhAddr() = default;
  nhAddr(const nhInAddr& address, uint16_t port) : _address(address), _port(port) {}
  nhAddr(uint32_t networkOrder, uint16_t port) : _address(networkOrder), _port(port) {}

  bool operator==(const nhAddr& other) const { return _port == other._port && _address == other._address; }
  bool operator!=(const nhAddr& other) const { return !(*this == other); }

  const nhInAddr& getAddress() const { return _address; }
  uint16_t getPort() const { return _port; }
  bool isValid() const { return _address.isValid(); }

  // "<address>:<port>"; a blank address gives only ":<port>".
  uint32_t toString(char* buffer, uint32_t size) const;

  bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);

 private:
  nhInAddr _address;
  uint16_t _port = 0;
};
