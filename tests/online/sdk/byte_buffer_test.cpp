/*
 * Checks the byte layout of nhByteBuffer and the extra room that nhTaskByteBuffer keeps around its
 * payload. A typed buffer puts a code byte before a value, and an untyped one leaves it out. A
 * buffer made with size 0 only counts: the writes run once to find the size, allocateBuffer()
 * makes the room, and the same writes then run again to store the bytes. Readers move a read
 * offset over what was written, and the tests compare their results, offsets and log texts, for
 * whole messages as well as cut and damaged ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_task_byte_buffer.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "sdk_test_support.h"

using sdktest::hex;
using sdktest::LogCapture;
using sdktest::SdkTest;
using sdktest::unhex;

namespace {

using NhByteBuffer = SdkTest;

// Shows the written part only, not the whole capacity, so a partly filled buffer compares equal to
// just its message.
std::string bytesOf(const nhByteBuffer& b) { return hex(b.getData(), b.getDataSize()); }

// Callers pass temporary vectors that are gone before the buffer is read, so the tests rely on the
// buffer holding its own bytes.
nhReference<nhByteBuffer> overBytes(const std::vector<uint8_t>& bytes, bool typed) {
  return nhReference<nhByteBuffer>(nhNew<nhByteBuffer>(bytes.data(), uint32_t(bytes.size()), typed));
}

// These byte strings are the wire format, so a change here means that older and newer peers no
// longer understand each other. Multi-byte values go lowest byte first: 0x1234 gives 34 12. A
// string's limit includes its zero byte, so "abcdef" with limit 3 keeps only "ab".
TEST_F(NhByteBuffer, WritersProduceTheirWireBytes) {
  struct Case {
    const char* name;
    bool typed;
    // A lambda without captures converts to this plain pointer, which lets one write run against
    // both the real and the counting buffer.
    bool (*write)(nhByteBuffer&);
    const char* bytes;
  } cases[] = {
      {"UInt32 typed", true, [](nhByteBuffer& b) { return b.writeUInt32(5); }, "08 05 00 00 00"},
      {"UInt32 untyped", false, [](nhByteBuffer& b) { return b.writeUInt32(5); }, "05 00 00 00"},
      {"UInt32 absent", true, [](nhByteBuffer& b) { return b.writeUInt32(0xFFFFFFFFu); }, "14"},
      {"UInt64 absent", true, [](nhByteBuffer& b) { return b.writeUInt64(~uint64_t(0)); }, "14"},
      {"Int64 absent", true, [](nhByteBuffer& b) { return b.writeInt64(INT64_MAX); }, "14"},
      {"String absent", true, [](nhByteBuffer& b) { return b.writeString(nullptr, 10); }, "14"},
      {"Bool", true, [](nhByteBuffer& b) { return b.writeBool(true) && b.writeBool(false); }, "01 01 01 00"},
      {"UInt8", true, [](nhByteBuffer& b) { return b.writeUInt8(0xAB); }, "03 AB"},
      {"UInt16", true, [](nhByteBuffer& b) { return b.writeUInt16(0x1234); }, "06 34 12"},
      {"Int64", true, [](nhByteBuffer& b) { return b.writeInt64(-2); }, "09 FE FF FF FF FF FF FF FF"},
      {"UInt64", true, [](nhByteBuffer& b) { return b.writeUInt64(0x0102030405060708ull); },
       "0A 08 07 06 05 04 03 02 01"},
      {"String", true, [](nhByteBuffer& b) { return b.writeString("abc", 64); }, "10 61 62 63 00"},
      {"String untyped", false, [](nhByteBuffer& b) { return b.writeString("abc", 64); }, "61 62 63 00"},
      {"String cut", true, [](nhByteBuffer& b) { return b.writeString("abcdef", 3); }, "10 61 62 00"},
      {"Blob", true, [](nhByteBuffer& b) { return b.writeBlob("xy", 2); }, "13 08 02 00 00 00 78 79"},
      {"Blob untyped", false, [](nhByteBuffer& b) { return b.writeBlob("xy", 2); }, "02 00 00 00 78 79"},
      {"NoType", true, [](nhByteBuffer& b) { return b.writeNoType(); }, "00"},
      {"Array", true,
       [](nhByteBuffer& b) {
         // The array code is 100 plus the element code: 108 = 0x6C for UInt32. Then come the byte
         // size 3 * 4 = 0x0C behind its own code 08, the count 3, and the elements without codes.
         // After writeArrayEnd() codes are written again, as 03 before the 9 shows. The untyped
         // case below keeps the 0x74 and 08 bytes too.
         return b.writeArrayStart(8, 3, 4) && b.writeUInt32(1) && b.writeUInt32(2) && b.writeUInt32(3) &&
                b.writeArrayEnd() && b.writeUInt8(9);
       },
       "6C 08 0C 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 03 09"},
      {"Array untyped", false, [](nhByteBuffer& b) { return b.writeArrayStart(16, 0, 1) && b.writeArrayEnd(); },
       "74 08 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    nhReference<nhByteBuffer> b = nhNew<nhByteBuffer>(64u, c.typed);
    EXPECT_TRUE(c.write(*b)) << c.name;
    EXPECT_EQ(bytesOf(*b), c.bytes) << c.name;
    // Counting mode sizes the same message exactly.
    nhReference<nhByteBuffer> counted = nhNew<nhByteBuffer>(0u, c.typed);
    EXPECT_TRUE(c.write(*counted)) << c.name;
    EXPECT_EQ(counted->getSize(), unhex(c.bytes).size()) << c.name;
  }
}

// An absent value consists of nothing but its code byte 0x14, so a buffer without codes has no way
// to hold it. The writers refuse it and leave the buffer empty.
TEST_F(NhByteBuffer, AbsentValuesAndNoTypeNeedATypedBuffer) {
  LogCapture log;
  nhReference<nhByteBuffer> b = nhNew<nhByteBuffer>(16u, false);
  EXPECT_FALSE(b->writeUInt32(0xFFFFFFFFu));
  EXPECT_FALSE(b->writeString(nullptr, 4));
  EXPECT_EQ(log.count("NaN types cannot be used on not type checked byte buffers"), 2);
  EXPECT_FALSE(b->writeNoType());
  EXPECT_TRUE(log.has("No type cannot be written to not type checked byte buffers"));
  EXPECT_EQ(b->getDataSize(), 0u);
  // No reader accepts the absent value.
  nhReference<nhByteBuffer> absent = overBytes({0x14}, true);
  // The 7 is a marker: a failed read must leave the caller's variable as it was.
  uint32_t v = 7;
  EXPECT_FALSE(absent->readUInt32(&v));
  EXPECT_TRUE(log.has("Expected: UInt32 , read: NaN "));
  EXPECT_EQ(v, 7u);
}

TEST_F(NhByteBuffer, EveryWriterRoundTripsTypedAndUntyped) {
  for (bool typed : {true, false}) {
    // Kept as one lambda because the counting pass and the storing pass must make exactly the same
    // writes. If they differed, the room allocated from the first would not match the second.
    auto writeAll = [](nhByteBuffer& b) {
      uint32_t values[3] = {10, 20, 30};
      bool ok = b.writeBool(true) && b.writeUInt8(200) && b.writeUInt16(65000) && b.writeUInt32(4000000000u) &&
                b.writeInt64(-1234567890123ll) && b.writeUInt64(0xFEDCBA9876543210ull) &&
                b.writeString("hello world", 100) && b.writeBlob("\x01\x02\x03", 3) && b.writeBuffer("raw", 3) &&
                b.writeArrayStart(8, 3, 4);
      for (uint32_t v : values) ok = ok && b.writeUInt32(v);
      return ok && b.writeArrayEnd() && b.writeUInt8(1);
    };
    nhReference<nhByteBuffer> b = nhNew<nhByteBuffer>(0u, typed);
    ASSERT_TRUE(writeAll(*b));
    // Must be taken before allocateBuffer(), while the size is still the plain result of counting.
    uint32_t counted = b->getSize();
    ASSERT_TRUE(b->allocateBuffer());
    ASSERT_TRUE(writeAll(*b));
    EXPECT_EQ(b->getDataSize(), counted);
    EXPECT_EQ(b->getBytesAvailable(), counted);

    bool flag = false;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0, count = 0, element = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    char text[32];
    uint8_t blob[8];
    // Goes in as the room in the destination and comes back as the length of the blob, so it has
    // to be set before each read.
    uint32_t blobLength = sizeof(blob);
    char raw[3];
    ASSERT_TRUE(b->readBool(&flag));
    ASSERT_TRUE(b->readUInt8(&u8));
    ASSERT_TRUE(b->readUInt16(&u16));
    ASSERT_TRUE(b->readUInt32(&u32));
    ASSERT_TRUE(b->readInt64(&i64));
    ASSERT_TRUE(b->readUInt64(&u64));
    ASSERT_TRUE(b->readString(text, sizeof(text)));
    ASSERT_TRUE(b->readBlob(blob, &blobLength));
    // writeBuffer() stored these bytes with neither code nor length, so the reader must already
    // know that there are 3.
    ASSERT_TRUE(b->read(raw, 3));
    ASSERT_TRUE(b->readArrayStart(8, &count));
    EXPECT_EQ(count, 3u);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(b->readUInt32(&element));
      sum += element;
    }
    // Elements carry no codes, so reading an array suspends the checks. This call brings them
    // back, and without it the typed UInt8 that follows would be read as if it had no code.
    ASSERT_TRUE(b->readArrayEnd());
    EXPECT_EQ(b->isTypeChecked(), typed);
    ASSERT_TRUE(b->readUInt8(&u8));
    EXPECT_TRUE(flag);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i64, -1234567890123ll);
    EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
    EXPECT_STREQ(text, "hello world");
    EXPECT_EQ(blobLength, 3u);
    EXPECT_EQ(std::memcmp(blob, "\x01\x02\x03", 3), 0);
    EXPECT_EQ(std::memcmp(raw, "raw", 3), 0);
    EXPECT_EQ(sum, 60u);
    EXPECT_EQ(u8, 1);
    EXPECT_EQ(b->getBytesAvailable(), 0u);
    EXPECT_FALSE(b->readUInt8(&u8));
  }
}

// A reader takes the code byte first and then the value. A wrong code is therefore already behind
// the read offset when the call fails, and the caller can't simply retry with another type.
TEST_F(NhByteBuffer, ReadersReportMismatchesAndShortData) {
  LogCapture log;
  nhReference<nhByteBuffer> b = overBytes({0x09, 0x01}, true);
  uint32_t v;
  EXPECT_FALSE(b->readUInt32(&v));
  EXPECT_TRUE(log.has("Expected: UInt32 , read: Int64 "));
  EXPECT_EQ(b->getReadOffset(), 1u);  // the code byte was consumed
  EXPECT_EQ(b->peekByte(), 0x01);

  // The code matches, but only 2 of the 4 value bytes are there.
  nhReference<nhByteBuffer> shortValue = overBytes({0x08, 0x01, 0x02}, true);
  EXPECT_FALSE(shortValue->readUInt32(&v));
  EXPECT_TRUE(log.has("Could not read data from buffer. Insufficient data available.\n"));

  // The value bytes are 0x3FC00000 lowest byte first, which is 1.5 as a 32-bit float.
  nhReference<nhByteBuffer> floats = overBytes({0x0D, 0x00, 0x00, 0xC0, 0x3F}, true);
  float f = 0;
  EXPECT_TRUE(floats->readFloat32(&f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(floats->peekByte(), 0);  // nothing left
}

// A text longer than its destination still counts as read: the part that fits is kept with a zero
// byte and the rest is skipped, so the next value is found in its place.
TEST_F(NhByteBuffer, StringsAreConsumedWholeAndCut) {
  LogCapture log;
  std::vector<uint8_t> hello = {0x10, 'h', 'e', 'l', 'l', 'o', 0, 0x03, 0x07};
  nhReference<nhByteBuffer> b = overBytes(hello, true);
  char text[4];
  EXPECT_TRUE(b->readString(text, sizeof(text)));
  EXPECT_STREQ(text, "hel");
  EXPECT_EQ(b->getReadOffset(), 7u);  // code and six bytes
  uint8_t next = 0;
  EXPECT_TRUE(b->readUInt8(&next));
  EXPECT_EQ(next, 7);

  nhReference<nhByteBuffer> unterminated = overBytes({0x10, 'a', 'b', 'c'}, true);
  char wide[10];
  // The filler makes sure that the zero byte after "abc" comes from the failed read and was not
  // there before.
  std::memset(wide, '#', sizeof(wide));
  EXPECT_FALSE(unterminated->readString(wide, sizeof(wide)));
  EXPECT_STREQ(wide, "abc");
  EXPECT_TRUE(log.has("Insufficient data available"));

  nhReference<nhByteBuffer> measure = overBytes({0x10, 'a', 0}, true);
  EXPECT_TRUE(measure->readString(nullptr, 0));
  EXPECT_EQ(measure->getReadOffset(), 1u);  // a null destination consumes no characters

  nhReference<nhByteBuffer> w = nhNew<nhByteBuffer>(16u, true);
  // The limit of 4 leaves three characters and the zero byte. The write succeeds, and only the log
  // tells that the text was cut.
  EXPECT_TRUE(w->writeString("abcdef", 4));
  EXPECT_TRUE(log.has("String was not null terminated. Data will be truncated."));
  EXPECT_EQ(bytesOf(*w), "10 61 62 63 00");
}

TEST_F(NhByteBuffer, BlobsIntoShortDestinationsAndAllocatedBlobs) {
  LogCapture log;
  std::vector<uint8_t> bytes = {0x13, 0x08, 10, 0, 0, 0};
  for (int i = 0; i < 10; ++i) bytes.push_back(uint8_t(i));
  nhReference<nhByteBuffer> b = overBytes(bytes, true);
  uint8_t out[8] = {};
  uint32_t length = sizeof(out);
  // Only 8 bytes fit, yet the call succeeds and length gives the full 10. The other 2 stay unread,
  // so a caller has to compare the length with its room before it reads on.
  EXPECT_TRUE(b->readBlob(out, &length));
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(out[7], 7);
  EXPECT_TRUE(log.has("Reading BLOB (10 bytes) buffer too small (8 bytes)."));
  EXPECT_EQ(b->getBytesAvailable(), 2u);

  nhReference<nhByteBuffer> measured = overBytes(bytes, true);
  length = 0;
  // The cast picks the overload that fills a given destination. The one that takes a void**
  // allocates a block instead.
  EXPECT_TRUE(measured->readBlob(static_cast<void*>(nullptr), &length));
  EXPECT_EQ(length, 10u);

  nhReference<nhByteBuffer> whole = overBytes(bytes, true);
  void* block = nullptr;
  // This overload allocates the block and hands it to the caller, who frees it with
  // nhMemory::deallocate().
  EXPECT_TRUE(whole->readBlob(&block, &length));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(static_cast<uint8_t*>(block)[9], 9);
  nhMemory::deallocate(block);

  // A size beyond the bytes left fails before anything is allocated.
  nhReference<nhByteBuffer> lying = overBytes({0x13, 0x08, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, true);
  // Counted after the buffer itself is made, so that its own memory doesn't blur the comparison.
  uint32_t blocksBefore = nhMallocMemory::getBlockCount();
  // The stated size is 0x7FFFFFFF with 2 bytes left. The failed call also clears both results, so
  // the pointer freed above is not left in block.
  EXPECT_FALSE(lying->readBlob(&block, &length));
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(nhMallocMemory::getBlockCount(), blocksBefore);

  nhReference<nhByteBuffer> noSize = overBytes({0x13, 0x08, 1}, true);
  length = 5;
  // The size field is cut after one byte. The length goes from 5 to 0, so nothing stale looks like
  // a read length.
  EXPECT_FALSE(noSize->readBlob(out, &length));
  EXPECT_EQ(length, 0u);
}

// The reader wants 100 + 16 = 116 and finds 108. The log gives the element code that was asked for
// but the raw array code that was read. A failed start sets the count to 0, so a loop over it does
// nothing.
TEST_F(NhByteBuffer, ArraysCheckTheirElementCode) {
  LogCapture log;
  nhReference<nhByteBuffer> b = overBytes({0x6C, 0x08, 0x0C, 0, 0, 0, 0x03, 0, 0, 0}, true);
  uint32_t count = 9;
  EXPECT_FALSE(b->readArrayStart(16, &count));
  EXPECT_TRUE(log.has("readArrayStart: Expected type 16 but read type 108\n"));
  EXPECT_EQ(count, 0u);
  nhReference<nhByteBuffer> empty = overBytes({}, true);
  EXPECT_FALSE(empty->readArrayStart(8, &count));
  EXPECT_TRUE(log.has("readArrayStart: No array 8\n"));
  // The array code is right, but the size after it ends too early.
  nhReference<nhByteBuffer> cut = overBytes({0x6C, 0x08, 0x0C, 0}, true);
  EXPECT_FALSE(cut->readArrayStart(8, &count));
}

TEST_F(NhByteBuffer, AllocateTwiceWarns) {
  LogCapture log;
  nhReference<nhByteBuffer> b = nhNew<nhByteBuffer>(4u, true);
  EXPECT_FALSE(b->allocateBuffer());
  EXPECT_TRUE(log.has("Buffer already allocated."));
  EXPECT_TRUE(b->writeUInt16(1));
  // A typed UInt16 takes 3 bytes, so one is left. The second write puts its code there and then
  // fails on the value, and that code byte is not taken back. After a failed write the buffer may
  // end in the middle of a value.
  EXPECT_FALSE(b->writeUInt16(2));  // one byte of room left
  EXPECT_EQ(b->getDataSize(), 4u);  // what was already appended stays
}

// Reads a message of every kind of value, using what it read; false at the
// first failure, as a message reader does.
uint64_t readMessage(nhByteBuffer& b, bool* ok) {
  uint64_t digest = 0;
  bool flag = false;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0, count = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  char text[16];
  uint8_t blob[4];
  uint32_t blobLength = sizeof(blob);
  *ok = b.readBool(&flag) && b.readUInt8(&u8) && b.readUInt16(&u16) && b.readUInt32(&u32) && b.readInt64(&i64) &&
        b.readUInt64(&u64) && b.readString(text, sizeof(text)) && b.readBlob(blob, &blobLength) &&
        b.readArrayStart(8, &count);
  // Later variables may hold nothing read from the message, so only the offset is returned and the
  // digest is left out.
  if (!*ok) return b.getReadOffset();
  digest = flag + u8 + u16 + u32 + uint64_t(i64) + u64 + std::strlen(text);
  // readBlob() reports the full length of the blob even when it is larger than the destination, so
  // the loop stops at the end of the array.
  for (uint32_t i = 0; i < (blobLength < sizeof(blob) ? blobLength : sizeof(blob)); ++i) digest += blob[i];
  // A damaged count can be in the billions. Stopping at the first failed read keeps the loop no
  // longer than the data.
  for (uint32_t i = 0; i < count && *ok; ++i) {
    *ok = b.readUInt32(&u32);
    digest += u32;
  }
  b.readArrayEnd();
  return digest;
}

// One message with each kind of value is cut at every length and then damaged byte by byte. The
// whole message is read first, which shows that later failures come from the damage and not from
// the reader.
TEST_F(NhByteBuffer, TruncatedAndFlippedMessagesFailCleanly) {
  nhReference<nhByteBuffer> m = nhNew<nhByteBuffer>(256u, true);
  ASSERT_TRUE(m->writeBool(true) && m->writeUInt8(2) && m->writeUInt16(3) && m->writeUInt32(4) && m->writeInt64(5) &&
              m->writeUInt64(6) && m->writeString("seven", 16) && m->writeBlob("ab", 2) &&
              m->writeArrayStart(8, 2, 4) && m->writeUInt32(8) && m->writeUInt32(9) && m->writeArrayEnd());
  std::vector<uint8_t> bytes(m->getData(), m->getData() + m->getDataSize());
  bool ok = false;
  nhReference<nhByteBuffer> whole = overBytes(bytes, true);
  EXPECT_EQ(readMessage(*whole, &ok), 1u + 2 + 3 + 4 + 5 + 6 + 5 + 'a' + 'b' + 8 + 9);
  EXPECT_TRUE(ok);
  // The last byte belongs to the last array element, since writeArrayEnd() adds none. Every
  // shorter length therefore lacks something and must fail.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    nhReference<nhByteBuffer> b = overBytes(cut, true);
    readMessage(*b, &ok);
    EXPECT_FALSE(ok) << n;
    EXPECT_LE(b->getReadOffset(), n);
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Flips the lowest bit, the highest bit and all bits of a byte. Success is not checked,
    // because a changed payload byte can still be a readable value; only the offset must stay
    // within the data.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[i] ^= flip;
      nhReference<nhByteBuffer> b = overBytes(damaged, true);
      readMessage(*b, &ok);
      EXPECT_LE(b->getReadOffset(), damaged.size());
    }
  }
}

using NhTaskByteBuffer = SdkTest;

// The payload plus 4 bytes is rounded up to a multiple of 8, and 10 more bytes go in front. For 5
// bytes, 9 becomes 16, which gives 26 raw bytes and 16 - 9 = 7 of padding.
TEST_F(NhTaskByteBuffer, RoomForTheFrameHeaderAndCipherPadding) {
  struct Golden {
    uint32_t n, raw, padding;
  } goldens[] = {{1, 18, 3}, {4, 18, 0}, {5, 26, 7}};
  for (const Golden& g : goldens) {
    nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(g.n, true);
    EXPECT_EQ(b->getRawAllocationSize(), g.raw) << g.n;
    EXPECT_EQ(b->getPaddingLength(), g.padding) << g.n;
  }
  for (uint32_t n = 0; n <= 17; ++n) {
    nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(n, true);
    uint32_t ciphered = (n + 4 + 7) / 8 * 8;
    EXPECT_EQ(ciphered % 8, 0u);
    EXPECT_GE(ciphered, n + 4);
    EXPECT_LT(ciphered, n + 12);
    // Size 0 is the counting mode, which has no memory and so no header room to look at.
    if (n == 0) {
      EXPECT_EQ(b->getData(), nullptr) << "nothing allocated for 0";
      EXPECT_EQ(b->getRawAllocationSize(), 0u);
      continue;
    }
    EXPECT_EQ(b->getRawAllocationSize(), ciphered + 10) << n;
    EXPECT_EQ(b->getPaddingLength(), ciphered - n - 4) << n;
    EXPECT_EQ(b->getSize(), n);
    // The whole of header room, payload and padding lies in the allocation.
    b->setHeaderSize(20);
    // The request for 20 is limited to the 14 bytes that lie before the data: the 10 in front and
    // the 4 counted into the rounding.
    EXPECT_EQ(b->getHeaderSize(), 14u);
    uint8_t* header = b->getHeaderStart();
    EXPECT_EQ(b->getData() - header, 14);
    // Covers the allocation from end to end: for n = 1 it is 14 + 1 + 3 = 18, the raw size. A
    // wrong size or start would make this write leave the block.
    std::memset(header, 0xAA, 14 + n + b->getPaddingLength());
  }
}

// Small buffers keep their bytes inside the object; growing one moves the
// bytes, the header room and the positions into an allocation of the new
// size, and a large one starts there.
TEST_F(NhTaskByteBuffer, GrowingKeepsBytesHeaderRoomAndPositions) {
  // Each start size is filled completely before growing, so a byte lost in the move shows up in
  // the comparison afterwards.
  for (uint32_t start : {5u, 82u, 83u, 300u}) {
    nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(start, false);
    ASSERT_NE(b->getData(), nullptr) << start;
    for (uint32_t i = 0; i < start; ++i) ASSERT_TRUE(b->writeUInt8(uint8_t(i * 3 + 1)));
    // Moves the read offset off 0, since a growth that reset it would otherwise go unnoticed.
    uint8_t first = 0;
    ASSERT_TRUE(b->readUInt8(&first));
    b->setHeaderSize(14);
    std::memset(b->getHeaderStart(), 0xC3, 14);
    ASSERT_TRUE(b->growPayload(start));  // not larger: nothing changes
    // The bytes can move here, so the checks below ask for the data and header pointers again
    // instead of keeping earlier ones.
    ASSERT_TRUE(b->growPayload(5000)) << start;
    EXPECT_EQ(b->getSize(), 5000u);
    // 5011 rounds down to 5008, and 10 more make 5018. That leaves 5008 - 5000 - 4 = 4 bytes of
    // padding.
    EXPECT_EQ(b->getRawAllocationSize(), (5000u + 4 + 7) / 8 * 8 + 10);
    EXPECT_EQ(b->getDataSize(), start);
    EXPECT_EQ(b->getReadOffset(), 1u);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(b->getHeaderStart()[i], 0xC3) << i;
    for (uint32_t i = 0; i < start; ++i) ASSERT_EQ(b->getData()[i], uint8_t(i * 3 + 1)) << start << " " << i;
    // Goes on from the old write position up to the new size, which shows that the added room can
    // be used to its last byte.
    for (uint32_t i = start; i < 5000; ++i) ASSERT_TRUE(b->writeUInt8(uint8_t(i)));
    EXPECT_FALSE(b->writeUInt8(0));  // full
    std::memset(b->getData() + 5000, 0xEE, b->getPaddingLength());
  }
}

// Counting gives 5 bytes for the number and 5 for the text. The 10 plus 4 round up to 16, hence 2
// bytes of padding. The writes have to be repeated after allocateBuffer(), because the first pass
// stored nothing.
TEST_F(NhTaskByteBuffer, CountsThenAllocatesAndCopiesReceivedBytes) {
  LogCapture log;
  nhReference<nhTaskByteBuffer> b = nhNew<nhTaskByteBuffer>(0u, true);
  EXPECT_EQ(b->getHeaderStart(), nullptr);
  ASSERT_TRUE(b->writeUInt32(7) && b->writeString("abc", 8));
  EXPECT_EQ(b->getSize(), 10u);
  ASSERT_TRUE(b->allocateBuffer());
  EXPECT_EQ(b->getPaddingLength(), 2u);
  ASSERT_TRUE(b->writeUInt32(7) && b->writeString("abc", 8));
  EXPECT_EQ(hex(b->getData(), b->getDataSize()), "08 07 00 00 00 10 61 62 63 00");
  EXPECT_FALSE(b->allocateBuffer());
  EXPECT_EQ(log.channelOf("Buffer already allocated."), "warn/core/taskbytebuffer");
  b->setHeaderSize(5);
  // The header ends right where the data begins, so a smaller header starts later and leaves
  // unused room in front of it.
  EXPECT_EQ(b->getHeaderStart(), b->getData() - 5);

  const uint8_t received[] = {0x08, 0x2A, 0, 0, 0};
  nhReference<nhTaskByteBuffer> r = nhNew<nhTaskByteBuffer>(received, 5u, true);
  EXPECT_EQ(r->getDataSize(), 0u);  // read and write position stay at the data start
  uint32_t v = 0;
  // The read succeeds although getDataSize() is 0, so on a buffer made from received bytes that
  // value does not tell how much there is to read.
  EXPECT_TRUE(r->readUInt32(&v));
  EXPECT_EQ(v, 42u);
}

}  // namespace

namespace {

// Texts and blobs of every length the short-copy paths take (and past them),
// each in a buffer sized to fit it exactly and one byte short, typed and
// untyped: the bytes are those of the layout, and a write that does not fit
// fails without moving past the end.
TEST_F(NhByteBuffer, TextsAndBlobsOfEveryShortLengthLandWholeAndInPlace) {
  std::vector<uint8_t> source(80);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t('A' + i % 26);
  for (bool typed : {true, false}) {
    // The expected bytes are put together by hand for each length. For n = 72, the blob's length
    // field is 48 00 00 00, with codes 19 and 8 before it only when typed.
    for (uint32_t n = 0; n <= 72; ++n) {
      std::string text(source.begin(), source.begin() + n);
      std::vector<uint8_t> wantText;
      if (typed) wantText.push_back(16);
      wantText.insert(wantText.end(), text.begin(), text.end());
      wantText.push_back(0);
      std::vector<uint8_t> wantBlob;
      if (typed) wantBlob.insert(wantBlob.end(), {19, 8});
      for (int k = 0; k < 4; ++k) wantBlob.push_back(uint8_t(n >> (8 * k)));
      wantBlob.insert(wantBlob.end(), source.begin(), source.begin() + n);

      for (int form = 0; form < 2; ++form) {
        const std::vector<uint8_t>& want = form == 0 ? wantText : wantBlob;
        auto write = [&](nhByteBuffer& b) {
          // The limit of 100 is above the longest text with its zero byte, 73, so no text is cut
          // here.
          return form == 0 ? b.writeString(text.c_str(), 100) : b.writeBlob(source.data(), n);
        };
        SCOPED_TRACE(testing::Message() << (typed ? "typed " : "untyped ") << (form == 0 ? "text " : "blob ") << n);
        // Exactly the room needed: a write that asked for one byte more than it uses would fail
        // here.
        nhReference<nhByteBuffer> fits = nhNew<nhByteBuffer>(uint32_t(want.size()), typed);
        EXPECT_TRUE(write(*fits));
        EXPECT_EQ(fits->getDataSize(), want.size());
        EXPECT_EQ(std::vector<uint8_t>(fits->getData(), fits->getData() + fits->getDataSize()), want);

        // Only the empty untyped text is a single byte long.
        if (want.size() == 1) continue;  // a buffer of 0 bytes counts instead
        nhReference<nhByteBuffer> shortOne = nhNew<nhByteBuffer>(uint32_t(want.size() - 1), typed);
        {
          LogCapture quiet;
          EXPECT_FALSE(write(*shortOne));
        }
        // A failed write may leave part of its bytes behind, so the size has an upper bound here
        // rather than an exact value.
        EXPECT_LE(shortOne->getDataSize(), want.size() - 1);
      }
    }
  }
}

}  // namespace

namespace {

// One message's writes one after another in a single function, as callers
// write them, so that the writes run inline with the cursor carried between
// them; some take their slow step (an absent value, a text without its zero
// byte, too little room, counting). The same writes made one per call of a
// function that is never inlined must give the same answers, size and bytes,
// in buffers of every size from counting up to past the whole message.
using Step = bool (*)(nhByteBuffer&);
// The size passed with it is what ends the text. The write takes the slow step and keeps 8
// characters and a zero byte, dropping the last one.
const char kLongName[9] = {'l', 'o', 'n', 'g', 'n', 'a', 'm', 'e', 's'};  // no zero byte
// The order and the values must match writeInOneRun() line by line, since the answers of both are
// compared by index. A step added here has to be added there as well.
const Step kSteps[] = {
    [](nhByteBuffer& b) { return b.writeUInt32(7); },
    [](nhByteBuffer& b) { return b.writeUInt32(0xFFFFFFFFu); },
    [](nhByteBuffer& b) { return b.writeUInt64(0x1122334455667788ull); },
    [](nhByteBuffer& b) { return b.writeBool(true); },
    [](nhByteBuffer& b) { return b.writeString("slot_file_0001.dat__", 24); },
    [](nhByteBuffer& b) { return b.writeUInt64(~uint64_t(0)); },
    [](nhByteBuffer& b) { return b.writeString(kLongName, sizeof(kLongName)); },
    [](nhByteBuffer& b) { return b.writeBlob("0123456789abcdef", 16); },
    [](nhByteBuffer& b) { return b.writeString(nullptr, 8); },
    [](nhByteBuffer& b) { return b.writeUInt16(0xBEEF); },
    [](nhByteBuffer& b) { return b.writeInt64(INT64_MAX); },
    [](nhByteBuffer& b) { return b.writeUInt8(5); },
};
constexpr size_t kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

// The attribute keeps each write in a call of its own, so the cursor can't be carried from one
// write to the next. This makes it the reference for the inline run.
[[gnu::noinline]] bool oneStep(nhByteBuffer& b, size_t i) { return kSteps[i](b); }

// Written out instead of looping over kSteps, because calls through the table would not give the
// inline writes that are under test. The array must have room for kStepCount answers.
void writeInOneRun(nhByteBuffer& b, bool* answers) {
  answers[0] = b.writeUInt32(7);
  answers[1] = b.writeUInt32(0xFFFFFFFFu);
  answers[2] = b.writeUInt64(0x1122334455667788ull);
  answers[3] = b.writeBool(true);
  answers[4] = b.writeString("slot_file_0001.dat__", 24);
  answers[5] = b.writeUInt64(~uint64_t(0));
  answers[6] = b.writeString(kLongName, sizeof(kLongName));
  answers[7] = b.writeBlob("0123456789abcdef", 16);
  answers[8] = b.writeString(nullptr, 8);
  answers[9] = b.writeUInt16(0xBEEF);
  answers[10] = b.writeInt64(INT64_MAX);
  answers[11] = b.writeUInt8(5);
}

// The inline writes share a cursor that a slow step has to see up to date and may change. If it
// were stored too late or not loaded again afterwards, the two buffers would differ in size or
// bytes.
TEST_F(NhByteBuffer, ARunOfInlineWritesKeepsItsCursorAcrossSlowSteps) {
  LogCapture quiet;
  for (bool typed : {true, false}) {
    nhByteBuffer counting(0u, typed);
    bool countedAnswers[kStepCount];
    writeInOneRun(counting, countedAnswers);
    uint32_t whole = counting.getSize();
    ASSERT_GT(whole, 40u);
    // Size 0 counts. Each size after it makes the room run out at another point of the message,
    // and the last ones leave bytes to spare.
    for (uint32_t size = 0; size <= whole + 2; ++size) {
      SCOPED_TRACE(testing::Message() << (typed ? "typed, " : "untyped, ") << size << " bytes");
      nhByteBuffer run(size, typed);
      nhByteBuffer oneByOne(size, typed);
      bool answers[kStepCount];
      writeInOneRun(run, answers);
      for (size_t i = 0; i < kStepCount; ++i) EXPECT_EQ(answers[i], oneStep(oneByOne, i)) << "write " << i;
      EXPECT_EQ(run.getSize(), oneByOne.getSize());
      // Stops the test on a difference, since comparing the bytes makes sense only for equal
      // lengths.
      ASSERT_EQ(run.getDataSize(), oneByOne.getDataSize());
      // A counting buffer has no bytes to compare.
      if (size) {
        EXPECT_EQ(bytesOf(run), bytesOf(oneByOne));
      }
    }
    // The whole message, typed: the absent values are their one code byte
    // (untyped, they are refused and write nothing).
    nhByteBuffer full(whole, typed);
    bool answers[kStepCount];
    writeInOneRun(full, answers);
    EXPECT_EQ(full.getDataSize(), whole);
    // Answer 1 is an absent value: accepted when typed, refused when untyped.
    EXPECT_EQ(answers[1], typed);
    // Leaves out the absent values 5, 8 and 10, whose answers depend on the mode as well.
    EXPECT_EQ(answers[0] && answers[2] && answers[3] && answers[4] && answers[6] && answers[7], true);
    std::string bytes = bytesOf(full);
    std::string expected =
        typed ? "08 07 00 00 00 14 0A 88 77 66 55 44 33 22 11 01 01" : "07 00 00 00 88 77 66 55 44 33 22 11 01";
    // Compares only the first four writes. The 14 after the first value is the absent UInt32, and
    // the untyped text has nothing in its place.
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  }
}

}  // namespace
