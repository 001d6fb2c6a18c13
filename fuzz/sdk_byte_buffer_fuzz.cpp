// Reads arbitrary bytes as a received byte buffer, the way remote-task replies
// and push messages are read: the first input byte picks typed or untyped,
// the second the order of readers; every value read is used.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_core.h"

// libFuzzer calls this once before the first input, so the library is set up before any buffer is
// created.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nhCore::init(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two control bytes are required, so data + 2 is in range and a two-byte input gives a buffer of
  // length zero.
  if (size < 2 || size > 1u << 20) return 0;
  bool typed = data[0] & 1;
  uint8_t plan = data[1];
  nhReference<nhByteBuffer> b = nhNew<nhByteBuffer>(data + 2, uint32_t(size - 2), typed);
  uint64_t sum = 0;
  // At most 256 reads are made, and the first failed one ends the run. With plan 9 the order is
  // array, float, bool, uint8 and so on, since (9 + 2) % 11 is 0.
  for (int step = 0; step < 256; ++step) {
    bool ok = false;
    switch ((plan + step) % 11) {
      case 0: {
        bool v = false;
        ok = b->readBool(&v);
        sum += v;
        break;
      }
      case 1: {
        uint8_t v = 0;
        ok = b->readUInt8(&v);
        sum += v;
        break;
      }
      case 2: {
        uint16_t v = 0;
        ok = b->readUInt16(&v);
        sum += v;
        break;
      }
      case 3: {
        uint32_t v = 0;
        ok = b->readUInt32(&v);
        sum += v;
        break;
      }
      case 4: {
        int64_t v = 0;
        ok = b->readInt64(&v);
        sum += uint64_t(v);
        break;
      }
      case 5: {
        uint64_t v = 0;
        ok = b->readUInt64(&v);
        sum += v;
        break;
      }
      // strlen runs even after a failed read, so readString has to terminate the array on failure
      // too.
      case 6: {
        char text[16];
        ok = b->readString(text, sizeof(text));
        sum += std::strlen(text);  // always terminated
        break;
      }
      case 7: {
        uint8_t blob[8];
        uint32_t length = sizeof(blob);
        ok = b->readBlob(blob, &length);
        if (ok) {
          // The sum stops at the 8 bytes of blob even if the length that comes back is larger.
          for (uint32_t i = 0; i < (length < sizeof(blob) ? length : sizeof(blob)); ++i) sum += blob[i];
        }
        break;
      }
      case 8: {
        void* block = nullptr;
        uint32_t length = 0;
        ok = b->readBlob(&block, &length);
        if (ok && block) {
          const auto* p = static_cast<const uint8_t*>(block);
          for (uint32_t i = 0; i < length; ++i) sum += p[i];
        }
        // The block is the caller's to release, and this runs on the failure path as well.
        nhMemory::deallocate(block);
        break;
      }
      case 9: {
        uint32_t count = 0;
        ok = b->readArrayStart(8, &count);
        // The count comes from the input, so a huge one ends at the first element that cannot be
        // read.
        for (uint32_t i = 0; ok && i < count; ++i) {
          uint32_t v = 0;
          ok = b->readUInt32(&v);
          sum += v;
        }
        b->readArrayEnd();
        break;
      }
      default: {
        float f = 0;
        ok = b->readFloat32(&f);
        // NaN is the one value unequal to itself and adds 0. The float is not cast, because
        // converting NaN or an out-of-range value to an integer is undefined.
        sum += f == f ? 1 : 0;
        sum += b->peekByte();
        break;
      }
    }
    if (!ok) break;
  }
  volatile uint64_t keep = sum;
  (void)keep;
  return 0;
}
