/*
 * Checks the bit stream of nhBitBuffer: one header bit that says whether type codes are present,
 * then values packed lowest bit first, with a 5-bit code ahead of each typed value. Many tests
 * write into a buffer and read back from the same one, which works because it keeps its read
 * position apart from its end. Others build a second buffer over the finished bytes, as a receiver
 * would. Expected bit counts are worked out by hand, so a change of layout shows up as a wrong
 * count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "sdk_test_support.h"

using sdktest::LogCapture;
using sdktest::SdkTest;

namespace {

using NhBitBuffer = SdkTest;

// The stream bit at a position, read straight off the bytes.
int bitAt(const nhBitBuffer& b, uint32_t k) { return (b.getData()[k / 8] >> (k % 8)) & 1; }

// Bit 0 is the header, bits 1 to 5 hold the code 8 and the value starts at bit 6, so the first
// byte is 1 + 16 + 64 = 0x51. The 1 + 5 + 32 = 38 bits round up to 5 bytes.
TEST_F(NhBitBuffer, TypedUInt32LaysOutItsBitsLeastSignificantFirst) {
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(64u, true);
  ASSERT_TRUE(b->writeDataType(8));
  uint32_t one = 1;
  ASSERT_TRUE(b->writeBits(&one, 32));
  EXPECT_EQ(b->getData()[0], 0x51);
  std::vector<int> bits;
  for (uint32_t k = 0; k < 8; ++k) bits.push_back(bitAt(*b, k));
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(b->getBitCount(), 38u);
  EXPECT_EQ(b->getLength(), 5u);
  uint32_t read = 0;
  // The code and the raw bits written separately above read back as one typed value, since
  // writeBits() adds no code of its own.
  EXPECT_TRUE(b->readUInt32(&read));
  EXPECT_EQ(read, 1u);
}

// The width is what max - min needs, and the value is stored as its distance from min: 300 in
// 100..355 is 200 in 8 bits. A range of one value, 7..7, takes no bits at all.
TEST_F(NhBitBuffer, RangedValuesTakeTheBitsOfTheirRange) {
  struct Case {
    uint32_t min, max, bits, value;
  } cases[] = {{0, 31, 5, 17}, {7, 7, 0, 7}, {0, 1000, 10, 999}, {0, 1, 1, 1},
               {100, 355, 8, 300}, {0, 0xFFFFFFFFu, 32, 0xFFFFFFF0u}, {5, 6, 1, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(nhBitBuffer::getRangeBits(c.min, c.max), c.bits);
    nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, false);
    ASSERT_TRUE(b->writeRangedUInt32(c.value, c.min, c.max, true));  // no header when untyped
    EXPECT_EQ(b->getBitCount(), 1 + c.bits);
    // Starts at a value no case expects, so the 7..7 case proves that the reader sets the result
    // even when it reads no bits.
    uint32_t out = 12345;
    EXPECT_TRUE(b->readRangedUInt32(&out, c.min, c.max, true));
    EXPECT_EQ(out, c.value) << c.min << ".." << c.max;
    EXPECT_EQ(b->getReadPosition(), 1 + c.bits);
  }
  // Out-of-range values are clamped on the way in.
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, false);
  // 50 becomes 20, stored as 20 - 10 = 10 in the 4 bits of this range.
  b->writeRangedUInt32(50, 10, 20, false);
  uint32_t out = 0;
  b->readRangedUInt32(&out, 10, 20, false);
  EXPECT_EQ(out, 20u);
}

TEST_F(NhBitBuffer, ARangeHeaderMismatchIsReportedAndTheReadGoesOn) {
  LogCapture log;
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, true);
  ASSERT_TRUE(b->writeRangedUInt32(9, 0, 15, true));
  // The header bit, the range code, both bounds as typed 32-bit values, then 4 bits for 0..15: 84
  // bits in all.
  EXPECT_EQ(b->getBitCount(), 1u + 5 + (5 + 32) * 2 + 4);
  // Gives the too-wide read below a bit to take: the lowest bit of this byte is 1 and becomes the
  // fifth bit, worth 16.
  uint8_t more = 1;
  ASSERT_TRUE(b->writeBits(&more, 8));
  uint32_t out = 0;
  EXPECT_TRUE(b->readRangedUInt32(&out, 0, 31, true));
  EXPECT_EQ(out, 9u + 16u);  // 5 bits where 4 were written: the next bit is read too
  EXPECT_TRUE(log.has("Range error. Expected: (0,31), read: (0,15)"));
  EXPECT_EQ(log.channelOf("Range error"), "err/nhCore/bitBuffer");
  EXPECT_FALSE(b->hasFailed());

  // A wrong type code makes the read fail, while differing bounds are only logged.
  nhReference<nhBitBuffer> wrongCode = nhNew<nhBitBuffer>(0u, true);
  wrongCode->writeUInt32(3);
  EXPECT_FALSE(wrongCode->readRangedUInt32(&out, 0, 7, true));
  EXPECT_TRUE(log.has("Expected: RangeUInt32 , read: UInt32 "));
}

TEST_F(NhBitBuffer, AReadPastTheEndSetsAFlagThatStays) {
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, false);
  uint32_t v = 0xABCDE;
  b->writeBits(&v, 20);
  uint32_t out = 0;
  // The stream holds 21 bits, but the header bit is already behind the read position, so 20 are
  // left. The refused read takes none of them, and the 20-bit read below still gets the whole
  // value.
  EXPECT_FALSE(b->readBits(&out, 21));
  EXPECT_TRUE(b->hasFailed());
  EXPECT_EQ(b->getReadPosition(), 1u);
  EXPECT_TRUE(b->readBits(&out, 20));
  EXPECT_EQ(out, 0xABCDEu);
  EXPECT_TRUE(b->hasFailed());  // never cleared
  EXPECT_FALSE(b->readUInt32(&out));
  // Reading no bits succeeds even at the end of the stream and with the failure flag set.
  EXPECT_TRUE(b->readBits(&out, 0));
  uint32_t ranged = 0;
  EXPECT_FALSE(b->readRangedUInt32(&ranged, 0, 1000, false));
}

TEST_F(NhBitBuffer, BitsRoundTripAtEveryOffsetAndWidth) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(8u, false);
  struct Written {
    std::vector<uint8_t> bytes;
    uint32_t bits;
  };
  std::vector<Written> written;
  std::vector<int> reference = {0};  // the header bit
  for (int i = 0; i < 400; ++i) {
    // Widths 0 to 129 come once each, then random ones up to 1099. Their running sum moves the
    // start of each write to different bit offsets.
    uint32_t bits = i < 130 ? uint32_t(i) : uint32_t(rng() % 1100);
    Written w{std::vector<uint8_t>((bits + 7) / 8), bits};
    for (auto& byte : w.bytes) byte = uint8_t(rng());
    ASSERT_TRUE(b->writeBits(w.bytes.data(), bits));
    for (uint32_t k = 0; k < bits; ++k) reference.push_back((w.bytes[k / 8] >> (k % 8)) & 1);
    written.push_back(std::move(w));
  }
  ASSERT_EQ(b->getBitCount(), reference.size());
  for (uint32_t k = 0; k < reference.size(); ++k) ASSERT_EQ(bitAt(*b, k), reference[k]) << k;
  for (const Written& w : written) {
    // The extra byte at the end is a guard that a read must leave at 0xEE.
    std::vector<uint8_t> out(w.bytes.size() + 1, 0xEE);
    ASSERT_TRUE(b->readBits(out.data(), w.bits));
    for (uint32_t k = 0; k < w.bits; ++k) {
      ASSERT_EQ((out[k / 8] >> (k % 8)) & 1, (w.bytes[k / 8] >> (k % 8)) & 1);
    }
    if (w.bits % 8) {
      EXPECT_EQ(out[w.bits / 8] >> (w.bits % 8), 0) << "the spare high bits are clear";
    }
    EXPECT_EQ(out[w.bytes.size()], 0xEE) << "nothing past the destination";
  }
  EXPECT_FALSE(b->hasFailed());
  EXPECT_EQ(b->getBitsLeft(), 0u);
}

TEST_F(NhBitBuffer, AKindByteMessageReadsAsTheReceiverBuildsIt) {
  // The sender: over the kind byte, a single 1 bit written untyped, then
  // typed values.
  uint8_t kind = 34;
  // The last argument says that the bytes already are a stream, so their bit 0 is taken as the
  // header and decides the type checks.
  nhReference<nhBitBuffer> sent = nhNew<nhBitBuffer>(&kind, 8u, true);
  EXPECT_FALSE(sent->isTypeChecked());  // bit 0 of 34 is 0
  sent->setTypeChecked(false);
  uint8_t one = 1;
  // This 1 lands in bit 0 of the second byte, which the receiver takes as its header bit, turning
  // its type checks on.
  ASSERT_TRUE(sent->writeBits(&one, 1));
  sent->setTypeChecked(true);
  ASSERT_TRUE(sent->writeUInt32(0xCAFEF00Du));
  ASSERT_TRUE(sent->writeUInt32(77));
  ASSERT_EQ(sent->getData()[0], 34);

  // The receiver takes the kind byte off and builds a stream over the rest.
  const uint8_t* wire = sent->getData();
  // 8 + 1 + 37 + 37 = 83 bits fill 11 bytes. The receiver gets 10 of them, 80 bits, of which the
  // last 5 are padding.
  uint32_t restBytes = sent->getLength() - 1;
  nhReference<nhBitBuffer> received = nhNew<nhBitBuffer>(wire + 1, restBytes * 8, true);
  EXPECT_TRUE(received->isTypeChecked());
  EXPECT_EQ(received->getReadPosition(), 1u);
  uint32_t a = 0, b = 0;
  EXPECT_TRUE(received->readUInt32(&a));
  EXPECT_TRUE(received->readUInt32(&b));
  EXPECT_EQ(a, 0xCAFEF00Du);
  EXPECT_EQ(b, 77u);
}

TEST_F(NhBitBuffer, ConstructionOverBytesWithoutTheStreamFlagAppendsThem) {
  const uint8_t bytes[] = {0xFF, 0x01};
  // Without the flag a fresh header bit goes in front of the 9 given bits, which makes 10.
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(bytes, 9u, false);
  EXPECT_FALSE(b->isTypeChecked());
  EXPECT_EQ(b->getBitCount(), 10u);
  uint16_t out = 0;
  EXPECT_TRUE(b->readBits(&out, 9));
  EXPECT_EQ(out, 0x1FF);

  nhReference<nhBitBuffer> empty = nhNew<nhBitBuffer>(nullptr, 0u, true);
  EXPECT_EQ(empty->getBitCount(), 1u);  // just a 0 header bit
}

TEST_F(NhBitBuffer, TypeCodesAreCheckedAndCappedAt31) {
  LogCapture log;
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, true);
  ASSERT_TRUE(b->writeDataType(100));  // written as 31
  ASSERT_TRUE(b->writeDataType(16));
  // The mismatch consumes the 5 bits of the capped code, so the next call finds the 16 behind it.
  EXPECT_FALSE(b->readDataType(16));
  EXPECT_TRUE(log.has("Expected: String , read: Unknown Type "));
  EXPECT_TRUE(b->readDataType(16));
  EXPECT_FALSE(b->readDataType(16));  // nothing left
  EXPECT_TRUE(b->hasFailed());
}

TEST_F(NhBitBuffer, DamagedStreamsNeverReadOutsideTheData) {
  nhReference<nhBitBuffer> m = nhNew<nhBitBuffer>(0u, true);
  uint8_t kind = 27;
  uint8_t token[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(m->writeDataType(3) && m->writeBits(&kind, 8) && m->writeDataType(21) && m->writeBits(token, 64) &&
              m->writeUInt32(4242) && m->writeRangedUInt32(70, 0, 100, true));
  std::vector<uint8_t> bytes(m->getData(), m->getData() + m->getLength());
  // Returns the sum of the values, or 0 once a read fails, and checks after either outcome that
  // the position is within the stream.
  auto readAll = [](nhBitBuffer& b) {
    uint8_t k = 0;
    uint8_t t[8] = {};
    uint32_t title = 0, ranged = 0;
    bool ok = b.readDataType(3) && b.readBits(&k, 8) && b.readDataType(21) && b.readBits(t, 64) &&
              b.readUInt32(&title) && b.readRangedUInt32(&ranged, 0, 100, true);
    EXPECT_LE(b.getReadPosition(), b.getBitCount());
    return ok ? uint64_t(k) + t[7] + title + ranged : 0;
  };
  nhReference<nhBitBuffer> whole = nhNew<nhBitBuffer>(bytes.data(), uint32_t(bytes.size() * 8), true);
  EXPECT_EQ(readAll(*whole), 27u + 8 + 4242 + 70);
  // The message is 206 bits in 26 bytes, so losing even the last byte cuts into the ranged value
  // and each shorter length must fail.
  for (size_t n = 0; n < bytes.size(); ++n) {
    nhReference<nhBitBuffer> cut = nhNew<nhBitBuffer>(bytes.data(), uint32_t(n * 8), true);
    EXPECT_EQ(readAll(*cut), 0u) << n;
  }
  // The result is ignored here: a flipped payload bit gives another readable value. What counts is
  // the position check inside readAll.
  for (size_t i = 0; i < bytes.size() * 8; ++i) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i / 8] ^= uint8_t(1 << (i % 8));
    nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(damaged.data(), uint32_t(damaged.size() * 8), true);
    readAll(*b);
  }
}

}  // namespace
