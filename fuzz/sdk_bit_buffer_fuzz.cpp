// Reads arbitrary bytes as a received bit stream, the way the authentication
// reply and discovery datagrams are read, and as a kind-byte message; every
// value read is used.

#include <cstddef>
#include <cstdint>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_core.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nhCore::init(true);
  return 0;
}

namespace {

uint64_t readAll(nhBitBuffer& b, uint8_t plan) {
  uint64_t sum = 0;
  for (int step = 0; step < 200; ++step) {
    bool ok = false;
    uint32_t v = 0;
    switch ((plan + step) % 6) {
      case 0:
        ok = b.readUInt32(&v);
        break;
      case 1:
        ok = b.readRangedUInt32(&v, 0, 1000, true);
        break;
      case 2:
        ok = b.readRangedUInt32(&v, 7, 7, false);
        break;
      case 3:
        ok = b.readDataType(uint8_t(plan & 31));
        break;
      case 4: {
        uint8_t block[128];
        ok = b.readBits(block, 1024);
        if (ok) v = block[0] + block[127];
        break;
      }
      default:
        ok = b.readBits(&v, uint32_t(plan % 33));
        break;
    }
    sum += v;
    if (!ok) break;
  }
  return sum + b.hasFailed() + b.getBitsLeft();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 16) return 0;
  uint8_t plan = data[0];
  uint32_t bits = uint32_t(size - 1) * 8;
  if (plan & 0x80) bits -= plan % 8;  // streams that end inside a byte
  nhReference<nhBitBuffer> stream = nhNew<nhBitBuffer>(data + 1, bits, true);
  uint64_t sum = readAll(*stream, plan);
  // A kind-byte message: the receiver takes the first byte off.
  nhReference<nhBitBuffer> message = nhNew<nhBitBuffer>(data + 2, uint32_t(size - 2) * 8, true);
  sum += data[1] + readAll(*message, uint8_t(plan + 1));
  // The same bits appended to an untyped buffer.
  nhReference<nhBitBuffer> appended = nhNew<nhBitBuffer>(data + 1, bits, false);
  sum += readAll(*appended, uint8_t(plan + 2));
  volatile uint64_t keep = sum;
  (void)keep;
  return 0;
}
