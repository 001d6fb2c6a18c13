// Reads arbitrary bytes as the 37-byte wire form of a common address (and as
// 6-byte addresses), prints what was read and writes it back: a successful
// read must round-trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhSocket/nh_common_addr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nhCore::init(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  nhReference<nhCommonAddr> own = nhNew<nhCommonAddr>(nhAddr(0x0100007F, 3074));
  nhReference<nhCommonAddr> read = nhNew<nhCommonAddr>();
  bool ok = read->deserialize(own.get(), data, uint32_t(size));
  char text[nhAddr::kMaxTextSize];
  uint64_t sum = 0;
  for (uint32_t i = 0; i < read->getLocalAddresses().getCount(); ++i) {
    sum += read->getLocalAddresses()[i].toString(text, sizeof(text));
  }
  sum += read->getPublicAddress().toString(text, sizeof(text)) + read->getHash() + read->isOwn();
  if (ok) {
    uint8_t wire[nhCommonAddr::kWireSize];
    if (!read->serialize(wire, sizeof(wire))) std::abort();
    nhReference<nhCommonAddr> again = nhNew<nhCommonAddr>();
    if (!again->deserialize(nullptr, wire, sizeof(wire)) || !(*again == *read)) std::abort();
  }
  for (uint32_t at = 0; at + nhAddr::kWireSize <= size && at < 64; at += nhAddr::kWireSize) {
    nhAddr a;
    uint32_t next = 0;
    if (a.deserialize(data, uint32_t(size), at, &next)) sum += a.toString(text, 8);
  }
  volatile uint64_t keep = sum;
  (void)keep;
  return 0;
}
