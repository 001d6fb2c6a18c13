// The SDK's serialisation buffers against the plainest code that moves the
// same bytes. Each pair does the same work on the same data:
//   ByteWrite/ByteRead (typed and untyped): a task-reply-sized message of 60
//     records (UInt32, UInt64, Bool, a 20-character string, a 16-byte blob)
//     through nhByteBuffer, against a loop of memcpy calls that lays out the
//     identical bytes (code bytes included for the typed form) into a block
//     of the same size, and reads them back;
//   BitWrite/BitRead: 5-bit type codes, 32-bit values, ranged integers (10
//     bits) and 1024-bit blocks through nhBitBuffer, against a plain 64-bit
//     shift accumulator writing and reading the same bit stream.
// Both sides allocate their buffer once per message.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_core.h"

namespace {

constexpr int kRecords = 60;

// Both writers copy field by field, so the struct's padding stays out of the message. The name
// needs 21 of its 24 bytes: 20 characters and the terminating zero.
struct Record {
  uint32_t id;
  uint64_t size;
  bool flag;
  char name[24];
  uint8_t blob[16];
};

// Built once, on the first call. The byte benchmarks reach it through messageSize before their
// timed loops, so the formatting costs no measured time.
const std::vector<Record>& records() {
  static std::vector<Record> r = [] {
    std::vector<Record> out(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      out[size_t(i)].id = uint32_t(1000 + i);
      // From i = 35 on the product no longer fits in 32 bits (35 * 123456789 = 4320987615), so the
      // field really uses its 64-bit width.
      out[size_t(i)].size = uint64_t(i) * 123456789ull;
      out[size_t(i)].flag = i % 2;
      std::snprintf(out[size_t(i)].name, sizeof(Record::name), "slot_file_%04d.dat__", i);
      for (int k = 0; k < 16; ++k) out[size_t(i)].blob[k] = uint8_t(i + k);
    }
    return out;
  }();
  return r;
}

// Gets the size by making the same calls as writeOurs on a buffer created with size 0. The two
// call sequences must stay alike, because the result sizes the blocks that writePlain fills
// without a bounds check.
uint32_t messageSize(bool typed) {
  nhByteBuffer counting(0u, typed);
  for (const Record& r : records()) {
    counting.writeUInt32(r.id);
    counting.writeUInt64(r.size);
    counting.writeBool(r.flag);
    counting.writeString(r.name, sizeof(r.name));
    counting.writeBlob(r.blob, sizeof(r.blob));
  }
  return counting.getSize();
}

void writeOurs(nhByteBuffer& b) {
  for (const Record& r : records()) {
    b.writeUInt32(r.id);
    b.writeUInt64(r.size);
    b.writeBool(r.flag);
    b.writeString(r.name, sizeof(r.name));
    b.writeBlob(r.blob, sizeof(r.blob));
  }
}

// The same bytes as writeOurs, by memcpy.
size_t writePlain(uint8_t* out, bool typed) {
  uint8_t* p = out;
  auto code = [&](uint8_t c) {
    if (typed) *p++ = c;
  };
  for (const Record& r : records()) {
    code(8);
    std::memcpy(p, &r.id, 4);
    p += 4;
    code(10);
    std::memcpy(p, &r.size, 8);
    p += 8;
    code(1);
    *p++ = r.flag ? 1 : 0;
    code(16);
    // The terminating zero travels with the string; the plain reader finds the string's end by it.
    size_t n = std::strlen(r.name) + 1;
    std::memcpy(p, r.name, n);
    p += n;
    // A blob carries two codes, its own and one for the 32-bit length that follows. The length
    // itself is written in the untyped form too.
    code(19);
    code(8);
    uint32_t blobSize = sizeof(r.blob);
    std::memcpy(p, &blobSize, 4);
    p += 4;
    std::memcpy(p, r.blob, sizeof(r.blob));
    p += sizeof(r.blob);
  }
  return size_t(p - out);
}

void BM_ByteWriteOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_ByteWritePlain");
  bool typed = state.range(0) != 0;
  uint32_t size = messageSize(typed);
  for (auto _ : state) {
    // Constructed inside the loop so that buffer setup and teardown are timed, as malloc and free
    // are on the plain side.
    nhByteBuffer b(size, typed);
    writeOurs(b);
    benchmark::DoNotOptimize(b.getData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ByteWritePlain(benchmark::State& state) {
  bool typed = state.range(0) != 0;
  uint32_t size = messageSize(typed);
  for (auto _ : state) {
    auto* out = static_cast<uint8_t*>(std::malloc(size));
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(writePlain(out, typed));
    benchmark::ClobberMemory();
    std::free(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ByteReadOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_ByteReadPlain");
  bool typed = state.range(0) != 0;
  uint32_t size = messageSize(typed);
  nhByteBuffer source(size, typed);
  writeOurs(source);
  for (auto _ : state) {
    nhByteBuffer b(source.getData(), size, typed);
    uint64_t sum = 0;
    for (int i = 0; i < kRecords; ++i) {
      uint32_t id;
      uint64_t s;
      bool flag;
      char name[24];
      uint8_t blob[16];
      // Passed by address to readBlob, so it is set to the capacity of blob again for each record.
      uint32_t blobLength = sizeof(blob);
      b.readUInt32(&id);
      b.readUInt64(&s);
      b.readBool(&flag);
      b.readString(name, sizeof(name));
      b.readBlob(blob, &blobLength);
      // One value from each field goes into the sum, which DoNotOptimize keeps alive, so the reads
      // can't be dropped as unused.
      sum += id + s + flag + uint64_t(name[10]) + blob[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ByteReadPlain(benchmark::State& state) {
  bool typed = state.range(0) != 0;
  uint32_t size = messageSize(typed);
  std::vector<uint8_t> source(size);
  writePlain(source.data(), typed);
  for (auto _ : state) {
    // The same copy of the received bytes, then field by field with the
    // same checks a careful hand-written reader makes.
    auto* in = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(in, source.data(), size);
    const uint8_t* p = in;
    const uint8_t* end = in + size;
    uint64_t sum = 0;
    bool ok = true;
    // Steps over one code byte in the typed form and does nothing in the untyped one. A mismatch
    // clears ok for good, and the loop condition then stops before the next record.
    auto code = [&](uint8_t c) {
      if (!typed) return;
      ok = ok && p < end && *p == c;
      ++p;
    };
    for (int i = 0; i < kRecords && ok; ++i) {
      uint32_t id;
      uint64_t s;
      char name[24];
      uint8_t blob[16];
      uint32_t blobLength;
      code(8);
      std::memcpy(&id, p, 4);
      p += 4;
      code(10);
      std::memcpy(&s, p, 8);
      p += 8;
      code(1);
      bool flag = *p++ != 0;
      code(16);
      const void* zero = std::memchr(p, 0, size_t(end - p));
      // n counts the terminator, so a 20-character name gives 21. Without a zero in the remaining
      // bytes n is 0 and p stays where it is.
      size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - p) + 1 : 0;
      // The copy is capped at the size of name, but p moves on by the full n, to stay in step with
      // the stream.
      std::memcpy(name, p, n < sizeof(name) ? n : sizeof(name));
      p += n;
      code(19);
      code(8);
      std::memcpy(&blobLength, p, 4);
      p += 4;
      std::memcpy(blob, p, blobLength < sizeof(blob) ? blobLength : sizeof(blob));
      p += blobLength;
      sum += id + s + flag + uint64_t(name[10]) + blob[3];
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(ok);
    std::free(in);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The bit-stream workload: per item a 5-bit code, a 32-bit value, a 10-bit
// ranged value; every 16th item also a 1024-bit block.
constexpr int kBitItems = 256;
uint8_t g_block[128];

void BM_BitWriteOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_BitWritePlain");
  for (auto _ : state) {
    // An item takes 47 bits (5 + 32 + 10), counted here as 48; the 16 blocks add 1024 bits each,
    // and 64 bits are spare.
    nhBitBuffer b(kBitItems * 48 + 16 * 1024 + 64, true);
    for (int i = 0; i < kBitItems; ++i) {
      // The product wraps modulo 2^32, which gives widely spread values: i = 2 yields 1013904226.
      b.writeUInt32(uint32_t(i) * 2654435761u);  // code 8 in 5 bits, then 32 bits
      b.writeRangedUInt32(uint32_t(i) % 1000, 0, 1000, false);
      if (i % 16 == 0) b.writeBits(g_block, 1024);
    }
    benchmark::DoNotOptimize(b.getData());
    benchmark::ClobberMemory();
  }
}

// A plain LSB-first 64-bit accumulator writer.
struct PlainBitWriter {
  uint8_t* out;
  uint64_t acc = 0;
  uint32_t n = 0;
  size_t at = 0;
  // v must have no bits set above its lowest `bits`, or they would be ORed into the fields that
  // follow. Between calls n stays below 64.
  void put(uint64_t v, uint32_t bits) {
    acc |= v << n;
    n += bits;
    if (n >= 64) {
      std::memcpy(out + at, &acc, 8);
      at += 8;
      n -= 64;
      // Keeps the part of v that did not fit. With n = 60 and 10 bits, four bits complete the
      // stored word, n becomes 6 and acc is v >> 4. The test for zero avoids a shift by 64 when a
      // full word ends exactly here.
      acc = n ? v >> (bits - n) : 0;
    }
  }
  // Works in whole 32-bit words, so bits should be a multiple of 32; 1024 makes 32 puts.
  void block(const uint8_t* src, uint32_t bits) {
    for (uint32_t k = 0; k < bits; k += 32) {
      uint32_t w;
      std::memcpy(&w, src + k / 8, 4);
      put(w, 32);
    }
  }
  // Stores a full 8 bytes however few bits are pending, so the output block needs that much room
  // beyond the last whole word.
  void flush() { std::memcpy(out + at, &acc, 8); }
};

void BM_BitWritePlain(benchmark::State& state) {
  for (auto _ : state) {
    auto* out = static_cast<uint8_t*>(std::malloc((kBitItems * 48 + 16 * 1024 + 64) / 8 + 16));
    benchmark::DoNotOptimize(out);
    PlainBitWriter w{out};
    // One set bit precedes the first item; BM_BitReadPlain skips it by starting its reader at
    // position 1.
    w.put(1, 1);
    for (int i = 0; i < kBitItems; ++i) {
      w.put(8, 5);
      w.put(uint32_t(i) * 2654435761u, 32);
      w.put(uint32_t(i) % 1000, 10);
      if (i % 16 == 0) w.block(g_block, 1024);
    }
    w.flush();
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(out);
  }
}

void BM_BitReadOurs(benchmark::State& state) {
  state.SetLabel("peer: BM_BitReadPlain");
  nhBitBuffer source(0u, true);
  for (int i = 0; i < kBitItems; ++i) {
    source.writeUInt32(uint32_t(i) * 2654435761u);
    source.writeRangedUInt32(uint32_t(i) % 1000, 0, 1000, false);
    if (i % 16 == 0) source.writeBits(g_block, 1024);
  }
  for (auto _ : state) {
    nhBitBuffer b(source.getData(), source.getBitCount(), true);
    uint64_t sum = 0;
    uint8_t block[128];
    for (int i = 0; i < kBitItems; ++i) {
      uint32_t v = 0, r = 0;
      b.readUInt32(&v);
      b.readRangedUInt32(&r, 0, 1000, false);
      if (i % 16 == 0) b.readBits(block, 1024);
      // On items without a block this adds the byte from the latest one. Item 0 reads a block, so
      // the array is filled before its first use.
      sum += v + r + block[5];
    }
    benchmark::DoNotOptimize(sum);
  }
}

struct PlainBitReader {
  const uint8_t* in;
  uint64_t bitCount;
  uint64_t pos = 0;
  bool failed = false;
  // Loads 8 bytes from the byte holding pos and shifts off the bits already read: at pos 38 it
  // loads from byte 4 and shifts by 6. As the shift can reach 7, one call can deliver at most 57
  // bits. A read past bitCount sets failed, returns 0 and leaves pos alone.
  uint64_t get(uint32_t bits) {
    if (pos + bits > bitCount) {
      failed = true;
      return 0;
    }
    uint64_t w;
    std::memcpy(&w, in + pos / 8, 8);
    uint64_t v = (w >> (pos % 8)) & ((uint64_t(1) << bits) - 1);
    pos += bits;
    return v;
  }
};

void BM_BitReadPlain(benchmark::State& state) {
  nhBitBuffer source(0u, true);
  for (int i = 0; i < kBitItems; ++i) {
    source.writeUInt32(uint32_t(i) * 2654435761u);
    source.writeRangedUInt32(uint32_t(i) % 1000, 0, 1000, false);
    if (i % 16 == 0) source.writeBits(g_block, 1024);
  }
  size_t bytes = source.getLength();
  for (auto _ : state) {
    // The 8 extra zeroed bytes let get load a whole word near the end of the stream without
    // leaving the block.
    auto* in = static_cast<uint8_t*>(std::malloc(bytes + 8));
    std::memcpy(in, source.getData(), bytes);
    std::memset(in + bytes, 0, 8);
    PlainBitReader r{in, source.getBitCount(), 1};
    uint64_t sum = 0;
    uint8_t block[128];
    for (int i = 0; i < kBitItems; ++i) {
      bool codeOk = r.get(5) == 8;
      uint64_t v = r.get(32);
      uint64_t ranged = r.get(10);
      if (i % 16 == 0) {
        uint32_t words[32];
        for (uint32_t& w : words) w = uint32_t(r.get(32));
        std::memcpy(block, words, sizeof(block));
      }
      sum += v + ranged + block[5] + codeOk;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(r.failed);
    std::free(in);
  }
}

}  // namespace

// Argument 1 runs the typed form, 0 the untyped one.
BENCHMARK(BM_ByteWriteOurs)->Arg(1)->Arg(0);
BENCHMARK(BM_ByteWritePlain)->Arg(1)->Arg(0);
BENCHMARK(BM_ByteReadOurs)->Arg(1)->Arg(0);
BENCHMARK(BM_ByteReadPlain)->Arg(1)->Arg(0);
BENCHMARK(BM_BitWriteOurs);
BENCHMARK(BM_BitWritePlain);
BENCHMARK(BM_BitReadOurs);
BENCHMARK(BM_BitReadPlain);

int main(int argc, char** argv) {
  nhCore::init(true);
  // Filled before the benchmarks run, since both bit writers and the sources of both bit readers
  // take their blocks from it. Values wrap at 256: k = 37 gives 3.
  for (int k = 0; k < 128; ++k) g_block[k] = uint8_t(k * 7);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  nhCore::quit();
  return 0;
}
